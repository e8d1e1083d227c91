// Placing, answering, declining and ending calls; starting client transactions.
#pragma once
#include <cstdint>

#include "engine/call_session.h"

namespace zolu {

// Dial kinds.
enum DialKind : int {
  kDialCall = 0,
  kDialCallAlt = 1,
  kDialRegister = 32,
  kDialMessage = 64,
  kDialFile = -1,
};

// EndSession modes.
enum EndMode : int {
  kEndNormal = 0,
  kEndQuiet = 1,
  kEndAfterFailure = 2,
  kEndDiscard = 6,
};

void* AnswerOrDial(const char* text, int kind, CallSession* session, void* context);
void* Dial(const char* text, int kind, ConversationRecord* conversation, void* extra);
void HangUp(CallSession* session);
void SelectSession(CallSession* session);
int StartRequest(int method, CallSession* session);
// The address and port a request of this phone shows its peer, always as a
// pair: the public ones where the peer sees those, else the local ones.
void ChooseLocalAddress(CallSession* session);
int StartRequestInChat(int method, CallSession* session, ConversationRecord* conversation);
// 1 when the slot will be freed later (endTime set), 0 otherwise.
int EndSession(int mode, CallSession* session);
void FailTransaction(CallSession* session, const char* reason, int length);

int NormaliseDialText(const char* text, char* buffer, int capacity);
int IsPhoneNumber(const char* text, int length);
int ResolveTarget(const char* uri, CallSession* session);

}  // namespace zolu
