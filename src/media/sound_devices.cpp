/*
 * Keeps the process-wide choice of capture, playback and ring device and opens the output and the
 * microphone from it. EnumerateSoundDevices fills two fixed lists and copies the configured
 * entries into the records; the open functions read the records, so a new choice takes effect at
 * the next open. One output is shared through an atomic pointer, with a flag and a condition
 * variable for threads that wait for it. The mixer functions are addressed by the capture record's
 * index.
 */
#include "media/sound_devices.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <cstring>

#include "engine/notifier.h"
#include "storage/app_config.h"

namespace zolu {

SoundDeviceRecord captureRecord;
SoundDeviceRecord playbackRecord;
SoundDeviceRecord ringRecord;
CaptureDevice captureDevice;

namespace {

struct DeviceList {
  // The next pointers link entries of this same array, so the list must stay in place: a copy
  // would still point into the old one. Enumerating again overwrites the nodes that
  // SoundDeviceList handed out.
  SoundDeviceNode nodes[kMaxSoundDevices];
  int count;
};
DeviceList g_capture;
DeviceList g_playback;

std::atomic<SoundOutput*> g_output{nullptr};
std::atomic<bool> g_ready{false};
std::mutex g_readyMutex;
std::condition_variable g_readyChanged;

constexpr int kCaptureRates[] = {44100, 22050, 11025, 8000};

void CopyName(char* field, const char* name) {
  int n = 0;
  while (name[n] && n < kDeviceNameField - 1) ++n;
  std::memcpy(field, name, static_cast<size_t>(n));
  field[n] = 0;
}

// Hashes the name to 64 bits and writes them low byte first, so equal names give equal ids
// whatever their position in the list.
void StableId(const char* name, uint8_t* guid) {
  uint64_t h = 1469598103934665603ull;
  for (const char* p = name; *p; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 1099511628211ull;
  for (int i = 0; i < 16; ++i) {
    guid[i] = static_cast<uint8_t>(h >> (8 * (i % 8)));
    // Bytes 0 to 7 are out and i % 8 starts over; without a new value the second half would repeat
    // the first.
    if (i == 7) h = h * 6364136223846793005ull + 1442695040888963407ull;
  }
}

void Enumerate(bool capture, DeviceList* list) {
  list->count = 0;
  int n = AudioDeviceCount(capture);
  char name[kDeviceNameField];
  for (int i = 0; i < n && list->count < kMaxSoundDevices; ++i) {
    // A skipped device still uses up its i. If device 1 has no name, device 2 lands in node 1 with
    // index 2, so list position and index can differ.
    if (AudioDeviceName(capture, i, name, sizeof name) < 0) continue;
    SoundDeviceNode& node = list->nodes[list->count];
    std::memset(&node, 0, sizeof node);
    CopyName(node.record.name, name);
    StableId(node.record.name, node.record.guid);
    // The backend's own position is the device index the mixer would use.
    node.record.index = i;
    if (list->count > 0) list->nodes[list->count - 1].next = &node;
    ++list->count;
  }
}

// The configured device when it is listed. Otherwise (nothing configured, or a
// device that is not there now) the backend's default: no name and index -1,
// so the sound server's default is used and followed when it changes.
void Choose(const DeviceList& list, const char* configured, SoundDeviceRecord* record) {
  std::memset(record, 0, sizeof *record);
  // Has to follow the memset, which leaves 0, the index of a real device.
  record->index = -1;
  if (!configured[0]) return;
  for (int i = 0; i < list.count; ++i) {
    // With two devices of the same name the first one listed wins.
    if (!std::strcmp(list.nodes[i].record.name, configured)) {
      *record = list.nodes[i].record;
      return;
    }
  }
}

// Only a failed Unlock returns -1, on which CreatePlaybackBuffer gives the buffer up.
int ZeroWhole(PlayBuffer* buffer) {
  void* first = nullptr;
  void* second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  int r = buffer->Lock(0, 0, &first, &firstBytes, &second, &secondBytes, kLockEntireBuffer);
  if (r != kDsOk) {
    SoundErrorBox(r, "dsSecondary->Lock");
    return 0;  // the buffer is still usable, only not cleared
  }
  std::memset(first, 0, firstBytes);
  if (second) std::memset(second, 0, secondBytes);
  r = buffer->Unlock(first, firstBytes, second, secondBytes);
  if (r != kDsOk) {
    SoundErrorBox(r, "sAP->dsSecondary->unLock");
    return -1;
  }
  return 0;
}

}  // namespace

void SoundErrorBox(int result, const char* operation) {
  if (!std::strcmp(AudioBackendName(), "none")) return;
  Ui().ShowMessage(nullptr, operation, SoundErrorName(result), 0);
}

int EnumerateSoundDevices() {
  // The configuration keeps what the user chose, and nothing when they chose
  // nothing: a name written here would pin the device the default was today.
  Enumerate(true, &g_capture);
  Choose(g_capture, appConfig.captureDevice, &captureRecord);
  Enumerate(false, &g_playback);
  Choose(g_playback, appConfig.playbackDevice, &playbackRecord);
  // The ring device is looked up among the playback devices; it has no list of its own.
  Choose(g_playback, appConfig.ringDevice, &ringRecord);
  return g_capture.count + g_playback.count;
}

// Changes the record and the setting only; an output or capture already open stays on its device.
void TakeSoundDevice(bool capture, const SoundDeviceRecord& chosen) {
  std::memcpy(capture ? &captureRecord : &playbackRecord, &chosen, sizeof chosen);
  char* setting = capture ? appConfig.captureDevice : appConfig.playbackDevice;
  // The precision bounds the read, so a name that fills its field without a terminator is not read
  // past its end.
  std::snprintf(setting, kDeviceName, "%.*s", static_cast<int>(strnlen(chosen.name, sizeof chosen.name)), chosen.name);
}

const SoundDeviceNode* SoundDeviceList(bool capture) {
  const DeviceList& list = capture ? g_capture : g_playback;
  return list.count ? &list.nodes[0] : nullptr;
}

int OpenSoundOutput(void*, bool open) {
  if (!open) {
    g_ready.store(false);
    // The exchange hands the pointer to one closer only, so two closing threads cannot both
    // release the same output.
    SoundOutput* output = g_output.exchange(nullptr);
    CloseAudioOutput(output);
    return 0;
  }
  // Success even if playbackRecord has changed since; moving to another device takes a close
  // followed by an open, as the tone thread does for kToneReopenOutput.
  if (g_output.load()) return 0;
  SoundOutput* output = nullptr;
  int r = OpenAudioOutput(playbackRecord.index >= 0 ? playbackRecord.name : "", &output);
  if (r != kDsOk) {
    SoundErrorBox(r, "DirectSoundCreate");
    return -1;
  }
  // Stored before the flag, so a thread that sees the flag set by this open can already fetch the
  // pointer.
  g_output.store(output);
  g_ready.store(true);
  WakeSoundOutputWaiters();
  return 0;
}

bool SoundOutputReady() { return g_ready.load(); }

int KeepSoundOutput() {
  SoundOutput* output = g_output.load();
  if (!output) return 0;
  int r = RecoverAudioOutput(output);
  return r < 0 ? -1 : r;
}

void WaitSoundOutputReady(const std::atomic<bool>& cancel) {
  std::unique_lock<std::mutex> lk(g_readyMutex);
  // The predicate is checked before sleeping and after each wake, so an output already open
  // returns at once and a spurious wake goes back to waiting.
  g_readyChanged.wait(lk, [&] { return g_ready.load() || cancel.load(); });
}

void WakeSoundOutputWaiters() {
  // Taking the mutex orders this wake after a waiter's check of its condition.
  { std::lock_guard<std::mutex> lk(g_readyMutex); }
  g_readyChanged.notify_all();
}

SoundOutput* SharedSoundOutput() { return g_output.load(); }

int SoundOutputLatencyMs() {
  SoundOutput* output = g_output.load();
  return output ? output->LatencyMs() : 0;
}

int OpenCaptureDevice() {
  // Drops the previous ring pointer, so an open device must go through CloseCaptureDevice first.
  // After a failed open the ring stays null.
  std::memset(&captureDevice, 0, sizeof captureDevice);
  const char* name = captureRecord.index >= 0 ? captureRecord.name : "";
  int r = kDsErrNoDriver;
  CaptureRing* ring = nullptr;
  int rate = 0;
  // A chosen microphone that has gone away: the default serves until it is back.
  for (const char* device : {name, ""}) {
    for (int candidate : kCaptureRates) {
      // The chunk grows with the rate and so spans the same time at each one: 640 at 8000 Hz, 882
      // at 11025, 3528 at 44100.
      r = OpenAudioCapture(device, candidate, candidate * 640 / 8000, &ring);
      if (r == kDsOk) {
        rate = candidate;
        break;
      }
    }
    // Without a chosen name the first pass has already tried the default, so a second would only
    // repeat it.
    if (r == kDsOk || !*device) break;
  }
  if (r != kDsOk) {
    SoundErrorBox(r, "CreateCaptureBuffer");
    return -1;
  }
  void* first = nullptr;
  void* second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  if (ring->Lock(0, ring->Size(), &first, &firstBytes, &second, &secondBytes) == kDsOk) {
    std::memset(first, 0, firstBytes);
    if (second) std::memset(second, 0, secondBytes);
    ring->Unlock(first, firstBytes, second, secondBytes);
  }
  captureDevice.ring = ring;
  captureDevice.rate = rate;
  captureDevice.chunkBytes = ring->ChunkBytes();
  return 0;
}

bool CaptureDeviceGone() { return AudioCaptureGone(captureDevice.ring); }

void CloseCaptureDevice() {
  CloseAudioCapture(captureDevice.ring);
  std::memset(&captureDevice, 0, sizeof captureDevice);
}

int CreatePlaybackBuffer(int size, SoundOutput* device, PlayBuffer** out) {
  if (!out) return -1;
  *out = nullptr;
  if (!device || size <= 0) {
    SoundErrorBox(kDsErrUninitialized, "CreateSoundBuffer secondary");
    return -1;
  }
  PlayBuffer* buffer = nullptr;
  // The format is 44100 Hz as the device's; the frequency below makes it an
  // 8000 Hz buffer.
  int r = CreatePlayBuffer(device, static_cast<uint32_t>(size), 44100, &buffer);
  // One more try with the same arguments; only the second failure is reported.
  if (r != kDsOk) r = CreatePlayBuffer(device, static_cast<uint32_t>(size), 44100, &buffer);
  if (r != kDsOk) {
    SoundErrorBox(r, "CreateSoundBuffer secondary");
    return -1;
  }
  buffer->SetFrequency(8000);
  if (ZeroWhole(buffer) != 0) {
    ReleasePlayBuffer(device, buffer);
    return -1;
  }
  *out = buffer;
  return 0;
}

void ReleasePlaybackBuffer(SoundOutput* device, PlayBuffer* buffer) {
  if (!buffer) return;
  int r = buffer->Stop();
  // A failed Stop is reported, but the buffer is released all the same.
  if (r != kDsOk) SoundErrorBox(r, "dsSecondary->Stop");
  ReleasePlayBuffer(device, buffer);
}

int CaptureMixer() {
  int index = captureRecord.index;
  // The index must fit both counts: with three capture devices and two mixers, index 2 gives -1.
  if (index < 0 || index >= AudioDeviceCount(true) || index >= AudioMixerCount()) return -1;
  return index;
}

int SetMicRecordLevel(int percent, int mixer, bool read) {
  if (mixer < 0) return kNoMixer;
  int r = AudioMixerLevel(mixer, percent, read);
  // kNoMixer is itself negative, so it is tested first; otherwise it would be folded into -1.
  return r == kNoMixer ? kNoMixer : (r < 0 ? -1 : r);
}

int UnmuteMicRecording(int mixer) {
  if (mixer < 0) return kNoMixer;
  int r = AudioMixerMute(mixer, false, false);
  return r == kNoMixer ? kNoMixer : (r < 0 ? -1 : 0);
}

int MuteMicMonitor(int mixer) {
  if (mixer < 0) return kNoMixer;
  int r = AudioMixerMute(mixer, true, true);
  return r == kNoMixer ? kNoMixer : (r < 0 ? -1 : 0);
}

void ApplyMixerDefaults() {
  int mixer = CaptureMixer();
  // Without a mixer nothing changes, outputVolume included. Past this point the results are
  // ignored, so one failing call does not hold back the others.
  if (mixer < 0) return;
  UnmuteMicRecording(mixer);
  SetMicRecordLevel(100, mixer, false);
  appConfig.outputVolume = 200;
  MuteMicMonitor(mixer);
}

}  // namespace zolu
