// The ring melodies built into the phone. Names are Windows-1257 (Baltic) bytes.
#pragma once

namespace zolu {

struct BuiltInMelody {
  const char* name;
  const char* notation;
};

inline constexpr int kBuiltInMelodyCount = 2;
extern const BuiltInMelody kBuiltInMelodies[kBuiltInMelodyCount];

}  // namespace zolu
