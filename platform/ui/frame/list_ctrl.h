// The list control: a child window showing items as large icons, small
// icons, a list running down in columns, or a report of rows under column
// headings. The view changes at run time; items, their states (selected,
// focused, cut) and the scroll position's focused item stay. An item has a
// text (code-page bytes), sub-items (the report's further columns), an
// image index into the view's image strip and a 32-bit value of the
// owner's.
//
// In virtual mode the control holds no items, only their count and one
// state byte each: whatever it shows or is asked of an item it asks the
// owner for (LVN_GETDISPINFO), row by row as they are drawn, so that a
// list of 100,000 rows costs neither an object per row nor a read of every
// row.
//
// An owner-drawn control draws no item itself: the owner gets WM_DRAWITEM
// (ODT_LISTVIEW) for each item shown, in rows of uniform height.
//
// What happens is told to the parent as WM_NOTIFY (wParam the control id,
// lParam a record starting with a NotifyHeader): item changed (states; item
// -1 when one step changed several items, such as select all), click,
// double click and right button up (item and point), key down, begin drag,
// focus set and lost, and in virtual mode the display questions. Owner's
// thread only.
#pragma once

#include "platform/gdi/surface.h"
#include "platform/gdi/types.h"
#include "platform/ui/frame/image_strip.h"
#include "platform/ui/frame/notify_codes.h"
#include "platform/ui/frame/tool_tip.h"
#include "platform/ui/window/screen.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

inline constexpr const char* kListCtrlClass = "SysListView32";

// Views.
inline constexpr uint32_t LVS_ICON = 0;
inline constexpr uint32_t LVS_REPORT = 1;
inline constexpr uint32_t LVS_SMALLICON = 2;
inline constexpr uint32_t LVS_LIST = 3;

// Item states.
inline constexpr uint32_t LVIS_FOCUSED = 0x0001;
inline constexpr uint32_t LVIS_SELECTED = 0x0002;
inline constexpr uint32_t LVIS_CUT = 0x0004;
inline constexpr uint32_t LVIS_DROPHILITED = 0x0008;
inline constexpr uint32_t LVIS_ALL = 0x000F;

// Notice codes.
inline constexpr int32_t LVN_ITEMCHANGED = -101;
inline constexpr int32_t LVN_BEGINDRAG = -109;
inline constexpr int32_t LVN_GETDISPINFO = -150;
inline constexpr int32_t LVN_KEYDOWN = -155;

// Hit-test parts.
inline constexpr uint32_t LVHT_NOWHERE = 0x0001;
inline constexpr uint32_t LVHT_ONITEMICON = 0x0002;
inline constexpr uint32_t LVHT_ONITEMLABEL = 0x0004;
inline constexpr uint32_t LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL;

// WM_DRAWITEM's control type for a list control.
inline constexpr uint32_t ODT_LISTVIEW = 102;

// What an item holds.
struct ListItem {
  std::string text;                  // code-page bytes
  std::vector<std::string> subItems; // columns 1, 2, ... of the report
  int image = 0;
  uint32_t value = 0;
};

// LVN_ITEMCHANGED, LVN_BEGINDRAG, NM_CLICK, NM_DBLCLK, NM_RCLICK.
struct NotifyListView {
  NotifyHeader header;
  int32_t item = -1;
  int32_t subItem = 0;
  uint32_t newState = 0;
  uint32_t oldState = 0;
  uint32_t changed = 0;  // the state bits that changed
  gdi::Point point{};    // client coordinates of the mouse
  uint32_t keyFlags = 0; // MK_* of the mouse notices
};

// LVN_KEYDOWN.
struct NotifyListKey {
  NotifyHeader header;
  uint16_t key = 0;
};

// LVN_GETDISPINFO: the owner fills the text of the column asked (0 the
// item's own), the image and the value.
struct NotifyListDisplay {
  NotifyHeader header;
  int32_t item = 0;
  int32_t subItem = 0;
  std::string text;
  int image = 0;
  uint32_t value = 0;
};

struct ListHit {
  int32_t item = -1;
  int32_t subItem = 0;
  uint32_t flags = LVHT_NOWHERE;
};

struct ListColumn {
  std::string heading; // code-page bytes
  int32_t width = 0;
};

class ListCtrl : public ScreenWindow {
public:
  static constexpr int32_t kRowHeight = 17;
  static constexpr int32_t kHeaderHeight = 20;
  static constexpr int32_t kIconCellWidth = 76;
  static constexpr int32_t kIconCellHeight = 64;
  static constexpr int32_t kSmallCellWidth = 150;
  // The distance the mouse moves with the button down before a drag begins.
  static constexpr int32_t kDragDistance = 4;
  // How near a heading's border the mouse takes that border.
  static constexpr int32_t kBorderGrip = 4;

  struct Options {
    bool ownerDrawn = false;
    bool virtualRows = false;
  };

  // A visible child of parent with the control id; false when not made.
  bool Create(Hwnd parent, uint32_t id, gdi::Rect rect, uint32_t view, Options options);
  bool Create(Hwnd parent, uint32_t id, gdi::Rect rect = {0, 0, 10, 10}, uint32_t view = LVS_LIST) {
    return Create(parent, id, rect, view, Options{});
  }
  uint32_t ControlId() const { return id_; }
  bool IsVirtual() const { return options_.virtualRows; }
  bool IsOwnerDrawn() const { return options_.ownerDrawn; }

  // Texts are bytes of this code page (949 unless set).
  void SetCodePage(int codePage) { codePage_ = codePage; }
  int CodePage() const { return codePage_; }

