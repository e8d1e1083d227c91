/*
 * Drives the line chip through the library's bridge, direct and indirect registers. Init programs
 * the bridge and the chip, and PollEvent repeats it when the chip's registers show that the set-up
 * is gone. PollEvent stores one event, which GetKey then turns into a key code. Tones are made by
 * loading two oscillators and then enabling them, and only that loading is written to the debug
 * sink.
 */
#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>

#include "media/handset/handset_device.h"
#include "platform/handset/handset_library.h"

namespace zolu {

namespace {

// The index is the indirect register number. Entries 13 to 18 are only starting values, as
// SetOscillators rewrites those registers for each tone.
constexpr uint16_t kIndirectValues[43] = {
    0x55C2, 0x51E6, 0x4B85, 0x4937, 0x3333, 0x0202, 0x0202, 0x0198, 0x0198, 0x0611, 0x0202,
    0x00E5, 0x0A1C, 0x6D40, 0x0470, 0x0000, 0x4A80, 0x0830, 0x0000, 0x0000, 0x7EF0, 0x0160,
    0x0000, 0x2000, 0x2000, 0x0000, 0x2000, 0x4000, 0x1000, 0x3600, 0x1000, 0x0200, 0x0550,
    0x2600, 0x1B80, 0x8000, 0x0320, 0x0100, 0x0100, 0x0010, 0x0C00, 0x0C00, 0x1000};

// 2 pi / 8000, as the chip's oscillator arithmetic wants it.
constexpr double kRadiansPerHertz = 0.000785398163375;

void StderrSink(const char* text) { std::fputs(text, stderr); }

HandsetDebugSink DefaultSink() { return std::getenv("ZOLU_HANDSET_DEBUG") ? StderrSink : nullptr; }

// The environment is read once at program start; later changes need SetHandsetDebugSink.
HandsetDebugSink g_sink = DefaultSink();

void Debug(const char* format, int a, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0) {
  if (!g_sink) return;
  char line[160];
  std::snprintf(line, sizeof line, format, a, b, c, d, e, f);
  g_sink(line);
}

int32_t Indirect(int reg, uint16_t value) {
  Debug("WriteProSlicIndirectReg(%d, 0x%x);\n", reg, value);
  return WriteIndirectRegister(reg, value);
}

int32_t Direct(int reg, uint8_t value) {
  Debug("WriteProSlicDirectReg(%d, 0x%x);\n", reg, value);
  return WriteDirectRegister(reg, value);
}

// One oscillator: its two coefficients and zero, then its four timer bytes.
// The debug listing has a blank line after each group but the last.
void LoadOscillator(int firstIndirect, int firstDirect, double frequency, uint32_t on, uint32_t off, bool last) {
  // For 420 Hz the angle is about 0.32987 and c about 0.94609, so the registers get 31001 (0x7919)
  // and 681 (0x2A9).
  double c = std::cos(frequency * kRadiansPerHertz);
  Indirect(firstIndirect, static_cast<uint16_t>(static_cast<int32_t>(c * 32768.0)));
  // The root equals the tangent of half the angle and grows without bound toward 4000 Hz, so
  // frequencies must stay well below that.
  Indirect(firstIndirect + 1, static_cast<uint16_t>(static_cast<int32_t>(std::sqrt((1 - c) / (1 + c)) * 4095.875)));
  Indirect(firstIndirect + 2, 0);
  if (g_sink) g_sink("\n");
  // Each count is split low byte first: 64000 (0xFA00) becomes 0x00, 0xFA.
  const uint8_t timers[4] = {static_cast<uint8_t>(on), static_cast<uint8_t>(on >> 8), static_cast<uint8_t>(off),
                             static_cast<uint8_t>(off >> 8)};
  for (int i = 0; i < 4; ++i) Direct(firstDirect + i, timers[i]);
  if (g_sink && !last) g_sink("\n");
}

}  // namespace

void SetHandsetDebugSink(HandsetDebugSink sink) { g_sink = sink; }

int SlicHandset::Init() {
  WriteBridgeRegister(18, 0);
  WriteBridgeRegister(19, 0x40);
  WriteBridgeRegister(0, 0x50);
  WriteBridgeRegister(41, 0x20);
  WriteBridgeRegister(0, 0x51);
  // A failure is kept for the return value but does not stop the writes that follow.
  int result = InitSlic(law_);
  WriteDirectRegister(22, 3);
  // The adapter's lines 0x08 and 0x10 on, keeping the other bits.
  for (uint8_t mask : {uint8_t{0x08}, uint8_t{0x10}}) {
    uint8_t r18 = 0, r19 = 0;
    ReadBridgeRegister(18, &r18);
    ReadBridgeRegister(19, &r19);
    WriteBridgeRegister(18, static_cast<uint8_t>(r18 | mask));
    WriteBridgeRegister(19, static_cast<uint8_t>(r19 | mask));
  }
  return result;
}

// Stops at the first refused write and returns 0, leaving the later registers as they were.
int SlicHandset::InitSlic(int law) {
  if (!WriteDirectRegister(67, 0x1E)) return 0;
  if (!LoadIndirectRegisters()) return 0;
  if (!PowerUpConverter()) return 0;
  if (!WriteIndirectRegister(97, 0)) return 0;
  if (!WriteDirectRegister(1, law ? 0x28 : 0x2A)) return 0;
  for (int reg : {2, 3, 4, 5, 8})
    if (!WriteDirectRegister(reg, 0)) return 0;
  for (int reg : {18, 19, 20})  // pending interrupts cleared
    if (!WriteDirectRegister(reg, 0xFF)) return 0;
  if (!WriteDirectRegister(21, 0)) return 0;
  if (!WriteDirectRegister(22, 2)) return 0;
  if (!WriteDirectRegister(23, 1)) return 0;
  return 1;
}

int SlicHandset::LoadIndirectRegisters() {
  for (int reg = 0; reg < 43; ++reg)
    if (!WriteIndirectRegister(reg, kIndirectValues[reg])) return 0;
  return 1;
}

int SlicHandset::PowerUpConverter() {
  uint8_t ignored = 0;
  if (!WriteDirectRegister(92, 0xC8)) return 0;
  if (!WriteDirectRegister(97, 0)) return 0;
  if (!WriteDirectRegister(93, 0x19)) return 0;
  if (!WriteDirectRegister(14, 0)) return 0;
  // Repeats the earlier 0x19 with the top bit added, so the order of the two writes matters.
  if (!WriteDirectRegister(93, 0x99)) return 0;
  ReadDirectRegister(93, &ignored);
  if (!WriteDirectRegister(97, 0)) return 0;
  if (!WriteDirectRegister(96, 0x78)) return 0;
  ReadDirectRegister(96, &ignored);
  // Leaves register 64 in the same state that SetRinging(false) selects.
  return WriteDirectRegister(64, 0x11);
}

int SlicHandset::SetRinging(bool on) { return WriteDirectRegister(64, on ? 0x44 : 0x11); }

int SlicHandset::IsOffHook() {
  uint8_t v = 0;
  // A failed read counts as on hook.
  if (ReadDirectRegister(68, &v) < 0) return 0;
  return v & 1;
}

int SlicHandset::PollEvent() {
  uint8_t dr8 = 0, dr64 = 0;
  ReadDirectRegister(8, &dr8);
  ReadDirectRegister(64, &dr64);
  // InitSlic leaves 0 in register 8, and this class writes only 0x11 or 0x44 to register 64, so
  // neither value tested here comes from normal use.
  if (dr8 == 2 || dr64 == 0) Init();  // the chip lost its set-up
  event_ = kHandsetNoEvent;
  uint8_t bridge = 0;
  if (ReadBridgeRegister(18, &bridge) < 0 || (bridge & 0x80)) return 0;
  uint8_t dr19 = 0, dr20 = 0;
  ReadDirectRegister(19, &dr19);
  ReadDirectRegister(20, &dr20);
  // Writing back just the bits that were read acknowledges those interrupts and leaves one that
  // arrives in between pending. If this fails, no event is reported.
  if (!WriteDirectRegister(19, dr19) || !WriteDirectRegister(20, dr20)) return 0;
  if (dr19 & 0x03) {
    // 256 + 0 is on hook and 256 + 1 is off hook. A hook change takes precedence over a digit
    // found in the same poll.
    event_ = kHandsetOnHook + IsOffHook();
  } else if (dr20 & 0x01) {
    uint8_t dr24 = 0;
    ReadDirectRegister(24, &dr24);
    // Bit 0x10 marks a digit in the low four bits: 0x1A holds 10 and gives event 0, while 0x1B
    // gives 11, the star.
    if (dr24 & 0x10) {
      int digit = dr24 & 0x0F;
      event_ = digit == 10 ? 0 : digit;
    }
  }
  return event_ != kHandsetNoEvent ? 1 : 0;
}

int SlicHandset::GetKey() {
  int e = event_;
  if (e >= 0 && e <= 9) return '0' + e;
  if (e == kHandsetStar) return kHandsetKeyStar;
  if (e == kHandsetHash) return kHandsetKeyHash;
  if (e == kHandsetOffHook) return kHandsetKeyOffHook;
  if (e == kHandsetOnHook) {
    // Silences the chip directly, without touching the signal state kept in handset.cpp.
    SetTone(kHandsetDialTone, false);
    return kHandsetKeyOnHook;
  }
  return 0;
}

int SlicHandset::SetTone(int type, bool on) {
  // Switching off ignores the type, so callers may pass -1.
  if (!on) {
    WriteDirectRegister(32, 0);
    return WriteDirectRegister(33, 0);
  }
  if (type == kHandsetDialTone)
    SetOscillators(420, 420, 8.0, 0);
  else if (type == kHandsetBusyTone)
    SetOscillators(420, 420, 0.4, 0.4);
  else
    return 0;
  // Both oscillators are enabled only after their coefficients and timers are loaded, so no
  // earlier setting sounds.
  WriteDirectRegister(32, 0x9F);
  return WriteDirectRegister(33, 0x9F);
}

int SlicHandset::SetOscillators(double f1, double f2, double tOn, double tOff) {
  // The timers count 125 us steps, in whole eighths of a second.
  uint32_t on = 1000u * static_cast<uint32_t>(std::trunc(8 * tOn));
  // A time of 0.4 s gives 3.2 eighths, cut to 3, so 3000 steps or 375 ms. Times must stay below
  // 8.25 s, because 66 eighths would exceed the 16-bit timer.
  uint32_t off = 1000u * static_cast<uint32_t>(std::trunc(8 * tOff));
  // Debug takes only integers, so times are split into whole seconds and hundredths: 0.4 becomes
  // 40 and prints as 0.40.
  long onHundredths = std::lround(tOn * 100), offHundredths = std::lround(tOff * 100);
  Debug("\n\nf1 = %dHz, f2 = %dHz, tOn = %d.%02d, tOff = %d.%02d\n\n", static_cast<int>(f1), static_cast<int>(f2),
        static_cast<int>(onHundredths / 100), static_cast<int>(onHundredths % 100), static_cast<int>(offHundredths / 100),
        static_cast<int>(offHundredths % 100));
  LoadOscillator(13, 36, f1, on, off, false);
  LoadOscillator(16, 40, f2, on, off, true);
  return 1;
}

}  // namespace zolu
