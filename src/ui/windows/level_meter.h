// CLevelMeter: two rows of seven small bars showing the capture levels. The capture thread
// sets the counts; the main window draws only the rows that changed, straight into its
// window, when the posted repaint request arrives.
#pragma once
#include <atomic>

#include "ui/toolkit/control.h"
#include "ui/toolkit/delegate.h"

namespace zolu {

class CLevelMeter : public CControl {
 public:
  static constexpr int kBars = 7;
  static constexpr ColorRef kDefaultBarColor = 0x686868;
  static constexpr ColorRef kFullColor = 0x0000FF;

  CLevelMeter(CControl* parent, int x, int y, int positionAnchors, CDelegate* delegate);
  int Paint(Dc& dc, int left, int top, int right, int bottom, int hiddenLeft, int hiddenTop) override;
  int OnMouse(uint32_t code, int x, int y, int extra) override;

  // Any thread. True when a count changed (the caller then asks for a repaint).
  bool setLevels(int first, int second, int total);
  // Draws the rows whose counts differ from the ones drawn last (all with force) at the
  // control's place in dc; returns the number of rows drawn.
  int drawRows(Dc& dc, bool force);
  // Lit bars per count as setLevels computes them.
  static int barCount(int value, int total);

  CDelegate* delegate = nullptr;
  ColorRef barColor = 1;  // 1: taken at the first paint
  int barTotal = kBars;
  ColorRef offColor = 1;  // 1: taken at the first paint
  int drawnFirst = -1, drawnSecond = -1;
  std::atomic<int> firstCount{0}, secondCount{0};
  std::atomic<int> firstFull{0}, secondFull{0};

 private:
  void takeColors(Dc& dc, int left, int top);
  void drawRow(Dc& dc, int left, int top, int lit, bool leftRed, bool rightRed);
};

}  // namespace zolu
