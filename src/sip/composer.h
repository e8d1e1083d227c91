// Writing and sending every SIP message the phone sends: requests and responses
// of a session (composed into its sendBuffer so the supervision thread can resend
// them unchanged), and canned responses and ACKs that need no session.
#pragma once

#include "engine/call_session.h"
#include "engine/sip_message.h"

namespace zolu {

enum SendMode : int {
  kSendResponse = 0,
  kSendRequest = 1,
  kSendRequestWithCredentials = 2,
};

enum BodyKind : int { kBodyNone = 0, kBodySdp = 1, kBodyText = 2 };

// SendCanned's code for an ACK to a received final response.
constexpr int kCannedAck = 2;

constexpr char kUserAgentLine[] = "User-Agent: Zolu-SIP-phone/0.602b\r\n";

// Composes a response (mode kSendResponse, codeOrMethod the status code, message
// the request answered) or a request (codeOrMethod the method bit; with
// credentials message is the 401 or 407), appends its body and sends it.
// Returns the length sent, or the composer's negative result (nothing sent).
int SendSessionMessage(int codeOrMethod, int mode, CallSession* session, const SipMessage* message);

// The header part of a request in sendBuffer. Returns its length; -1 when
// credentials are wanted but there is no challenge, loginname or pwd; -2 when the
// challenge cannot be answered (on -1 and -2 nothing in the session has
// changed); -3 for a method without a name, or for a header part that does not
// fit, after which the buffer holds nothing to resend (sendLength 0).
int ComposeRequest(int method, int withCredentials, CallSession* session, const SipMessage* challenge);

// The header part of a 100, 180, 183 or 200 response in sendBuffer. Returns its
// length, -1 for another code or a header part that does not fit.
int ComposeResponse(int code, CallSession* session, const SipMessage* request);

// Appends the body part at position of sendBuffer (room bytes at most) and
// patches its length into the Content-Length field. Returns the bytes appended,
// or -1 when an SDP body does not fit.
int ComposeBody(CallSession* session, const SipMessage* request, int kind, int position, int room);

// The body a session message carries.
int BodyKindFor(int codeOrMethod, int mode, const CallSession* session, const SipMessage* message);

// Sends sendBuffer to the peer and schedules the next send; gives the
// transaction up on its last send. Returns 1.
int SendSessionBuffer(CallSession* session);

// A fixed-text response (or an ACK, code kCannedAck) to message, sent to its
// source address. With a session whose txState is 2 it is written into the
// session's sendBuffer and repeated until the ACK. Returns 0.
int SendCanned(int code, const SipMessage* message, CallSession* session);

// 4 characters into localTag.
void NewLocalTag(CallSession* session);
// 10 characters into the Call-ID of the session's dialog.
void NewCallId(CallSession* session);

}  // namespace zolu
