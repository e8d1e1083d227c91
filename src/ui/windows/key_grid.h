// CKeyGrid: a push button whose face is a grid of cells (the dial pad, the phone book and
// settings pair). The delegate gets the cell number, counted from 1 row by row.
#pragma once
#include <vector>

#include "ui/toolkit/buttons.h"

namespace zolu {

class CKeyGrid : public CPushButton {
 public:
  CKeyGrid(CControl* parent, int x, int y, int positionAnchors, const SkinImage* upPicture,
           const SkinImage* downPicture, CDelegate* delegate, int rows, int columns, int gap);
  int Paint(Dc& dc, int left, int top, int right, int bottom, int hiddenLeft, int hiddenTop) override;
  int OnMouse(uint32_t code, int x, int y, int extra) override;
  virtual int OnRelease(int x, int y);

  // The cell under (x, y) as row and column from 1 with its rectangle; false in a gap or
  // on a cell's last pixel row or column.
  bool hitTest(int px, int py, int* row, int* column, Rect* cell) const;
  int cellNumber() const { return (pressedRow - 1) * columns + pressedColumn; }

  uint8_t toggleMode = 0;
  std::vector<char> cellStates;  // '0' or '1' per cell
  int rows = 1, columns = 1;
  int pressedRow = 0, pressedColumn = 0;
  int gapX = 1, gapY = 1;
  int cellWidth = 0, cellHeight = 0;
  int marginX = 1, marginY = 1;
  Rect pressedCell;
};

}  // namespace zolu
