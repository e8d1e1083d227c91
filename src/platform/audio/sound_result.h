// Result codes of the sound layer. They keep the values of the DirectSound
// HRESULTs, so the error box can show the names users and old logs know.
#pragma once
#include <cstdint>

namespace zolu {

enum SoundResult : int32_t {
  kDsOk = 0,
  kDsErrGeneric = static_cast<int32_t>(0x80004005u),
  kDsErrNoAggregation = static_cast<int32_t>(0x80040110u),
  kDsErrOutOfMemory = static_cast<int32_t>(0x8007000Eu),
  kDsErrInvalidParam = static_cast<int32_t>(0x80070057u),
  kDsErrAllocated = static_cast<int32_t>(0x8878000Au),
  kDsErrControlUnavail = static_cast<int32_t>(0x8878001Eu),
  kDsErrInvalidCall = static_cast<int32_t>(0x88780032u),
  kDsErrPrioLevelNeeded = static_cast<int32_t>(0x88780046u),
  kDsErrBadFormat = static_cast<int32_t>(0x88780064u),
  kDsErrNoDriver = static_cast<int32_t>(0x88780078u),
  kDsErrAlreadyInitialized = static_cast<int32_t>(0x88780082u),
  kDsErrBufferLost = static_cast<int32_t>(0x88780096u),
  kDsErrOtherAppHasPrio = static_cast<int32_t>(0x887800A0u),
  kDsErrUninitialized = static_cast<int32_t>(0x887800AAu),
};

// "DSERR_..." for a known code, "Unknown HRESULT" otherwise (also for 0).
const char* SoundErrorName(int32_t result);

// The mixer answer of a backend that cannot set levels.
constexpr int kNoMixer = -2;

}  // namespace zolu
