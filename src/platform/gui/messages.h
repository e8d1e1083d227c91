// Window message numbers, key codes and flag words with their Win32 values: the
// control tree tests these numbers directly.
#pragma once
#include <cstdint>

namespace zolu {

constexpr uint32_t kWmCreate = 0x0001;
constexpr uint32_t kWmDestroy = 0x0002;
constexpr uint32_t kWmMove = 0x0003;           // lparam: x | y << 16 (screen position)
constexpr uint32_t kWmSize = 0x0005;           // lparam: width | height << 16
constexpr uint32_t kWmActivate = 0x0006;
constexpr uint32_t kWmSetFocus = 0x0007;       // wparam: window that lost the focus
constexpr uint32_t kWmKillFocus = 0x0008;      // wparam: window that gets the focus
constexpr uint32_t kWmEnable = 0x000A;
constexpr uint32_t kWmPaint = 0x000F;
constexpr uint32_t kWmClose = 0x0010;
constexpr uint32_t kWmQueryEndSession = 0x0011;
constexpr uint32_t kWmQuit = 0x0012;
constexpr uint32_t kWmEraseBkgnd = 0x0014;
constexpr uint32_t kWmShowWindow = 0x0018;
constexpr uint32_t kWmNcCreate = 0x0081;
constexpr uint32_t kWmKeyDown = 0x0100;        // wparam: virtual key, lparam: 1 | bit 30 was down
constexpr uint32_t kWmKeyUp = 0x0101;          // lparam: 1 | 0xC0000000
constexpr uint32_t kWmChar = 0x0102;           // wparam: the character as a 1257 byte
constexpr uint32_t kWmTimer = 0x0113;          // wparam: timer id, lparam: TimerProc or 0
constexpr uint32_t kWmMouseMove = 0x0200;      // wparam: kMk* bits, lparam: x | y << 16 (client)
constexpr uint32_t kWmLButtonDown = 0x0201;
constexpr uint32_t kWmLButtonUp = 0x0202;
constexpr uint32_t kWmLButtonDblClk = 0x0203;
constexpr uint32_t kWmRButtonDown = 0x0204;
constexpr uint32_t kWmRButtonUp = 0x0205;
constexpr uint32_t kWmRButtonDblClk = 0x0206;
constexpr uint32_t kWmMButtonDown = 0x0207;
constexpr uint32_t kWmMButtonUp = 0x0208;
constexpr uint32_t kWmMouseWheel = 0x020A;     // wparam: kMk* | delta << 16; lparam: CLIENT x | y << 16
constexpr uint32_t kWmCaptureChanged = 0x0215;
constexpr uint32_t kWmPowerBroadcast = 0x0218;
constexpr uint32_t kWmDropFiles = 0x0233;      // wparam: DropHandle (see DragQueryFile)
constexpr uint32_t kWmUser = 0x0400;
constexpr uint32_t kWmRepaintControl = 0x0461; // wparam: the control's repaint token

constexpr int kWheelDelta = 120;

// Mouse key state bits in wparam of mouse messages.
constexpr uint32_t kMkLButton = 0x1;
constexpr uint32_t kMkRButton = 0x2;
constexpr uint32_t kMkShift = 0x4;
constexpr uint32_t kMkControl = 0x8;
constexpr uint32_t kMkMButton = 0x10;

// Virtual keys.
constexpr int kVkBack = 0x08;
constexpr int kVkTab = 0x09;
constexpr int kVkReturn = 0x0D;
constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkMenu = 0x12;  // Alt
constexpr int kVkEscape = 0x1B;
constexpr int kVkSpace = 0x20;
constexpr int kVkPrior = 0x21;  // page up
constexpr int kVkNext = 0x22;   // page down
constexpr int kVkEnd = 0x23;
constexpr int kVkHome = 0x24;
constexpr int kVkLeft = 0x25;
constexpr int kVkUp = 0x26;
constexpr int kVkRight = 0x27;
constexpr int kVkDown = 0x28;
constexpr int kVkInsert = 0x2D;
constexpr int kVkDelete = 0x2E;
// '0'-'9' are 0x30-0x39, 'A'-'Z' 0x41-0x5A, numpad 0-9 0x60-0x69, F1-F12 0x70-0x7B.
constexpr int kVkNumpad0 = 0x60;
constexpr int kVkMultiply = 0x6A;
constexpr int kVkAdd = 0x6B;
constexpr int kVkSubtract = 0x6D;
constexpr int kVkDecimal = 0x6E;
constexpr int kVkDivide = 0x6F;
constexpr int kVkF1 = 0x70;

// Show commands.
constexpr int kSwHide = 0;
constexpr int kSwShowNormal = 1;
constexpr int kSwShowMinimized = 2;
constexpr int kSwShowNoActivate = 4;
constexpr int kSwShow = 5;
constexpr int kSwMinimize = 6;
constexpr int kSwShowNa = 8;
constexpr int kSwRestore = 9;

// Window styles that mean something here.
constexpr uint32_t kWsPopup = 0x80000000;
constexpr uint32_t kWsVisible = 0x10000000;
constexpr uint32_t kWsExTopmost = 0x00000008;
constexpr uint32_t kWsExToolWindow = 0x00000080;  // no task-bar entry (menus, sliders, tips)

constexpr int16_t LowSigned(intptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
constexpr int16_t HighSigned(intptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }
constexpr intptr_t MakeLParam(int lo, int hi) {
  return static_cast<intptr_t>(static_cast<uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}

}  // namespace zolu
