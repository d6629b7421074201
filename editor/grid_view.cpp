// The editor's table view base: painting, cells, the current-cell frame,
// column resizing, scrolling, keys and the controls in place.
#include "editor/grid_view.h"

#include "editor/editor.h"
#include "platform/gdi/muldiv.h"
#include "platform/sys/codepage.h"
#include "platform/ui/window/cursor.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/scroll_bar.h"
#include "platform/win/dispatch.h"

#include <algorithm>

namespace editor {
namespace {

// White fills the data area and the cell interiors and gives the header cells their light edges.
// Black is the colour of every caption, row number and cell text.
constexpr gdi::Colour kWhite = gdi::Rgb(255, 255, 255);
constexpr gdi::Colour kBlack = gdi::Rgb(0, 0, 0);
// The list's window gets this many pixels below the cell it covers, and its dropped part is
// kDroppedWidth wide. A dragged column is never narrower than kMinColumnWidth, and SetColumn only
// takes widths above it.
constexpr int32_t kListDrop = 100;
constexpr int kDroppedWidth = 200;
constexpr int kMinColumnWidth = 4;

// Captions and the corner text keep at most kGridCaptionBytes bytes, so a 40-byte caption is cut
// to 31 bytes or fewer.
std::string CutCaption(std::string_view caption) {
  return std::string(sys::CutBytes(caption, kGridCaptionBytes));
}

// The pixels of a one-pixel pen's line from (x0, y) towards (x1, y), the
// end left out, as one fill: what a line of a solid pen gives, a span at a
// time instead of pixel by pixel.
gdi::Rect HorizontalLine(int32_t x0, int32_t x1, int32_t y) {
  // Example: HorizontalLine(30, 500, 45) gives {30,45,500,46}, pixels 30 to 499 of row 45.
  // Reversed, HorizontalLine(500, 30, 45) gives {31,45,501,46}, pixels 31 to 500, since the line
  // still starts at x0 and leaves out x1.
  return x1 >= x0 ? gdi::Rect{x0, y, x1, y + 1} : gdi::Rect{x1 + 1, y, x0 + 1, y + 1};
}
// Works like HorizontalLine, with y0 always inside the span and y1 always left out.
gdi::Rect VerticalLine(int32_t x, int32_t y0, int32_t y1) {
  return y1 >= y0 ? gdi::Rect{x, y0, x + 1, y1} : gdi::Rect{x, y1 + 1, x + 1, y0 + 1};
}

} // namespace

// With no resource bundle, or no face string in it, the face is empty and the caller gets null.
// The negative height asks for a character height rather than a cell height. At 96 pixels per
// inch, 10 points come to about 13 pixels. When no device context is got, 96 is used.
std::shared_ptr<const gdi::Font> MakeGridFont(win::Hwnd hwnd) {
  const EditorApp& app = TheEditor();
  const std::string face =
      sys::FromUtf8Lossy(app.bundle ? app.bundle->String(kGridFontFace).value_or("") : "");
  if (face.empty())
    return nullptr;
  gdi::LogFont lf;
  int dpi = 96;
  if (auto dc = ui::GetDc(hwnd))
    dpi = dc->DeviceCaps(gdi::DeviceCap::LogPixelsY);
  lf.height = -gdi::MulDiv(kGridFontPoints, dpi, 72);
  lf.SetFaceName(face);
  return gdi::Font::Create(lf);
}

// Sets up one column, so all 20 slots have a width and a caption from the start.
CGridView::CGridView() {
  SetColumns(1);
}

CGridView::~CGridView() = default;

// Negative counts and counts of 20 or more return before anything changes. All 20 slots are reset,
// not only the first count. A column that SetColumn grows into later therefore starts 30 wide,
// captioned with its index. A count of 0 leaves no data columns.
void CGridView::SetColumns(int count) {
  if (count >= kGridColumns || count < 0)
    return;
  columnCount_ = count;
  for (int i = 0; i < kGridColumns; ++i) {
    widths_[i] = 30;
    captions_[i] = std::to_string(i);
  }
}

// For the left column, a negative width keeps the width but still replaces the corner caption, and
// the width is capped at 32767 to fit int16_t. For a data column the count only grows:
// SetColumn(5, ...) with a count of 2 makes it 6, and columns 2 to 4 keep their reset widths. A
// width of 4 or less keeps the old width, and widths above 65535 are capped.
void CGridView::SetColumn(int index, int width, std::string_view caption) {
  if (index == -1) {
    if (width >= 0)
      leftWidth_ = static_cast<int16_t>(std::min(width, 32767));
    corner_ = CutCaption(caption);
    return;
  }
  if (index < 0 || index >= kGridColumns)
    return;
  columnCount_ = std::max(columnCount_, index + 1);
  if (width > kMinColumnWidth)
    widths_[index] = static_cast<uint16_t>(std::min(width, 65535));
  captions_[index] = CutCaption(caption);
}

// Out-of-range indexes give 0. Slots at or past the column count still report their stored width.
uint16_t CGridView::ColumnWidth(int column) const {
  return column >= 0 && column < kGridColumns ? widths_[column] : 0;
}

std::string CGridView::Caption(int column) const {
  if (column == -1)
    return corner_;
  return column >= 0 && column < kGridColumns ? captions_[column] : std::string();
}

// Before the window exists this is an empty rectangle, so all geometry worked out from it is
// zero-sized.
gdi::Rect CGridView::Client() const {
  return GetHwnd() ? ui::ScrollClientRect(GetHwnd()) : gdi::Rect{};
}

// The left column's width plus the widths of the columns from firstColumn_ up to, but not
// including, column. Example: left width 30, every column 30 wide, firstColumn_ 0: column 2 starts
// at 90. A column at or before firstColumn_ gives the left width.
int32_t CGridView::ColumnLeft(int column) const {
  int32_t x = leftWidth_;
  for (int c = firstColumn_; c < column && c < kGridColumns; ++c)
    x += widths_[c];
  return x;
}

// Only whole rows below the header count, never fewer than 1, and a zero row height counts as 1.
// Example: client height 225, header 25, rows 20 high gives 200 / 20 = 10.
int CGridView::VisibleRows() const {
  const int32_t height = Client().Height() - headerHeight_;
  return std::max(1, height / std::max<int32_t>(1, rowHeight_));
}

// Counts rowCount_ + 1 rows, the extra being the row after the last. Example: 30 rows and 10
// visible give 21, and top row 21 shows rows 21 to 30.
int CGridView::MaxTopRow() const {
  return std::max(0, rowCount_ + 1 - VisibleRows());
}

// A negative count becomes 0. The top row is clamped again, so a shrunk table never stays scrolled
// past its end.
void CGridView::SetRowCount(int rows) {
  rowCount_ = std::max(0, rows);
  topRow_ = std::clamp(topRow_, 0, MaxTopRow());
  UpdateScrollBar();
}

// With range 0 to rowCount_ and a page of VisibleRows(), the thumb's highest position is rowCount_
// + 1 - page, which is MaxTopRow().
void CGridView::UpdateScrollBar() {
  if (!GetHwnd())
    return;
  ui::ScrollInfo info;
  info.mask = ui::SIF_RANGE | ui::SIF_PAGE | ui::SIF_POS;
  info.min = 0;
  // Rows 0 to the row after the last one.
  info.max = rowCount_;
  info.page = static_cast<uint32_t>(VisibleRows());
  info.pos = std::min(rowCount_, topRow_);
  ui::SetScrollInfo(GetHwnd(), ui::SB_VERT, info);
}

// When the column or row test fails, *rect is left as it was. When only the bottom is past the
// client area, the rectangle is still written and false comes back. Example: header 25, rows 20
// high, top row 3: row 5 spans y 65 to 85. Rows past rowCount_ are not refused.
bool CGridView::CellRect(int row, int column, gdi::Rect* rect) const {
  if (column < firstColumn_ || column >= columnCount_ || row < topRow_)
    return false;
  const gdi::Rect client = Client();
  gdi::Rect r;
  r.left = ColumnLeft(column);
  r.top = headerHeight_ + (row - topRow_) * rowHeight_;
  r.right = column == columnCount_ - 1 ? std::max(client.right, r.left + widths_[column])
                                       : r.left + widths_[column];
  r.bottom = r.top + rowHeight_;
  if (rect)
    *rect = r;
  return r.bottom <= client.bottom;
}

// Walks the columns, adding widths, and takes the first column whose right edge is at or past x. A
// point exactly on a border belongs to the column on its left. The last column takes any x beyond
// its edge, as its cell reaches the right side. No column is found only when no column is at or
// after firstColumn_.
bool CGridView::HitTest(int32_t x, int32_t y, int* row, int* column) const {
  const gdi::Rect client = Client();
  if (x < leftWidth_ || y < headerHeight_ || x >= client.right || y >= client.bottom || x < 0)
    return false;
  int found = -1;
  int32_t right = leftWidth_;
  for (int c = firstColumn_; c < columnCount_; ++c) {
    right += widths_[c];
    if (right >= x || c == columnCount_ - 1) {
      found = c;
      break;
    }
  }
  if (found < 0)
    return false;
  if (row)
    *row = (y - headerHeight_) / std::max<int16_t>(1, rowHeight_) + topRow_;
  if (column)
    *column = found;
  return true;
}

// The text sits 2 pixels in from each side. The transparent mode keeps the white fill behind it.
// align is added to the fixed single-line, vertically centred flags.
void CGridView::DrawCellText(gdi::Dc& dc, int row, int column, std::string_view text,
                             uint32_t align) {
  gdi::Rect r;
  CellRect(row, column, &r);
  r.left += 2;
  r.right -= 2;
  dc.SetBkMode(gdi::kTransparent);
  dc.SetTextColor(kBlack);
  dc.DrawText(text, r, gdi::kDtSingleLine | gdi::kDtVCenter | gdi::kDtNoPrefix | align);
}

// Leaves the outermost pixel on each side untouched, where the grid lines at the cell's left and
// top edges fall.
void CGridView::ClearCell(gdi::Dc& dc, int row, int column) {
  gdi::Rect r;
  CellRect(row, column, &r);
  dc.FillRect(gdi::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kWhite);
}

// Relies on lastVisibleRow_ and lastVisibleColumn_ as OnDraw has just worked them out, so it must
// run after them. Rows stop at the last real row, and cells with no text draw nothing.
void CGridView::DrawCells(gdi::Dc& dc) {
  const int lastRow = std::min(lastVisibleRow_, rowCount_ - 1);
  for (int row = topRow_; row <= lastRow; ++row)
    for (int column = firstColumn_; column <= lastVisibleColumn_; ++column)
      if (auto text = CellText(row, column))
        DrawCellText(dc, row, column, *text, CellAlign(column));
}

// Gives the window its vertical bar if it lacks one, before the first scroll information is set.
void CGridView::OnInitialUpdate() {
  if (GetHwnd() && !(ui::ScrollBarsOf(GetHwnd()) & ui::WS_VSCROLL))
    ui::SetScrollBars(GetHwnd(), ui::WS_VSCROLL);
  UpdateScrollBar();
  ui::View::OnInitialUpdate();
}

void CGridView::OnDraw(gdi::Dc& dc) {
  const gdi::Rect client = Client();
  if (font_)
    dc.SelectFont(font_);
  const int32_t rowH = std::max<int16_t>(1, rowHeight_);
  // The data area.
  dc.FillRect(gdi::Rect{leftWidth_, headerHeight_, client.right, client.bottom}, kWhite);
  // Rounds up, so a part-shown last row counts. Example: client bottom 230, header 25, rows 20
  // high: (205 + 19) / 20 = 11 rows, and lastVisibleRow_ is topRow_ + 10.
  const int rows = (client.bottom - headerHeight_ + rowH - 1) / rowH;
  lastVisibleRow_ = topRow_ + std::max(0, rows - 1);
  // The last visible column is the first whose right edge reaches the client's right side, or the
  // last column when none does.
  lastVisibleColumn_ = firstColumn_;
  for (int c = firstColumn_; c < columnCount_; ++c) {
    lastVisibleColumn_ = c;
    if (ColumnLeft(c) + widths_[c] >= client.right)
      break;
  }
  dc.SetBkMode(gdi::kTransparent);
  dc.SetTextColor(kBlack);
  // The left column of row numbers.
  if (leftWidth_ > 0) {
    dc.FillRect(gdi::Rect{0, headerHeight_, leftWidth_, client.bottom}, gridColour_);
    for (int i = 0; i < rows; ++i) {
      const int32_t top = headerHeight_ + i * rowH;
      dc.FillRect(gdi::MakeRect(0, top + rowH - 1, leftWidth_, 1), kWhite);
      const int row = topRow_ + i;
      if (row >= rowCount_)
        continue;
      gdi::Rect cell{0, top, leftWidth_, top + rowH};
      dc.DrawText(std::to_string(row), cell,
                  gdi::kDtCenter | gdi::kDtVCenter | gdi::kDtSingleLine | gdi::kDtNoPrefix);
    }
  }
  // The header row.
  dc.FillRect(gdi::Rect{0, 0, client.right, headerHeight_}, gridColour_);
  // The white top and left pixels set each header cell off against the grid colour. Its right side
  // is the next cell's white left edge.
  auto captionCell = [&](gdi::Rect cell, const std::string& caption) {
    dc.FillRect(gdi::Rect{cell.left, cell.top, cell.right, cell.top + 1}, kWhite);
    dc.FillRect(gdi::Rect{cell.left, cell.top, cell.left + 1, cell.bottom}, kWhite);
    dc.DrawText(caption, cell,
                gdi::kDtCenter | gdi::kDtVCenter | gdi::kDtSingleLine | gdi::kDtNoPrefix);
  };
  if (leftWidth_ > 0)
    captionCell(gdi::Rect{0, 0, leftWidth_, headerHeight_}, corner_);
  for (int c = firstColumn_; c <= lastVisibleColumn_ && c < columnCount_; ++c) {
    const int32_t left = ColumnLeft(c);
    // The last column's caption reaches the client's right side, as its cells do in CellRect.
    const int32_t right = c == columnCount_ - 1 ? client.right : left + widths_[c];
    captionCell(gdi::Rect{left, 0, right, headerHeight_}, captions_[c]);
  }
  // The grid lines, one pixel of the grid colour: rows below the header,
  // the left column's border and each column's right border.
  for (int32_t y = headerHeight_; y < client.bottom; y += rowH)
    dc.FillRect(HorizontalLine(leftWidth_, client.right, y), gridColour_);
  // The left column's border runs the full height, through the header. Column borders start below
  // the header, where the white cell edges already part the captions.
  dc.FillRect(VerticalLine(leftWidth_, 0, client.bottom), gridColour_);
  for (int c = firstColumn_; c <= lastVisibleColumn_ && c < columnCount_; ++c)
    dc.FillRect(VerticalLine(ColumnLeft(c) + widths_[c], headerHeight_, client.bottom),
                gridColour_);
  DrawCells(dc);
  // Inverted last, over pixels this paint has just drawn. An invalidated frame area therefore
  // comes out with exactly one frame, and a later MarkNow on the same cell takes it off.
  MarkCell(dc, currentRow_, currentColumn_);
  // Each paint brings the bar's position into line with the top row, capped at rowCount_ as in
  // UpdateScrollBar.
  if (GetHwnd())
    ui::SetScrollPos(GetHwnd(), ui::SB_VERT, std::min(rowCount_, topRow_));
}

// Rows outside topRow_ to lastVisibleRow_ are left alone, and so is a cell whose rectangle
// CellRect did not fill in.
void CGridView::MarkCell(gdi::Dc& dc, int row, int column) {
  if (row < topRow_ || row > lastVisibleRow_)
    return;
  gdi::Rect r;
  CellRect(row, column, &r);
  if (r.IsEmpty())
    return;
  // The cell's outline, one inside it and one outside it, inverted: the
  // ring from one pixel out to two pixels in, edge by edge so that no pixel
  // is inverted twice. It stays within the rows' area, whatever draws it,
  // so that repainting the rows takes it off.
  const gdi::Rect client = Client();
  const gdi::Rect rows{0, headerHeight_, client.right, client.bottom};
  auto invert = [&](const gdi::Rect& part) {
    // Clipped to the rows' area, so a top row's outer line never inverts header pixels.
    const gdi::Rect inside = gdi::Intersect(part, rows);
    if (!inside.IsEmpty())
      dc.InvertRect(inside);
  };
  // Example: cell {30,65,60,85} gives o {29,64,61,86}. The top band is rows 64 to 66 and the
  // bottom band rows 83 to 85. The side bands cover columns 29 to 31 and 58 to 60 between them. An
  // outline 6 pixels or smaller is inverted whole.
  const gdi::Rect o{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
  const int32_t t = 3;
  if (o.Width() <= 2 * t || o.Height() <= 2 * t) {
    invert(o);
    return;
  }
  // The side bands stop short of the top and bottom bands, because inverting a corner twice would
  // cancel it.
  invert(gdi::Rect{o.left, o.top, o.right, o.top + t});
  invert(gdi::Rect{o.left, o.bottom - t, o.right, o.bottom});
  invert(gdi::Rect{o.left, o.top + t, o.left + t, o.bottom - t});
  invert(gdi::Rect{o.right - t, o.top + t, o.right, o.bottom - t});
}

// Draws on the window at once, outside any paint. Two calls on the same cell cancel each other.
void CGridView::MarkNow(int row, int column) {
  if (!GetHwnd())
    return;
  if (auto dc = ui::GetDc(GetHwnd()))
    MarkCell(*dc, row, column);
}

// The same rectangle as MarkCell's outline, so invalidating it makes the next paint redraw every
// pixel the frame covers.
gdi::Rect CGridView::MarkRect(int row, int column) const {
  gdi::Rect r;
  CellRect(row, column, &r);
  return gdi::Rect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
}

// When the row is shown and no update is pending, the frame is inverted at once. While an update
// is pending, that paint could redraw pixels inverted now, so the cells are invalidated instead. A
// row not shown is scrolled to.
void CGridView::SelectCell(int row, int column) {
  if (row == currentRow_ && column == currentColumn_)
    return;
  const bool shown = row >= topRow_ && row <= lastVisibleRow_;
  const bool wasShown = currentRow_ >= topRow_ && currentRow_ <= lastVisibleRow_;
  const bool pending = GetHwnd() && ui::GetUpdateRect(GetHwnd());
  if (shown && !pending) {
    // The frame is taken off the old cell and drawn on the new one.
    if (wasShown)
      MarkNow(currentRow_, currentColumn_);
    currentRow_ = row;
    currentColumn_ = column;
    MarkNow(row, column);
    return;
  }
  // The old cell is kept because its frame area is still needed after the current cell changes.
  const int oldRow = currentRow_, oldColumn = currentColumn_;
  currentRow_ = row;
  currentColumn_ = column;
  if (!GetHwnd())
    return;
  if (shown) {
    // A paint is due: it draws the two cells' frames again as they are now.
    const gdi::Rect old = MarkRect(oldRow, oldColumn), now = MarkRect(row, column);
    if (wasShown)
      ui::InvalidateRect(GetHwnd(), &old, false);
    ui::InvalidateRect(GetHwnd(), &now, false);
    return;
  }
  // The row becomes the top row. Less than a page away, the rows still
  // shown are moved (the old frame taken off them first) and only the rows
  // uncovered are painted, the new cell among them.
  const int top = std::clamp(row, 0, MaxTopRow());
  const int moved = top - topRow_;
  // Moved is 0 when the clamp leaves the top row where it is. SetTopRow then only invalidates the
  // rows, and the paint draws the new frame.
  if (pending || moved == 0 || std::abs(moved) >= VisibleRows()) {
    SetTopRow(row);
    return;
  }
  // The old frame comes off before the scroll, since the scrolled pixels would carry it along.
  if (wasShown)
    MarkNow(oldRow, oldColumn);
  topRow_ = top;
  lastVisibleRow_ += moved;
  const gdi::Rect client = Client();
  const gdi::Rect below{0, headerHeight_, client.right, client.bottom};
  // Only the rows' area moves, so the header stays. A negative distance moves content up. If the
  // scroll fails, the whole rows area is painted instead.
  if (!ui::ScrollWindow(GetHwnd(), 0, -moved * rowHeight_, &below))
    ui::InvalidateRect(GetHwnd(), &below, false);
  const gdi::Rect now = MarkRect(row, column);
  ui::InvalidateRect(GetHwnd(), &now, false);
  UpdateScrollBar();
}

// lastVisibleRow_ shifts with the top row, so Page() holds until the next paint works it out
// again. Only the rows' area is invalidated.
void CGridView::SetTopRow(int top) {
  top = std::clamp(top, 0, MaxTopRow());
  const int moved = top - topRow_;
  topRow_ = top;
  lastVisibleRow_ += moved;
  UpdateScrollBar();
  if (GetHwnd()) {
    const gdi::Rect client = Client();
    const gdi::Rect below{0, headerHeight_, client.right, client.bottom};
    ui::InvalidateRect(GetHwnd(), &below, false);
  }
}

// The window's pixels move, frame included, so the current cell keeps its frame without being
// redrawn.
void CGridView::LineUp() {
  if (topRow_ <= 0)
    return;
  --topRow_;
  --lastVisibleRow_;
  const gdi::Rect client = Client();
  const gdi::Rect below{0, headerHeight_, client.right, client.bottom};
  ui::ScrollWindow(GetHwnd(), 0, rowHeight_, &below);
  UpdateScrollBar();
}

// Stops at MaxTopRow(), where the row after the last is in view.
void CGridView::LineDown() {
  if (topRow_ >= MaxTopRow())
    return;
  ++topRow_;
  ++lastVisibleRow_;
  const gdi::Rect client = Client();
  const gdi::Rect below{0, headerHeight_, client.right, client.bottom};
  ui::ScrollWindow(GetHwnd(), 0, -rowHeight_, &below);
  UpdateScrollBar();
}

// A page is lastVisibleRow_ - topRow_, at least 1. Example: 11 rows counted in the last paint make
// a page of 10.
void CGridView::OnVScroll(uint32_t code) {
  switch (code) {
  case ui::SB_LINEUP:
    LineUp();
    break;
  case ui::SB_LINEDOWN:
    LineDown();
    break;
  case ui::SB_PAGEUP:
    SetTopRow(topRow_ - std::max(1, Page()));
    break;
  case ui::SB_PAGEDOWN:
    SetTopRow(topRow_ + std::max(1, Page()));
    break;
  case ui::SB_THUMBTRACK:
  case ui::SB_THUMBPOSITION:
    // The 32-bit place of the thumb, not the message's 16 bits.
    if (auto info = ui::GetScrollInfo(GetHwnd(), ui::SB_VERT))
      SetTopRow(info->trackPos);
    break;
  case ui::SB_TOP:
    SetTopRow(0);
    break;
  case ui::SB_BOTTOM:
    SetTopRow(MaxTopRow());
    break;
  default:
    break;
  }
}

bool CGridView::OnKey(uint32_t key, ui::LParam lParam) {
  // Keys held with Alt are passed on unhandled.
  if (ui::HighWord(static_cast<uintptr_t>(lParam)) & ui::KF_ALTDOWN)
    return false;
  const int lastRow = rowCount_; // the row after the last one, where rows are added
  switch (key) {
  case ui::VK_LEFT:
    SelectCell(currentRow_, std::max(0, currentColumn_ - 1));
    return true;
  case ui::VK_RIGHT:
    SelectCell(currentRow_, std::clamp(currentColumn_ + 1, 0, std::max(0, columnCount_ - 1)));
    return true;
  case ui::VK_UP:
    if (currentRow_ > 0) {
      // Scrolls first, so the new row is shown and SelectCell takes its direct frame path.
      if (currentRow_ - 1 < topRow_)
        LineUp();
      SelectCell(currentRow_ - 1, currentColumn_);
    }
    return true;
  case ui::VK_DOWN:
    if (currentRow_ < lastRow) {
      // The last visible row may be only partly shown, so the view scrolls before the current row
      // reaches it.
      if (currentRow_ + 1 >= lastVisibleRow_)
        LineDown();
      SelectCell(currentRow_ + 1, currentColumn_);
    }
    return true;
  case ui::VK_PRIOR:
  case ui::VK_NEXT: {
    const int step = std::max(1, Page()) * (key == ui::VK_PRIOR ? -1 : 1);
    // The current row stays between row 0 and the row after the last.
    const int row = std::clamp(currentRow_ + step, 0, lastRow);
    SetTopRow(topRow_ + step);
    // Set without SelectCell: SetTopRow invalidated the whole rows area, and the next paint draws
    // the frame there.
    currentRow_ = row;
    return true;
  }
  default:
    return false;
  }
}

// Only points in the header count, from y 0 to headerHeight_ inclusive. A border is hit within 1
// pixel. The left column's border is tested first, then each column's right border in order, so
// the first match wins.
int CGridView::BorderAt(int32_t x, int32_t y) const {
  if (y < 0 || y > headerHeight_)
    return kNoDrag;
  if (std::abs(x - leftWidth_) <= 1)
    return kLeftBorder;
  for (int c = firstColumn_; c < columnCount_; ++c)
    if (std::abs(x - (ColumnLeft(c) + widths_[c])) <= 1)
      return c;
  return kNoDrag;
}

// Null as well when the handle's object is of another type.
CGridEdit* CGridView::InPlaceEdit() const {
  return edit_ ? dynamic_cast<CGridEdit*>(win::GetWindowObject(edit_)) : nullptr;
}

CGridCombo* CGridView::InPlaceList() const {
  return list_ ? dynamic_cast<CGridCombo*>(win::GetWindowObject(list_)) : nullptr;
}

// The handles are cleared before the windows go. Events a dying control sends then no longer match
// in Commit and are ignored.
void CGridView::CloseInPlace() {
  const win::Hwnd edit = edit_, list = list_;
  edit_ = list_ = 0;
  if (edit && win::IsWindow(edit))
    win::DestroyWindow(edit);
  if (list && win::IsWindow(list))
    win::DestroyWindow(list);
}

// Always answers true to the control's hook. Escape and a lost focus close the control without a
// commit. Only Escape gives the focus back to the view, since on a lost focus it is already
// elsewhere.
bool CGridView::Commit(ui::FieldEvent event, win::Hwnd control) {
  const win::Hwnd self = GetHwnd();
  // A control already on its way out hands nothing more.
  if (!control || (control != edit_ && control != list_))
    return true;
  if (event == ui::FieldEvent::Escape || event == ui::FieldEvent::FocusLost) {
    // Never a commit: the control just goes.
    if (control == edit_)
      edit_ = 0;
    if (control == list_)
      list_ = 0;
    if (win::IsWindow(control))
      win::DestroyWindow(control);
    if (event == ui::FieldEvent::Escape && win::IsWindow(self))
      ui::SetFocus(self);
    return true;
  }
  int answer = 0;
  if (auto* edit = control == edit_ ? InPlaceEdit() : nullptr) {
    std::string bytes = sys::FromUtf8Lossy(edit->Text());
    // The UTF-8 text becomes code-page bytes of at most 255 bytes. The pointer sent is valid only
    // while SendMessage runs.
    bytes.resize(sys::CutLength(bytes, kEditCommitBytes));
    // Sent to the view itself, so the commit reaches OnCommit through OnMessage. The answer is
    // what OnCommit returns.
    answer = static_cast<int>(win::SendMessage(self, win::WM_COMMAND, kEditCommit,
                                               reinterpret_cast<win::LParam>(bytes.c_str())));
  } else if (auto* list = control == list_ ? InPlaceList() : nullptr) {
    answer = static_cast<int>(win::SendMessage(self, win::WM_COMMAND, kListCommit,
                                               static_cast<win::LParam>(list->CurSel())));
  } else {
    return true;
  }
  // Any answer but 1 leaves the control open. OnCommit may already have closed it, so the window
  // is checked first.
  if (answer == 1 && win::IsWindow(control)) {
    if (control == edit_)
      edit_ = 0;
    if (control == list_)
      list_ = 0;
    // The focus goes back to the view first: its loss is then no event.
    if (win::IsWindow(self))
      ui::SetFocus(self);
    if (win::IsWindow(control))
      win::DestroyWindow(control);
  }
  return true;
}

void CGridView::OpenEdit(int row, int column, std::string_view text, uint32_t style) {
  CloseInPlace();
  gdi::Rect r;
  CellRect(row, column, &r);
  auto* edit = new CGridEdit;
  // Until Create succeeds the object is deleted here. After that it goes with its window, through
  // Detached.
  if (!edit->Create(GetHwnd(), kInPlaceId, r, style)) {
    delete edit;
    return;
  }
  edit_ = edit->GetHwnd();
  const win::Hwnd hwnd = edit_;
  // The hook holds the handle rather than the object, so Commit tells the controls apart by
  // handle.
  edit->SetHook([this, hwnd](ui::FieldEvent e) { return Commit(e, hwnd); });
  edit->SetFont(font_);
  // The code-page text is shown as UTF-8.
  edit->SetText(sys::ToUtf8(text));
  ui::SetFocus(hwnd);
  // Looked up again by handle after the focus change. It is null when this control is no longer
  // the one in place.
  if (CGridEdit* still = InPlaceEdit())
    still->SelectAll();
}

void CGridView::OpenList(int row, int column, int current, int count,
                         const std::vector<std::string>& entries, uint32_t style) {
  (void)style;
  CloseInPlace();
  gdi::Rect r;
  CellRect(row, column, &r);
  // The list's window starts at the cell and reaches kListDrop pixels below it.
  r.bottom += kListDrop;
  auto* list = new CGridCombo;
  if (!list->Create(GetHwnd(), kInPlaceId, r)) {
    delete list;
    return;
  }
  list_ = list->GetHwnd();
  const win::Hwnd hwnd = list_;
  list->SetNotifyWindow(GetHwnd());
  // Only the first count entries are added, and never more entries than there are.
  const int n = std::min<int>(count, static_cast<int>(entries.size()));
  for (int i = 0; i < n; ++i)
    list->AddString(sys::ToUtf8(entries[static_cast<size_t>(i)]));
  list->SetDroppedWidth(kDroppedWidth);
  list->SetHook([this, hwnd](ui::FieldEvent e) { return Commit(e, hwnd); });
  ui::SetFocus(hwnd);
  if (CGridCombo* still = InPlaceList())
    still->SetCurSel(current);
}

ui::LResult CGridView::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  switch (message) {
  // Runs the base handling first, then lays the scroll bars out. The top row is clamped again,
  // since the visible rows changed.
  case win::WM_SIZE: {
    const ui::LResult r = ui::View::OnMessage(message, wParam, lParam);
    ui::LayoutScrollBars(GetHwnd());
    topRow_ = std::clamp(topRow_, 0, MaxTopRow());
    UpdateScrollBar();
    return r;
  }
  case ui::WM_VSCROLL:
    OnVScroll(ui::LowWord(wParam));
    return 0;
  case win::WM_KEYDOWN:
    if (OnKey(static_cast<uint32_t>(wParam), lParam))
      return 0;
    break;
  case win::WM_SETCURSOR:
    // Shows the resize cursor over a border or during a drag. Without a loaded cursor, default
    // handling takes over.
    if (overBorder_ || borderDrag_ != kNoDrag) {
      const auto& cursors = TheEditor().cursors;
      auto it = cursors.find(kResizeCursor);
      if (it != cursors.end()) {
        ui::SetCursor(it->second);
        return 1;
      }
    }
    break;
  case win::WM_MOUSEMOVE: {
    const int32_t x = ui::XOfLParam(lParam), y = ui::YOfLParam(lParam);
    // Example: column 1 starts at 60 and the mouse is at 100, so the width becomes 40, never below
    // 4. During a drag only the header is repainted. The rows are repainted at button up.
    if (borderDrag_ == kLeftBorder) {
      leftWidth_ = static_cast<int16_t>(std::clamp(x, 0, 32767));
    } else if (borderDrag_ >= 0) {
      widths_[borderDrag_] =
          static_cast<uint16_t>(std::clamp(x - ColumnLeft(borderDrag_), kMinColumnWidth, 65535));
    } else {
      // Without a drag, only records whether the point is over a border, for WM_SETCURSOR, and
      // then goes on to default handling.
      overBorder_ = BorderAt(x, y) != kNoDrag;
      break;
    }
    const gdi::Rect header{0, 0, Client().right, headerHeight_};
    ui::InvalidateRect(GetHwnd(), &header, false);
    return 0;
  }
  case win::WM_LBUTTONDOWN: {
    const int border = BorderAt(ui::XOfLParam(lParam), ui::YOfLParam(lParam));
    // Any control in place is closed before the drag. The capture keeps mouse messages coming
    // while the pointer leaves the window.
    if (border != kNoDrag) {
      CloseInPlace();
      borderDrag_ = border;
      ui::SetCapture(GetHwnd());
      return 0;
    }
    break;
  }
  case win::WM_LBUTTONUP:
    // Ends the drag and repaints the whole window with the new widths.
    if (borderDrag_ != kNoDrag) {
      borderDrag_ = kNoDrag;
      ui::InvalidateRect(GetHwnd(), nullptr, false);
      ui::ReleaseCapture();
      return 0;
    } else {
      // Any other click makes the cell under it current and then still goes on to default
      // handling.
      int row = 0, column = 0;
      if (HitTest(ui::XOfLParam(lParam), ui::YOfLParam(lParam), &row, &column))
        SelectCell(row, column);
    }
    break;
  case win::WM_LBUTTONDBLCLK: {
    int row = 0, column = 0;
    if (HitTest(ui::XOfLParam(lParam), ui::YOfLParam(lParam), &row, &column)) {
      SelectCell(row, column);
      // The cell is made current before the derived view hears of the double click.
      OnCellDoubleClick(row, column);
      return 0;
    }
    break;
  }
  case win::WM_COMMAND:
    // The commit commands that Commit sends come back here, and OnCommit's answer goes back to
    // SendMessage.
    if (wParam == kEditCommit || wParam == kListCommit)
      return OnCommit(static_cast<uint16_t>(wParam), lParam);
    break;
  default:
    break;
  }
  return ui::View::OnMessage(message, wParam, lParam);
}

} // namespace editor
