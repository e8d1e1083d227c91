// The handset's life: opening the adapter, its thread (ring cadence and event
// polling), the signals it plays, and the events it hands to the user interface.
#pragma once
#include <cstdint>

#include "media/handset/handset_device.h"

namespace zolu {

// Loads the adapter library and opens the device: 0, or -1 when there is none
// (the phone then runs without a handset and shows nothing).
int OpenHandset();
// The same with the library at path (tests).
int OpenHandsetFrom(const char* path);
void CloseHandset();
// False once an open found no handset (true before any open, as the user
// interface assumes).
bool HandsetPresent();

// 0 dial tone, 1 busy tone, 2 ringing (2 s on, 1 s off).
void StartHandsetSignal(int type);
void StopHandsetSignal();
// The signal playing, or -1.
int HandsetSignal();

// The thread's steps, for tests that drive them on a replaced clock.
void HandsetCadenceStep();
// Polls until no event is left (at most 50 polls); the number of events.
int HandsetPollEvents();
// Turns a key code of GetKey into what the user interface gets.
void DispatchHandsetKey(int code);
// Whether the thread runs (tests open the device without it).
void SetHandsetThreadEnabled(bool enabled);

}  // namespace zolu
