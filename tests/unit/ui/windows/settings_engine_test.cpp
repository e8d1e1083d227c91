// The settings window's requests reaching a real engine (on loopback, ticked by
// hand): a device choice reopens the sound output and leaves the SIP socket
// alone; a new SIP port is taken at once.
#include <gtest/gtest.h>

#include "media/tone_request.h"
#include "media/tone_thread.h"
#include "storage/app_config.h"
#include "storage/config_file.h"
#include "support/engine_harness.h"
#include "ui/toolkit/deferred_release.h"
#include "ui/windows/settings_window.h"
#include "own_windows_fixture.h"

namespace zolu::test {
namespace {

class SettingsEngineTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    engine_ = std::make_unique<testing_support::EngineHarness>();
    toneRequest.store(kToneStop);
  }
  void TearDown() override {
    if (CSettingsWindow* w = OpenedSettingsWindow()) w->OnClose();
    releaseAllWindows();
    engine_.reset();
    toneRequest.store(kToneStop);
    WindowsTest::TearDown();
  }
  // The hooks the phone runs with, less the parts that would write files.
  SettingsHooks hooks() {
    SettingsHooks h = DefaultSettingsHooks();
    h.saveConfig = [] { return 0; };
    h.ask = [](Hwnd, const char*) { return 1; };
    h.updateAutorun = [](bool) {};
    h.configPath = File("config.xml");
    return h;
  }
  std::unique_ptr<testing_support::EngineHarness> engine_;
};

TEST_F(SettingsEngineTest, DeviceChoiceReopensTheOutputAndKeepsTheSipSocket) {
  for (bool capture : {false, true}) {
    int socket = engine.sipSocket;
    uint16_t port = engine.sipPort;
    SoundDeviceRecord chosen{};
    std::snprintf(chosen.name, sizeof chosen.name, "Second device");
    hooks().chooseDevice(capture, chosen);
    engine_->Advance(250);
    EXPECT_EQ(toneRequest.load(), kToneReopenOutput) << "capture " << capture;
    EXPECT_EQ(engine.sipSocket, socket) << "capture " << capture;
    EXPECT_EQ(engine.sipPort, port) << "capture " << capture;
    EXPECT_EQ(engine_->ui.Count("fatal"), 0) << "capture " << capture;
    EXPECT_STREQ((capture ? captureRecord : playbackRecord).name, "Second device");
    // What config.xml keeps.
    EXPECT_STREQ(capture ? appConfig.captureDevice : appConfig.playbackDevice, "Second device");
    toneRequest.store(kToneStop);
  }
}

TEST_F(SettingsEngineTest, TypedSipPortIsTakenAtOnce) {
  uint16_t fresh = testing_support::FreeLoopbackPort();
  CSettingsWindow* w = OpenSettingsWindow(0, hooks());
  Pump();
  ASSERT_NE(w, nullptr);
  w->sipPort->setText(std::to_string(fresh).c_str());
  ASSERT_EQ(w->apply(), 1);
  EXPECT_EQ(appConfig.sipport, fresh);
  engine_->Advance(250);
  EXPECT_EQ(engine.sipPort, fresh);
  EXPECT_EQ(UdpLocalPort(engine.sipSocket), fresh);
}

}  // namespace
}  // namespace zolu::test
