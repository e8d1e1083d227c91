// 16-bit mono PCM WAV files: the virtual sound device reads its microphone from
// one and records what it plays into another.
#pragma once
#include <cstdint>
#include <cstdio>

namespace zolu {

// Whole file in memory. Stereo or wider files are mixed down to mono.
struct WavData {
  int16_t* samples = nullptr;
  int count = 0;
  int rate = 0;
};
// 0 or -1 (missing file, not PCM 16-bit). Free with FreeWav.
int ReadWav(const char* path, WavData* out);
void FreeWav(WavData* wav);

// Appends samples and keeps the header sizes current, so a file cut off by a
// killed process still reads back up to its last flush.
class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter() { Close(); }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  int Open(const char* path, int rate);
  int Write(const int16_t* samples, int count);
  // Rewrites the sizes in the header and flushes.
  void Flush();
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  uint32_t Samples() const { return samples_; }

 private:
  FILE* file_ = nullptr;
  uint32_t samples_ = 0;
  uint32_t unflushed_ = 0;
  int rate_ = 0;
};

}  // namespace zolu
