/*
 * Checks where the tray menu and the volume popup open, what they draw, and how the mouse and keys
 * act on them. The menus are shown without running a modal loop: a test calls show, and
 * OnModalStart where it needs the focus, then sends input and reads modalDone to see whether the
 * menu would close. Login and logout end up as dialled strings in the fixture's requests(), while
 * the ticks and volumes land in the global appConfig.
 */
#include <gtest/gtest.h>

#include "storage/app_config.h"
#include "ui/toolkit/check_item.h"
#include "ui/toolkit/scroll_bar.h"
#include "ui/windows/tray_menu.h"
#include "ui/windows/volume_popup.h"
#include "windows_fixture.h"

namespace zolu::test {
namespace {

using TrayMenuTest = MainWindowTest;

// Each axis is decided separately: up to 300 the menu starts at the pointer, beyond that it is
// moved back by its own size. So x 301 gives 301 - 100 = 201, and y 301 gives 301 - 115 = 186.
TEST_F(TrayMenuTest, OpensUpAndLeftNearTheBottomRightCorner) {
  const struct {
    int x, y, left, top;
  } cases[] = {
      {100, 100, 100, 100}, {300, 300, 300, 300}, {301, 100, 201, 100}, {100, 301, 100, 186}, {1270, 1015, 1170, 900},
  };
  for (const auto& c : cases) {
    Point p = CTrayMenu::placement(c.x, c.y);
    EXPECT_EQ(p.x, c.left) << c.x << "," << c.y;
    EXPECT_EQ(p.y, c.top) << c.x << "," << c.y;
    // The constructor has to apply the same placement, with the 100 by 115 size that placement
    // subtracts.
    CTrayMenu menu(window->hwnd, c.x, c.y);
    EXPECT_EQ(menu.x, c.left);
    EXPECT_EQ(menu.y, c.top);
    EXPECT_EQ(menu.width, 100);
    EXPECT_EQ(menu.height, 115);
  }
}

TEST_F(TrayMenuTest, EntriesAndWhichOneLogsInOrOut) {
  // Set before the menu is built, because the entries' ticks are expected to reflect these values.
  appConfig.dnd = 1;
  appConfig.autoanswer = 0;
  CTrayMenu menu(window->hwnd, 10, 10);
  menu.ensureCreated();
  const struct {
    const char* text;
    // Listed in stored order, which is not the order on screen: Login and Logout are stored last
    // but drawn on top. Seven lines of 15 pixels with 5 above and below make the height of 115.
    int top, bottom, checkStyle;
  } entries[] = {{"Do not disturb", 35, 50, 1}, {"Auto answer", 50, 65, 1}, {"Show", 65, 80, 0}, {"Hide", 80, 95, 0},
                 {"Exit", 95, 110, 0},          {"Login", 5, 20, 0},         {"Logout", 20, 35, 0}};
  for (int i = 0; i < kTrayEntryCount; ++i) {
    CCheckItem* e = menu.entries[i];
    EXPECT_STREQ(e->text, entries[i].text);
    EXPECT_EQ(e->x, 5) << e->text;
    EXPECT_EQ(e->y, entries[i].top) << e->text;
    EXPECT_EQ(e->y + e->height, entries[i].bottom) << e->text;
    EXPECT_EQ(e->width, 100 - 5 - 5) << e->text;
    EXPECT_EQ(e->checkStyle, entries[i].checkStyle) << e->text;
  }
  EXPECT_EQ(menu.entries[kTrayDnd]->checked, 1);
  EXPECT_EQ(menu.entries[kTrayAutoAnswer]->checked, 0);
  // Exactly one of the two is enabled in either state: Logout while registered, Login otherwise.
  for (bool registered : {true, false}) {
    menu.setLoginState(registered);
    EXPECT_EQ(menu.entries[kTrayLogin]->disabled != 0, registered);
    EXPECT_EQ(menu.entries[kTrayLogout]->disabled != 0, !registered);
  }
  appConfig.dnd = 0;
}

// A label wider than its line wraps onto a second one, which the entry's
// 15 pixels cut off ("Do not" was all that showed of "Do not disturb").
TEST_F(TrayMenuTest, EveryLabelFitsItsLine) {
  CTrayMenu menu(window->hwnd, 10, 10);
  menu.ensureCreated();
  for (CCheckItem* e : menu.entries) {
    // An entry with no inherited font is measured with appFonts[1].
    Font* font = e->inheritedFont() ? e->inheritedFont() : appFonts[1];
    ASSERT_NE(font, nullptr);
    // Entries are 90 pixels wide, which leaves 75 for the label.
    EXPECT_LE(font->TextWidth(e->text, e->textLength), e->width - 15) << e->text;
  }
}

TEST_F(TrayMenuTest, KeysWalkTheEntriesRoundAndReturnActs) {
  appConfig.dnd = 0;
  CTrayMenu menu(window->hwnd, 10, 10);
  menu.show(kSwShowNormal);
  // Called by hand since no modal loop runs here; the checks below expect the menu to have the
  // focus and its first entry to be selected.
  menu.OnModalStart();
  Pump();
  ASSERT_EQ(GetFocus(), menu.hwnd);
  EXPECT_EQ(menu.focusedIndex(), kTrayDnd);
  // Up from the first entry goes to the last stored one, down from there back to the first.
  const struct {
    // Up and down follow the stored order, so up from "Do not disturb" lands on "Logout", although
    // that is drawn just above it only by position. Left does not move the selection.
    int key, focused;
  } walk[] = {{kVkUp, kTrayLogout}, {kVkUp, kTrayLogin}, {kVkDown, kTrayLogout}, {kVkDown, kTrayDnd},
              {kVkDown, kTrayAutoAnswer}, {kVkLeft, kTrayAutoAnswer}};
  for (const auto& w : walk) {
    key(w.key);
    EXPECT_EQ(menu.focusedIndex(), w.focused) << w.key;
  }
  // Return on "Do not disturb" sets dnd and keeps the menu open; on "Logout" it logs out
  // and closes.
  key(kVkUp);
  key(kVkReturn);
  EXPECT_EQ(appConfig.dnd, 1);
  EXPECT_EQ(menu.modalDone, 0);
  menu.setLoginState(true);
  key(kVkUp);
  ASSERT_EQ(menu.focusedIndex(), kTrayLogout);
  key(kVkReturn);
  EXPECT_EQ(menu.modalDone, 1);
  ASSERT_EQ(requests().dialled.size(), 1u);
  EXPECT_EQ(requests().dialled[0], "unG:");
  // Logging out also swaps the two entries at once, without another setLoginState call.
  EXPECT_EQ(menu.entries[kTrayLogin]->disabled, 0);
  EXPECT_EQ(menu.entries[kTrayLogout]->disabled, 1);
  appConfig.dnd = 0;
}

// A disabled entry ignores the mouse but return still runs it.
TEST_F(TrayMenuTest, ReturnRunsADisabledEntry) {
  CTrayMenu menu(window->hwnd, 10, 10);
  menu.show(kSwShowNormal);
  menu.OnModalStart();
  // Registered means Login is disabled, so the click below lands on a disabled entry.
  menu.setLoginState(true);
  Pump();
  Rect r = menu.entries[kTrayLogin]->drawnRect();
  headless::MouseAt(menu.hwnd, kWmMouseMove, r.left + 10, r.top + 5);
  headless::MouseAt(menu.hwnd, kWmLButtonDown, r.left + 10, r.top + 5);
  headless::MouseAt(menu.hwnd, kWmLButtonUp, r.left + 10, r.top + 5);
  Pump();
  EXPECT_TRUE(requests().dialled.empty());
  EXPECT_EQ(menu.modalDone, 0);
  menu.entries[kTrayLogin]->setFocus();
  key(kVkReturn);
  ASSERT_EQ(requests().dialled.size(), 1u);
  EXPECT_EQ(requests().dialled[0], "reG:");
  EXPECT_EQ(menu.modalDone, 1);
}

TEST_F(TrayMenuTest, SeparatorLinesAreDrawn) {
  CTrayMenu menu(window->hwnd, 10, 10);
  menu.show(kSwShowNormal);
  Pump();
  const Bitmap* s = headless::Surface(menu.hwnd);
  ASSERT_NE(s, nullptr);
  // These are the top edges of "Do not disturb", "Show" and "Exit", so the lines divide the
  // entries into four groups.
  for (int y : {35, 65, 95}) {
    EXPECT_EQ(ColorFromArgb(s->Pixel(50, y)), menu.pen.color) << y;
  }
}

// Reset to -1 before each case, so a popup that never sets the microphone level is noticed.
int g_micLevel = -1;

TEST_F(TrayMenuTest, VolumePopupClampsAndStoresTheLevels) {
  // A global function pointer that the fixture does not restore, so the test keeps the old one and
  // puts it back at the end.
  auto* savedMicLevel = setMicLevel;
  setMicLevel = [](int p) {
    g_micLevel = p;
    return 0;
  };
  const struct {
    uint32_t input, output;
    uint32_t inputAfter, outputAfter;
    // The stored levels stop at 200, but the mixer gets at most 100: an input of 250 is stored as
    // 200 and sent as 100, while 60 is both stored and sent as 60.
    int mic;
  } cases[] = {{100, 180, 100, 180, 100}, {250, 300, 200, 200, 100}, {60, 200, 60, 200, 60}, {201, 0, 200, 0, 100}};
  for (const auto& c : cases) {
    appConfig.inputVolume = c.input;
    appConfig.outputVolume = c.output;
    g_micLevel = -1;
    CVolumePopup popup(window);
    popup.show(kSwShowNormal);
    Pump();
    EXPECT_EQ(appConfig.inputVolume, c.inputAfter) << c.input;
    EXPECT_EQ(appConfig.outputVolume, c.outputAfter) << c.output;
    EXPECT_EQ(g_micLevel, c.mic) << c.input;
    EXPECT_EQ(popup.mic->value, static_cast<int>(c.inputAfter));
    EXPECT_EQ(popup.volume->value, static_cast<int>(c.outputAfter));
    EXPECT_STREQ(popup.mic->name, "Mic");
    EXPECT_STREQ(popup.volume->name, "Vol");
  }
  // Keys move the focused bar by 10; the mixer gets at most 100.
  appConfig.inputVolume = 95;
  // Built after the level is set, and its Mic bar has the first focus. Right makes 95 into 105, of
  // which the mixer gets 100; two lefts then bring both to 85.
  CVolumePopup popup(window);
  popup.show(kSwShowNormal);
  Pump();
  key(kVkRight);
  EXPECT_EQ(appConfig.inputVolume, 105u);
  EXPECT_EQ(g_micLevel, 100);
  key(kVkLeft);
  key(kVkLeft);
  EXPECT_EQ(appConfig.inputVolume, 85u);
  EXPECT_EQ(g_micLevel, 85);
  setMicLevel = savedMicLevel;
}

TEST_F(TrayMenuTest, VolumePopupOpensAtThePointer) {
  // The pointer position is relative to the main window and must be set before the popup is built.
  // Subtracting 75 and 20, half of 150 by 40, centres the popup on it.
  window->lastPointerX = 170;
  window->lastPointerY = 50;
  CVolumePopup popup(window);
  EXPECT_EQ(popup.x, window->x + 170 - 75);
  EXPECT_EQ(popup.y, window->y + 50 - 20);
  EXPECT_EQ(popup.width, 150);
  EXPECT_EQ(popup.height, 40);
}

}  // namespace
}  // namespace zolu::test

