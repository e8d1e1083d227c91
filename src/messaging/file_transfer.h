// The datagram side of a file transfer: what runs on the session's media port
// once the offer and answer are done. Call control starts one side per session;
// the session's peer media address (peerRtpIp, peerRtpPort) comes from the SDP
// and is then learned from the peer's datagrams.
#pragma once
#include <cstdint>

#include "engine/call_session.h"

namespace zolu {

// End messages (failureText).
extern const char kFileSent[];
extern const char kFileReceived[];
extern const char kFileTransferCancelled[];
extern const char kCannotSendFile[];
extern const char kCannotReceiveFile[];
extern const char kCannotSendToMany[];

// Start the two threads of one side. The session must be a file transfer with
// fileName and transfer.fileSize set (sending side: the full path; receiving
// side: the offered name). The media socket is s->rtpSocket when open, else one
// is bound by the RTP port search. Returns 0 when the threads run; -1 when they
// could not be started (not a file transfer, negative size, already running,
// engine stopped, no socket), with the end message set. Failures after the start
// (file not readable, no space, cancel) end through the end handler below.
int StartFileSender(CallSession* s);
int StartFileReceiver(CallSession* s);

// Cancel from this side: end message "File transfer cancelled" unless one is
// set, the row's ended bit, and the threads stop at once; the receiving side
// removes its partial file. The session itself is ended by the caller (BYE,
// CANCEL or 603) or by the end handler.
void AbortFileTransfer(CallSession* s);

// Called once by each side's main transfer thread when it ends, with the end
// message recorded; ends the session. Start-up installs the hang-up of call
// control, which sends the BYE; nullptr (the default) leaves the session as it is.
using TransferEndHandler = void (*)(CallSession* s);
void SetTransferEndHandler(TransferEndHandler handler);

// Supervision tick: the row of a running transfer is repainted.
void PostTransferProgress(CallSession* s);
// A session that carries a transfer row is released: the row gets its ended bit,
// the end message defaults to "Cannot send file" / "Cannot receive file", and the
// row is repainted.
void MarkTransferEnded(CallSession* s);

// Transfers whose main thread runs (either side).
int RunningTransfers();

}  // namespace zolu
