/*
 * Turns the sound layer's result codes into their DirectSound names with one switch over string
 * literals, so the caller never frees the text and may keep the pointer.
 */
#include "platform/audio/sound_result.h"

namespace zolu {

const char* SoundErrorName(int32_t result) {
  // The switch is on a plain integer, so the compiler will not point out a new SoundResult code
  // that has no case here.
  switch (result) {
    case kDsErrGeneric: return "DSERR_GENERIC";
    case kDsErrNoAggregation: return "DSERR_NOAGGREGATION";
    case kDsErrOutOfMemory: return "DSERR_OUTOFMEMORY";
    case kDsErrInvalidParam: return "DSERR_INVALIDPARAM";
    case kDsErrAllocated: return "DSERR_ALLOCATED";
    case kDsErrControlUnavail: return "DSERR_CONTROLUNAVAIL";
    case kDsErrInvalidCall: return "DSERR_INVALIDCALL";
    case kDsErrPrioLevelNeeded: return "DSERR_PRIOLEVELNEEDED";
    case kDsErrBadFormat: return "DSERR_BADFORMAT";
    case kDsErrNoDriver: return "DSERR_NODRIVER";
    case kDsErrAlreadyInitialized: return "DSERR_ALREADYINITIALIZED";
    case kDsErrBufferLost: return "DSERR_BUFFERLOST";
    case kDsErrOtherAppHasPrio: return "DSERR_OTHERAPPHASPRIO";
    case kDsErrUninitialized: return "DSERR_UNINITIALIZED";
    default: return "Unknown HRESULT";
  }
}

}  // namespace zolu
