/*
 * Clicks the main window's buttons with the real hooks installed and checks that the phone book,
 * settings and chat windows open, are reused and close. InstallWindowHooks connects the buttons to
 * those windows, and the main window's pointers, shellState and the chat registry show the result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/data_folder.h"
#include "storage/app_config.h"
#include "storage/config_file.h"
#include "storage/phone_book.h"
#include "ui/windows/chat_registry.h"
#include "ui/windows/chat_window.h"
#include "ui/windows/phone_book_window.h"
#include "ui/windows/settings_window.h"
#include "ui/windows/shell_notifier.h"
#include "ui/windows/window_hookup.h"
#include "windows_fixture.h"

namespace zolu::test {
namespace {

class WindowHookupTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/zolu-hookup-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    SetDataFolder(folder_ + "/");
    ResetConfigForStart();
    InstallWindowHooks();
  }
  void TearDown() override {
    // Closing goes through a hook, so it must run before the hooks are cleared and while the main
    // window still exists.
    if (shellHooks.closeOtherWindows) shellHooks.closeOtherWindows();
    mainWindowHooks = MainWindowHooks{};
    shellHooks = ShellHooks{};
    chatHooks = ChatHooks{};
    MainWindowTest::TearDown();
    // With an error code, remove_all reports a failed cleanup without throwing.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  // Cells count from 1 and lie cellWidth + 1 apart, so cell 2 is clicked at cellWidth + 6.
  void bookCell(int cell) { click(window->bookSettings, (cell - 1) * (window->bookSettings->cellWidth + 1) + 5, 5); }
  std::string folder_;
};

TEST_F(WindowHookupTest, BookButtonOpensThePhoneBookAndADoubleClickFillsTheNumberBox) {
  bookCell(1);
  CPhoneBookWindow* book = OpenPhoneBookWindow();
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(window->phoneBookWindow, book);
  XmlNode* group = AddGroup(book->book, "Friends");
  AddContact(group, "Ann", "123");
  // The contact was added straight to the book's data, so the lists must be refilled to show it.
  book->fillGroups();
  Pump();
  CListItem* item = book->contactList->firstItem;
  ASSERT_NE(item, nullptr);
  int x = book->contactList->absX + 30, y = book->contactList->absY + 9 + 8;
  // A double click arrives as a press and a release followed by the double-click message.
  headless::MouseAt(book->hwnd, kWmLButtonDown, x, y);
  headless::MouseAt(book->hwnd, kWmLButtonUp, x, y);
  headless::MouseAt(book->hwnd, kWmLButtonDblClk, x, y);
  Pump();
  EXPECT_EQ(number(), "123");
  book->OnClose();
  EXPECT_EQ(window->phoneBookWindow, nullptr);
  EXPECT_EQ(shellState.phoneBookWindowOpen, 0);
}

TEST_F(WindowHookupTest, SettingsButtonOpensTheSettingsOnce) {
  bookCell(2);
  CSettingsWindow* settings = OpenedSettingsWindow();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(window->settingsWindow, settings);
  bookCell(2);
  EXPECT_EQ(OpenedSettingsWindow(), settings);
  settings->OnClose();
  EXPECT_EQ(window->settingsWindow, nullptr);
}

TEST_F(WindowHookupTest, ChatButtonOpensOneWindowPerTarget) {
  type("dc:127.0.0.1:5999");
  click(window->chatButton, 30, 12);
  ASSERT_NE(ChatRegistry(), nullptr);
  // The typed text is the registry's key, so a second click finds this window again.
  CChatWindow* chat = ChatRegistry()->find("dc:127.0.0.1:5999");
  ASSERT_NE(chat, nullptr);
  EXPECT_NE(chat->hwnd, 0u);
  click(window->chatButton, 30, 12);
  EXPECT_EQ(ChatRegistry()->count(), 1);
  // Shutdown closes it.
  shellHooks.closeOtherWindows();
  EXPECT_EQ(ChatRegistry()->count(), 0);
}

}  // namespace
}  // namespace zolu::test
