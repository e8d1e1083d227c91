/*
 * Drives the main window through simulated mouse, keyboard and window messages, and through calls
 * from other threads, then checks its fields, its pixels and the requests it made. Display state
 * follows the call rows: while there is a row the user can switch between call list and number
 * box, and keys and dial pad act according to which one shows. Pump runs the queued messages, so a
 * check on the display after a change has to come after it. Hooks and shell state are global, so a
 * test that sets a hook puts it back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/draw.h"
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/edit_box.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/list_view.h"
#include "ui/windows/call_row.h"
#include "ui/windows/help_window.h"
#include "ui/windows/info_window.h"
#include "ui/windows/key_grid.h"
#include "ui/windows/level_meter.h"
#include "windows_fixture.h"

namespace zolu::test {
namespace {

// Folds whole pixels row by row into 64 bits with the XOR-then-multiply step of FNV-1a. The values
// are only compared with each other; the image's width and height are not mixed in.
uint64_t Hash(const Bitmap& b) {
  uint64_t h = 14695981039346656037ull;
  for (int y = 0; y < b.height(); ++y) {
    for (int x = 0; x < b.width(); ++x) {
      h ^= b.Pixel(x, y);
      h *= 1099511628211ull;
    }
  }
  return h;
}

struct Placement {
  const char* name;
  CControl* CMainWindow::*control;
  int x, y, width, height;
};

TEST_F(MainWindowTest, ControlsSitWhereTheLayoutPutsThem) {
  CMainWindow* w = window;
  EXPECT_EQ(w->width, 310);
  EXPECT_EQ(w->height, 141);
  // Centred on a 1280 by 1024 screen: x is 485 and y is 441, the half pixel being dropped.
  EXPECT_EQ(w->x, (1280 - 310) / 2);
  EXPECT_EQ(w->y, (1024 - 141) / 2);
  EXPECT_EQ(w->title, "Zolu-Phone");
  struct Row {
    const char* name;
    CControl* control;
    CControl* parent;
    int x, y, width, height;
  };
  // Positions are relative to the parent, so the information button at 42, 12 inside the display
  // lies at 49, 44 in the window. The sums show which edge a control keeps to: the dial pad ends 7
  // pixels from the right and the bottom, at 212, 33.
  const Row rows[] = {
      {"dial pad", w->dialPad, w->root.get(), 310 - 7 - 91, 141 - 7 - 101, 91, 101},
      {"chat", w->chatButton, w->root.get(), 10, 141 - 7 - 25, 72, 25},
      {"call", w->callButton, w->root.get(), 84, 141 - 7 - 25, 72, 25},
      {"hang-up", w->hangUpButton, w->root.get(), 158, 141 - 7 - 25, 51, 25},
      {"display", w->display, w->root.get(), 7, 32, 203, 75},
      {"information", w->infoButton, w->display, 42, 12, 14, 12},
      {"switch", w->displaySwitch, w->display, 203 - 12 - 10, 12, 10, 11},
      {"book and settings", w->bookSettings, w->display, 12, 12, 29, 12},
      {"level meter", w->levelMeter, w->display, 203 - 22 - 21, 15, 21, 7},
      {"call list", w->callList, w->display, 11, 25, 203 - 22, 75 - 25 - 11},
      {"number box", w->numberBox, w->display, 11, 25, 203 - 22, 75 - 25 - 9},
  };
  for (const Row& r : rows) {
    // Stops the test at a missing control, since the checks below read through the pointer.
    ASSERT_NE(r.control, nullptr) << r.name;
    EXPECT_EQ(r.control->parent, r.parent) << r.name;
    EXPECT_EQ(r.control->x, r.x) << r.name;
    EXPECT_EQ(r.control->y, r.y) << r.name;
    EXPECT_EQ(r.control->width, r.width) << r.name;
    EXPECT_EQ(r.control->height, r.height) << r.name;
  }
  auto* pad = static_cast<CKeyGrid*>(w->dialPad);
  // Three columns of 29 with two one-pixel gaps take 89 of the pad's 91 pixels, and four rows of
  // 24 with three gaps take 99 of its 101.
  EXPECT_EQ(pad->cellWidth, 29);
  EXPECT_EQ(pad->cellHeight, 24);
  EXPECT_EQ(w->bookSettings->cellWidth, 14);
  EXPECT_EQ(w->bookSettings->cellHeight, 12);
  // At start: the number box, no switch, no call list; the info window exists, hidden.
  EXPECT_TRUE(w->numberBox->has(kCsVisible));
  EXPECT_FALSE(w->callList->has(kCsVisible));
  EXPECT_FALSE(w->displaySwitch->has(kCsVisible));
  ASSERT_NE(w->infoWindow, nullptr);
  // The window already has a handle though it is not shown, so log lines can be added before
  // anyone opens it.
  EXPECT_NE(w->infoWindow->hwnd, 0u);
  EXPECT_FALSE(IsWindowVisible(w->infoWindow->hwnd));
  EXPECT_STREQ(w->infoWindow->title.c_str(), "Info");
  EXPECT_EQ(w->numberBox->capacity, kNumberCapacity);
  EXPECT_STREQ(w->callButton->tooltip, "Lai atbildeetu nospied sho pogu");
  // The window's rounded shape.
  EXPECT_FALSE(headless::ShapeContains(w->hwnd, 0, 0));
  // The middle of the 310 by 141 window, while the corner tested above is cut off by the rounding.
  EXPECT_TRUE(headless::ShapeContains(w->hwnd, 155, 70));
}

TEST_F(MainWindowTest, DisplayFollowsTheCallRows) {
  CMainWindow* w = window;
  struct Step {
    const char* what;
    int kind;  // 1 add, 2 remove, 3 update, 0 switch
    int session;
    bool listShown, switchShown;
    int rows;
  };
  // The steps build on each other and cannot be reordered. Rows 1 and 2 are added, 1 goes, 3 comes
  // and goes, and removing 2 empties the list. The switch stays visible as long as a row exists,
  // whichever view is showing.
  const Step steps[] = {
      {"first row", 1, 1, true, true, 1},
      {"switch to the number box", 0, 0, false, true, 1},
      {"update brings the list back", 3, 1, true, true, 1},
      {"second row", 1, 2, true, true, 2},
      {"removing one of two keeps the list", 2, 1, true, true, 1},
      {"removing a row that is not there", 2, 7, true, true, 1},
      {"switch", 0, 0, false, true, 1},
      {"a new row while the number box shows", 1, 3, true, true, 2},
      {"remove", 2, 3, true, true, 1},
      {"last row gone", 2, 2, false, false, 0},
  };
  for (const Step& s : steps) {
    if (s.kind == 1) w->addCallRow(Session(s.session), "peer", 4);
    if (s.kind == 2) w->removeCallRow(Session(s.session));
    // An update with empty text is enough to bring the list back.
    if (s.kind == 3) w->updateCallRow(Session(s.session), "", 0);
    if (s.kind == 0) w->switchAction(0);
    Pump();
    EXPECT_EQ(w->callListShown(), s.listShown) << s.what;
    // Exactly one of the two views shows at a time.
    EXPECT_EQ(w->numberBoxShown(), !s.listShown) << s.what;
    EXPECT_EQ(w->displaySwitch->has(kCsVisible), s.switchShown) << s.what;
    EXPECT_EQ(w->callList->count(), s.rows) << s.what;
  }
}

TEST_F(MainWindowTest, RowChangesFromAnEngineThreadApplyOnTheWindowThread) {
  std::thread engineThread([&] { window->addCallRow(Session(1), "peer", 4); });
  engineThread.join();
  // The row is counted before the window thread has handled any message; only the change of the
  // display waits for Pump. Joining the thread first makes it certain that the call has finished.
  EXPECT_EQ(window->callList->count(), 1);
  Pump();
  EXPECT_TRUE(window->callListShown());
  std::thread([&] { window->removeCallRow(Session(1)); }).join();
  Pump();
  EXPECT_TRUE(window->numberBoxShown());
  EXPECT_FALSE(window->displaySwitch->has(kCsVisible));
}

TEST_F(MainWindowTest, DialPadTypesWithoutACallAndSendsEventsDuringOne) {
  // Cell number, its character and its telephone event.
  const struct {
    int cell;
    char character;
    int event;
  } keys[] = {{1, '1', 1}, {5, '5', 5}, {9, '9', 9}, {10, '*', 10}, {11, '0', 0}, {12, '#', 11}};
  // Cells count from 1 along the rows, so the bottom row is 10, 11 and 12. There the cell number,
  // the character and the event part ways: cell 11 types '0' and sends event 0, cell 12 types '#'
  // and sends event 11.
  std::string typed;
  for (const auto& k : keys) {
    dialPadCell(k.cell);
    typed += k.character;
  }
  EXPECT_EQ(number(), typed);
  EXPECT_TRUE(requests().dtmf.empty());
  window->addCallRow(Session(1), "peer", 4);
  Pump();
  ASSERT_TRUE(window->callListShown());
  for (const auto& k : keys) dialPadCell(k.cell);
  std::vector<int> events;
  for (const auto& k : keys) events.push_back(k.event);
  EXPECT_EQ(requests().dtmf, events);
  // Presses sent as events leave the number box as it was.
  EXPECT_EQ(number(), typed);
  // With the number box shown during the call the pad types again.
  window->switchAction(0);
  dialPadCell(2);
  EXPECT_EQ(number(), typed + "2");
  // The switch to the number box decides, not the call: the press was typed and no event was
  // added.
  EXPECT_EQ(requests().dtmf.size(), events.size());
}

TEST_F(MainWindowTest, DialPadGapsAndCellEdgesAreNoPress) {
  auto* pad = static_cast<CKeyGrid*>(window->dialPad);
  int row = 0, column = 0;
  EXPECT_TRUE(pad->hitTest(0, 0, &row, &column, nullptr));
  // Rows and columns count from 1, so the top left cell reads as 11.
  EXPECT_EQ(row * 10 + column, 11);
  // A cell is 29 pixels wide, so x from 0 to 28 hits the first column, 29 is the gap and 30 starts
  // the second. Downwards, 24 is the gap and 25 starts the second row. The outputs may be null
  // when only the hit matters.
  EXPECT_FALSE(pad->hitTest(29, 5, nullptr, nullptr, nullptr));  // the gap
  EXPECT_TRUE(pad->hitTest(28, 5, &row, &column, nullptr));
  EXPECT_TRUE(pad->hitTest(30, 25, &row, &column, nullptr));
  EXPECT_EQ(row * 10 + column, 22);
  EXPECT_FALSE(pad->hitTest(30, 24, nullptr, nullptr, nullptr));
  // A press that leaves its cell before the release types nothing.
  Rect d = pad->drawnRect();
  headless::MouseAt(window->hwnd, kWmLButtonDown, d.left + 10, d.top + 10);
  // The move to 45 ends inside the second column, so neither the cell pressed nor the one under
  // the release may type.
  headless::MouseAt(window->hwnd, kWmMouseMove, d.left + 45, d.top + 10);
  headless::MouseAt(window->hwnd, kWmLButtonUp, d.left + 45, d.top + 10);
  Pump();
  EXPECT_EQ(number(), "");
}

TEST_F(MainWindowTest, FirstKeyWhileTheCallListShowsSwitchesAndIsNotTyped) {
  type("12");
  window->addCallRow(Session(1), "peer", 4);
  Pump();
  ASSERT_TRUE(window->callListShown());
  type("3");
  EXPECT_TRUE(window->numberBoxShown());
  // The "3" only brought the number box back; the earlier "12" is kept, and typing goes on behind
  // it.
  EXPECT_EQ(number(), "12");
  type("4");
  EXPECT_EQ(number(), "124");
}

TEST_F(MainWindowTest, EscapeHangsUpTheSelectedCall) {
  key(kVkEscape);
  // Without a call row there is nothing to hang up, and Escape makes no request.
  EXPECT_TRUE(requests().hungUp.empty());
  window->addCallRow(Session(1), "one", 3);
  window->addCallRow(Session(2), "two", 3);
  Pump();
  key(kVkEscape);
  ASSERT_EQ(requests().hungUp.size(), 1u);
  EXPECT_EQ(requests().hungUp[0], Session(2));  // the newest row is selected
  click(window->hangUpButton, 20, 12);
  // The total is now 2: the button makes one more request for the selected call.
  EXPECT_EQ(requests().hungUp.size(), 2u);
}

TEST_F(MainWindowTest, CallButtonAndReturnDialTheNumber) {
  type("123");
  click(window->callButton, 30, 12);
  type("4");
  key(kVkReturn);
  ASSERT_EQ(requests().dialled.size(), 2u);
  EXPECT_EQ(requests().dialled[0], "123");
  // Dialling leaves the number in the box, so the "4" is added to the old digits.
  EXPECT_EQ(requests().dialled[1], "1234");
}

TEST_F(MainWindowTest, InvertedColoursTwiceGiveTheSameImage) {
  type("coL:");
  // The command stays in the box, so each click runs it again. Images 0 and 2 are taken with the
  // colours inverted, 1 and 3 with them normal.
  uint64_t shown[4];
  for (uint64_t& h : shown) {
    click(window->callButton, 30, 12);
    h = Hash(*headless::Surface(window->hwnd));
  }
  EXPECT_EQ(paintRasterOp, kSrcCopy);
  EXPECT_NE(shown[0], shown[1]);
  EXPECT_EQ(shown[0], shown[2]);
  EXPECT_EQ(shown[1], shown[3]);
  // With normal colours the screen is an exact copy of the offscreen image.
  EXPECT_EQ(shown[3], Hash(window->offscreen));
  click(window->callButton, 30, 12);
  EXPECT_EQ(paintRasterOp, kNotSrcCopy);
  // A pixel of the window: the screen shows its inverse.
  ColorRef onScreen = ColorFromArgb(headless::Surface(window->hwnd)->Pixel(150, 120));
  ColorRef drawn = ColorFromArgb(window->offscreen.Pixel(150, 120));
  // The offscreen image keeps the normal colours and the inversion happens on the way to the
  // screen. The mask keeps the 24 colour bits, because the complement sets the upper ones too.
  EXPECT_EQ(onScreen, ~drawn & 0xFFFFFF);
  EXPECT_TRUE(requests().dialled.empty());
}

TEST_F(MainWindowTest, LongAddressShrinksTheNumberBoxFont) {
  type("123");
  EXPECT_EQ(window->numberBox->currentFont(), appFonts[3]);
  type("4567890123456");
  // The box now holds 3 + 13 = 16 characters, and the address below brings it to 56, each time
  // moving to the next lower font index.
  EXPECT_EQ(window->numberBox->currentFont(), appFonts[2]);
  type("sip:someone.with.a.long.name@example.org");
  EXPECT_EQ(window->numberBox->currentFont(), appFonts[1]);
}

TEST_F(MainWindowTest, HelpCommandOpensTheHelpWindowAndShowsTooltips) {
  type("hlP:");
  click(window->callButton, 30, 12);
  EXPECT_EQ(tooltipsEnabled, 1);
  ASSERT_NE(window->helpWindow, nullptr);
  // Below the main window: there is room there.
  EXPECT_EQ(window->helpWindow->x, window->x + 155 - 140);
  EXPECT_EQ(window->helpWindow->y, window->y + 141);
  Rect d = window->callButton->drawnRect();
  // Moving the mouse onto the button is what makes its tooltip current; no click is needed.
  headless::MouseAt(window->hwnd, kWmMouseMove, d.left + 5, d.top + 5);
  Pump();
  EXPECT_STREQ(window->lastTooltip, "Lai atbildeetu nospied sho pogu");
  EXPECT_TRUE(requests().dialled.empty());
  // With tooltips on the text is dialled like any other; closing the help window turns
  // them off.
  click(window->callButton, 30, 12);
  ASSERT_EQ(requests().dialled.size(), 1u);
  EXPECT_EQ(requests().dialled[0], "hlP:");
  window->helpWindow->OnClose();
  EXPECT_EQ(window->helpWindow, nullptr);
  EXPECT_EQ(tooltipsEnabled, 0);
}

TEST_F(MainWindowTest, PowerBroadcastDropsAndRestoresTheRegistration) {
  struct Case {
    bool registered;
    int power;
    const char* sent;
  };
  // Not registered: nothing. Registered: suspend logs out, then resume logs in although
  // the phone is no longer registered by then.
  SendMessage(window->hwnd, kWmPowerBroadcast, kPowerSuspend, 0);
  SendMessage(window->hwnd, kWmPowerBroadcast, kPowerResume, 0);
  EXPECT_TRUE(requests().dialled.empty());
  requests().registered = true;
  SendMessage(window->hwnd, kWmPowerBroadcast, kPowerSuspend, 0);
  // Plays the part of the logout that the suspend asked for. The resume must therefore go by what
  // was remembered at the suspend and not by the present state.
  requests().registered = false;
  SendMessage(window->hwnd, kWmPowerBroadcast, kPowerResume, 0);
  SendMessage(window->hwnd, kWmPowerBroadcast, kPowerResume, 0);
  // The second resume adds nothing, so the remembered registration is used up by the first one.
  ASSERT_EQ(requests().dialled.size(), 2u);
  EXPECT_EQ(requests().dialled[0], "unG:");
  EXPECT_EQ(requests().dialled[1], "reG:");
}

TEST_F(MainWindowTest, ChatWithAnEmptyNumberBoxAsksForATarget) {
  struct Chat {
    std::string target;
  };
  // Static because the lambda captures nothing; it keeps its contents between runs, hence the
  // clear.
  static std::vector<std::string> opened;
  opened.clear();
  mainWindowHooks.openChat = [](CMainWindow*, const char* t, int n) { opened.emplace_back(t, n); };
  type("  anna@example.org \t");
  click(window->chatButton, 30, 12);
  // Put back ahead of the assertion, which would leave the function early on failure and let the
  // hook stay set for later tests.
  mainWindowHooks.openChat = nullptr;
  ASSERT_EQ(opened.size(), 1u);
  // The blanks and the tab around the typed address are cut before the chat is opened.
  EXPECT_EQ(opened[0], "anna@example.org");
}

TEST_F(MainWindowTest, CallLogKeepsAHundredLinesNewestFirst) {
  CInfoWindow* info = window->infoWindow.get();
  for (int i = 1; i <= 101; ++i) {
    std::string text = "line " + std::to_string(i);
    info->addLine("  09:05:07  sip:1\r\n", 19, text.c_str(), static_cast<int>(text.size()));
  }
  ASSERT_EQ(info->log->count(), 100);
  std::string newest(info->log->firstItem->GetText(), info->log->firstItem->GetTextLength());
  std::string oldest(info->log->lastItem->GetText(), info->log->lastItem->GetTextLength());
  EXPECT_NE(newest.find("line 101"), std::string::npos);
  EXPECT_NE(oldest.find("line 2"), std::string::npos);
  EXPECT_EQ(oldest.find("line 1\0", 0, 7), std::string::npos);
}

TEST_F(MainWindowTest, DoubleClickOnALogLinePutsItsAddressInTheNumberBox) {
  // A call row makes the display show the call list, so the last check proves that the double
  // click switches to the number box.
  window->addCallRow(Session(1), "peer", 4);
  Pump();
  window->infoWindow->addLine("  09:05:07  sip:anna@10.0.0.1\r\n", 31, "Missed call", 11);
  window->infoAction(0);
  Pump();
  ASSERT_TRUE(IsWindowVisible(window->infoWindow->hwnd));
  CListView* log = window->infoWindow->log;
  Rect d = log->drawnRect();
  headless::MouseAt(window->infoWindow->hwnd, kWmLButtonDown, d.left + 20, d.top + 14);
  headless::MouseAt(window->infoWindow->hwnd, kWmLButtonUp, d.left + 20, d.top + 14);
  // Windows sends the second press of a double click as this message in place of another
  // button-down, with a release after each press.
  headless::MouseAt(window->infoWindow->hwnd, kWmLButtonDblClk, d.left + 20, d.top + 14);
  headless::MouseAt(window->infoWindow->hwnd, kWmLButtonUp, d.left + 20, d.top + 14);
  Pump();
  // The address is taken without its "sip:" and without the line break that follows it.
  EXPECT_EQ(number(), "anna@10.0.0.1");
  EXPECT_TRUE(window->numberBoxShown());
}

TEST_F(MainWindowTest, AddressOfALogLine) {
  const struct {
    const char* line;
    const char* address;
  } cases[] = {
      {"  09:05:07  sip:anna@host\r\nMissed call", "anna@host"},
      {"  09:05:07  sip:dc:127.0.0.1:5062\r\n", "dc:127.0.0.1:5062"},
      {"  09:05:07  bob@host\r\nsee sip:carl@host", ""},  // the scan ends at the line break
      {"no address at all", ""},
  };
  for (const auto& c : cases) {
    const char* start = nullptr;
    int n = CInfoWindow::addressOf(c.line, static_cast<int>(std::strlen(c.line)), &start);
    // The address is returned as a pointer into the line and a length. The pointer starts as null
    // and may stay so when none is found, which a std::string must not be built from.
    EXPECT_EQ(std::string(start ? start : "", static_cast<size_t>(n)), c.address) << c.line;
  }
}

TEST_F(MainWindowTest, LevelMeterBarCountsAndFullFlags) {
  CLevelMeter* m = window->levelMeter;
  // The expected counts fit a whole-number step of 100 / 7 = 14 per bar: 13 lights none, 14 one,
  // 20 one and 50 three. Full is a separate matter and needs the level to reach the total: 99
  // lights all seven bars but is not full.
  const struct {
    int first, second, total;
    int firstBars, secondBars;
    bool firstFull, secondFull;
  } cases[] = {
      {0, 0, 100, 0, 0, false, false},   {100, 100, 100, 7, 7, true, true}, {50, 20, 100, 3, 1, false, false},
      {14, 13, 100, 1, 0, false, false}, {99, 100, 100, 7, 7, false, true},
  };
  for (const auto& c : cases) {
    m->setLevels(c.first, c.second, c.total);
    EXPECT_EQ(m->firstCount.load(), c.firstBars) << c.first;
    EXPECT_EQ(m->secondCount.load(), c.secondBars) << c.second;
    EXPECT_EQ(m->firstFull.load() != 0, c.firstFull) << c.first;
    EXPECT_EQ(m->secondFull.load() != 0, c.secondFull) << c.second;
  }
}

TEST_F(MainWindowTest, LevelMeterDrawsChangedRowsStraightOnTheScreen) {
  CLevelMeter* m = window->levelMeter;
  Rect d = m->drawnRect();
  // Counts the lit bars in one of the meter's two rows. The seven bars stand 3 pixels apart,
  // filling the width of 21, and a bar is lit when its left pixel is not in the off colour.
  auto litBars = [&](int rowTop) {
    const Bitmap* s = headless::Surface(window->hwnd);
    int lit = 0;
    for (int i = 0; i < 7; ++i) lit += ColorFromArgb(s->Pixel(d.left + 3 * i, d.top + rowTop)) != m->offColor;
    return lit;
  };
  EXPECT_EQ(litBars(0), 0);
  EXPECT_EQ(litBars(4), 0);
  // Levels come from another thread, as in a call; the drawing is checked only after Pump.
  std::thread([&] { window->setLevels(60, 30, 100); }).join();
  Pump();
  // 60 / 14 gives 4 bars in the lower row and 30 / 14 gives 2 in the upper one.
  EXPECT_EQ(litBars(4), 4);  // first count
  EXPECT_EQ(litBars(0), 2);  // second count
  // Full: the bars' left column is red for the second value, the right one for the first.
  std::thread([&] { window->setLevels(100, 50, 100); }).join();
  Pump();
  const Bitmap* s = headless::Surface(window->hwnd);
  EXPECT_EQ(ColorFromArgb(s->Pixel(d.left + 1, d.top + 4)), CLevelMeter::kFullColor);
  // The second value is at 50 of 100, so its column must not turn red along with the first one's.
  EXPECT_NE(ColorFromArgb(s->Pixel(d.left, d.top + 4)), CLevelMeter::kFullColor);
}

TEST_F(MainWindowTest, PutNumberShowsTheNumberBox) {
  window->addCallRow(Session(1), "peer", 4);
  Pump();
  window->putNumber("555", 3);
  EXPECT_EQ(number(), "555");
  EXPECT_TRUE(window->numberBoxShown());
  // The call still exists, so the way back to the call list stays open.
  EXPECT_TRUE(window->displaySwitch->has(kCsVisible));
}

TEST_F(MainWindowTest, CloseMinimizesWithoutATrayAndHidesWithOne) {
  click(window->closeButton, 5, 5);
  // The flag is set by the close even where the window is only minimized, so it does not by itself
  // say that the window is hidden.
  EXPECT_TRUE(shellState.hiddenToTray.load());
  EXPECT_TRUE(IsWindowMinimized(window->hwnd));
  // The second close has to start from a shown window.
  ShowWindow(window->hwnd, kSwRestore);
  shellHooks.trayAvailable = [] { return true; };
  click(window->closeButton, 5, 5);
  shellHooks.trayAvailable = nullptr;
  EXPECT_FALSE(IsWindowVisible(window->hwnd));
  // With the window hidden, a posted or sent message is the way to bring it back.
  SendMessage(window->hwnd, kMsgShowWindow, kSwShow, 0);
  EXPECT_TRUE(IsWindowVisible(window->hwnd));
}

}  // namespace
}  // namespace zolu::test

namespace zolu::test {
namespace {

// A phone closed to the task bar and brought back by the window manager stays shown: only
// a start with /cmd:hide hides the window at its first paint.
TEST_F(MainWindowTest, RestoredAfterCloseStaysShown) {
  // This leaves hiddenToTray set, and the paint forced below must not take that flag for a hidden
  // start.
  window->OnClose();
  ASSERT_TRUE(IsWindowMinimized(window->hwnd));
  ShowWindow(window->hwnd, kSwRestore);
  InvalidateRect(window->hwnd, nullptr);
  Pump();
  EXPECT_FALSE(IsWindowMinimized(window->hwnd));
  EXPECT_TRUE(IsWindowVisible(window->hwnd));
}

TEST_F(MainWindowTest, HiddenStartHidesAtTheFirstPaint) {
  CMainWindow* second = new CMainWindow();
  // The flag and the tray hook have to be in place before show, because the first paint acts on
  // them.
  shellState.hiddenToTray = true;
  shellHooks.trayAvailable = [] { return true; };
  second->show(kSwShowNormal);
  Pump();
  shellHooks.trayAvailable = nullptr;
  EXPECT_FALSE(IsWindowVisible(second->hwnd));
  EXPECT_EQ(second->firstPaintHidden, 2);
  shellState.hiddenToTray = false;
  // The shared pointer is set to the fixture's window again before the second one is deleted, so
  // that it cannot be left pointing at a deleted window.
  shellState.mainWindow = window;
  delete second;
}

}  // namespace
}  // namespace zolu::test

namespace zolu::test {
namespace {

// Every window shows the inverted colours, also one opened later, and a changed help text
// replaces the old one instead of being drawn over it.
TEST_F(MainWindowTest, InvertedColoursReachTheOtherWindows) {
  type("hlP:");
  click(window->callButton, 30, 12);
  ASSERT_NE(window->helpWindow, nullptr);
  // Replaces the "hlP:" still in the box; typing would only have added to it.
  window->putNumber("coL:", 4);
  click(window->callButton, 30, 12);
  ASSERT_EQ(paintRasterOp, kNotSrcCopy);
  Pump();
  // Compares the screen with the complement of the window's own offscreen image, at every fifth
  // pixel and leaving out a 2-pixel border. A window without a surface counts as not inverted.
  auto inverted = [](CWindowObject* w) {
    const Bitmap* s = headless::Surface(w->hwnd);
    if (!s) return false;
    for (int y = 2; y < w->height - 2; y += 5)
      for (int x = 2; x < w->width - 2; x += 5)
        if (ColorFromArgb(s->Pixel(x, y)) != (~ColorFromArgb(w->offscreen.Pixel(x, y)) & 0xFFFFFF)) return false;
    return true;
  };
  EXPECT_TRUE(inverted(window));
  EXPECT_TRUE(inverted(window->helpWindow));
  CHelpWindow* help = window->helpWindow;
  help->setText("Second text");
  // The reference image of the short text, drawn before the long one has been there.
  Bitmap clean = help->offscreen;
  // The long text covers pixels that the short one does not, so anything left uncleared shows up
  // in the comparison.
  help->setText("A much longer first text that fills the box");
  help->setText("Second text");
  bool same = true;
  // Both loops end at the first differing pixel, since same is part of their conditions.
  for (int y = 0; y < clean.height() && same; ++y)
    for (int x = 0; x < clean.width() && same; ++x) same = clean.Pixel(x, y) == help->offscreen.Pixel(x, y);
  EXPECT_TRUE(same) << "the old help text shows through";
}

}  // namespace
}  // namespace zolu::test
