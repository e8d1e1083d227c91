/*
 * Drives a CListView on a headless control tree: items are added, removed, scrolled, clicked,
 * copied and painted, then the list's links, offsets, selection and scroll bar are compared with
 * values worked out from the row height. The fixture keeps a 200 by 100 tree and hangs the list
 * under its root, so mouse input can enter through the root and find its own way down. The later
 * tests bring in a second thread that appends to a locking list, holds its lock during a resize,
 * or leaves a repaint request behind for a list that has since been freed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "toolkit_fixture.h"
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/dialog_window.h"
#include "ui/toolkit/list_view.h"
#include "ui/toolkit/scroll_bar.h"

namespace zolu::test {
namespace {

class ListTest : public ToolkitTest {
 protected:
  CListView* makeList(bool locking, CDelegate* selection = nullptr, CDelegate* activate = nullptr) {
    // The constructor takes the activate delegate before the selection delegate, the reverse of
    // this helper's own parameters. Both are delegate pointers, so a swap would still compile.
    auto* list = new CListView(&tree.root, 0, 0, 0, 0x3, 0, 0, &skinImages[kSkinTFrame], &skinImages[kSkinSlSmall], 3,
                               3, activate, selection, locking);
    // The list is created without a size; this resize gives it the 200 by 100 area that the scroll
    // and hit positions below are computed from.
    tree.root.OnParentResize(200, 100);
    return list;
  }
  static CTextItem* line(const std::string& s) { return new CTextItem(1, nullptr, 0, s.c_str(), static_cast<int>(s.size())); }
  Tree tree{200, 100};
};

TEST_F(ListTest, EmptyListShowsItsTextAndNotifiesNoSelection) {
  CallCounter selection;
  // A value that no report would produce, so the 0 expected after the first paint must have come
  // from a call to the delegate.
  selection.last = 12345;
  CListView* list = makeList(false, &selection.delegate);
  list->setEmptyText("Nothing here");
  tree.paint();
  EXPECT_EQ(selection.calls, 1);
  EXPECT_EQ(selection.last, 0);
  // The empty text is drawn: something dark in the middle of the white list.
  bool ink = false;
  // Two rows near the middle are sampled because a single row could fall between strokes of the
  // glyphs. Starting at 20 and stopping before 180 keeps the frame out of the test.
  for (int x = 20; x < 180; ++x) ink |= RedOf(PixelAt(tree.bitmap, x, 50)) < 128 || RedOf(PixelAt(tree.bitmap, x, 47)) < 128;
  EXPECT_TRUE(ink);
  tree.paint();
  EXPECT_EQ(selection.calls, 1);  // only changes are reported
  list->append(line("first"), false, false);
  tree.paint();
  EXPECT_EQ(selection.calls, 2);
  EXPECT_EQ(selection.last, reinterpret_cast<intptr_t>(list->firstItem));
}

TEST_F(ListTest, AppendPrependAndRemoveKeepPositionsAndScroll) {
  CListView* list = makeList(false);
  for (int i = 0; i < 10; ++i) list->append(line("line " + std::to_string(i)), false, false);
  EXPECT_EQ(list->count(), 10);
  int h = list->firstItem->height;
  EXPECT_GT(h, 0);
  EXPECT_EQ(list->totalHeight(), 10 * h);
  EXPECT_EQ(list->lastItem->y, 9 * h);
  // The content is ten rows plus a 3 pixel border above and below, and 100 pixels of it are
  // visible. With rows of 16 that gives 6 + 160 - 100 = 66.
  EXPECT_EQ(list->maximumScroll(), 6 + 10 * h - 100);
  EXPECT_EQ(list->scrollOffset, list->maximumScroll());  // appended at the end: scrolled there
  EXPECT_EQ(list->selectedItem, list->lastItem);
  EXPECT_EQ(list->scrollBar->range, list->maximumScroll());
  // The new first row pushes the others down, so the second item must now start where the first
  // one ends.
  list->prepend(line("top"), false, true);
  EXPECT_EQ(list->scrollOffset, 0);
  EXPECT_EQ(list->firstItem->y, 0);
  EXPECT_EQ(list->firstItem->next->y, list->firstItem->height);
  EXPECT_EQ(list->selectedItem, list->firstItem);
  list->removeLast();
  EXPECT_EQ(list->count(), 10);
  EXPECT_EQ(std::string(list->lastItem->GetText()), "line 8");
  list->clear(false);
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(list->scrollBar->range, 0);
  EXPECT_EQ(list->selectedItem, nullptr);
}

TEST_F(ListTest, RemovingOneItemMovesTheOnesBelowUp) {
  CListView* list = makeList(false);
  for (int i = 0; i < 4; ++i) list->append(line("row " + std::to_string(i)), false, false);
  CListItem* second = list->firstItem->next;
  CListItem* third = second->next;
  // Both values are read before the removal, because the test does not touch the removed item
  // afterwards.
  int height = second->height, total = list->totalHeight();
  list->selectedItem = second;
  // The return value is the height taken out of the list, and 0 means that nothing was removed.
  EXPECT_EQ(list->remove(second, false), height);
  EXPECT_EQ(list->count(), 3);
  EXPECT_EQ(list->totalHeight(), total - height);
  EXPECT_EQ(list->firstItem->next, third);
  EXPECT_EQ(third->previous, list->firstItem);
  EXPECT_EQ(third->y, list->firstItem->height);
  EXPECT_EQ(list->selectedItem, list->firstItem);  // the one above, as removeLast does
  // Not in the list: nothing happens.
  CListItem* stranger = line("elsewhere");
  // The stranger stays with the caller after the refused removal, so the test deletes it itself.
  EXPECT_EQ(list->remove(stranger, false), 0);
  delete stranger;
  EXPECT_EQ(list->count(), 3);
  // The first and the last.
  list->remove(list->firstItem, false);
  EXPECT_EQ(list->firstItem, third);
  EXPECT_EQ(third->y, 0);
  // One item is left after this, so it must be first and last at once with no successor. Removing
  // that one as well has to reset the first item and the selection to null.
  list->remove(list->lastItem, false);
  EXPECT_EQ(list->lastItem, third);
  EXPECT_EQ(third->next, nullptr);
  list->remove(third, false);
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(list->firstItem, nullptr);
  EXPECT_EQ(list->selectedItem, nullptr);
}

TEST_F(ListTest, WheelStopsAtZeroAndAtTheMaximum) {
  CListView* list = makeList(false);
  // The last argument is true here, unlike in the append test above, and the list stays at the top
  // instead of following the new rows.
  for (int i = 0; i < 20; ++i) list->append(line("row " + std::to_string(i)), false, true);
  tree.paint();
  ASSERT_EQ(list->scrollOffset, 0);
  // The wheel messages go to the root, so the pointer is first moved over the list and its hover
  // flag is checked before anything is scrolled.
  tree.root.OnMouse(kWmMouseMove, 50, 50, 0);
  ASSERT_TRUE(list->has(kCsHover));
  tree.root.OnMouse(kWmMouseWheel, 50, 50, 120);
  EXPECT_EQ(list->scrollOffset, 0);
  tree.root.OnMouse(kWmMouseWheel, 50, 50, -120);
  EXPECT_EQ(list->scrollOffset, 20);
  // One step of -120 moved 20 pixels; a hundred double steps go far past the end of twenty rows,
  // so the offset has to be clamped. The scroll bar must show the same clamped value.
  for (int i = 0; i < 100; ++i) tree.root.OnMouse(kWmMouseWheel, 50, 50, -240);
  EXPECT_EQ(list->scrollOffset, list->maximumScroll());
  EXPECT_EQ(list->scrollBar->value, list->maximumScroll());
}

TEST_F(ListTest, ClickSelectsDoubleClickActivatesKeysMove) {
  CallCounter activate;
  CListView* list = makeList(false, nullptr, &activate.delegate);
  for (int i = 0; i < 3; ++i) list->append(line("entry " + std::to_string(i)), false, true);
  tree.paint();
  int h = list->firstItem->height;
  // Aims at the middle of the second row: 3 pixels of border, one whole row, then half a row. With
  // rows of 16 that is y = 27.
  tree.root.OnMouse(kWmLButtonDown, 40, 3 + h + h / 2, 0);
  tree.root.OnMouse(kWmLButtonUp, 40, 3 + h + h / 2, 0);
  EXPECT_EQ(list->selectedItem, list->firstItem->next);
  EXPECT_TRUE(list->has(kCsFocused));
  tree.root.OnMouse(kWmLButtonDblClk, 40, 3 + h + h / 2, 0);
  EXPECT_EQ(activate.calls, 1);
  EXPECT_EQ(activate.last, reinterpret_cast<intptr_t>(list->firstItem->next));
  // The second row is selected at this point. Down reaches the third and last, and two steps up
  // return to the first.
  list->OnKey(kWmKeyDown, kVkDown, 0);
  EXPECT_EQ(list->selectedItem, list->lastItem);
  list->OnKey(kWmKeyDown, kVkUp, 0);
  list->OnKey(kWmKeyDown, kVkUp, 0);
  EXPECT_EQ(list->selectedItem, list->firstItem);
}

TEST_F(ListTest, CopyGathersSelectedTextWithLineFeeds) {
  CListView* list = makeList(false);
  auto* a = line("alpha");
  auto* b = line("beta");
  list->append(a, false, true);
  list->append(b, false, true);
  // An end of -1 selects through to the end of the text, while 0 to 2 takes just "be". The line
  // feed is put between the two pieces, not after the last.
  a->view.setSelection(0, -1, false);
  b->view.setSelection(0, 2, false);
  EXPECT_EQ(list->gatherSelection(), "alpha\nbe");
  list->setFocus();
  // Character 3 is what Ctrl+C produces, so the copy runs through the list's own key handling.
  list->OnKey(kWmChar, 3, 0);
  std::string clip;
  GetClipboardText(&clip);
  EXPECT_EQ(clip, "alpha\r\nbe");  // the clipboard reads line ends back as typed
}

TEST_F(ListTest, PanelItemsCarryControls) {
  CListView* list = makeList(false);
  CallCounter clicks;
  auto* item = new CPanelItem(30);
  // The button's parent is the panel inside the item, so its position (5, 2) counts from the row's
  // corner and not from the list's.
  auto* button = new CPushButton(&item->panel, 5, 2, 0, &skinImages[kSkinBtUp], &skinImages[kSkinBtDown], &clicks.delegate);
  list->append(item, false, true);
  tree.paint();
  EXPECT_EQ(item->panel.width, list->contentWidth());
  // The 3 pixel border is added to a point 10 pixels into the panel, which lies inside the button.
  // The list and the button both hold the capture until release, so that the button-up is passed
  // down the same way.
  tree.root.OnMouse(kWmLButtonDown, 3 + 10, 3 + 10, 0);
  EXPECT_TRUE(button->has(kCsCaptured));
  EXPECT_TRUE(list->has(kCsCaptured));
  tree.root.OnMouse(kWmLButtonUp, 3 + 10, 3 + 10, 0);
  EXPECT_EQ(clicks.calls, 1);
  EXPECT_FALSE(list->has(kCsCaptured));
}

// Engine threads fill a locking list while the user-interface thread keeps painting it.
TEST_F(ListTest, FilledFromAnotherThreadWhilePainting) {
  struct Notes {
    // Atomic, so that the count holds whichever of the two threads calls the delegate.
    std::atomic<int> calls{0};
    CFunctionDelegate delegate{[](void* self, intptr_t) { ++static_cast<Notes*>(self)->calls; }, this};
  } notes;
  CListView* list = makeList(true, &notes.delegate);
  constexpr int kLines = 400;
  std::atomic<bool> done{false};
  std::thread filler([&] {
    for (int i = 0; i < kLines; ++i) {
      char text[64];
      std::snprintf(text, sizeof text, "message %d from the engine", i);
      list->append(line(text), true, false);
      // Removes the line appended just above, since prepended items go to the other end.
      if (i % 50 == 49) list->removeLast();
      if (i % 7 == 0) list->prepend(line("early"), false, true);
    }
    done = true;
  });
  int paints = 0;
  // Painting goes on until the filler is done and at least ten paints have been made, even when
  // the filler finishes early.
  while (!done || paints < 10) {
    tree.paint();
    Pump();
    ++paints;
    // A window repaints on events, not in a tight loop; leave the lock to the filler.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  filler.join();
  tree.paint();
  // 400 lines appended, 8 removed (i = 49, 99 up to 399) and 58 prepended (i = 0, 7 up to 399)
  // leave 450. Adding 6 before the division rounds it up, which counts i = 0.
  int expected = kLines - kLines / 50 + (kLines + 6) / 7;
  EXPECT_EQ(list->count(), expected);
  int y = 0, n = 0;
  // The links are walked after the join, so no lock is needed. A row lost or misplaced by the
  // other thread would break the running sum of heights.
  for (CListItem* i = list->firstItem; i; i = i->next) {
    EXPECT_EQ(i->y, y);
    y += i->height;
    ++n;
  }
  EXPECT_EQ(n, expected);
  EXPECT_EQ(list->totalHeight(), y);
  EXPECT_GE(notes.calls.load(), 1);
}

// The stages force the overlap: 1 means the engine holds the lock, 2 that the resize is about to
// start, 3 that the engine is about to let go. A resize that did not wait would return with the
// stage still at 2, or change the width to 120 during the sleep.
TEST_F(ListTest, ResizeWaitsForTheListLock) {
  CListView* list = makeList(true);
  std::atomic<int> stage{0};
  std::thread engine([&] {
    std::lock_guard<std::recursive_mutex> hold(list->lock);  // as an append from the engine does
    stage = 1;
    while (stage.load() < 2) std::this_thread::yield();
    // Until the lock is given back, the list keeps the size its items were laid out for.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(list->width, 200);
    stage = 3;
  });
  while (stage.load() < 1) std::this_thread::yield();
  stage = 2;
  tree.root.OnParentResize(120, 100);
  EXPECT_EQ(stage.load(), 3);
  engine.join();
  EXPECT_EQ(list->width, 120);
}

// A real dialog window around one locking list, needed because repaint requests travel through a
// window's message queue.
struct ListWindow : CDialogWindow {
  ListWindow() : CDialogWindow(CDialogWindow::defaultSpec(0)) {}
  void CreateControls() override {
    list = new CListView(root.get(), 0, 10, 30, 0x3, 10, 10, &skinImages[kSkinTFrame], &skinImages[kSkinSlSmall], 3, 3,
                         nullptr, nullptr, true);
  }
  void OnModalStart() override {}
  CListView* list = nullptr;
};

TEST_F(ListTest, RepaintRequestForAFreedListIsDropped) {
  ListWindow w;
  w.show(kSwShowNormal);
  Pump();
  ASSERT_NE(w.list->hwnd, 0u);
  // An engine thread's line asks the window to repaint the list...
  std::thread engine([&] { w.list->append(line("late line"), true, false); });
  // Joining first makes the order certain: the request is already queued when the list is deleted,
  // and the queue is not read until the Pump below.
  engine.join();
  // ...and the list is gone before the window reads its queue (its chat was closed).
  delete w.list;
  w.list = nullptr;
  Pump();  // AddressSanitizer reports a use of the freed list here
  // A live list's request still repaints it.
  w.list = new CListView(w.root.get(), 0, 10, 30, 0x3, 10, 10, &skinImages[kSkinTFrame], &skinImages[kSkinSlSmall], 3,
                         3, nullptr, nullptr, true);
  // The window is already shown, so the new list has to be given its size by hand. Render and Pump
  // then use up pending paints before the counter is cleared, and the single paint expected below
  // can come only from the append.
  w.root->OnParentResize(w.width, w.height);
  w.Render();
  Pump();
  w.list->painted = 0;
  std::thread again([&] { w.list->append(line("shown"), true, false); });
  again.join();
  Pump();
  EXPECT_EQ(w.list->painted, 1);
}

}  // namespace
}  // namespace zolu::test
