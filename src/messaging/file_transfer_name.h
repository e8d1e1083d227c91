// Names of received files. The name comes from the peer, so it is reduced to a
// plain file name before the file is created in the data folder.
#pragma once

namespace zolu {

constexpr int kTransferNameSize = 256;

// The offered name after its last "\" and its last "/". Refused (-1): an empty
// result, "." and "..", control characters, a leading "-", 256 bytes or more.
// Returns the length written to out (capacity kTransferNameSize).
int SafeReceivedName(const char* offered, char* out);

// Whether name is one the phone itself keeps in its data folder (settings,
// phone book, key file, their kept-bad and temporary forms, the picture
// folder): a received file never takes it, present or not.
bool IsPhoneOwnName(const char* name);

// The bracket rule: report.doc -> report[1].doc -> report[2].doc, notes ->
// notes[1]. Returns the new length, -1 when it would not fit into capacity.
int NextBracketName(const char* name, char* out, int capacity);

}  // namespace zolu
