// The phone's sound devices: the capture, playback and ring devices chosen by
// name from the configuration, the shared sound output, the capture buffer,
// the looping play buffers, the error box and the mixer levels.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/audio/audio_device.h"

namespace zolu {

constexpr int kDeviceNameField = 132;
constexpr int kMaxSoundDevices = 32;

struct SoundDeviceRecord {
  uint8_t guid[16];  // a stable id made from the name; all zero when no device
  char name[kDeviceNameField];
  int index;  // -1 until a device is found
  int spare;
};
static_assert(sizeof(SoundDeviceRecord) == 156, "the record keeps its size");

struct SoundDeviceNode {
  SoundDeviceRecord record;
  SoundDeviceNode* next;
};

extern SoundDeviceRecord captureRecord;
extern SoundDeviceRecord playbackRecord;
extern SoundDeviceRecord ringRecord;

// Lists the devices and picks the configured ones by exact name; a device not
// configured, or not there now, is the backend's default (index -1, no name).
// The configuration is left as it is. Count of playback plus capture devices.
int EnumerateSoundDevices();
// The enumerated devices, in order; null when there are none.
const SoundDeviceNode* SoundDeviceList(bool capture);
// A device the user chose: it becomes the capture or playback record, and its
// name the setting config.xml keeps.
void TakeSoundDevice(bool capture, const SoundDeviceRecord& chosen);

// Opens (or with open false releases) the shared output on the playback
// device. 0 or -1. The window is kept only for the interface's sake.
int OpenSoundOutput(void* window, bool open);
bool SoundOutputReady();
// Called by the playout for every packet: when the output's device went away,
// its buffers are marked lost and it is opened again on the default device.
// 0 nothing gone, 1 reopened, -1 when no device could be opened.
int KeepSoundOutput();
// Blocks until the shared output is open or `cancel` is set (and
// WakeSoundOutputWaiters called); never polls.
void WaitSoundOutputReady(const std::atomic<bool>& cancel);
void WakeSoundOutputWaiters();
// The shared output, or null before it is open.
SoundOutput* SharedSoundOutput();
// What the playback device adds to the delay after the mixer has taken a
// sample (its own buffer and the sound server's), in milliseconds; 0 when no
// output is open.
int SoundOutputLatencyMs();

// The capture buffer of the capture thread: 8 chunks of chunkBytes at rate.
struct CaptureDevice {
  CaptureRing* ring;
  int rate;
  int chunkBytes;
};
extern CaptureDevice captureDevice;
// Opens the capture device at 44100, 22050, 11025 or 8000 Hz, the first that
// works; the default device when the chosen one cannot be opened. 0 or -1.
int OpenCaptureDevice();
// The open capture device went away.
bool CaptureDeviceGone();
void CloseCaptureDevice();

// A zeroed looping buffer of size bytes playing 8000 Hz samples. 0 or -1.
int CreatePlaybackBuffer(int size, SoundOutput* device, PlayBuffer** out);
// Stops and releases a buffer from CreatePlaybackBuffer.
void ReleasePlaybackBuffer(SoundOutput* device, PlayBuffer* buffer);

// The box for a sound-system failure: the error's symbolic name as title, the
// operation as text. Processing goes on. With "--audio none" nothing is shown:
// the user asked for no sound.
void SoundErrorBox(int result, const char* operation);

// Mixer operations: percent when reading, 0 after setting, -1 on a mixer
// failure, -2 when there is no mixer for the capture device.
int SetMicRecordLevel(int percent, int mixer, bool read);
int UnmuteMicRecording(int mixer);
int MuteMicMonitor(int mixer);
// The mixer of the capture device, or -1.
int CaptureMixer();
void ApplyMixerDefaults();

}  // namespace zolu
