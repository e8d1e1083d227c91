// SDP offer and answer: composing our bodies, parsing the peer's, choosing the payload.
#pragma once
#include <cstdint>

#include "engine/call_session.h"
#include "engine/sdp_info.h"

namespace zolu {

// Room ComposeSdp may use in its output buffer: our longest body (an answer
// that turns down a full table of other m= lines) stays below it.
constexpr int kSdpComposeCapacity = 1536;

// Writes the SDP body for a session into out, which holds kSdpComposeCapacity
// bytes. answeredMethod is the method (SipMethod) of the request a response
// answers, 0 for a body sent in a request. Returns the characters written; the
// text is NUL-terminated.
int ComposeSdp(CallSession* session, int answeredMethod, char* out);
// record must be zeroed; text is the body followed by kSipTerminator.
int ParseSdp(SdpInfo* record, const char* text);
// Copies a received body and kSipTerminator into a text area of
// areaSize bytes (the session's is kSdpTextArea). Returns the body length, or
// -1 when body and terminator do not fit: such a body is refused like a parse
// error instead of being cut.
int StoreSdpText(char* area, int areaSize, const char* body, int length);
// Moves a parsed record along with its text: after the text of textLength
// bytes at from was copied to to, points every slice and media-kind pointer
// that pointed into the old text at the same place in the new one. Lets the
// receive dispatch parse into a scratch record and keep the result.
void RebaseSdp(SdpInfo* record, const char* from, int textLength, const char* to);
// The payload the session will send (our number for it), or -1. Also fills the
// session's payload map (what it sends, with which numbers, what it accepts),
// its send payload and the payload-type bits of its RTP header, which carry the
// number the peer gave.
int SelectSendPayload(CallSession* session, const SdpInfo* peer);
// Which of our payloads a peer's entry names (static numbers by number, others
// by rtpmap name at 8000 Hz), or kNoPayload.
int OurCodecFor(const SdpCodecEntry& entry);
// The peer's number for one of our payloads on its audio line, or kNoPayload.
int PeerPayloadFor(const SdpInfo& peer, int ours);

// Every parse error is reported here with its text; nullptr restores the default
// hook, which ignores the text.
using SdpErrorHook = void (*)(const char* text);
void SetSdpErrorHook(SdpErrorHook hook);

}  // namespace zolu
