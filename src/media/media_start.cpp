#include <atomic>

#include "engine/phone_engine.h"
#include "media/capture_thread.h"
#include "media/media_start.h"
#include "media/playout_thread.h"

namespace zolu {

int StartMedia(CallSession* s) {
  if (!std::atomic_ref<int>(engine.running).load() || std::atomic_ref<int>(engine.shuttingDown).load()) return -1;
  std::atomic_ref<int> running(s->mediaRunning);
  if (!running.load()) {
    running.store(1);
    std::atomic_ref<int>(s->mediaActive).store(1);
    // Counted before the thread exists, so the capture thread started below
    // already sees a call to capture for.
    std::atomic_ref<int>(engine.mediaSessions).fetch_add(1);
    if (StartPlayoutThread(s) != 0) {
      std::atomic_ref<int>(engine.mediaSessions).fetch_sub(1);
      std::atomic_ref<int>(s->mediaActive).store(0);
      running.store(0);
    }
  }
  StartCaptureThread();
  return 0;
}

}  // namespace zolu
