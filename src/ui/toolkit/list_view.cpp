/*
 * Keeps a doubly linked chain of rows with differing heights, scrolls it by pixels and routes
 * painting, mouse and keys to the rows. Each row stores its y in content coordinates; whatever
 * adds, removes or resizes rows updates these and contentHeight, and normally calls refreshScroll
 * to bring the offset, the bar and firstVisible in line. With locking on, one recursive mutex
 * covers the chain, so other threads can change it while their repaints are posted to the
 * user-interface thread. The list owns its rows. Selection changes are reported from Paint, not
 * where they happen.
 */
#include "ui/toolkit/list_view.h"

#include <algorithm>

#include "platform/gfx/draw.h"
#include "platform/gfx/text.h"
#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/scroll_bar.h"

namespace zolu {

namespace {

// The list's own scroll bar: dragged on the user-interface thread while engine threads may
// change its range, so its input runs under the list's lock too.
class CListScrollBar final : public CScrollBar {
 public:
  CListScrollBar(CListView* list, int inset, const SkinImage* thumb, CDelegate* delegate)
      : CScrollBar(list, kPosFromRight, 2, inset + 1, kSizeRightFromParent | kSizeBottomFromParent, inset + 1,
                   inset + 1, false, thumb, delegate),
        list_(list) {}
  int OnMouse(uint32_t code, int x, int y, int extra) override {
    // The lock must be recursive: moving the bar can call CListView::onScroll, which takes it
    // again on the same thread.
    std::unique_lock<std::recursive_mutex> hold(list_->lock, std::defer_lock);
    if (list_->locking) hold.lock();
    return CScrollBar::OnMouse(code, x, y, extra);
  }
  int OnKey(uint32_t code, int key, intptr_t data) override {
    std::unique_lock<std::recursive_mutex> hold(list_->lock, std::defer_lock);
    if (list_->locking) hold.lock();
    return CScrollBar::OnKey(code, key, data);
  }

