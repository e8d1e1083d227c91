// CCallRow: one call in the main window's call list, with its status text and a running
// timer, and the three operations the main window uses to add, update and remove rows.
#pragma once
#include <cstdint>
#include <ctime>

#include "ui/toolkit/list_items.h"

namespace zolu {

struct CallSession;
class CListView;

constexpr int kCallRowLabelCapacity = 125;
constexpr int kCallRowStatusCapacity = 120;
constexpr int kCallRowHeight = 16;

// Seconds of the calendar clock; tests replace it.
extern time_t (*callRowClock)();

class CCallRow : public CListItem {
 public:
  CCallRow(CallSession* session, const char* text, int length);
  const char* GetText() override { return label; }
  int GetTextLength() override { return labelLength; }
  void Paint(Dc& dc, int left, int top, int right, int bottom, int flags, int offset) override;

  // What a paint would show at a moment: the marker and label, the status with the timer.
  void texts(time_t now, char* labelOut, int labelCapacity, char* statusOut, int statusCapacity) const;

  CallSession* session = nullptr;
  int labelLength = 0;
  char label[kCallRowLabelCapacity + 2] = {};  // marker, label, terminator
  int statusLength = 0;
  char status[kCallRowStatusCapacity + 16] = {};  // room for the timer text
  time_t startTime = 0;                             // 0: the timer has not started
};

// Prepends a row for the session (repainted, the view moved to the top).
void addCallRow(CListView* list, CallSession* session, const char* text, int length);
// Starts the row's timer at the first update and replaces its status by a non-empty text;
// false when the session has no row.
bool updateCallRow(CListView* list, CallSession* session, const char* text, int length);
// Removes every row of the session; the height removed (0: none).
int removeCallRow(CListView* list, CallSession* session);
// The session of the selected row, read under the list's lock; null when none.
CallSession* selectedCallSession(CListView* list);

}  // namespace zolu
