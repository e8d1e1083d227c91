/*
 * Connects the main window, the shell and the engine's notifications to the phone book, settings
 * and chat windows. InstallWindowHooks fills the hook tables, and the functions above it do the
 * work when a hook is called. The chat registry is made on first use by RegistryOf and shared
 * through g_registry under a mutex, since deliveries may come from an engine thread. ChatRegistry
 * only looks it up and may return null.
 */
#include "ui/windows/window_hookup.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "engine/data_folder.h"
#include "ui/toolkit/deferred_release.h"
#include "ui/windows/chat_registry.h"
#include "ui/windows/chat_window.h"
#include "ui/windows/main_window.h"
#include "ui/windows/phone_book_window.h"
#include "ui/windows/settings_window.h"
#include "ui/windows/shell.h"
#include "ui/windows/shell_notifier.h"

namespace zolu {
namespace {

// A plain view of the object g_owned holds. Both change together under g_registryMade, so the view
// never outlasts its object.
CChatRegistry* g_registry = nullptr;
std::unique_ptr<CChatRegistry> g_owned;
std::mutex g_registryMade;

// The first delivery may come on an engine thread while the user opens a chat.
CChatRegistry* RegistryOf(CMainWindow* window) {
  // Held through the whole creation, so two threads arriving together cannot each make a registry.
  std::lock_guard<std::mutex> g(g_registryMade);
  if (!window) return nullptr;
  if (!window->chatRegistry) {
    ChatEngineHooks hooks = DefaultChatEngineHooks();
    Hwnd main = window->hwnd;
    // Captures the window handle by value and posts a message, so the caller does not show the
    // windows itself or wait for it.
    hooks.requestShowAll = [main] { PostMessage(main, kMsgShowWindow, static_cast<uintptr_t>(-1), 0); };
    // One main window at a time: a registry of an earlier one goes with its windows.
    if (g_owned) g_owned->closeAll();
    g_owned = std::make_unique<CChatRegistry>(main, std::move(hooks));
    g_registry = g_owned.get();
    // Marks the window as served: later calls find this pointer and skip the creation.
    window->chatRegistry = g_registry;
  }
  return static_cast<CChatRegistry*>(window->chatRegistry);
}

void OpenBook(CMainWindow* window) {
  PhoneBookHooks hooks;
  hooks.putNumber = [](const char* text, int length) { shellNotifier().PutNumber(text, length); };
  // Looks up the main window when the book closes instead of keeping the pointer from the opening,
  // so a main window no longer in shellState is not touched.
  hooks.closed = [] {
    shellState.phoneBookWindowOpen = 0;
    if (shellState.mainWindow) shellState.mainWindow->phoneBookWindow = nullptr;
  };
  // A null result leaves the main window and the open flag as they were.
  if (CPhoneBookWindow* w = OpenPhoneBook(window->hwnd, DataPath("phonebook.xml").c_str(), std::move(hooks))) {
    window->phoneBookWindow = w;
    shellState.phoneBookWindowOpen = 1;
  }
}

void OpenSettings(CMainWindow* window) {
  SettingsHooks hooks = DefaultSettingsHooks();
  hooks.closed = [] {
    shellState.settingsWindowOpen = 0;
    if (shellState.mainWindow) shellState.mainWindow->settingsWindow = nullptr;
  };
  hooks.updateAutorun = [](bool on) {
    // The shell hook is tested when the setting changes, so it may be set after this window opens.
    if (shellHooks.updateAutorunShortcut) shellHooks.updateAutorunShortcut(on);
  };
  window->settingsWindow = OpenSettingsWindow(window->hwnd, std::move(hooks));
  shellState.settingsWindowOpen = 1;
}

void OpenChat(CMainWindow* window, const char* target, int length) {
  CChatRegistry* registry = RegistryOf(window);
  if (!registry) return;
  // Copied with its length because the registry calls take a terminated string.
  std::string text(target, static_cast<size_t>(length));
  CChatWindow* chat = registry->find(text.c_str());
  // An existing chat with the same target is reused, so opening it twice shows the same window.
  if (!chat) chat = registry->create(text.c_str(), length);
  if (!chat) return;
  chat->show(kSwShowNormal);
  if (chat->hwnd) SetFocus(chat->hwnd);
}

void ShowAllChats(CMainWindow* window) {
  if (CChatRegistry* r = RegistryOf(window)) r->showAll();
}

void CloseOtherWindows() {
  if (CSettingsWindow* s = OpenedSettingsWindow()) s->OnClose();
  if (CPhoneBookWindow* b = OpenPhoneBookWindow()) b->OnClose();
  // Asks ChatRegistry rather than RegistryOf, so closing down does not make a registry just to
  // close it.
  if (CChatRegistry* r = ChatRegistry()) r->closeAll();
}

}  // namespace

CChatRegistry* ChatRegistry() {
  std::lock_guard<std::mutex> g(g_registryMade);
  return g_registry;
}

void InstallWindowHooks() {
  mainWindowHooks.openPhoneBook = OpenBook;
  mainWindowHooks.openSettings = OpenSettings;
  mainWindowHooks.openChat = OpenChat;
  mainWindowHooks.showAllChats = ShowAllChats;
  shellHooks.closeOtherWindows = CloseOtherWindows;
  // Delivery goes through RegistryOf because a message can arrive before any chat was opened, and
  // the registry must then be made. The three hooks below use ChatRegistry and do nothing until
  // one exists.
  chatHooks.deliver = [](ConversationRecord* record, const char* text, int length) {
    if (CChatRegistry* r = RegistryOf(shellState.mainWindow)) r->deliver(record, text, length);
  };
  chatHooks.keepAlive = [] {
    if (CChatRegistry* r = ChatRegistry()) r->keepAlive();
  };
  chatHooks.forceReplyTo = [](void* context) {
    if (CChatRegistry* r = ChatRegistry()) r->forceReplyTo(context);
  };
  chatHooks.repaintTransferRow = [](uintptr_t window) {
    if (CChatRegistry* r = ChatRegistry()) r->repaintTransferRow(window);
  };
}

}  // namespace zolu
