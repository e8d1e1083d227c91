// The call-control requests the windows make. They go to the engine; tests put recorders
// in their place to see what a click or a key asked for.
#pragma once

namespace zolu {

struct CallSession;

struct PhoneActions {
  void (*answerOrDial)(const char* text);
  void (*hangUp)(CallSession* session);
  void (*selectSession)(CallSession* session);
  void (*sendDtmf)(int event);
  // Registered, or the first registration is under way.
  bool (*registeredOrRegistering)();
};

// The engine's functions unless replaced.
extern PhoneActions phoneActions;
// Puts the engine's functions back.
void resetPhoneActions();

}  // namespace zolu
