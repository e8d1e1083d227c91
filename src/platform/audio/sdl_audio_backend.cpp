// Real sound devices through SDL2 audio. SDL converts the capture format to the
// rate we ask for, so every rate succeeds; the output takes whatever rate the
// device prefers and the play buffers are resampled to it.
#include <SDL.h>

#include <cstring>

#include "platform/audio/audio_backend.h"
#include "platform/audio/sound_result.h"

namespace zolu {
namespace {

constexpr int kOutputRate = 44100;
constexpr int kOutputFrames = 512;

void RenderCallback(void* user, Uint8* stream, int length) {
  static_cast<SoundOutput*>(user)->Render(reinterpret_cast<int16_t*>(stream), length / 2);
}

void CaptureCallback(void* user, Uint8* stream, int length) {
  static_cast<CaptureRing*>(user)->Push(reinterpret_cast<const int16_t*>(stream), length / 2);
}

class SdlBackend final : public AudioBackend {
 public:
  const char* Name() const override { return "sdl"; }

  int DeviceCount(bool capture) override {
    if (!Acquire()) return 0;
    int n = SDL_GetNumAudioDevices(capture ? 1 : 0);
    Release();
    return n > 0 ? n : 0;
  }

  int DeviceName(bool capture, int index, char* out, int size) override {
    if (!Acquire()) return -1;
    const char* name = SDL_GetAudioDeviceName(index, capture ? 1 : 0);
    int r = CopyDeviceName(name ? name : "", out, size);
    Release();
    return name ? r : -1;
  }

  int OpenOutput(const char* name, SoundOutput* output) override {
    if (!Acquire()) return kDsErrNoDriver;
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kOutputFrames;
    want.callback = RenderCallback;
    want.userdata = output;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(name && *name ? name : nullptr, 0, &want, &have,
                                               SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!id) {
      Release();
      return kDsErrNoDriver;
    }
    output->SetRate(have.freq);
    output->SetPeriod(have.samples);
    output->backendHandle = id;
    SDL_PauseAudioDevice(id, 0);
    return kDsOk;
  }

  void CloseOutput(SoundOutput* output) override {
    if (!output->backendHandle) return;
    SDL_CloseAudioDevice(static_cast<SDL_AudioDeviceID>(output->backendHandle));
    output->backendHandle = 0;
    Release();
  }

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
    if (!id) {
      Release();
      return kDsErrNoDriver;
    }
    ring->backendHandle = id;
    SDL_PauseAudioDevice(id, 0);
    return kDsOk;
  }

  void CloseCapture(CaptureRing* ring) override {
    if (!ring->backendHandle) return;
    SDL_CloseAudioDevice(static_cast<SDL_AudioDeviceID>(ring->backendHandle));
    ring->backendHandle = 0;
    Release();
  }

 private:
  // SDL counts its subsystem users: every open device holds the audio
  // subsystem, and it is shut down (with the sound server connection) when the
  // last one closes.
  static bool Acquire() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }
  static void Release() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
};

}  // namespace

AudioBackend* SdlAudioBackend() {
  static SdlBackend backend;
  return &backend;
}

}  // namespace zolu
