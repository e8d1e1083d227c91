/*
 * Reads a whole WAV file into one mono 16-bit buffer, and writes mono 16-bit files whose header is
 * brought up to date as they grow. ReadWav walks the chunks until it meets the data chunk and
 * hands over a malloc'd buffer that FreeWav releases. WavWriter puts down a header for zero
 * samples, appends blocks behind it, and lets Flush go back and store the sizes reached so far;
 * Write calls that about once per second of audio, and Close once more at the end. Numbers are
 * packed byte by byte as little-endian, so the host's byte order plays no part.
 */
#include "platform/audio/wav_file.h"

#include <cstdlib>
#include <cstring>

namespace zolu {
namespace {

// The top byte is widened to unsigned before the shift, because a value of 0x80 or more shifted by
// 24 would not fit a signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Header(uint8_t* h, int rate, uint32_t samples) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size counts what follows its own field: 36 header bytes plus two per sample. For 100
  // samples this gives 236 here and 200 in the data chunk.
  Put32(h + 4, 36 + samples * 2);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, 1);
  Put32(h + 24, static_cast<uint32_t>(rate));
  Put32(h + 28, static_cast<uint32_t>(rate) * 2);
  Put16(h + 32, 2);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, samples * 2);
}

}  // namespace

int ReadWav(const char* path, WavData* out) {
  *out = WavData{};
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // The lower bound is the size of a plain header and also catches a failed ftell, which gives -1.
  // The upper bound limits the allocation to 1 GiB.
  if (size < 44 || size > (1L << 30)) {
    std::fclose(f);
    return -1;
  }
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
  size_t got = bytes ? std::fread(bytes, 1, static_cast<size_t>(size), f) : 0;
  std::fclose(f);
  // A failed malloc leaves got at 0, which differs from the size, so the test ends before memcmp
  // can touch a null pointer.
  if (got != static_cast<size_t>(size) || std::memcmp(bytes, "RIFF", 4) || std::memcmp(bytes + 8, "WAVE", 4)) {
    std::free(bytes);
    return -1;
  }
  int channels = 0, bits = 0, format = 0, rate = 0;
  long pos = 12;
  int result = -1;
  while (pos + 8 <= size) {
    uint32_t length = Le32(bytes + pos + 4);
    const uint8_t* body = bytes + pos + 8;
    long available = size - pos - 8;
    if (!std::memcmp(bytes + pos, "fmt ", 4) && length >= 16 && available >= 16) {
      format = Le16(body);
      channels = Le16(body + 2);
      rate = static_cast<int>(Le32(body + 4));
      bits = Le16(body + 14);
    } else if (!std::memcmp(bytes + pos, "data", 4)) {
      // The zeros set before the loop fail this test, so a data chunk that comes ahead of its
      // format chunk ends the read with -1.
      if (format != 1 || bits != 16 || channels < 1 || rate <= 0) break;
      // A header written by a killed recorder may claim more than is there.
      long dataBytes = length < static_cast<uint32_t>(available) ? static_cast<long>(length) : available;
      // Division drops an incomplete last frame: 10 bytes of stereo hold 2 frames of 4 bytes, and
      // 2 bytes are ignored.
      int frames = static_cast<int>(dataBytes / (2 * channels));
      // At least one sample is allocated, so that an empty data chunk still succeeds with a usable
      // pointer and a count of 0.
      out->samples = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * (frames > 0 ? frames : 1)));
      if (!out->samples) break;
      for (int i = 0; i < frames; ++i) {
        int sum = 0;
        for (int c = 0; c < channels; ++c) sum += static_cast<int16_t>(Le16(body + 2 * (i * channels + c)));
        // The mean of the channels always fits 16 bits again and rounds toward zero: 100 and -51
        // give 24.
        out->samples[i] = static_cast<int16_t>(sum / channels);
      }
      out->count = frames;
      out->rate = rate;
      result = 0;
      break;
    }
    pos += 8 + length + (length & 1);
  }
  std::free(bytes);
  return result;
}

// Clearing the struct afterwards makes a second call harmless, since it then frees a null pointer.
void FreeWav(WavData* wav) {
  std::free(wav->samples);
  *wav = WavData{};
}

int WavWriter::Open(const char* path, int rate) {
  // A file still open from an earlier call gets its final header before the handle is replaced.
  Close();
  file_ = std::fopen(path, "wb");
  if (!file_) return -1;
  rate_ = rate;
  samples_ = 0;
  unflushed_ = 0;
  uint8_t h[44];
  Header(h, rate, 0);
  if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) {
    Close();
    return -1;
  }
  return 0;
}

int WavWriter::Write(const int16_t* samples, int count) {
  if (!file_ || count <= 0) return 0;
  uint8_t block[1024];
  int done = 0;
  while (done < count) {
    // The block holds 512 samples of two bytes, so 1200 samples go out as 512, 512 and 176.
    int n = count - done < 512 ? count - done : 512;
    for (int i = 0; i < n; ++i) Put16(block + 2 * i, static_cast<uint16_t>(samples[done + i]));
    if (std::fwrite(block, 2, static_cast<size_t>(n), file_) != static_cast<size_t>(n)) return -1;
    done += n;
  }
  samples_ += static_cast<uint32_t>(count);
  unflushed_ += static_cast<uint32_t>(count);
  // As many samples as the rate make one second of audio, which bounds how much sound the header
  // can lag behind.
  if (unflushed_ >= static_cast<uint32_t>(rate_)) Flush();
  return count;
}

void WavWriter::Flush() {
  if (!file_) return;
  uint8_t h[44];
  Header(h, rate_, samples_);
  // The end position is kept because the header is rewritten at offset 0, and the next Write must
  // carry on behind the existing samples.
  long end = std::ftell(file_);
  std::fseek(file_, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, file_);
  std::fseek(file_, end, SEEK_SET);
  std::fflush(file_);
  unflushed_ = 0;
}

void WavWriter::Close() {
  if (!file_) return;
  Flush();
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace zolu
