// "--audio none": no devices at all; every open fails as on a machine without
// a sound driver.
#include "platform/audio/audio_backend.h"
#include "platform/audio/sound_result.h"

namespace zolu {
namespace {

class NoBackend final : public AudioBackend {
 public:
  const char* Name() const override { return "none"; }
  int DeviceCount(bool) override { return 0; }
  int DeviceName(bool, int, char* out, int size) override {
    CopyDeviceName("", out, size);
    return -1;
  }
  int OpenOutput(const char*, SoundOutput*) override { return kDsErrNoDriver; }
  void CloseOutput(SoundOutput*) override {}
  int OpenCapture(const char*, CaptureRing*) override { return kDsErrNoDriver; }
  void CloseCapture(CaptureRing*) override {}
};

}  // namespace

AudioBackend* NoAudioBackend() {
  static NoBackend backend;
  return &backend;
}

}  // namespace zolu
