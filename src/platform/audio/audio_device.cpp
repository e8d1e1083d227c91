/*
 * Passes the sound calls on to the selected backend, SDL when none was chosen, and owns the
 * lifetime of outputs and capture rings. They are allocated here, given to the backend to open,
 * and freed again when opening fails or their last user is gone. An output is shared by reference
 * count between its opener and its play buffers, and whoever lets go last closes the device. Calls
 * ask for the backend afresh, so the choice must stand before anything is opened.
 */
#include "platform/audio/audio_device.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/audio/audio_backend.h"
#include "platform/audio/idle_closer.h"

namespace zolu {
namespace {
std::atomic<AudioBackend*> g_backend{nullptr};
// -1 leaves the time to the backend's IdleCloseMs. Read once per open, so a later change does not
// touch outputs already open.
std::atomic<int> g_idleCloseMs{-1};

AudioBackend* Backend() {
  AudioBackend* b = g_backend.load();
  return b ? b : SdlAudioBackend();
}
}  // namespace

// The length returned is that of the cut name: "Speaker" into 5 bytes gives "Spea" and 4. A null
// name gives an empty string and 0; -1 means there was no room even for the NUL.
int CopyDeviceName(const char* name, char* out, int size) {
  if (!out || size <= 0) return -1;
  int n = 0;
  if (name)
    while (name[n] && n < size - 1) ++n;
  std::memcpy(out, name ? name : "", static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

int SelectAudioBackend(const char* name) {
  if (!name) return -1;
  AudioBackend* b = nullptr;
  if (!std::strcmp(name, "sdl"))
    b = SdlAudioBackend();
  else if (!std::strcmp(name, "virtual"))
    b = VirtualAudioBackend();
  else if (!std::strcmp(name, "none"))
    b = NoAudioBackend();
  // An unknown name leaves the earlier choice standing.
  if (!b) return -1;
  g_backend.store(b);
  return 0;
}

const char* AudioBackendName() { return Backend()->Name(); }

int StartAudioSystem() { return Backend()->Start(); }

void StopAudioSystem() { Backend()->Stop(); }

int AudioDeviceCount(bool capture) { return Backend()->DeviceCount(capture); }

int AudioDeviceName(bool capture, int index, char* out, int size) {
  return Backend()->DeviceName(capture, index, out, size);
}

int OpenAudioOutput(const char* deviceName, SoundOutput** out) {
  if (!out) return kDsErrInvalidParam;
  *out = nullptr;
  SoundOutput* output = new (std::nothrow) SoundOutput(0);
  if (!output) return kDsErrOutOfMemory;
  AudioBackend* backend = Backend();
  int r = backend->OpenOutput(deviceName, output);
  if (r != kDsOk) {
    delete output;
    return r;
  }
  int grace = g_idleCloseMs.load();
  if (grace < 0) grace = backend->IdleCloseMs();
  // Without the closer the device merely stays open.
  if (grace > 0) output->StartIdleClose(backend, grace);
  *out = output;
  return kDsOk;
}

void SetOutputIdleClose(int ms) { g_idleCloseMs.store(ms < 0 ? -1 : ms); }

namespace {
void DropOutput(SoundOutput* output) {
  // fetch_sub gives the count before the drop, so 1 marks the last reference. With two buffers
  // left, closing the output only counts down; releasing the second buffer closes the device.
  if (output->refs.fetch_sub(1) != 1) return;
  // The closer's thread works on this output and its device, so it is stopped before either goes.
  output->StopIdleClose();
  Backend()->CloseOutput(output);
  delete output;
}
}  // namespace

void CloseAudioOutput(SoundOutput* output) {
  if (output) DropOutput(output);
}

int CreatePlayBuffer(SoundOutput* output, uint32_t bytes, uint32_t formatRate, PlayBuffer** out) {
  if (!output) return kDsErrInvalidParam;
  int r = output->CreateBuffer(bytes, formatRate, out);
  // Counted only on success, to be balanced by the drop in ReleasePlayBuffer.
  if (r == kDsOk) output->refs.fetch_add(1);
  return r;
}

void ReleasePlayBuffer(SoundOutput* output, PlayBuffer* buffer) {
  if (!output || !buffer) return;
  if (output->ReleaseBuffer(buffer)) DropOutput(output);
}

int OpenAudioCapture(const char* deviceName, int rate, int chunkBytes, CaptureRing** out) {
  if (!out) return kDsErrInvalidParam;
  *out = nullptr;
  CaptureRing* ring = new (std::nothrow) CaptureRing(rate, chunkBytes);
  if (!ring) return kDsErrOutOfMemory;
  if (!ring->Valid()) {
    delete ring;
    return kDsErrInvalidParam;
  }
  int r = Backend()->OpenCapture(deviceName, ring);
  if (r != kDsOk) {
    delete ring;
    return r;
  }
  *out = ring;
  return kDsOk;
}

void CloseAudioCapture(CaptureRing* ring) {
  if (!ring) return;
  // The device pushes into the ring, so it is closed before the ring is freed.
  Backend()->CloseCapture(ring);
  delete ring;
}

int RecoverAudioOutput(SoundOutput* output) {
  if (!output) return kDsErrInvalidParam;
  // Every playout thread asks; the first one reopens.
  static std::mutex reopening;
  std::lock_guard<std::mutex> lk(reopening);
  IdleCloser* idle = output->Idle();
  std::unique_lock<std::mutex> device;
  if (idle) {
    device = std::unique_lock<std::mutex>(idle->device());
    // Closed while nothing played: there is no device to have gone, and the
    // next buffer to play opens one.
    if (idle->ClosedWhileIdle()) return 0;
  }
  // Lost() covers an earlier reopen that failed, so the next call tries again even if the backend
  // reports nothing gone. A thread that waited for the lock while another reopened finds neither
  // and returns 0.
  if (!(idle && idle->Lost()) && !Backend()->OutputGone(output)) return 0;
  output->MarkBuffersLost();
  int r = Backend()->ReopenOutput(output);
  // Told while the device lock is still held, so the closer cannot act on the old state in
  // between.
  if (idle) idle->Reopened(r == kDsOk);
  return r == kDsOk ? 1 : r;
}

bool AudioCaptureGone(CaptureRing* ring) { return ring && Backend()->CaptureGone(ring); }

int AudioMixerCount() { return 0; }

int AudioMixerLevel(int mixer, int, bool) {
  (void)mixer;
  return kNoMixer;
}

int AudioMixerMute(int mixer, bool, bool) {
  (void)mixer;
  return kNoMixer;
}

}  // namespace zolu
