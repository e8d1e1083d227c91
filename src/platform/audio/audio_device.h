// The sound system as the media code sees it: devices by name, the playback
// device with its play buffers, the capture ring, and the mixer.
#pragma once
#include <cstdint>

#include "platform/audio/capture_ring.h"
#include "platform/audio/play_buffer.h"
#include "platform/audio/sound_output.h"
#include "platform/audio/sound_result.h"

namespace zolu {

// "sdl" (real devices, the default), "virtual" (WAV files, paced by TickMs) or
// "none". 0, or -1 for an unknown name. Choose before any device is opened.
int SelectAudioBackend(const char* name);
const char* AudioBackendName();
// Once at start-up, on the main thread, after the backend is chosen: real
// devices need it before anything is opened. 0, or -1 when the sound system
// cannot be had (devices then fail to open). StopAudioSystem once at the end.
int StartAudioSystem();
void StopAudioSystem();
// Virtual device files: the microphone plays captureWav (16-bit PCM; silence
// after its end or without one), and everything played is recorded into
// playbackWav (16-bit mono at kVirtualOutputRate). Null or empty: none.
void SetVirtualAudioFiles(const char* captureWav, const char* playbackWav);
constexpr int kVirtualOutputRate = 8000;
// The virtual speaker's device rate (kVirtualOutputRate unless set), before it opens.
void SetVirtualOutputRate(int rate);

int AudioDeviceCount(bool capture);
int AudioDeviceName(bool capture, int index, char* out, int size);

// kDsOk and the output, or an error code (kDsErrNoDriver when there is no such
// device). While none of its buffers plays the device may be closed behind
// the output (see SetOutputIdleClose); buffers, cursors and the output itself
// go on as if it were open, and it opens again when a buffer starts.
int OpenAudioOutput(const char* deviceName, SoundOutput** out);
// For outputs opened from now on: how long a device stays open with nothing
// playing, in milliseconds; 0 for ever, -1 the backend's own choice (real
// devices close after kIdleCloseMs, the virtual speaker never does).
void SetOutputIdleClose(int ms);
constexpr int kIdleCloseMs = 2000;
// Drops the opener's reference; the device stays open while play buffers
// created on it remain.
void CloseAudioOutput(SoundOutput* output);
// A play buffer on the output (kDsOk or an error code), and its release.
int CreatePlayBuffer(SoundOutput* output, uint32_t bytes, uint32_t formatRate, PlayBuffer** out);
void ReleasePlayBuffer(SoundOutput* output, PlayBuffer* buffer);

// A capture ring of 8 chunks at the given rate; kDsErrBadFormat when the device
// does not take the rate. Capturing starts with CaptureRing::Start.
int OpenAudioCapture(const char* deviceName, int rate, int chunkBytes, CaptureRing** out);
void CloseAudioCapture(CaptureRing* ring);

// When the output's device went away: its play buffers are marked lost (their
// next Lock answers DSERR_BUFFERLOST) and the output opens again on the default
// device. 0 when nothing was gone, 1 after a reopen, or an error code.
int RecoverAudioOutput(SoundOutput* output);
// The ring's device went away; the ring delivers no more chunks.
bool AudioCaptureGone(CaptureRing* ring);

// Mixers: none of the backends can set device levels, so the count is 0 and
// every mixer call answers kNoMixer.
int AudioMixerCount();
int AudioMixerLevel(int mixer, int percent, bool read);
int AudioMixerMute(int mixer, bool monitorLine, bool mute);

// Virtual backend: renders and captures up to TickMs() now (the backend's own
// thread does this every few milliseconds). Frames rendered so far, or -1 when
// the virtual backend is not the selected one.
int VirtualAudioPump();
// Virtual backend: the open speaker (false) or microphone (true) goes away as
// an unplugged device does; its name cannot be opened until the files are set
// again, the default can.
void UnplugVirtualDevice(bool capture);

}  // namespace zolu
