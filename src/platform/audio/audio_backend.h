// What each sound backend provides; the functions of audio_device.h forward to
// the selected one.
#pragma once
#include <cstdint>

#include "platform/audio/capture_ring.h"
#include "platform/audio/sound_output.h"
#include "platform/audio/sound_result.h"

namespace zolu {

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual const char* Name() const = 0;
  // Brought up once when the phone starts and down once when it stops, on the
  // main thread; devices open only in between.
  virtual int Start() { return 0; }
  virtual void Stop() {}
  virtual int DeviceCount(bool capture) = 0;
  // Copies the name (cut to fit, NUL-terminated); its length or -1.
  virtual int DeviceName(bool capture, int index, char* out, int size) = 0;
  // Opens the named device (empty or null: the default) and starts calling
  // output->Render. kDsOk or an error code.
  virtual int OpenOutput(const char* name, SoundOutput* output) = 0;
  virtual void CloseOutput(SoundOutput* output) = 0;
  // Opens the named capture device at ring->Rate(); kDsErrBadFormat when the
  // device cannot deliver that rate.
  virtual int OpenCapture(const char* name, CaptureRing* ring) = 0;
  virtual void CloseCapture(CaptureRing* ring) = 0;
  // The device under an open output or capture ring went away (unplugged,
  // its sink or source removed).
  virtual bool OutputGone(SoundOutput*) { return false; }
  virtual bool CaptureGone(CaptureRing*) { return false; }
  // Opens the output again on the default device, its play buffers kept.
  virtual int ReopenOutput(SoundOutput* output) {
    CloseOutput(output);
    return OpenOutput("", output);
  }
  // How long an output may have nothing playing before its device is closed
  // (milliseconds; 0 never). Only devices that cost something while open
  // close.
  virtual int IdleCloseMs() const { return 0; }
  // Closes an open output's device while keeping the output: Render is not
  // called until ResumeOutput opens the device again, on the device the
  // output was opened on and at its rate. kDsOk or an error code (the device
  // is not there now).
  virtual void SuspendOutput(SoundOutput*) {}
  virtual int ResumeOutput(SoundOutput*) { return kDsOk; }
  // A moment after an output's device opened (again), on a thread that may
  // wait: refines the output's latency from what the sound server reports.
  virtual void MeasureOutput(SoundOutput*) {}
};

AudioBackend* SdlAudioBackend();
AudioBackend* VirtualAudioBackend();
AudioBackend* NoAudioBackend();

// Copies a device name into a fixed field without writing past it.
int CopyDeviceName(const char* name, char* out, int size);

}  // namespace zolu
