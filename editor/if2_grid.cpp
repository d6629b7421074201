/*
 * Keeps a row count, a width for each column and an optional text for each column, each text owned
 * by a unique_ptr. As a window, it writes its own object pointer into a WM_COMMAND query's lParam.
 * It registers and unregisters its window class.
 */
#include "editor/if2_grid.h"

#include "editor/control_class.h"
#include "platform/win/window.h"
#include "score/controls/control_base.h"

#include <algorithm>

namespace editor {

CIF2Grid::CIF2Grid() {
  SetSize(kIF2GridRows, kIF2GridColumns);
}

// Negative counts become zero. Every width is reset to kIF2GridColumnWidth and every text is
// unset. The row count is only stored.
void CIF2Grid::SetSize(int rows, int columns) {
  widths_.clear();
  cells_.clear();
  rows_ = std::max(0, rows);
  columns_ = std::max(0, columns);
  widths_.assign(static_cast<size_t>(columns_), kIF2GridColumnWidth);
  cells_.resize(static_cast<size_t>(columns_));
}

uint16_t CIF2Grid::ColumnWidth(int column) const {
  return column >= 0 && column < columns_ ? widths_[static_cast<size_t>(column)] : 0;
}

// Replaces any earlier text. Columns out of range give false, and Cell gives null for them and for
// unset texts.
bool CIF2Grid::SetCell(int column, std::string_view text) {
  if (column < 0 || column >= columns_)
    return false;
  cells_[static_cast<size_t>(column)] = std::make_unique<std::string>(text);
  return true;
}

const std::string* CIF2Grid::Cell(int column) const {
  return column >= 0 && column < columns_ ? cells_[static_cast<size_t>(column)].get() : nullptr;
}

ui::LResult CIF2Grid::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  // The object to whoever asks; every command then goes on as usual.
  if (message == win::WM_COMMAND && wParam == controls::kQueryControlObject && lParam)
    *reinterpret_cast<CIF2Grid**>(lParam) = this;
  return ui::ScreenWindow::OnMessage(message, wParam, lParam);
}

// With both redraw styles, any resize repaints the whole window.
bool RegisterIF2GridClass() {
  return RegisterControlClass<CIF2Grid>(kIF2GridClass, std::nullopt,
                                        ui::CS_HREDRAW | ui::CS_VREDRAW);
}

void UnregisterIF2GridClass() {
  win::UnregisterClass(kIF2GridClass);
}

} // namespace editor
