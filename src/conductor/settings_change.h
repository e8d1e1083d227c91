// Changes the settings window asks of the running engine. They are applied by the
// supervision thread once no session is active, so a call is never cut by them.
#pragma once

namespace zolu {

// A capture or playback device was chosen: the sound output opens again, on the
// chosen playback device.
void RequestDeviceChange();
// The SIP port setting now differs from the port in use: the phone moves to it,
// logging out before and in again after when it is registered.
void RequestSipPortChange();

// Applies every change asked for since the last call (supervision thread).
void ApplySettingsChange();

}  // namespace zolu
