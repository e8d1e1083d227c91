// The items of a CListView: CListItem (abstract, not a control), CTextItem (one read-only
// text view with links, the form of chat lines and call-log lines) and CPanelItem (a panel
// of arbitrary controls, the form of transfer rows and settings entries).
#pragma once
#include <cstdint>

#include "ui/toolkit/control.h"
#include "ui/toolkit/text_view.h"

namespace zolu {

class CListView;

// Item command bits.
constexpr int kItemQueryScroll = 0x10;
constexpr int kItemQuerySelection = 0x10000;
constexpr int kItemClearSelection = 0x20;
constexpr int kItemLeaveFocus = 0x800;
constexpr int kItemTakeFocus = 0x1000;
constexpr int kItemSelectOff = 0x4000;
constexpr int kItemSelectOn = 0x400;
constexpr int kItemCaretStay = 0x2;
constexpr int kItemCaretStart = 0x4;
constexpr int kItemCaretEnd = 0x8;
// Result bits of OnEvent beyond the control results.
constexpr int kItemLeftEnd = 0x4;    // the caret went past the item's end
constexpr int kItemLeftStart = 0x8;  // ... or before its start
constexpr int kListFocusedFlag = 0x2000;

// Text colours of list lines; the shell sets them from inMsgCol and outMsgCol.
extern ColorRef inMessageColor;   // 0xD78A10
extern ColorRef outMessageColor;  // 0x003482

class CListItem {
 public:
  virtual ~CListItem() = default;
  virtual const char* GetText() { return ""; }
  virtual int GetTextLength() { return 0; }
  // (left, top, right, bottom) is the item's visible part; offset is where the item's top
  // lies against top (negative when scrolled out at the top).
  virtual void Paint(Dc& dc, int left, int top, int right, int bottom, int flags, int offset) = 0;
  virtual int Layout(int width, Dc* dc) {
    (void)width;
    (void)dc;
    return height;
  }
  virtual int Command(int bits, intptr_t* out1, intptr_t* out2);
  virtual int OnEvent(uint32_t code, int a, int b, int c);
  virtual int Relayout(int width, int heightPx) {
    (void)width;
    (void)heightPx;
    return height;
  }
  virtual void OnDiscard() {}
  virtual int GetSelection(int* start, int* end);

  CListItem* previous = nullptr;
  CListItem* next = nullptr;
  void* userData = nullptr;
  int height = 0;
  int y = 0;
  uint8_t selected = 0;
  uint8_t valid = 1;
  CListView* list = nullptr;  // set when the item is added
};

class CTextItem : public CListItem {
 public:
  // kind 2 is a call-log line; kind 0 an own line.
  CTextItem(int kind, const char* prefix, int prefixLength, const char* text, int length);
  const char* GetText() override { return view.textData(); }
  int GetTextLength() override { return view.length(); }
  void Paint(Dc& dc, int left, int top, int right, int bottom, int flags, int offset) override;
  int Layout(int width, Dc* dc) override;
  int Command(int bits, intptr_t* out1, intptr_t* out2) override;
  int OnEvent(uint32_t code, int a, int b, int c) override;
  int Relayout(int width, int heightPx) override;
  int GetSelection(int* start, int* end) override;

  CTextView view;
  int kind = 0;
  int margin = 2;
  ColorRef color = 0;
};

class CPanelItem : public CListItem {
 public:
  explicit CPanelItem(int itemHeight);
  void Paint(Dc& dc, int left, int top, int right, int bottom, int flags, int offset) override;
  int Layout(int width, Dc* dc) override;
  int OnEvent(uint32_t code, int a, int b, int c) override;
  int Relayout(int width, int heightPx) override;

  CPanel panel;
};

}  // namespace zolu
