/*
 * Divides one button picture into equal cells and follows a press on one of them. OnMouse finds
 * the cell with hitTest, captures the mouse and remembers the cell; later moves only record
 * whether the pointer is still inside it, and OnRelease reports the cell number if it is. Paint
 * copies single cells from the same place in the other picture, so both pictures need the same
 * layout.
 */
#include "ui/windows/key_grid.h"

#include "platform/gfx/draw.h"

namespace zolu {

CKeyGrid::CKeyGrid(CControl* parent_, int x_, int y_, int positionAnchors_, const SkinImage* up,
                   const SkinImage* down, CDelegate* delegate_, int rows_, int columns_, int gap)
    : CPushButton(parent_, x_, y_, positionAnchors_, up, down, delegate_),
      cellStates(static_cast<size_t>(rows_ * columns_), '0'),
      rows(rows_),
      columns(columns_),
      gapX(gap),
      gapY(gap) {
  // Gaps lie only between cells: width 100 with 3 columns and gap 2 gives (100 - 4) / 3 = 32. A
  // remainder of the division stays unused at the right or bottom edge.
  cellWidth = (width - gapX * (columns - 1)) / columns;
  cellHeight = (height - gapY * (rows - 1)) / rows;
}

bool CKeyGrid::hitTest(int px, int py, int* row, int* column, Rect* cell) const {
  // Division rounds toward zero, so without this check a px of -1 would land in column 1.
  if (px < 0 || py < 0) return false;
  int pitchX = cellWidth + gapX, pitchY = cellHeight + gapY;
  int c = px / pitchX + 1, r = py / pitchY + 1;
  if (c > columns || r > rows) return false;
  // With cells 32 wide and gap 2 the pitch is 34: px 31 still hits column 1, 32 and 33 are gap,
  // and 34 starts column 2.
  if (px % pitchX > cellWidth - 1 || py % pitchY > cellHeight - 1) return false;
  if (row) *row = r;
  if (column) *column = c;
  if (cell) {
    int left = (c - 1) * pitchX, top = (r - 1) * pitchY;
    *cell = Rect{left, top, left + cellWidth, top + cellHeight};
  }
  return true;
}

int CKeyGrid::OnMouse(uint32_t code, int px, int py, int) {
  // A double click counts as a press, so quick repeats on one cell are not lost.
  if (code == kWmLButtonDown || code == kWmLButtonDblClk) {
    int r = 0, c = 0;
    Rect cell;
    if (!hitTest(px, py, &r, &c, &cell)) return 0;
    pressedRow = r;
    pressedColumn = c;
    pressedCell = cell;
    setFocus();
    setCapture(true);
    mark(kCsCaptured);
    inside = 1;
    repaint();
    return kTookCapture;
  }
  if (!has(kCsCaptured)) return 0;
  if (code == kWmMouseMove) {
    int now = (has(kCsVisible) && px >= pressedCell.left && px < pressedCell.right && py >= pressedCell.top &&
               py < pressedCell.bottom)
                  ? 1
                  : 0;
    if (now != inside) {
      inside = now;
      repaint();
    }
    return kHandled;
  }
  if (code == kWmLButtonUp) return OnRelease(px, py);
  return 0;
}

int CKeyGrid::OnRelease(int, int) {
  setCapture(false);
  unmark(kCsCaptured);
  // Read before inside is cleared; the capture is already given up when the delegate runs.
  bool click = inside && has(kCsVisible);
  inside = 0;
  if (click) {
    repaint();
    if (delegate) delegate->Invoke(cellNumber());
  } else {
    repaint();
  }
  return kReleasedCapture;
}

int CKeyGrid::Paint(Dc& dc, int left, int top, int right, int bottom, int hl, int ht) {
  if (!has(kCsVisible)) return -1;
  int h = bottom - top;
  if (h <= 0 || !upDc) return -2;
  // Cell rectangles are in the grid's own coordinates; (left - hl, top - ht) is its origin.
  int ox = left - hl, oy = top - ht;
  auto copyCell = [&](const Dc* from, const Rect& cell) {
    if (!from) return;
    BitBlt(dc, ox + cell.left, oy + cell.top, cell.width(), cell.height(), *from, cell.left, cell.top, kSrcCopy);
  };
  BitBlt(dc, left, top, right - left, h, *upDc, hl, ht, kSrcCopy);
  if (toggleMode) {
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= columns; ++c) {
        if (cellStates[static_cast<size_t>((r - 1) * columns + c - 1)] != '1') continue;
        int l = (c - 1) * (cellWidth + gapX), t = (r - 1) * (cellHeight + gapY);
        copyCell(downDc, Rect{l, t, l + cellWidth, t + cellHeight});
      }
    }
  }
  drawnPressed = 0;
  if (has(kCsCaptured) && inside) {
    drawnPressed = 1;
    // The pressed cell is drawn last and shows the opposite of its toggle state, so a cell that is
    // on appears up while held.
    bool on = toggleMode && cellStates[static_cast<size_t>(cellNumber() - 1)] == '1';
    copyCell(on ? upDc : downDc, pressedCell);
  }
  return 0;
}

}  // namespace zolu
