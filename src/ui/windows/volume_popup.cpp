/*
 * Shows two sliders that change the stored input and output volumes while they are moved. Opening
 * the popup first cuts both stored values to the limit, then gives them to the bars. The
 * microphone's value also goes to setMicLevel, while the output volume is only stored in
 * appConfig. openVolumePopup keeps a flag in the main window so that one popup runs at a time.
 */
#include "ui/windows/volume_popup.h"

#include <algorithm>
#include <cstdio>

#include "media/sound_devices.h"
#include "storage/app_config.h"
#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/scroll_bar.h"
#include "ui/windows/main_window.h"

namespace zolu {
namespace {

int MixerLevel(int percent) { return SetMicRecordLevel(percent, CaptureMixer(), false); }

// Used both for the cut and for the range of the bars, so a stored value always fits its bar.
constexpr uint32_t kVolumeLimit = 200;

}  // namespace

int (*setMicLevel)(int percent) = MixerLevel;

CVolumePopup::CVolumePopup(CMainWindow* main)
    : CPopupWindow(0, main->x + main->lastPointerX - 75, main->y + main->lastPointerY - 20, 150, 40,
                   &skinImages[kSkinTFrame]) {
  owner = main->hwnd;
  windowBrush = &lightBrush;
}

// The stored input may reach 200, but the record level stops at 100: a stored 250 becomes 200 and
// sets the level to 100.
void CVolumePopup::clampVolumes() {
  appConfig.inputVolume = std::min(appConfig.inputVolume, kVolumeLimit);
  setMicLevel(static_cast<int>(std::min<uint32_t>(appConfig.inputVolume, 100)));
  appConfig.outputVolume = std::min(appConfig.outputVolume, kVolumeLimit);
}

void CVolumePopup::CreateControls() {
  root->brush = &lightBrush;
  clampVolumes();
  micDelegate = std::make_unique<CMethodDelegate<CVolumePopup>>(this, &CVolumePopup::onMic);
  volumeDelegate = std::make_unique<CMethodDelegate<CVolumePopup>>(this, &CVolumePopup::onVolume);
  mic = new CScrollBar(root.get(), 0, 6, 4, kSizeRightFromParent, 6, 20, true, nullptr, micDelegate.get());
  std::snprintf(mic->name, sizeof mic->name, "Mic");
  mic->setRange(kVolumeLimit);
  mic->setValue(static_cast<int>(appConfig.inputVolume));
  volume = new CScrollBar(root.get(), 0, 6, 20, kSizeRightFromParent | kSizeBottomFromParent, 6, 4, true, nullptr,
                          volumeDelegate.get());
  std::snprintf(volume->name, sizeof volume->name, "Vol");
  volume->setRange(kVolumeLimit);
  volume->setValue(static_cast<int>(appConfig.outputVolume));
  mic->setFocus();
}

void CVolumePopup::OnModalStart() {
  if (hwnd) SetForegroundWindow(hwnd);
  flash(true);
}

// A slider at 150 stores 150 and sets the record level to 100, so above 100 only the stored value
// still changes.
void CVolumePopup::onMic(intptr_t value) {
  appConfig.inputVolume = static_cast<uint32_t>(value);
  setMicLevel(static_cast<int>(std::min<intptr_t>(value, 100)));
}

void CVolumePopup::onVolume(intptr_t value) { appConfig.outputVolume = static_cast<uint32_t>(value); }

void openVolumePopup(CMainWindow* main) {
  if (!main || main->volumePopupOpen) return;
  main->volumePopupOpen = 1;
  {
    // The popup is destroyed at the end of this block, before the flag allows another one.
    CVolumePopup popup(main);
    popup.runPopup();
  }
  main->volumePopupOpen = 0;
}

}  // namespace zolu
