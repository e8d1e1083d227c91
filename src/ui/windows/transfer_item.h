// CTransferItem: the row of one file transfer in a chat window, with accept (receiving
// side) and cancel buttons, a progress bar while it runs, and its end text after.
#pragma once
#include <memory>

#include "ui/toolkit/buttons.h"
#include "ui/toolkit/list_items.h"

namespace zolu {

class CChatWindow;
struct CallSession;
struct FileTransfer;

class CTransferItem : public CPanelItem {
 public:
  CTransferItem(CChatWindow* window, FileTransfer* transfer, bool sending, const char* text);
  ~CTransferItem() override;
  void Paint(Dc& dc, int left, int top, int right, int bottom, int flags, int offset) override;
  const char* GetText() override { return text; }
  int GetTextLength() override { return length; }

  // The row's text for the transfer's state now; the row goes inactive once the transfer
  // has ended. Called by Paint (and by tests).
  void refresh();
  void onAccept(intptr_t);
  void onCancel(intptr_t);

  CChatWindow* window;
  FileTransfer* transfer;
  int active;
  char name[300] = {};
  char text[400] = {};
  int length = 0;
  int sending;
  int barHeight = 25;
  int progressWidth = 0;  // last bar drawn, in pixels (0: none)
  CImageButton* cancelButton = nullptr;
  CImageButton* acceptButton = nullptr;

 private:
  std::unique_ptr<CDelegate> accept_, cancel_;
  int acceptShown_ = 0;
  CallSession* session_ = nullptr;  // the transfer's session when the row was made
};

}  // namespace zolu
