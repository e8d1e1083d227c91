// Real sound devices through SDL2 audio. SDL converts the capture format to the
// rate we ask for, so every rate succeeds. Every sound the phone plays is
// 8000 Hz, so the output runs at that rate: the sound server converts to the
// device's own rate, once, and our mixer never resamples.
#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/pulse_latency.h"
#include "platform/audio/sound_result.h"

namespace zolu {
namespace {

constexpr int kOutputRate = 8000;
// 12 ms a callback. SDL's PulseAudio driver asks the server for a buffer of
// the same length (tlength, with PA_STREAM_ADJUST_LATENCY, so the server sizes
// the sink's latency to it too): the device path stays near two periods
// instead of the server's default of two seconds' worth of buffer.
constexpr int kOutputFrames = 96;

void RenderCallback(void* user, Uint8* stream, int length) {
  static_cast<SoundOutput*>(user)->Render(reinterpret_cast<int16_t*>(stream), length / 2);
}

void CaptureCallback(void* user, Uint8* stream, int length) {
  static_cast<CaptureRing*>(user)->Push(reinterpret_cast<const int16_t*>(stream), length / 2);
}

class SdlBackend final : public AudioBackend {
 public:
  const char* Name() const override { return "sdl"; }

  int Start() override {
    if (started_.load()) return 0;
    // Read when SDL connects to the sound server: the name the server shows,
    // and the role that lets it route a call to a headset and cancel echo.
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Zolu Phone");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "phone");
    // SDL's PulseAudio driver passes no role of its own; libpulse takes it
    // from here. A role the user set stays.
    setenv("PULSE_PROP_media.role", "phone", 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return -1;
    started_.store(true);
    return 0;
  }

  void Stop() override {
    if (!started_.exchange(false)) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  int DeviceCount(bool capture) override {
    if (!Acquire()) return 0;
    int n = SDL_GetNumAudioDevices(capture ? 1 : 0);
    return n > 0 ? n : 0;
  }

  int DeviceName(bool capture, int index, char* out, int size) override {
    if (!Acquire()) return -1;
    const char* name = SDL_GetAudioDeviceName(index, capture ? 1 : 0);
    int r = CopyDeviceName(name ? name : "", out, size);
    return name ? r : -1;
  }

  int OpenOutput(const char* name, SoundOutput* output) override {
    output->SetDeviceName(name);
    return Open(output, kOutputRate);
  }

  void CloseOutput(SoundOutput* output) override {
    if (!output->backendHandle) return;
    SDL_CloseAudioDevice(static_cast<SDL_AudioDeviceID>(output->backendHandle));
    output->backendHandle = 0;
  }

  int IdleCloseMs() const override { return kIdleCloseMs; }
  void SuspendOutput(SoundOutput* output) override { CloseOutput(output); }
  // The rate it had, so that nothing above notices the device was away.
  int ResumeOutput(SoundOutput* output) override { return Open(output, output->Rate()); }

  // SDL does not say what the server granted; PulseAudio does, and the block
  // the mixer renders waits up to one period in SDL's own buffer before SDL
  // hands it over.
  void MeasureOutput(SoundOutput* output) override {
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "pulseaudio") != 0) return;
    int64_t us = PulsePlaybackLatencyUs(1000);
    if (us < 0) return;
    output->SetLatencyFrames(output->Period() + static_cast<int>(us * output->Rate() / 1000000));
  }

  // An opened device is never paused again, so stopped means disconnected.
  bool OutputGone(SoundOutput* output) override { return Gone(output->backendHandle); }
  bool CaptureGone(CaptureRing* ring) override { return Gone(ring->backendHandle); }

  int OpenCapture(const char* name, CaptureRing* ring) override {
    if (!Acquire()) return kDsErrNoDriver;
    SDL_AudioSpec want{};
    want.freq = ring->Rate();
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    // A callback per half chunk keeps the chunk events close to real time.
    want.samples = static_cast<Uint16>(ring->ChunkBytes() / 4 > 0 ? ring->ChunkBytes() / 4 : 256);
    want.callback = CaptureCallback;
    want.userdata = ring;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(name && *name ? name : nullptr, 1, &want, &have, 0);
    if (!id) return kDsErrNoDriver;
    ring->backendHandle = id;
    SDL_PauseAudioDevice(id, 0);
    return kDsOk;
  }

  void CloseCapture(CaptureRing* ring) override {
    if (!ring->backendHandle) return;
    SDL_CloseAudioDevice(static_cast<SDL_AudioDeviceID>(ring->backendHandle));
    ring->backendHandle = 0;
  }

 private:
  int Open(SoundOutput* output, int rate) {
    if (!Acquire()) return kDsErrNoDriver;
    SDL_AudioSpec want{};
    want.freq = rate > 0 ? rate : kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kOutputFrames;
    want.callback = RenderCallback;
    want.userdata = output;
    SDL_AudioSpec have{};
    const char* name = output->DeviceName();
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(*name ? name : nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!id) return kDsErrNoDriver;
    output->SetRate(have.freq);
    output->SetPeriod(have.samples);
    // Until the server says: a period in SDL's buffer and, as SDL asks the
    // server for, one in the server's.
    output->SetLatencyFrames(2 * have.samples);
    output->backendHandle = id;
    SDL_PauseAudioDevice(id, 0);
    return kDsOk;
  }

  // SDL's subsystem counting is not thread-safe, so the threads that open
  // devices never touch it: Start and Stop do, once each.
  bool Acquire() const { return started_.load(); }
  static bool Gone(uintptr_t handle) {
    return !handle || SDL_GetAudioDeviceStatus(static_cast<SDL_AudioDeviceID>(handle)) == SDL_AUDIO_STOPPED;
  }

  std::atomic<bool> started_{false};
};

}  // namespace

AudioBackend* SdlAudioBackend() {
  static SdlBackend backend;
  return &backend;
}

}  // namespace zolu
