/*
 * Keeps the linked list of open chat windows and routes incoming records to them. deliver() hands
 * a record to the first window that matches it, or creates one and asks for it to be shown. Each
 * operation takes the same lock, which must be recursive: deliver() calls create(), and closeAll()
 * calls OnClose(), which comes back through remove(). Windows are not deleted here; they unlink
 * themselves.
 */
#include "ui/windows/chat_registry.h"

#include <cstring>

#include "messaging/conversation_match.h"
#include "ui/windows/chat_window.h"

namespace zolu {

CChatRegistry::CChatRegistry(Hwnd o, ChatEngineHooks h) : owner(o), hooks(std::move(h)) {}

CChatRegistry::~CChatRegistry() {
  std::lock_guard<std::recursive_mutex> g(lock);
  // The windows may outlive the registry, and a null pointer keeps their destructors from calling
  // remove() on it.
  for (CChatWindow* w = first; w; w = w->next) w->registry = nullptr;
  first = nullptr;
}

void CChatRegistry::deliver(ConversationRecord* record, const char* peerText, int length) {
  if (!record) return;
  std::lock_guard<std::recursive_mutex> g(lock);
  if (closing) return;
  for (CChatWindow* w = first; w; w = w->next) {
    // A window whose view is gone is closing and can no longer show a line, so it is passed over.
    if (!w->view || !RecordMatches(w->record, w, *record, w->peerTarget, w->targetLength)) continue;
    w->showRecord(*record, false);
    return;
  }
  CChatWindow* w = create(peerText, length);
  if (!w) return;
  if (hooks.requestShowAll) hooks.requestShowAll();
  w->showRecord(*record, true);
}

CChatWindow* CChatRegistry::create(const char* target, int length) {
  std::lock_guard<std::recursive_mutex> g(lock);
  if (closing) return nullptr;
  auto* w = new CChatWindow(this, target ? target : "", target ? length : 0);
  w->next = first;
  first = w;
  return w;
}

CChatWindow* CChatRegistry::find(const char* target) {
  std::lock_guard<std::recursive_mutex> g(lock);
  if (closing || !target) return nullptr;
  // The comparison uses the target as given at creation, before a host was appended: a window
  // created for "100" is found by "100" even if its peerTarget has become "100@host".
  int n = static_cast<int>(std::strlen(target));
  for (CChatWindow* w = first; w; w = w->next)
    if (w->createdLength == n && std::strncmp(w->peerTarget, target, static_cast<size_t>(n)) == 0) return w;
  return nullptr;
}

// A window that is not in the list is ignored. That matters because OnClose() and the destructor
// both call this.
void CChatRegistry::remove(CChatWindow* window) {
  std::lock_guard<std::recursive_mutex> g(lock);
  for (CChatWindow** link = &first; *link; link = &(*link)->next) {
    if (*link != window) continue;
    *link = window->next;
    window->next = nullptr;
    return;
  }
}

bool CChatRegistry::contains(const CChatWindow* window) {
  std::lock_guard<std::recursive_mutex> g(lock);
  for (CChatWindow* w = first; w; w = w->next)
    if (w == window) return true;
  return false;
}

int CChatRegistry::count() {
  std::lock_guard<std::recursive_mutex> g(lock);
  int n = 0;
  for (CChatWindow* w = first; w; w = w->next) ++n;
  return n;
}

// The pointer is compared with the listed windows and not followed, so it may belong to a window
// that no longer exists.
void CChatRegistry::forceReplyTo(void* window) {
  std::lock_guard<std::recursive_mutex> g(lock);
  if (closing) return;
  for (CChatWindow* w = first; w; w = w->next)
    if (w == window) w->record.route = -1;
}

void CChatRegistry::keepAlive() {
  std::lock_guard<std::recursive_mutex> g(lock);
  if (closing || !hooks.keepAlive) return;
  for (CChatWindow* w = first; w; w = w->next) {
    const ConversationRecord& r = w->record;
    // The address the peer's record came from is preferred; the reply-to address is used when
    // there is no source port.
    if (r.sourcePort) hooks.keepAlive(r.sourceAddr, static_cast<uint16_t>(r.sourcePort));
    else if (r.replyToAddr) hooks.keepAlive(r.replyToAddr, static_cast<uint16_t>(r.replyToPort));
  }
}

void CChatRegistry::showAll() {
  std::lock_guard<std::recursive_mutex> g(lock);
  if (closing) return;
  for (CChatWindow* w = first; w; w = w->next) w->show(kSwShowNoActivate);
}

void CChatRegistry::repaintTransferRow(uintptr_t window) {
  std::lock_guard<std::recursive_mutex> g(lock);
  for (CChatWindow* w = first; w; w = w->next)
    if (reinterpret_cast<uintptr_t>(w) == window && w->hwnd) PostMessage(w->hwnd, kWmTransferRepaint, 0, 0);
}

void CChatRegistry::closeAll() {
  std::lock_guard<std::recursive_mutex> g(lock);
  // Set first, so that no window is created while the list empties. The loop ends because
  // OnClose() removes its window from the list; an OnClose() that did not would keep it running
  // forever.
  closing = true;
  while (first) first->OnClose();
}

}  // namespace zolu
