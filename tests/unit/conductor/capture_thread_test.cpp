// The capture thread's life: a microphone that cannot be opened ends it at
// once, with one error box, while the call goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "engine/phone_engine.h"
#include "media/capture_thread.h"
#include "platform/audio/audio_device.h"
#include "platform/clock.h"
#include "support/engine_harness.h"

namespace zolu {
namespace {

TEST(CaptureThreadTest, AMicrophoneThatCannotOpenEndsTheThreadWithOneBox) {
  testing_support::Recorder ui;
  SetNotifier(&ui);
  std::string backend = AudioBackendName();
  ASSERT_EQ(SelectAudioBackend("virtual"), 0);
  SetVirtualAudioFiles("/nonexistent/capture.wav", nullptr);
  int savedRunning = engine.running, savedSessions = engine.mediaSessions;
  engine.running = 1;
  std::atomic_ref<int>(engine.mediaSessions).store(1);  // a call has media all along
  ASSERT_EQ(StartCaptureThread(), 0);
  for (int i = 0; i < 300 && CaptureThreadRunning(); ++i) SleepMs(10);
  bool ended = !CaptureThreadRunning();
  std::atomic_ref<int>(engine.mediaSessions).store(0);
  WaitForCaptureThread(3000);
  EXPECT_TRUE(ended);
  EXPECT_EQ(ui.Count("box "), 1);
  EXPECT_TRUE(ui.Has("box DSERR_GENERIC | CreateCaptureBuffer")) << (ui.events.empty() ? "" : ui.events[0]);
  engine.running = savedRunning;
  engine.mediaSessions = savedSessions;
  SetVirtualAudioFiles(nullptr, nullptr);
  SelectAudioBackend(backend.c_str());
  SetNotifier(nullptr);
}

}  // namespace
}  // namespace zolu
