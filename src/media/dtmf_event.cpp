#include "media/dtmf_event.h"

#include <atomic>

namespace zolu {

int currentDtmfEvent = -1;

void SendDtmf(int event) {
  if (event < 0 || event > 11) return;
  std::atomic_ref<int>(currentDtmfEvent).store(event);
}

}  // namespace zolu