namespace zolu::test {
namespace {

using PopupColoursTest = MainWindowTest;

// The popups show the inverted colours as every other window does.
TEST_F(PopupColoursTest, PopupsAreInvertedToo) {
  // Set before the popups are shown, because it takes effect when the offscreen bitmap is copied
  // to the window.
  paintRasterOp = kNotSrcCopy;
  // Samples every third pixel inside a one-pixel edge and expects the complement of the offscreen
  // colour. The mask drops the high bits that ~ sets; a window without a surface counts as not
  // inverted.
  auto inverted = [](CWindowObject* w) {
    const Bitmap* s = headless::Surface(w->hwnd);
    if (!s) return false;
    for (int y = 1; y < w->height - 1; y += 3)
      for (int x = 1; x < w->width - 1; x += 3)
        if (ColorFromArgb(s->Pixel(x, y)) != (~ColorFromArgb(w->offscreen.Pixel(x, y)) & 0xFFFFFF)) return false;
    return true;
  };
  CVolumePopup popup(window);
  popup.show(kSwShowNormal);
  Pump();
  EXPECT_TRUE(inverted(&popup));
  CTrayMenu menu(window->hwnd, 10, 10);
  menu.show(kSwShowNormal);
  Pump();
  EXPECT_TRUE(inverted(&menu));
  paintRasterOp = kSrcCopy;
}

}  // namespace
}  // namespace zolu::test
