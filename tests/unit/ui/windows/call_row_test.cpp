#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gfx/text.h"
#include "ui/toolkit/list_view.h"
#include "ui/windows/call_row.h"
#include "windows_fixture.h"

namespace zolu::test {
namespace {

time_t g_now = 100000;
time_t FixedNow() { return g_now; }

class CallRowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    callRowClock = FixedNow;
    g_now = 100000;
  }
  void TearDown() override {
    callRowClock = [] { return std::time(nullptr); };
    MainWindowTest::TearDown();
  }
  static std::string shownLabel(const CCallRow& row) {
    char label[200], status[200];
    row.texts(g_now, label, sizeof label, status, sizeof status);
    return label;
  }
  static std::string shownStatus(const CCallRow& row) {
    char label[200], status[200];
    row.texts(g_now, label, sizeof label, status, sizeof status);
    return status;
  }
};

TEST_F(CallRowTest, TextsWithAndWithoutTheTimer) {
  CListView* list = window->callList;
  addCallRow(list, Session(1), "anna@example.org", 16);
  auto* row = static_cast<CCallRow*>(list->firstItem);
  EXPECT_EQ(shownLabel(*row), ">anna@example.org");
  EXPECT_EQ(shownStatus(*row), "");
  EXPECT_EQ(row->GetTextLength(), 17);
  EXPECT_TRUE(updateCallRow(list, Session(1), "", 0));
  EXPECT_EQ(row->startTime, g_now - 1);
  g_now = row->startTime + 3725;
  EXPECT_EQ(shownLabel(*row), " anna@example.org");
  EXPECT_EQ(shownStatus(*row), " 62m05s");
  EXPECT_TRUE(updateCallRow(list, Session(1), "0.05", 4));
  EXPECT_EQ(shownStatus(*row), "0.05 62m05s");
  // A second update keeps the timer's start; an empty text keeps the status.
  EXPECT_TRUE(updateCallRow(list, Session(1), nullptr, 0));
  EXPECT_EQ(shownStatus(*row), "0.05 62m05s");
  EXPECT_FALSE(updateCallRow(list, Session(9), "x", 1));
}

TEST_F(CallRowTest, LongLabelsAndStatusesAreCut) {
  std::string label(200, 'a'), status(200, 's');
  addCallRow(window->callList, Session(1), label.c_str(), 200);
  auto* row = static_cast<CCallRow*>(window->callList->firstItem);
  EXPECT_EQ(row->labelLength, 126);
  EXPECT_EQ(std::strlen(row->label), 126u);
  updateCallRow(window->callList, Session(1), status.c_str(), 200);
  EXPECT_EQ(row->statusLength, 120);
}

// The row drawn into a bitmap, and the same texts drawn as the row promises: the label
// across the row without a timer, else split at two thirds with the status right-aligned.
TEST_F(CallRowTest, PaintsTheLabelAcrossOrSplitAtTwoThirds) {
  const int w = 180, h = 16;
  auto render = [&](CCallRow& row) {
    Bitmap b(w, h, 0xFFFFFFFF);
    Dc dc(&b);
    dc.SelectFont(appFonts[1]);
    row.Paint(dc, 0, 0, w, h, 0, 0);
    return b;
  };
  auto expect = [&](const char* label, const char* status) {
    Bitmap b(w, h, 0xFFFFFFFF);
    Dc dc(&b);
    dc.SelectFont(appFonts[1]);
    if (!status) {
      Rect r{0, 0, w, h};
      DrawText(dc, label, -1, &r, 0x1020);
    } else {
      Rect l{0, 0, w * 2 / 3, h}, s{w * 2 / 3, 0, w, h};
      DrawText(dc, label, -1, &l, 0x1020 | kDtWordEllipsis);
      DrawText(dc, status, -1, &s, 0x1020 | kDtRight);
    }
    return b;
  };
  auto same = [](const Bitmap& a, const Bitmap& b) {
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
  };
  const char* text = "a caller with a rather long name at example.org";
  CCallRow row(Session(1), text, static_cast<int>(std::strlen(text)));
  EXPECT_TRUE(same(render(row), expect((std::string(">") + text).c_str(), nullptr)));
  row.startTime = g_now - 65;
  EXPECT_TRUE(same(render(row), expect((std::string(" ") + text).c_str(), " 01m05s")));
  EXPECT_FALSE(same(render(row), expect((std::string(" ") + text).c_str(), nullptr)));
}

TEST_F(CallRowTest, RemovingARowMovesTheOthersUp) {
  CListView* list = window->callList;
  for (int i = 1; i <= 3; ++i) addCallRow(list, Session(i), "peer", 4);
  // Newest first: 3, 2, 1.
  EXPECT_EQ(removeCallRow(list, Session(2)), kCallRowHeight);
  EXPECT_EQ(list->count(), 2);
  EXPECT_EQ(static_cast<CCallRow*>(list->firstItem->next)->session, Session(1));
  EXPECT_EQ(list->firstItem->next->y, kCallRowHeight);
  EXPECT_EQ(list->totalHeight(), 2 * kCallRowHeight);
  EXPECT_EQ(removeCallRow(list, Session(2)), 0);
  EXPECT_EQ(selectedCallSession(list), Session(3));
}

TEST_F(CallRowTest, SelectingARowSelectsItsSession) {
  window->addCallRow(Session(1), "one", 3);
  window->addCallRow(Session(2), "two", 3);
  Pump();
  requests().selected.clear();
  Rect d = window->callList->drawnRect();
  // The older row lies below the newer one.
  headless::MouseAt(window->hwnd, kWmLButtonDown, d.left + 20, d.top + 3 + kCallRowHeight + 5);
  headless::MouseAt(window->hwnd, kWmLButtonUp, d.left + 20, d.top + 3 + kCallRowHeight + 5);
  Pump();
  ASSERT_FALSE(requests().selected.empty());
  EXPECT_EQ(requests().selected.back(), Session(1));
  window->removeCallRow(Session(1));
  window->removeCallRow(Session(2));
  Pump();
  EXPECT_EQ(requests().selected.back(), nullptr);
}

}  // namespace
}  // namespace zolu::test
