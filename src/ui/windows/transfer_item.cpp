/*
 * Keeps one file transfer's row in step with a transfer slot that the engine also uses. The
 * constructor sets bit 1 of the slot's rowLink to attach the row, and onCancel sets bit 2 together
 * with an end text. Paint calls refresh, which reads those bits, the session and the byte counts,
 * and either updates the progress or ends the row and drops the slot. Every change made here to
 * the slot goes through Locked.
 */
#include "ui/windows/transfer_item.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/call_session.h"
#include "engine/file_transfer_record.h"
#include "messaging/file_transfer_threads.h"
#include "platform/gfx/draw.h"
#include "platform/gfx/text.h"
#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/skin_images.h"
#include "ui/windows/chat_registry.h"
#include "ui/windows/chat_window.h"

namespace zolu {
namespace {

// Without a window, registry or hook, f still runs, only with no lock held.
void Locked(CChatWindow* w, const std::function<void()>& f) {
  if (w && w->registry && w->registry->hooks.underSessionLock) w->registry->hooks.underSessionLock(f);
  else f();
}

}  // namespace

CTransferItem::CTransferItem(CChatWindow* w, FileTransfer* t, bool sendingSide, const char* rowText)
    : CPanelItem(40), window(w), transfer(t), sending(sendingSide ? 1 : 0) {
  // A row of an empty file is active too, until its transfer ends.
  active = t ? (t->fileSize ? t->fileSize : 1) : 0;
  session_ = t ? t->session : nullptr;
  std::snprintf(name, sizeof name, "%s", rowText ? rowText : "");
  length = std::snprintf(text, sizeof text, "%s", name);
  cancel_ = std::make_unique<CMethodDelegate<CTransferItem>>(this, &CTransferItem::onCancel);
  // On the receiving side cancel moves from x 5 to x 75, because accept takes x 5.
  cancelButton = new CImageButton(&panel, sending ? 5 : 75, 3, 0, &skinImages[kSkinBtDnldCancel], cancel_.get(), 2);
  if (!sending) {
    accept_ = std::make_unique<CMethodDelegate<CTransferItem>>(this, &CTransferItem::onAccept);
    acceptButton = new CImageButton(&panel, 5, 3, 0, &skinImages[kSkinBtDnldOk], accept_.get(), 2);
  }
  if (t) Locked(window, [t] { std::atomic_ref<uint32_t>(t->rowLink).fetch_or(1); });
}

CTransferItem::~CTransferItem() {
  // The window goes: a transfer still running loses its row and is ended.
  if (!active || !transfer) return;
  // The session is only copied under the lock; hangUp runs after Locked has returned. A row that
  // refresh has already ended never gets here, so its call is not hung up.
  FileTransfer* t = transfer;
  transfer = nullptr;
  CallSession* s = nullptr;
  Locked(window, [&] {
    std::atomic_ref<uint32_t>(t->rowLink).fetch_and(~1u);
    t->transferWindow = 0;
    s = t->session;
  });
  if (s && window && window->registry && window->registry->hooks.hangUp) window->registry->hooks.hangUp(s);
}

void CTransferItem::onAccept(intptr_t) {
  ChatTrace("accepted", name, static_cast<int>(std::strlen(name)));
  if (!transfer || !window || !window->registry) return;
  CallSession* s = transfer->session;
  if (s && window->registry->hooks.answer) window->registry->hooks.answer(s);
  // The row keeps its transfer and stays active; only the button goes, so the same call is not
  // answered twice from here.
  if (acceptButton) acceptButton->unmark(kCsVisible);
  if (list) list->repaint();
}

void CTransferItem::onCancel(intptr_t) {
  if (!transfer) return;
  FileTransfer* t = transfer;
  CallSession* s = t->session;
  if (s && window && window->registry && window->registry->hooks.hangUp) window->registry->hooks.hangUp(s);
  // Bit 2 and the end text together make the next refresh end the row, which the repaint below
  // leads to.
  Locked(window, [t] {
    SetEndTextOnce(*t, "File transfer cancelled");
    std::atomic_ref<uint32_t>(t->rowLink).fetch_or(2);
  });
  if (list) list->repaint();
}

void CTransferItem::refresh() {
  // Once ended, the row keeps its last text and length, so later paints show the same end message.
  if (!active || !transfer) return;
  FileTransfer* t = transfer;
  uint32_t now = window && window->registry && window->registry->hooks.now ? window->registry->hooks.now() : 0;
  Locked(window, [&] {
    uint32_t link = std::atomic_ref<uint32_t>(t->rowLink).load();
    // A slot released (or taken by another session) before the row saw the end: the end
    // message the engine gives a released transfer.
    bool released = t->session != session_ || !(link & 1);
    if (released) {
      active = 0;
      cancelButton->unmark(kCsVisible);
      if (acceptButton) acceptButton->unmark(kCsVisible);
      length = std::snprintf(text, sizeof text, "%s: %s", sending ? "Cannot send file" : "Cannot receive file", name);
      progressWidth = 0;
      ChatTrace("row", text, length < static_cast<int>(sizeof text) ? length : static_cast<int>(sizeof text) - 1);
      // The slot may already serve another session, so it is let go without clearing its
      // transferWindow, unlike the normal end below.
      transfer = nullptr;
      return;
    }
    if ((link & 2) && t->failureText) {
      active = 0;
      cancelButton->unmark(kCsVisible);
      if (acceptButton) acceptButton->unmark(kCsVisible);
      if (std::atomic_ref<uint32_t>(t->stateFlags).load() & kTransferComplete) {
        // A start of 100 and a now of 112 give 12 sec; a missing start, clock hook or a clock that
        // is behind gives 0.
        uint32_t seconds = t->startTime && now >= t->startTime ? now - t->startTime : 0;
        length = std::snprintf(text, sizeof text, "%s, %u sec: %s", t->failureText, seconds, name);
      } else {
        length = std::snprintf(text, sizeof text, "%s: %s", t->failureText, name);
      }
      progressWidth = 0;
      ChatTrace("row", text, length < static_cast<int>(sizeof text) ? length : static_cast<int>(sizeof text) - 1);
      t->transferWindow = 0;
      transfer = nullptr;
      return;
    }
    // A sender counts acknowledged bytes, a receiver the bytes counter.
    uint32_t done = sending ? std::atomic_ref<uint32_t>(t->bytesAcked).load() : std::atomic_ref<uint32_t>(t->bytes).load();
    int64_t size = t->fileSize;
    int64_t left = size - static_cast<int64_t>(done);
    length = std::snprintf(text, sizeof text, "%d KB %s", static_cast<int>((left > 0 ? left : 0) / 1024), name);
    int rowWidth = panel.width > 0 ? panel.width : 0;
    // With 4096 of 10240 bytes done in a 200 pixel row, the text says 6 KB and the bar is 80 wide.
    // The product is 64-bit so it cannot overflow for large files, and size > 0 keeps an empty
    // file from dividing by zero.
    progressWidth = done && size > 0 ? static_cast<int>(static_cast<int64_t>(done) * rowWidth / size) : 0;
    if (progressWidth > rowWidth) progressWidth = rowWidth;
  });
  // snprintf returns the length the full text would have had, so a cut text must be limited to the
  // 399 characters stored.
  if (length >= static_cast<int>(sizeof text)) length = static_cast<int>(sizeof text) - 1;
}

void CTransferItem::Paint(Dc& dc, int left, int top, int right, int bottom, int flags, int offset) {
  // Must come before refresh, which scales the bar to this width.
  panel.width = right - left;
  refresh();
  int rowTop = top + offset;
  if (progressWidth > 0) {
    Rect bar = IntersectRects(Rect{left, rowTop, left + progressWidth, rowTop + barHeight}, Rect{left, top, right, bottom});
    if (!bar.empty()) FillRect(dc, bar, selectionBrush);
  }
  Rect r{left + 2, rowTop + barHeight, right - 2, rowTop + height};
  DrawText(dc, text, length, &r, kDtSingleLine | kDtEndEllipsis | kDtNoPrefix);
  CPanelItem::Paint(dc, left, top, right, bottom, flags, offset);
  if (acceptButton && acceptButton->has(kCsVisible) && !acceptShown_) {
    // Paint runs many times, but the button's centre is traced only the first time it is visible.
    acceptShown_ = 1;
    char at[40];
    int n = std::snprintf(at, sizeof at, "%d %d", acceptButton->absX + acceptButton->width / 2,
                          acceptButton->absY + acceptButton->height / 2);
    ChatTrace("accept", at, n);
  }
}

}  // namespace zolu
