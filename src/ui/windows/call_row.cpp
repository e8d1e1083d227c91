/*
 * Keeps and draws the rows of a call list, each tied to a CallSession pointer that serves purely
 * as the search key. A row starts with a label; its first update starts the timer, and from then
 * on painting adds the elapsed time to the status. The functions taking a list find rows by
 * walking it under its lock, and cast its items to CCallRow without a check, so such a list must
 * hold nothing else.
 */
#include "ui/windows/call_row.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/gfx/text.h"
#include "ui/toolkit/list_view.h"

namespace zolu {
namespace {

time_t SystemSeconds() { return std::time(nullptr); }

// The list's lock when it was made with one.
std::unique_lock<std::recursive_mutex> Hold(CListView* list) {
  // Built unlocked, so that a list without locking gets an empty hold; the caller keeps the result
  // in a local variable for as long as it reads the list.
  std::unique_lock<std::recursive_mutex> hold(list->lock, std::defer_lock);
  if (list->locking) hold.lock();
  return hold;
}

constexpr unsigned kSingleLine = 0x1020;
constexpr unsigned kBottomSingleLine = 0x1028;
constexpr unsigned kWordEllipsis = 0x40000;

}  // namespace

time_t (*callRowClock)() = SystemSeconds;

CCallRow::CCallRow(CallSession* s, const char* text, int length) : session(s) {
  height = kCallRowHeight;
  // The label is cut to 125 characters, which with the marker and the terminator fills the 127
  // bytes of the array. Null text leaves the marker alone.
  int n = text ? std::clamp(length, 0, kCallRowLabelCapacity) : 0;
  label[0] = '>';
  if (n) std::memcpy(label + 1, text, static_cast<size_t>(n));
  label[n + 1] = 0;
  labelLength = n + 1;
}

void CCallRow::texts(time_t now, char* labelOut, int labelCapacity, char* statusOut, int statusCapacity) const {
  std::snprintf(statusOut, static_cast<size_t>(statusCapacity), "%.*s", statusLength, status);
  char marker = '>';
  if (startTime) {
    // A clock set back counts as 0 seconds. An elapsed time of 125 seconds adds " 02m05s" to the
    // status.
    long elapsed = std::max<long>(0, static_cast<long>(now - startTime));
    size_t used = std::strlen(statusOut);
    std::snprintf(statusOut + used, static_cast<size_t>(statusCapacity) - used, " %02lum%02lus",
                  static_cast<unsigned long>(elapsed / 60), static_cast<unsigned long>(elapsed % 60));
    marker = ' ';
  }
  // The stored marker is skipped and the current one printed instead: '>' before the timer starts,
  // a space afterwards.
  std::snprintf(labelOut, static_cast<size_t>(labelCapacity), "%c%.*s", marker, labelLength - 1, label + 1);
}

void CCallRow::Paint(Dc& dc, int left, int top, int right, int bottom, int, int offset) {
  unsigned format = offset < 0 ? kBottomSingleLine : kSingleLine;
  char shownLabel[kCallRowLabelCapacity + 2], shownStatus[sizeof status];
  texts(callRowClock(), shownLabel, sizeof shownLabel, shownStatus, sizeof shownStatus);
  // A negative offset keeps the given rectangle and aligns the text to its bottom; otherwise the
  // offset moves the row down and the rectangle is clipped at bottom.
  int rowTop = offset < 0 ? top : top + offset;
  Rect whole{left, rowTop, right, std::min(bottom, rowTop + height)};
  if (offset < 0) whole = Rect{left, top, right, bottom};
  if (!startTime && statusLength == 0) {
    DrawText(dc, shownLabel, -1, &whole, format);
    return;
  }
  // The label gets the left two thirds: from 0 to 300, the split is at 200.
  int split = left + (right - left) * 2 / 3;
  Rect labelPart{whole.left, whole.top, split, whole.bottom};
  Rect statusPart{split, whole.top, whole.right, whole.bottom};
  DrawText(dc, shownLabel, -1, &labelPart, format | kWordEllipsis);
  DrawText(dc, shownStatus, -1, &statusPart, format | kDtRight);
}

void addCallRow(CListView* list, CallSession* session, const char* text, int length) {
  if (!list) return;
  list->prepend(new CCallRow(session, text, length), true, true);
}

bool updateCallRow(CListView* list, CallSession* session, const char* text, int length) {
  if (!list) return false;
  {
    auto hold = Hold(list);
    CCallRow* row = nullptr;
    for (CListItem* i = list->firstItem; i && !row; i = i->next) {
      auto* r = static_cast<CCallRow*>(i);
      if (r->session == session) row = r;
    }
    if (!row) return false;
    // One second is taken off, so the first paint after the update shows at least 00m01s.
    if (row->startTime == 0) row->startTime = callRowClock() - 1;
    // Null or empty text keeps the old status, so a call can start the timer alone.
    if (text && length > 0) {
      int n = std::min(length, kCallRowStatusCapacity);
      std::memcpy(row->status, text, static_cast<size_t>(n));
      row->status[n] = 0;
      row->statusLength = n;
    }
  }
  list->requestRepaint();
  return true;
}

int removeCallRow(CListView* list, CallSession* session) {
  if (!list) return 0;
  int removed = 0;
  {
    auto hold = Hold(list);
    for (CListItem* i = list->firstItem; i;) {
      // Read before the removal, since the item may not be usable after it.
      CListItem* next = i->next;
      if (static_cast<CCallRow*>(i)->session == session) removed += list->remove(i, false);
      i = next;
    }
  }
  if (removed) list->requestRepaint();
  return removed;
}

CallSession* selectedCallSession(CListView* list) {
  if (!list) return nullptr;
  auto hold = Hold(list);
  auto* row = static_cast<CCallRow*>(list->selectedItem);
  return row ? row->session : nullptr;
}

}  // namespace zolu
