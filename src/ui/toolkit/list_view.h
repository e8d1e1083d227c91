// CListView: a scrolling list of variable-height items. A list created with locking guards
// its item chain, selection and scroll state with its own lock, so engine threads may add
// and remove items while the user-interface thread paints; from another thread a repaint is
// asked for by posting the repaint request to the window.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ui/toolkit/control.h"
#include "ui/toolkit/delegate.h"
#include "ui/toolkit/list_items.h"

namespace zolu {

class CScrollBar;

class CListView : public CControl {
 public:
  CListView(CControl* parent, int positionAnchors, int x, int y, int sizeAnchors, int rightMargin, int bottomMargin,
            const SkinImage* framePicture, const SkinImage* thumbPicture, int borderX, int borderY,
            CDelegate* activateDelegate, CDelegate* selectionDelegate, bool locking);
  ~CListView() override;

  int Paint(Dc& dc, int left, int top, int right, int bottom, int hiddenLeft, int hiddenTop) override;
  int OnKey(uint32_t code, int keyOrChar, intptr_t keyData) override;
  int OnMouse(uint32_t code, int x, int y, int extra) override;
  void OnParentResize(int parentWidth, int parentHeight) override;

  void append(CListItem* item, bool repaintNow, bool atTop);
  void prepend(CListItem* item, bool repaintNow, bool atTop);
  void removeLast();
  // Takes one item out (the selection and the first visible item move as removeLast moves
  // them, the items below move up) and frees it; the height removed, 0 when it was not
  // in the list.
  int remove(CListItem* item, bool repaintNow);
  void clear(bool repaintNow);
  // Puts every item's selected text on the clipboard; returns its length.
  int copySelection();
  // The text copySelection would put on the clipboard.
  std::string gatherSelection();
  void setEmptyText(const char* text) { emptyText = text ? text : ""; }

  int contentWidth() const;
  int maximumScroll() const { return maxScroll; }
  int count() const { return itemCount; }
  int totalHeight() const { return contentHeight; }
  CListItem* itemAt(int contentY) const;
  // Scrolls by delta pixels within [0, maximum scroll].
  void scrollBy(int delta);
  // Repaints now on the user-interface thread; from another thread it posts the request.
  void requestRepaint();

  CListItem* selectedItem = nullptr;
  std::unique_ptr<FrameImage> frame;
  int whiteBackground = 1;
  int highlightSelection = 1;
  int selectOnHover = 0;
  CListItem* firstItem = nullptr;
  CListItem* lastItem = nullptr;
  CListItem* firstVisible = nullptr;
  CListItem* lastNotified = nullptr;
  std::string emptyText;
  int itemCount = 0;
  int contentHeight = 0;
  int frameBorderY = 0;
  int inset = 0;
  uint8_t locking = 0;
  CScrollBar* scrollBar = nullptr;
  std::unique_ptr<CDelegate> scrollDelegate;
  int maxScroll = 0;
  CDelegate* activateDelegate = nullptr;
  CDelegate* selectionDelegate = nullptr;
  uint8_t shiftHeld = 0;
  std::recursive_mutex lock;

 private:
  struct Guard;
  void onScroll(intptr_t value);
  void refreshScroll();
  void findFirstVisible();
  void measureDc(Dc* dc) const;
  void discard(CListItem* item);
  // Lays a new item out for the content width (under the lock).
  void adopt(CListItem* item);
  bool notifiedOnce_ = false;
};

}  // namespace zolu