 private:
  CListView* list_;
};

}  // namespace

// Takes the list's lock when the list was made with locking.
struct CListView::Guard {
  // The destructor tests locking again, so the flag must not change while a guard exists.
  explicit Guard(CListView* v) : view(v) {
    if (view->locking) view->lock.lock();
  }
  ~Guard() {
    if (view->locking) view->lock.unlock();
  }
  CListView* view;
};

CListView::CListView(CControl* parent_, int positionAnchors_, int x_, int y_, int sizeAnchors_, int rightMargin_,
                     int bottomMargin_, const SkinImage* framePicture, const SkinImage* thumbPicture, int borderX,
                     int borderY, CDelegate* activate, CDelegate* selection, bool locking_)
    : CControl(parent_, positionAnchors_, x_, y_, sizeAnchors_, rightMargin_, bottomMargin_),
      frameBorderY(borderY),
      inset(borderX),
      locking(locking_ ? 1 : 0),
      activateDelegate(activate),
      selectionDelegate(selection) {
  if (locking) sizeLock = &lock;
  if (framePicture) frame = std::make_unique<FrameImage>(framePicture, borderX, borderY, 1);
  // Created before the bar, which is given a raw pointer to it.
  scrollDelegate = std::make_unique<CMethodDelegate<CListView>>(this, &CListView::onScroll);
  scrollBar = new CListScrollBar(this, inset, thumbPicture, scrollDelegate.get());
}

CListView::~CListView() {
  // Released at the end of this body, before the mutex itself is destroyed as a member.
  Guard g(this);
  CListItem* item = firstItem;
  while (item) {
    CListItem* next = item->next;
    discard(item);
    item = next;
  }
  firstItem = lastItem = firstVisible = selectedItem = nullptr;
}

void CListView::discard(CListItem* item) {
  // Called before the delete because a virtual call from the base destructor would no longer reach
  // the derived row.
  item->OnDiscard();
  delete item;
}

// The bar's width is set aside even while the bar is hidden, so rows do not wrap anew when it
// appears. A width of 180, an inset of 3 and a thumb of 12 leave 162.
int CListView::contentWidth() const { return width - 2 * inset - (scrollBar ? scrollBar->thumbWidth() : 0); }

void CListView::measureDc(Dc* dc) const {
  Font* f = inheritedFont();
  dc->SelectFont(f ? f : appFonts[1]);
}

// Walks from the top, so the cost grows with the rows above. With rows 20 high and an offset of
// 45, the rows ending at 20 and 40 are skipped and the third is chosen. If none reaches past the
// offset the last row is used; an empty list gives null.
void CListView::findFirstVisible() {
  CListItem* item = firstItem;
  while (item && item->y + item->height <= scrollOffset) item = item->next;
  firstVisible = item ? item : lastItem;
}

void CListView::refreshScroll() {
  // The part that does not fit: an inset of 3, 500 pixels of rows and a height of 200 give 306. It
  // is negative when everything fits; the offset is then held at 0, and Paint treats the bar as
  // hidden.
  maxScroll = 2 * inset + contentHeight - height;
  scrollOffset = std::clamp(scrollOffset, 0, std::max(0, maxScroll));
  scrollBar->setRange(maxScroll);
  scrollBar->setValue(scrollOffset);
  findFirstVisible();
}

void CListView::requestRepaint() {
  // Only the user-interface thread draws; others ask the window to do it.
  if (IsUiThread()) {
    repaint();
  } else if (hwnd) {
    PostMessage(hwnd, kWmRepaintControl, repaintToken(), 0);
  }
}

// Must run before the row is linked in, since the callers use the height that Layout sets. The
// caller holds the lock, because the width is read here.
void CListView::adopt(CListItem* item) {
  Dc dc;
  measureDc(&dc);
  item->list = this;
  item->Layout(contentWidth(), &dc);
}

void CListView::append(CListItem* item, bool repaintNow, bool atTop) {
  if (!item) return;
  {
    Guard g(this);
    adopt(item);
    item->previous = lastItem;
    item->next = nullptr;
    // A row starts where its predecessor ends: after one with y 20 and height 34 it lies at 54.
    item->y = lastItem ? lastItem->y + lastItem->height : 0;
    if (lastItem) lastItem->next = item;
    else firstItem = item;
    lastItem = item;
    ++itemCount;
    contentHeight += item->height;
    // Either the list goes to its top with the first row selected, or it follows the new row to
    // the end and selects it.
    if (atTop) {
      scrollOffset = 0;
      selectedItem = firstItem;
    } else {
      scrollOffset = std::max(0, 2 * inset + contentHeight - height);
      selectedItem = item;
    }
    refreshScroll();
  }
  // Done after the lock is released, so the thread that paints does not have to wait for this one.
  if (repaintNow) requestRepaint();
}

void CListView::prepend(CListItem* item, bool repaintNow, bool atTop) {
  if (!item) return;
  {
    Guard g(this);
    adopt(item);
    // The rows below all move down by the new height, so the cost grows with the list. The new row
    // is selected either way, but without atTop the offset stays and the visible text shifts down.
    for (CListItem* i = firstItem; i; i = i->next) i->y += item->height;
    item->y = 0;
    item->previous = nullptr;
    item->next = firstItem;
    if (firstItem) firstItem->previous = item;
    else lastItem = item;
    firstItem = item;
    ++itemCount;
    contentHeight += item->height;
    selectedItem = item;
    if (atTop) scrollOffset = 0;
    refreshScroll();
  }
  if (repaintNow) requestRepaint();
}

void CListView::removeLast() {
  CListItem* gone = nullptr;
  {
    Guard g(this);
    gone = lastItem;
    if (!gone) return;
    lastItem = gone->previous;
    if (lastItem) lastItem->next = nullptr;
    else firstItem = nullptr;
    if (selectedItem == gone) selectedItem = lastItem;
    // Cleared so that a later row allocated at the same address is not mistaken for one already
    // reported.
    if (lastNotified == gone) lastNotified = nullptr;
    --itemCount;
    contentHeight -= gone->height;
    refreshScroll();
    discard(gone);
  }
}

int CListView::remove(CListItem* item, bool repaintNow) {
  int removed = 0;
  {
    Guard g(this);
    // Looks the pointer up in the chain before reading through it, so a row that is not in this
    // list just gives 0.
    CListItem* found = firstItem;
    while (found && found != item) found = found->next;
    if (!found) return 0;
    removed = item->height;
    for (CListItem* i = item->next; i; i = i->next) i->y -= removed;
    if (item->previous) item->previous->next = item->next;
    else firstItem = item->next;
    if (item->next) item->next->previous = item->previous;
    else lastItem = item->previous;
    // The selection passes to the row above, or to the one below when the first is removed, and
    // becomes null with the last one.
    if (selectedItem == item) selectedItem = item->previous ? item->previous : item->next;
    if (lastNotified == item) lastNotified = nullptr;
    if (firstVisible == item) firstVisible = nullptr;
    --itemCount;
    contentHeight -= removed;
    // Runs while the row still exists but is already unlinked, so firstVisible cannot end up
    // pointing at it.
    refreshScroll();
    discard(item);
  }
  if (repaintNow) requestRepaint();
  return removed;
}

void CListView::clear(bool repaintNow) {
  {
    Guard g(this);
    CListItem* item = firstItem;
    while (item) {
      CListItem* next = item->next;
      discard(item);
      item = next;
    }
    firstItem = lastItem = firstVisible = selectedItem = lastNotified = nullptr;
    itemCount = 0;
    contentHeight = 0;
    scrollOffset = 0;
    maxScroll = 0;
    scrollBar->setRange(0);
  }
  if (repaintNow) requestRepaint();
}

// The bottom edge is exclusive: with rows 0 to 20 and 20 to 40, a y of 20 belongs to the second.
// Gives null below the last row. The callers hold the lock.
CListItem* CListView::itemAt(int contentY) const {
  for (CListItem* i = firstItem; i; i = i->next) {
    if (contentY >= i->y && contentY < i->y + i->height) return i;
  }
  return nullptr;
}

// Moves the offset and the bar but does not repaint; the callers do that once their other changes
// are made.
void CListView::scrollBy(int delta) {
  {
    Guard g(this);
    scrollOffset = std::clamp(scrollOffset + delta, 0, std::max(0, maxScroll));
    scrollBar->setValue(scrollOffset);
    findFirstVisible();
  }
}

void CListView::onScroll(intptr_t value) {
  {
    Guard g(this);
    // The value comes from the bar, so it is not written back to it.
    scrollOffset = std::clamp(static_cast<int>(value), 0, std::max(0, maxScroll));
    findFirstVisible();
  }
  repaint();
}

void CListView::OnParentResize(int pw, int ph) {
  // The width is what engine threads' appends lay their items out for.
  Guard g(this);
  // The list's size comes first, since the bar is placed against it and contentWidth reads it.
  // Wrapping may change each row's height, so the y values and the total are then rebuilt from
  // zero.
  layoutSize(pw, ph);
  layoutPosition();
  scrollBar->layoutSize(width, height);
  scrollBar->OnParentResize(width, height);
  Dc dc;
  measureDc(&dc);
  int yPos = 0;
  contentHeight = 0;
  for (CListItem* i = firstItem; i; i = i->next) {
    i->Layout(contentWidth(), &dc);
    i->y = yPos;
    yPos += i->height;
    contentHeight += i->height;
  }
  refreshScroll();
}

int CListView::Paint(Dc& dc, int left, int top, int right, int bottom, int, int ht) {
  if (!has(kCsVisible)) return -1;
  CListItem* notify = nullptr;
  bool mustNotify = false;
  {
    Guard g(this);
    Rect r{left, top, right, bottom};
    // ht is the part hidden above top: with top 0 and ht 15 the list really begins at -15. Frame
    // and rows are placed from there, so they do not slide when the list is cut off.
    int realTop = top - ht;
    Rect whole{left, realTop, right, realTop + height};
    if (whiteBackground && !background) {
      FillRect(dc, r, SolidBrush(0xFFFFFF));
    } else if (frame) {
      tileFrameCentre(frame.get(), dc, whole.left, whole.top, whole.right, whole.bottom, 0);
    }
    if (frame) drawFrameBorder(frame.get(), dc, whole.left, whole.top, whole.right, whole.bottom, 0);
    bool barShown = scrollBar->range > 0 && scrollBar->has(kCsVisible);
    Rect content{left + inset, realTop + inset, right - inset - (barShown ? scrollBar->thumbWidth() : 0),
                 realTop + height - inset};
    Rect visible = IntersectRects(content, r);
    if (!firstItem) {
      if (lastNotified || !notifiedOnce_) {
        mustNotify = true;
        notify = nullptr;
        lastNotified = nullptr;
        notifiedOnce_ = true;
      }
      if (!emptyText.empty()) {
        Rect t = content;
        DrawText(dc, emptyText.c_str(), static_cast<int>(emptyText.size()), &t, 0x1025);
      }
    } else if (!visible.empty()) {
      int flags = has(kCsFocused) ? kListFocusedFlag : 0;
      if (!firstVisible) findFirstVisible();
      for (CListItem* i = firstVisible; i; i = i->next) {
        // With the content at 3, a row y of 54 and an offset of 40, the row is drawn at 17. Rows
        // are in y order, so the loop can stop at the first one that starts below the visible
        // part.
        int itemTop = content.top + i->y - scrollOffset;
        if (itemTop >= visible.bottom) break;
        // With nothing selected, the last row becomes the selection once it scrolls into view.
        if (!selectedItem && i == lastItem) selectedItem = i;
        Rect ir{visible.left, std::max(itemTop, visible.top), visible.right,
                std::min(itemTop + i->height, visible.bottom)};
        if (!ir.empty()) {
          ClipScope clip(dc, ir);
          // Stored before the row paints, because a text row reads it to choose its active state.
          i->selected = i == selectedItem ? 1 : 0;
          if (i == selectedItem && highlightSelection) FillRect(dc, ir, selectionBrush);
          i->Paint(dc, ir.left, ir.top, ir.right, ir.bottom, flags, itemTop - ir.top);
        }
        if (itemTop + i->height >= visible.bottom) break;
      }
      // Comparing with the last reported row here catches a change from any source, and several
      // changes between two paints give one call. The very first paint reports as well.
      if (selectedItem != lastNotified || !notifiedOnce_) {
        lastNotified = selectedItem;
        notify = selectedItem;
        mustNotify = true;
        notifiedOnce_ = true;
      }
    }
    // The selection delegate runs while the lock is held, as the list's painters expect.
    if (mustNotify && selectionDelegate) selectionDelegate->Invoke(reinterpret_cast<intptr_t>(notify));
    // Painted last, over the rows, and still under the lock because other threads may change its
    // range.
    scrollBar->paintPass(dc, r, -ht);
  }
  return 1;
}

int CListView::OnMouse(uint32_t code, int px, int py, int extra) {
  switch (code) {
    case kWmLButtonDown: {
      if (!has(kCsFocused)) setFocus();
      int r = 0;
      {
        Guard g(this);
        // All rows drop focus and selection before the click is passed on, so a selection left in
        // another row does not survive it.
        for (CListItem* i = firstItem; i; i = i->next) i->Command(kItemSelectOff | kItemLeaveFocus | kItemClearSelection, nullptr, nullptr);
        if (py <= inset) return kHandled;
        // Window to content coordinates: a py of 20 with an offset of 40 and an inset of 3 gives
        // 57, and a row at y 54 sees the click at 3.
        int cy = py + scrollOffset - inset;
        if (CListItem* item = itemAt(cy)) {
          r = item->OnEvent(code, px - inset, cy - item->y, extra);
          selectedItem = item;
        }
      }
      // The row only asks for the capture through its result; the list takes it and keeps
      // forwarding moves.
      if (r & kTookCapture) {
        setCapture(true);
        mark(kCsCaptured);
      }
      repaint();
      return kHandled | (r & kTookCapture);
    }
    case kWmMouseMove: {
      if (!has(kCsCaptured)) {
        if (selectOnHover) {
          Guard g(this);
          CListItem* item = itemAt(py + scrollOffset - inset);
          if (item && item != selectedItem) {
            selectedItem = item;
            repaint();
          }
          return kHandled;
        }
        // Answered, so that the routing marks the list hovered for the wheel.
        return kHandled;
      }
      // Dragging past an edge scrolls 10 pixels per move. This precedes the forwarding below, so
      // the row gets coordinates that match the new offset.
      if (py < 0) scrollBy(-10);
      else if (py > height - inset) scrollBy(10);
      {
        Guard g(this);
        if (selectedItem) {
          int cy = py + scrollOffset - inset;
          // During a drag the selected row keeps receiving moves even with the pointer outside it,
          // so the y passed can be negative or beyond its height.
          selectedItem->OnEvent(code, px - inset, cy - selectedItem->y, extra);
        }
      }
      repaint();
      return kHandled;
    }
    case kWmLButtonUp: {
      {
        Guard g(this);
        if (selectedItem) {
          int cy = py + scrollOffset - inset;
          selectedItem->OnEvent(code, px - inset, cy - selectedItem->y, extra);
        }
      }
      bool was = has(kCsCaptured);
      if (was) {
        setCapture(false);
        unmark(kCsCaptured);
      }
      repaint();
      return kHandled | (was ? kReleasedCapture : 0);
    }
    case kWmLButtonDblClk: {
      CListItem* item;
      {
        Guard g(this);
        // The row is picked under the lock but the delegate runs after its release, unlike the
        // selection delegate in Paint.
        item = firstItem ? selectedItem : nullptr;
      }
      if (item && activateDelegate) activateDelegate->Invoke(reinterpret_cast<intptr_t>(item));
      return kHandled;
    }
    case kWmMouseWheel: {
      if (!has(kCsHover) || !firstItem) return 0;
      // Whole notches of 120 move 20 pixels each: 240 scrolls up by 40, while 60 divides to zero
      // and does nothing.
      scrollBy(-extra / 120 * 20);
      repaint();
      return kHandled;
    }
    default:
      return 0;
  }
}

int CListView::OnKey(uint32_t code, int key, intptr_t data) {
  if (!has(kCsFocused)) return 0;
  // Character code 3 is what Ctrl+C produces.
  if (code == kWmChar && key == 3) {
    copySelection();
    return kHandled;
  }
  if (key == kVkShift && (code == kWmKeyDown || code == kWmKeyUp)) {
    Guard g(this);
    shiftHeld = code == kWmKeyDown;
    // All rows are put into selecting mode, not just the current one, so a selection can go on
    // into the next row when the caret crosses over. Only the selected row takes the focus.
    for (CListItem* i = firstItem; i; i = i->next) {
      i->Command(shiftHeld ? (i == selectedItem ? kItemTakeFocus | kItemSelectOn : kItemSelectOn) : kItemSelectOff,
                 nullptr, nullptr);
    }
    return kHandled;
  }
  if (code == kWmKeyDown && key == kVkInsert && GetKeyState(kVkShift) < 0) {
    copySelection();
    return kHandled;
  }
  if (focusChild && focusChild != scrollBar) return focusChild->OnKey(code, key, data);
  if (focusChild == scrollBar && scrollBar) return scrollBar->OnKey(code, key, data);
  int scroll = 0;
  {
    Guard g(this);
    CListItem* item = selectedItem;
    if (!item) return 0;
    // The row sees the key first. The list moves on when a text row reports that the caret left
    // it, or when a row does not handle an arrow key; at either end of the list moveTo stays null.
    int r = item->OnEvent(code, key, static_cast<int>(data), 0);
    bool down = code == kWmKeyDown;
    CListItem* moveTo = nullptr;
    if (down && (r & kItemLeftEnd)) moveTo = item->next;
    else if (down && (r & kItemLeftStart)) moveTo = item->previous;
    else if (down && !(r & kHandled) && key == kVkDown) moveTo = item->next;
    else if (down && !(r & kHandled) && key == kVkUp) moveTo = item->previous;
    if (moveTo) {
      bool forward = moveTo == item->next;
      selectedItem = moveTo;
      item->Command(kItemLeaveFocus, nullptr, nullptr);
      // Going down, the caret enters at the new row's start; going up, at its end, so it continues
      // from the edge it crossed.
      moveTo->Command(kItemTakeFocus | (forward ? kItemCaretStart : kItemCaretEnd), nullptr, nullptr);
      int viewTop = scrollOffset, viewBottom = scrollOffset + height - 2 * inset;
      bool out = moveTo->y < viewTop || moveTo->y + moveTo->height > viewBottom;
      // After a caret move the list creeps by 30 pixels, since a text row may be taller than the
      // view. Otherwise it moves by the new row's full height. A row already fully visible causes
      // no scroll.
      if (r & (kItemLeftEnd | kItemLeftStart)) {
        if (out) scroll = forward ? 30 : -30;
      } else {
        scroll = forward ? moveTo->height : -moveTo->height;
        if (!out) scroll = 0;
      }
    }
  }
  if (scroll) scrollBy(scroll);
  repaint();
  return kHandled;
}

// Joins the selected parts from top to bottom, with a line feed between rows unless the text
// already ends in one: "ab" and "cd" give "ab\ncd". The result is a copy, so the lock is not
// needed afterwards.
std::string CListView::gatherSelection() {
  Guard g(this);
  std::string out;
  for (CListItem* i = firstItem; i; i = i->next) {
    int s = 0, e = 0;
    if (i->GetSelection(&s, &e) <= 0) continue;
    const char* t = i->GetText();
    if (!t) continue;
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
    out.append(t + s, static_cast<size_t>(e - s));
  }
  while (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}

// Returns the number of bytes copied, 0 with the clipboard left alone when nothing is selected, or
// -1 when the clipboard refuses the text.
int CListView::copySelection() {
  std::string text = gatherSelection();
  if (text.empty()) return 0;
  return SetClipboardText(text.data(), static_cast<int>(text.size())) == 0 ? static_cast<int>(text.size()) : -1;
}

}  // namespace zolu