  // The view (LVS_*); the focused item stays in sight.
  void SetView(uint32_t view);
  uint32_t View() const { return view_; }

  // The small images (small icons, list, report) and the large (icons).
  void SetSmallImages(ImageStrip strip);
  void SetLargeImages(ImageStrip strip);
  const ImageStrip& SmallImages() const { return small_; }
  const ImageStrip& LargeImages() const { return large_; }

  // Columns of the report: the index inserted at (-1 when refused), widths
  // set and read back; column 0 shows the items' own texts.
  int InsertColumn(int index, const ListColumn& column);
  bool DeleteColumn(int index);
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  bool SetColumnWidth(int index, int32_t width);
  int32_t ColumnWidth(int index) const;
  std::string ColumnHeading(int index) const;
  // The width of a column of the list view (150 unless set).
  void SetListColumnWidth(int32_t width);
  int32_t ListColumnWidth() const { return listWidth_; }

  // Items (not in virtual mode): the index inserted at (past the end: last;
  // -1 refused), deleted one or all.
  int InsertItem(int index, const ListItem& item);
  bool DeleteItem(int index);
  void DeleteAllItems();
  int Count() const { return static_cast<int>(states_.size()); }
  // Virtual mode: the number of rows; states of rows that stay are kept.
  void SetItemCount(int count);

  // An item's parts; in virtual mode asked of the owner. Setters refuse in
  // virtual mode and for no item.
  std::string ItemText(int item, int subItem = 0) const;
  int ItemImage(int item) const;
  uint32_t ItemValue(int item) const;
  bool SetItemText(int item, int subItem, std::string_view text);
  bool SetItemImage(int item, int image);
  bool SetItemValue(int item, uint32_t value);
  // The first item holding the value, from start on; -1 when none.
  int FindValue(uint32_t value, int start = 0) const;

  // States: the bits of mask set to state's, of one item or (item -1) of
  // all; one item has the focus at most. False for no item.
  bool SetItemState(int item, uint32_t state, uint32_t mask);
  uint32_t ItemState(int item, uint32_t mask = LVIS_ALL) const;
  int SelectedCount() const;
  // The first selected item after the one given (-1: from the start).
  int NextSelected(int after = -1) const;
  std::vector<int> SelectedItems() const;
  void SelectAll() { SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED); }
  int FocusedItem() const { return focus_; }

  // Where items are: the item and part at a point of the client area; an
  // item's rectangle (nullopt for no item; it may lie outside the client
  // area); the first item shown, how many fit, scrolled into sight.
  ListHit HitTest(gdi::Point point) const;
  std::optional<gdi::Rect> ItemRect(int item) const;
  int TopIndex() const;
  int CountPerPage() const;
  bool EnsureVisible(int item);
  // The scroll position in lines (rows, icon rows or columns of the list).
  int ScrollLine() const { return scroll_; }

protected:
  LResult OnMessage(uint32_t message, WParam wParam, LParam lParam) override;

private:
  struct Layout {
    bool horizontal = false; // lines are columns (list view)
    int perLine = 1;         // items in one line
    int32_t lineExtent = 1;  // pixels a line takes along the scroll axis
    int32_t cellExtent = 1;  // pixels an item takes across it
    int32_t origin = 0;      // where lines start (below the headings)
    int32_t axis = 1;        // pixels along the scroll axis for lines
  };

  Layout LayoutNow() const;
  gdi::Rect Client() const;
  int Lines() const;
  int VisibleLines(bool partial) const;
  void SetScroll(int line);
  void UpdateScrollBars();
  bool Valid(int item) const { return item >= 0 && item < Count(); }
  NotifyListDisplay Ask(int item, int subItem) const;
  LResult Send(void* record) const;
  NotifyHeader Header(int32_t code) const;
  void TellChanged(int item, uint32_t oldState, uint32_t newState);
  // Sets the selection to exactly from..to (none when from > to): one
  // notice for one item changed, one for all when several changed.
  void SelectOnly(int from, int to);
  void MoveFocus(int item, bool shift, bool ctrl);
  void OnKey(uint16_t key);
  void OnButtonDown(gdi::Point at, WParam keys, bool doubleClick);
  void OnRightButton(gdi::Point at, WParam keys, bool up);
  bool OnHeadingMouse(uint32_t message, gdi::Point at);
  int HeadingBorderAt(gdi::Point at) const;
  void Invalidate();
  void InvalidateItem(int item);
  void Draw(gdi::Dc& dc);
  void DrawHeadings(gdi::Dc& dc, const gdi::Rect& client);
  void PaintItem(gdi::Dc& dc, int item, const gdi::Rect& cell);
  void DrawImage(gdi::Dc& dc, const ImageStrip& strip, int image, int32_t x, int32_t y,
                 bool dimmed);

  uint32_t id_ = 0;
  Options options_;
  int codePage_ = 949;
  uint32_t view_ = LVS_LIST;
  ImageStrip small_, large_;
  std::vector<ListColumn> columns_;
  int32_t listWidth_ = 150;
  std::vector<ListItem> items_; // not in virtual mode
  std::vector<uint8_t> states_; // one per item
  int focus_ = -1;
  int anchor_ = -1;
  int scroll_ = 0;
  int pressed_ = -1;
  int pendingSelect_ = -1;
  gdi::Point pressedAt_{};
  WParam pressedKeys_ = 0;
  bool dragSent_ = false;
  int tracking_ = -1; // the heading border being dragged
};

} // namespace ui
