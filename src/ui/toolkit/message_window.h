// CMessageWindow: the program's modal message box (Ok, or Ok and Cancel), sized to its text.
#pragma once
#include <memory>
#include <string>

#include "ui/toolkit/dialog_window.h"

namespace zolu {

class CFramePanel;
class CLabel;

constexpr int kMessageOkCancel = 1;

class CMessageWindow : public CDialogWindow {
 public:
  CMessageWindow(Hwnd ownerHandle, const char* text, int kind);
  void CreateControls() override;
  void OnModalStart() override {}
  // Ends the box only; a box without an owner does not end the program's message loop.
  void OnClose() override { modalDone = 1; }

  // The box size for a text: (width, height) as the constructor computes it.
  static Size measure(const char* text, Font* font, const Rect& workArea);

  std::string text;
  int kind = 0;
  CFramePanel* panel = nullptr;
  CLabel* label = nullptr;
  CPushButton* okButton = nullptr;
  CPushButton* cancelButton = nullptr;
  std::unique_ptr<CDelegate> okDelegate, cancelDelegate;

 private:
  void onOk(intptr_t);
  void onCancel(intptr_t);
};

}  // namespace zolu
