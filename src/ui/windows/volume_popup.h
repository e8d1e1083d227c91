// CVolumePopup: the microphone and speaker sliders opened from the level meter.
#pragma once
#include <memory>

#include "ui/toolkit/dialog_window.h"

namespace zolu {

class CMainWindow;
class CScrollBar;

class CVolumePopup : public CPopupWindow {
 public:
  // At the main window's last pointer position, moved 75 left and 20 up.
  explicit CVolumePopup(CMainWindow* main);
  void CreateControls() override;
  void OnModalStart() override;

  // Volumes above 200 are cut to 200 and the microphone level applied; before the bars are
  // made.
  void clampVolumes();
  void onMic(intptr_t value);
  void onVolume(intptr_t value);

  CScrollBar* mic = nullptr;
  CScrollBar* volume = nullptr;
  std::unique_ptr<CDelegate> micDelegate, volumeDelegate;
};

// The capture mixer's record level in percent; tests replace it.
extern int (*setMicLevel)(int percent);

// The level meter's action: opens the popup unless one is open, runs it until it closes.
void openVolumePopup(CMainWindow* main);

}  // namespace zolu
