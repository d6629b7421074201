// "CIF2Grid": an exported grid window that keeps a cell model (row and
// column counts, a width per column, a cell per column) and draws nothing of
// its own. A host makes it by class name and reaches the object through the
// QueryControlObject command. Owner's thread only.
#pragma once

#include "platform/gdi/types.h"
#include "platform/ui/window/screen.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

inline constexpr const char* kIF2GridClass = "CIF2Grid";
inline constexpr int kIF2GridRows = 10, kIF2GridColumns = 10;
inline constexpr uint16_t kIF2GridColumnWidth = 30;

class CIF2Grid : public ui::ScreenWindow {
public:
  CIF2Grid();

  // A new model of rows x columns (negative counts as 0): the old widths and
  // every cell that was set are freed first; each column 30 wide, each cell
  // empty.
  void SetSize(int rows, int columns);
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  int16_t RowHeight() const { return rowHeight_; }
  int16_t ColumnStep() const { return columnWidth_; }
  int16_t Count() const { return count_; }
  gdi::Colour Colour() const { return colour_; }
  // 0 for a column outside the model.
  uint16_t ColumnWidth(int column) const;
  // A column's cell: false (nothing set) outside the model.
  bool SetCell(int column, std::string_view text);
  const std::string* Cell(int column) const;

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;

private:
  int16_t rowHeight_ = 20;
  int16_t columnWidth_ = 20;
  int16_t count_ = 15;
  gdi::Colour colour_ = gdi::Rgb(0, 0, 128);
  int rows_ = 0, columns_ = 0;
  std::vector<uint16_t> widths_;
  std::vector<std::unique_ptr<std::string>> cells_;
};

// The class, registered while the editor is started (no background, the
// arrow); false when it cannot be.
bool RegisterIF2GridClass();
void UnregisterIF2GridClass();

} // namespace editor
