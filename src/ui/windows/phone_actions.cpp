/*
 * Fits the engine's functions to the PhoneActions table, filling in the arguments that windows do
 * not supply.
 */
#include "ui/windows/phone_actions.h"

#include "engine/phone_engine.h"
#include "media/dtmf_event.h"
#include "sip/call_control.h"
#include "sip/registration.h"

namespace zolu {
namespace {

void EngineAnswerOrDial(const char* text) { AnswerOrDial(text, kDialCall, nullptr, nullptr); }
void EngineHangUp(CallSession* session) { HangUp(session); }
void EngineSelect(CallSession* session) { SelectSession(session); }
void EngineDtmf(int event) { SendDtmf(event); }
bool EngineRegistered() { return IsRegistered() || FindSessionByState(kRegister) != nullptr; }

constexpr PhoneActions kEngineActions{EngineAnswerOrDial, EngineHangUp, EngineSelect, EngineDtmf, EngineRegistered};

}  // namespace

// A changeable copy of the constant table, so single entries can be replaced and resetPhoneActions
// can restore them all.
PhoneActions phoneActions = kEngineActions;

void resetPhoneActions() { phoneActions = kEngineActions; }

}  // namespace zolu
