/*
 * Implements a list-view control that lays out, draws and hit-tests its items itself. Items are
 * ListItem records with a parallel states_ vector of state bits. With virtualRows, only states_
 * exists, sized by SetItemCount, and text, image and value are asked of the parent with
 * LVN_GETDISPINFO on every read. LayoutNow recomputes the geometry from the view and the client
 * area on each call. Items fill lines of perLine cells; lines run down the control except in list
 * view, where they are columns running right, and scroll_ counts whole lines. Selection and focus
 * live in the state bits, and focus_, anchor_, pressed_ and pendingSelect_ are item indices.
 * Changes of state, keys, clicks and drags go to the parent as WM_NOTIFY records.
 */
#include "platform/ui/frame/list_ctrl.h"

#include "platform/ui/dialog/dialog_template.h"
#include "platform/ui/frame/drop_list.h"
#include "platform/ui/frame/frame_widget.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/scroll_bar.h"
#include "platform/win/dispatch.h"

#include <algorithm>
#include <cstdlib>

namespace ui {
namespace {

constexpr gdi::Colour kWindow = gdi::Rgb(255, 255, 255);
constexpr gdi::Colour kText = gdi::Rgb(0, 0, 0);
constexpr gdi::Colour kGreyText = gdi::Rgb(128, 128, 128);
constexpr gdi::Colour kHighlight = gdi::Rgb(0, 120, 215);
constexpr gdi::Colour kHighlightText = gdi::Rgb(255, 255, 255);
constexpr gdi::Colour kFace = gdi::Rgb(192, 192, 192);
constexpr gdi::Colour kLight = gdi::Rgb(255, 255, 255);
constexpr gdi::Colour kShadow = gdi::Rgb(128, 128, 128);

// Halfway between a colour and the window colour: how cut items look.
gdi::Colour Dimmed(gdi::Colour c) {
  // Each channel is averaged with 255: (0, 120, 215) becomes (127, 187, 235).
  return gdi::Rgb(static_cast<uint8_t>((gdi::RedOf(c) + 255) / 2),
                  static_cast<uint8_t>((gdi::GreenOf(c) + 255) / 2),
                  static_cast<uint8_t>((gdi::BlueOf(c) + 255) / 2));
}

} // namespace

bool ListCtrl::Create(Hwnd parent, uint32_t id, gdi::Rect rect, uint32_t view, Options options) {
  // CS_DBLCLKS makes double clicks arrive as WM_LBUTTONDBLCLK. A view above LVS_LIST is taken as
  // LVS_LIST.
  RegisterFrameClassOnce<ListCtrl>(kListCtrlClass, CS_DBLCLKS, kWindow);
  id_ = id;
  options_ = options;
  view_ = view <= LVS_LIST ? view : LVS_LIST;
  const win::CreateParams p = ChildWindowParams(kListCtrlClass, parent, id, rect, this);
  if (win::CreateWindow(p) == 0)
    return false;
  UpdateScrollBars();
  return true;
}

// Geometry ------------------------------------------------------------------

gdi::Rect ListCtrl::Client() const {
  // Before the window exists, layout works with a fixed 300 by 200 area; afterwards it uses
  // ScrollClientRect of the window.
  if (!GetHwnd())
    return {0, 0, 300, 200};
  return ScrollClientRect(GetHwnd());
}

// origin is where lines start (below the heading in report view), lineExtent is a line's depth,
// cellExtent is a cell's size across the line, and axis is the room along which lines advance. In
// list view lines are columns listWidth_ wide, holding as many rows as the height fits. Width and
// height are at least 1, and perLine is set to at least 1 in the views that compute it, so
// divisions by it there never see zero.
ListCtrl::Layout ListCtrl::LayoutNow() const {
  const gdi::Rect client = Client();
  const int32_t width = std::max<int32_t>(1, client.Width());
  const int32_t height = std::max<int32_t>(1, client.Height());
  Layout l;
  switch (view_) {
  case LVS_REPORT:
    l.origin = kHeaderHeight;
    l.lineExtent = kRowHeight;
    l.cellExtent = width;
    l.axis = std::max<int32_t>(1, height - kHeaderHeight);
    break;
  case LVS_LIST:
    l.horizontal = true;
    l.lineExtent = std::max<int32_t>(1, listWidth_);
    l.cellExtent = kRowHeight;
    l.perLine = std::max<int32_t>(1, height / kRowHeight);
    l.axis = width;
    break;
  case LVS_SMALLICON:
    l.lineExtent = kRowHeight;
    l.cellExtent = kSmallCellWidth;
    l.perLine = std::max<int32_t>(1, width / kSmallCellWidth);
    l.axis = height;
    break;
  default: // icons
    l.lineExtent = kIconCellHeight;
    l.cellExtent = kIconCellWidth;
    l.perLine = std::max<int32_t>(1, width / kIconCellWidth);
    l.axis = height;
    break;
  }
  return l;
}

int ListCtrl::Lines() const {
  const Layout l = LayoutNow();
  // Rounds up: 10 items at 4 per line take (10 + 3) / 4 = 3 lines, and no items take 0.
  return (Count() + l.perLine - 1) / l.perLine;
}

int ListCtrl::VisibleLines(bool partial) const {
  const Layout l = LayoutNow();
  const int full = std::max<int32_t>(1, l.axis / l.lineExtent);
  return partial ? (l.axis + l.lineExtent - 1) / l.lineExtent : full;
}

std::optional<gdi::Rect> ListCtrl::ItemRect(int item) const {
  if (!Valid(item))
    return std::nullopt;
  const Layout l = LayoutNow();
  const int line = item / l.perLine, slot = item % l.perLine;
  const int32_t along = l.origin + (line - scroll_) * l.lineExtent;
  const int32_t across = slot * l.cellExtent;
  if (l.horizontal)
    return gdi::MakeRect(along, across, l.lineExtent, l.cellExtent);
  return gdi::MakeRect(across, along, l.cellExtent, l.lineExtent);
}

int ListCtrl::TopIndex() const {
  // The first item of the top visible line, kept within the items.
  return Count() == 0 ? 0 : std::min(Count() - 1, scroll_ * LayoutNow().perLine);
}

int ListCtrl::CountPerPage() const {
  return VisibleLines(false) * LayoutNow().perLine;
}

ListHit ListCtrl::HitTest(gdi::Point point) const {
  ListHit hit;
  const gdi::Rect client = Client();
  // Points outside the client area give the default ListHit.
  if (point.x < 0 || point.y < 0 || point.x >= client.right || point.y >= client.bottom)
    return hit;
  const Layout l = LayoutNow();
  const int32_t along = (l.horizontal ? point.x : point.y) - l.origin;
  const int32_t across = l.horizontal ? point.y : point.x;
  if (along < 0)
    return hit;
  const int line = scroll_ + along / l.lineExtent;
  // In report view a row has a single slot, so any x finds the row's item. The 64-bit product
  // keeps line times perLine from overflowing before it is compared with Count.
  const int slot = view_ == LVS_REPORT ? 0 : across / l.cellExtent;
  if (slot >= l.perLine)
    return hit;
  const int64_t item = int64_t{line} * l.perLine + slot;
  if (item >= Count())
    return hit;
  const gdi::Rect cell = *ItemRect(static_cast<int>(item));
  hit.item = static_cast<int>(item);
  const ImageStrip& strip = view_ == LVS_ICON ? large_ : small_;
  // Falls back to 32 or 16 when no images are set. The icon part is the image plus 4 pixels below
  // the cell top in icon view, and the image plus 2 pixels from the cell left in the other views.
  const int32_t side = strip.Count() > 0 ? strip.side : (view_ == LVS_ICON ? 32 : 16);
  if (view_ == LVS_ICON) {
    hit.flags = point.y < cell.top + side + 4 ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
    return hit;
  }
  hit.flags = point.x < cell.left + side + 2 ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
  // subItem is the column under x; past the last column it stays at its default.
  if (view_ == LVS_REPORT) {
    int32_t left = 0;
    for (int c = 0; c < ColumnCount(); ++c) {
      if (point.x >= left && point.x < left + columns_[static_cast<size_t>(c)].width) {
        hit.subItem = c;
        break;
      }
      left += columns_[static_cast<size_t>(c)].width;
    }
  }
  return hit;
}

void ListCtrl::SetScroll(int line) {
  // Clamped: with 20 lines and 5 fully visible, scroll_ ranges from 0 to 15. An unchanged value
  // causes no repaint.
  const int most = std::max(0, Lines() - VisibleLines(false));
  line = std::clamp(line, 0, most);
  if (line == scroll_)
    return;
  scroll_ = line;
  UpdateScrollBars();
  Invalidate();
}

bool ListCtrl::EnsureVisible(int item) {
  if (!Valid(item))
    return false;
  // Scrolls as little as it can: an item above goes to the top line, and an item below goes onto
  // the last full line.
  const int line = item / LayoutNow().perLine;
  const int visible = VisibleLines(false);
  if (line < scroll_)
    SetScroll(line);
  else if (line >= scroll_ + visible)
    SetScroll(line - visible + 1);
  return true;
}

void ListCtrl::UpdateScrollBars() {
  if (!GetHwnd())
    return;
  // Only the axis that lines advance along gets a bar: horizontal in list view, vertical
  // otherwise. The bars are swapped when the view changes. The page is the full visible lines, so
  // the thumb stops at the same line SetScroll allows.
  const bool horizontal = LayoutNow().horizontal;
  const uint32_t wanted = horizontal ? WS_HSCROLL : WS_VSCROLL;
  if (ScrollBarsOf(GetHwnd()) != wanted)
    SetScrollBars(GetHwnd(), wanted);
  ScrollInfo info;
  info.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.min = 0;
  info.max = std::max(0, Lines() - 1);
  info.page = static_cast<uint32_t>(VisibleLines(false));
  info.pos = scroll_;
  SetScrollInfo(GetHwnd(), horizontal ? SB_HORZ : SB_VERT, info);
}

void ListCtrl::SetView(uint32_t view) {
  // Unlike Create, SetView ignores a view above LVS_LIST. scroll_ is reset, and the focused item,
  // or the top item when none is focused, is brought back into view.
  if (view > LVS_LIST || view == view_)
    return;
  const int keep = Valid(focus_) ? focus_ : TopIndex();
  view_ = view;
  scroll_ = 0;
  UpdateScrollBars();
  EnsureVisible(keep);
  Invalidate();
}

void ListCtrl::SetSmallImages(ImageStrip strip) {
  small_ = std::move(strip);
  Invalidate();
}

void ListCtrl::SetLargeImages(ImageStrip strip) {
  large_ = std::move(strip);
  Invalidate();
}

// Columns -------------------------------------------------------------------

int ListCtrl::InsertColumn(int index, const ListColumn& column) {
  // A negative index is refused and indices past the end append. Widths below zero become zero,
  // and only report view shows columns, so only it repaints.
  if (index < 0)
    return -1;
  index = std::min(index, ColumnCount());
  columns_.insert(columns_.begin() + index, column);
  columns_[static_cast<size_t>(index)].width = std::max<int32_t>(0, column.width);
  if (view_ == LVS_REPORT)
    Invalidate();
  return index;
}

bool ListCtrl::DeleteColumn(int index) {
  if (index < 0 || index >= ColumnCount())
    return false;
  columns_.erase(columns_.begin() + index);
  if (view_ == LVS_REPORT)
    Invalidate();
  return true;
}

bool ListCtrl::SetColumnWidth(int index, int32_t width) {
  if (index < 0 || index >= ColumnCount())
    return false;
  columns_[static_cast<size_t>(index)].width = std::max<int32_t>(0, width);
  if (view_ == LVS_REPORT)
    Invalidate();
  return true;
}

int32_t ListCtrl::ColumnWidth(int index) const {
  return index >= 0 && index < ColumnCount() ? columns_[static_cast<size_t>(index)].width : 0;
}

std::string ListCtrl::ColumnHeading(int index) const {
  return index >= 0 && index < ColumnCount() ? columns_[static_cast<size_t>(index)].heading
                                             : std::string();
}

void ListCtrl::SetListColumnWidth(int32_t width) {
  // Kept at least 1 because it is list view's line depth.
  listWidth_ = std::max<int32_t>(1, width);
  if (view_ == LVS_LIST) {
    UpdateScrollBars();
    Invalidate();
  }
}

// Items ---------------------------------------------------------------------

int ListCtrl::InsertItem(int index, const ListItem& item) {
  // Virtual rows have no items of their own; SetItemCount sets their count. focus_ and anchor_
  // move with items at or after index, and the new item starts with no state bits.
  if (options_.virtualRows || index < 0)
    return -1;
  index = std::min(index, Count());
  items_.insert(items_.begin() + index, item);
  states_.insert(states_.begin() + index, 0);
  if (focus_ >= index)
    ++focus_;
  if (anchor_ >= index)
    ++anchor_;
  UpdateScrollBars();
  Invalidate();
  return index;
}

bool ListCtrl::DeleteItem(int index) {
  if (options_.virtualRows || !Valid(index))
    return false;
  items_.erase(items_.begin() + index);
  states_.erase(states_.begin() + index);
  // A mark on the deleted item is cleared, and marks after it move down one.
  for (int* mark : {&focus_, &anchor_, &pressed_, &pendingSelect_}) {
    if (*mark == index)
      *mark = -1;
    else if (*mark > index)
      --*mark;
  }
  // Fewer lines may leave scroll_ past the end, so it is clamped again.
  SetScroll(scroll_);
  UpdateScrollBars();
  Invalidate();
  return true;
}

void ListCtrl::DeleteAllItems() {
  items_.clear();
  states_.clear();
  focus_ = anchor_ = pressed_ = pendingSelect_ = -1;
  scroll_ = 0;
  UpdateScrollBars();
  Invalidate();
}

void ListCtrl::SetItemCount(int count) {
  // Only for virtual rows. New rows start with no state, and marks past the new count are cleared.
  if (!options_.virtualRows)
    return;
  count = std::max(0, count);
  states_.resize(static_cast<size_t>(count), 0);
  for (int* mark : {&focus_, &anchor_, &pressed_, &pendingSelect_})
    if (*mark >= count)
      *mark = -1;
  SetScroll(scroll_);
  UpdateScrollBars();
  Invalidate();
}

NotifyListDisplay ListCtrl::Ask(int item, int subItem) const {
  NotifyListDisplay asked;
  asked.header = Header(LVN_GETDISPINFO);
  asked.item = item;
  asked.subItem = subItem;
  // The parent fills in text, image and value during the send. Without a parent nothing is sent
  // and the record comes back as constructed.
  Send(&asked);
  return asked;
}

std::string ListCtrl::ItemText(int item, int subItem) const {
  if (!Valid(item) || subItem < 0)
    return {};
  if (options_.virtualRows)
    return Ask(item, subItem).text;
  const ListItem& it = items_[static_cast<size_t>(item)];
  // Sub-item 0 is text, and sub-item n is subItems[n - 1], empty when the item has fewer.
  if (subItem == 0)
    return it.text;
  return static_cast<size_t>(subItem) <= it.subItems.size()
             ? it.subItems[static_cast<size_t>(subItem - 1)]
             : std::string();
}

int ListCtrl::ItemImage(int item) const {
  if (!Valid(item))
    return -1;
  return options_.virtualRows ? Ask(item, 0).image : items_[static_cast<size_t>(item)].image;
}

uint32_t ListCtrl::ItemValue(int item) const {
  if (!Valid(item))
    return 0;
  return options_.virtualRows ? Ask(item, 0).value : items_[static_cast<size_t>(item)].value;
}

bool ListCtrl::SetItemText(int item, int subItem, std::string_view text) {
  if (options_.virtualRows || !Valid(item) || subItem < 0)
    return false;
  ListItem& it = items_[static_cast<size_t>(item)];
  if (subItem == 0) {
    it.text = std::string(text);
  } else {
    // Setting sub-item 3 on an item with one sub-item grows subItems to three, with an empty
    // string in the gap.
    if (it.subItems.size() < static_cast<size_t>(subItem))
      it.subItems.resize(static_cast<size_t>(subItem));
    it.subItems[static_cast<size_t>(subItem - 1)] = std::string(text);
  }
  InvalidateItem(item);
  return true;
}

bool ListCtrl::SetItemImage(int item, int image) {
  if (options_.virtualRows || !Valid(item))
    return false;
  items_[static_cast<size_t>(item)].image = image;
  InvalidateItem(item);
  return true;
}

bool ListCtrl::SetItemValue(int item, uint32_t value) {
  if (options_.virtualRows || !Valid(item))
    return false;
  items_[static_cast<size_t>(item)].value = value;
  return true;
}

int ListCtrl::FindValue(uint32_t value, int start) const {
  // Linear search; with virtual rows each item costs one LVN_GETDISPINFO.
  for (int i = std::max(0, start); i < Count(); ++i)
    if (ItemValue(i) == value)
      return i;
  return -1;
}

// States --------------------------------------------------------------------

NotifyHeader ListCtrl::Header(int32_t code) const {
  return {GetHwnd(), id_, code};
}

LResult ListCtrl::Send(void* record) const {
  return NotifyParent(GetHwnd(), id_, record);
}

void ListCtrl::TellChanged(int item, uint32_t oldState, uint32_t newState) {
  NotifyListView told;
  told.header = Header(LVN_ITEMCHANGED);
  told.item = item;
  told.oldState = oldState;
  told.newState = newState;
  // Item -1 reports a change to many items at once. changed holds the bits that differ.
  told.changed = oldState ^ newState;
  Send(&told);
}

bool ListCtrl::SetItemState(int item, uint32_t state, uint32_t mask) {
  // Bits outside LVIS_ALL are dropped from the mask.
  mask &= LVIS_ALL;
  if (item != -1 && !Valid(item))
    return false;
  if (item == -1) {
    // Every item: the focus goes to none at most, never to all.
    uint32_t bits = mask & ~LVIS_FOCUSED;
    bool changed = false;
    for (uint8_t& s : states_) {
      const uint8_t next = static_cast<uint8_t>((s & ~bits) | (state & bits));
      changed |= next != s;
      s = next;
    }
    // Clearing focus for every item clears it on the one focused item.
    if ((mask & LVIS_FOCUSED) && !(state & LVIS_FOCUSED) && Valid(focus_)) {
      states_[static_cast<size_t>(focus_)] &= static_cast<uint8_t>(~LVIS_FOCUSED);
      focus_ = -1;
      changed = true;
    }
    // Sends one notification, for item -1 with the requested bits, and only when some state
    // changed.
    if (changed) {
      Invalidate();
      TellChanged(-1, 0, state & mask);
    }
    return true;
  }
  uint8_t& s = states_[static_cast<size_t>(item)];
  const uint8_t old = s;
  // Only one item holds focus. Moving focus here first clears it on the old item, whose repaint
  // and notification come before this item's.
  if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED) && focus_ != item) {
    if (Valid(focus_)) {
      const int was = focus_;
      const uint8_t before = states_[static_cast<size_t>(was)];
      states_[static_cast<size_t>(was)] &= static_cast<uint8_t>(~LVIS_FOCUSED);
      focus_ = -1;
      InvalidateItem(was);
      TellChanged(was, before, states_[static_cast<size_t>(was)]);
    }
  }
  s = static_cast<uint8_t>((s & ~mask) | (state & mask));
  // focus_ follows the bit as it ends up, whether set or cleared.
  if (s & LVIS_FOCUSED)
    focus_ = item;
  else if (focus_ == item)
    focus_ = -1;
  if (s != old) {
    InvalidateItem(item);
    TellChanged(item, old, s);
  }
  return true;
}

uint32_t ListCtrl::ItemState(int item, uint32_t mask) const {
  return Valid(item) ? states_[static_cast<size_t>(item)] & mask : 0;
}

int ListCtrl::SelectedCount() const {
  return static_cast<int>(
      std::count_if(states_.begin(), states_.end(), [](uint8_t s) { return s & LVIS_SELECTED; }));
}

int ListCtrl::NextSelected(int after) const {
  // An after of -1 starts the search at 0; values below -1 count as -1.
  for (int i = std::max(-1, after) + 1; i < Count(); ++i)
    if (states_[static_cast<size_t>(i)] & LVIS_SELECTED)
      return i;
  return -1;
}

std::vector<int> ListCtrl::SelectedItems() const {
  std::vector<int> out;
  for (int i = NextSelected(-1); i >= 0; i = NextSelected(i))
    out.push_back(i);
  return out;
}

void ListCtrl::SelectOnly(int from, int to) {
  // Selects exactly from..to and deselects the rest; from > to, as in SelectOnly(0, -1), empties
  // the selection. Focus is not touched. The parent hears about the item itself when only one
  // changed, otherwise about item -1 with LVIS_SELECTED.
  int changedItem = -1, changes = 0;
  uint8_t oldOne = 0;
  for (int i = 0; i < Count(); ++i) {
    uint8_t& s = states_[static_cast<size_t>(i)];
    const bool want = i >= from && i <= to;
    if (bool(s & LVIS_SELECTED) != want) {
      if (changes++ == 0) {
        changedItem = i;
        oldOne = s;
      }
      s = static_cast<uint8_t>(want ? s | LVIS_SELECTED : s & ~LVIS_SELECTED);
    }
  }
  if (changes == 0)
    return;
  Invalidate();
  if (changes == 1)
    TellChanged(changedItem, oldOne, states_[static_cast<size_t>(changedItem)]);
  else
    TellChanged(-1, 0, LVIS_SELECTED);
}

void ListCtrl::MoveFocus(int item, bool shift, bool ctrl) {
  if (!Valid(item))
    return;
  // Shift with a valid anchor selects from the anchor to the item and keeps the anchor. Ctrl alone
  // moves only the focus. Otherwise the item is selected alone and becomes the anchor. Focus and
  // scrolling follow in every case.
  if (shift && Valid(anchor_)) {
    SelectOnly(std::min(anchor_, item), std::max(anchor_, item));
  } else if (!ctrl) {
    SelectOnly(item, item);
    anchor_ = item;
  }
  SetItemState(item, LVIS_FOCUSED, LVIS_FOCUSED);
  EnsureVisible(item);
}

// Input ---------------------------------------------------------------------

void ListCtrl::OnKey(uint16_t key) {
  NotifyListKey told;
  told.header = Header(LVN_KEYDOWN);
  told.key = key;
  // LVN_KEYDOWN is sent for every key, handled or not, before the list moves.
  Send(&told);
  if (Count() == 0)
    return;
  const Layout l = LayoutNow();
  const int at = Valid(focus_) ? focus_ : -1;
  const int page = CountPerPage();
  const int last = Count() - 1;
  int next = -1;
  // Along a line is one item; across lines is a line's items.
  const int down = view_ == LVS_REPORT || view_ == LVS_LIST ? 1 : l.perLine;
  // Report view has no left or right step (0), so those keys return early.
  const int right = view_ == LVS_LIST ? l.perLine : view_ == LVS_REPORT ? 0 : 1;
  // With no focused item, every movement key goes to item 0.
  switch (key) {
  case VK_UP:
    next = at < 0 ? 0 : std::max(0, at - down);
    break;
  case VK_DOWN:
    next = at < 0 ? 0 : std::min(last, at + down);
    break;
  case VK_LEFT:
    if (right == 0)
      return;
    next = at < 0 ? 0 : std::max(0, at - right);
    break;
  case VK_RIGHT:
    if (right == 0)
      return;
    next = at < 0 ? 0 : std::min(last, at + right);
    break;
  case VK_HOME:
    next = 0;
    break;
  case VK_END:
    next = last;
    break;
  case VK_PRIOR:
    // A page moves by a page less one line, and at least one item: 20 per page at 4 per line moves
    // 16.
    next = at < 0 ? 0 : std::max(0, at - std::max(1, page - l.perLine));
    break;
  case VK_NEXT:
    next = at < 0 ? 0 : std::min(last, at + std::max(1, page - l.perLine));
    break;
  default:
    return;
  }
  // Shift and Ctrl come from the key state when the message is handled.
  MoveFocus(next, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0);
}

void ListCtrl::OnButtonDown(gdi::Point at, WParam keys, bool doubleClick) {
  if (GetHwnd() && GetFocus() != GetHwnd())
    SetFocus(GetHwnd());
  const ListHit hit = HitTest(at);
  // Each press starts with no drag candidate and no pending select.
  pressed_ = pendingSelect_ = -1;
  dragSent_ = false;
  // A double click only notifies; the selection stays as the first click left it.
  if (doubleClick) {
    NotifyListView told;
    told.header = Header(NM_DBLCLK);
    told.item = hit.item;
    told.subItem = hit.subItem;
    told.point = at;
    told.keyFlags = static_cast<uint32_t>(keys);
    Send(&told);
    return;
  }
  if (hit.item < 0) {
    // A click on empty space clears the selection unless Ctrl or Shift is held.
    if (!(keys & (MK_CONTROL | MK_SHIFT)))
      SelectOnly(0, -1);
    return;
  }
  if (keys & MK_CONTROL) {
    // Ctrl toggles the item's selection, gives it focus and makes it the anchor for later Shift
    // clicks.
    const bool selected = ItemState(hit.item, LVIS_SELECTED) != 0;
    SetItemState(hit.item, (selected ? 0 : LVIS_SELECTED) | LVIS_FOCUSED,
                 LVIS_SELECTED | LVIS_FOCUSED);
    anchor_ = hit.item;
  } else if (keys & MK_SHIFT) {
    MoveFocus(hit.item, true, false);
  } else if (ItemState(hit.item, LVIS_SELECTED) && SelectedCount() > 1) {
    // A click on a multiple selection keeps it for a drag; the button
    // coming up without one selects the item alone.
    pendingSelect_ = hit.item;
    SetItemState(hit.item, LVIS_FOCUSED, LVIS_FOCUSED);
  } else {
    MoveFocus(hit.item, false, false);
  }
  // A press that leaves the item selected makes it the drag candidate. Its point and keys go into
  // LVN_BEGINDRAG.
  if (Valid(hit.item) && ItemState(hit.item, LVIS_SELECTED)) {
    pressed_ = hit.item;
    pressedAt_ = at;
    pressedKeys_ = keys;
  }
}

void ListCtrl::OnRightButton(gdi::Point at, WParam keys, bool up) {
  const ListHit hit = HitTest(at);
  // A right press selects an item alone only when it is unselected, so a right click inside a
  // multiple selection keeps it. The release sends NM_RCLICK.
  if (!up) {
    if (GetHwnd() && GetFocus() != GetHwnd())
      SetFocus(GetHwnd());
    if (hit.item >= 0 && !ItemState(hit.item, LVIS_SELECTED))
      MoveFocus(hit.item, false, false);
    return;
  }
  NotifyListView told;
  told.header = Header(NM_RCLICK);
  told.item = hit.item;
  told.subItem = hit.subItem;
  told.point = at;
  told.keyFlags = static_cast<uint32_t>(keys);
  Send(&told);
}

int ListCtrl::HeadingBorderAt(gdi::Point at) const {
  if (view_ != LVS_REPORT || at.y < 0 || at.y >= kHeaderHeight)
    return -1;
  // A border is within kBorderGrip pixels of a column's right edge. Columns are checked left to
  // right and the first match wins.
  int32_t right = 0;
  for (int c = 0; c < ColumnCount(); ++c) {
    right += columns_[static_cast<size_t>(c)].width;
    if (std::abs(at.x - right) <= kBorderGrip)
      return c;
  }
  return -1;
}

bool ListCtrl::OnHeadingMouse(uint32_t message, gdi::Point at) {
  switch (message) {
  case win::WM_LBUTTONDOWN: {
    // A press on a border starts a resize and captures the mouse. A press elsewhere on the heading
    // also returns true, so it never selects an item.
    tracking_ = HeadingBorderAt(at);
    if (tracking_ >= 0 && GetHwnd())
      SetCapture(GetHwnd());
    return tracking_ >= 0 || (view_ == LVS_REPORT && at.y >= 0 && at.y < kHeaderHeight);
  }
  case win::WM_MOUSEMOVE: {
    if (tracking_ < 0)
      return false;
    int32_t left = 0;
    for (int c = 0; c < tracking_; ++c)
      left += columns_[static_cast<size_t>(c)].width;
    // The new width is x minus the column's left edge; SetColumnWidth clamps it at 0.
    SetColumnWidth(tracking_, at.x - left);
    return true;
  }
  case win::WM_LBUTTONUP:
    if (tracking_ < 0)
      return false;
    tracking_ = -1;
    if (GetHwnd() && GetCapture() == GetHwnd())
      ReleaseCapture();
    return true;
  default:
    return false;
  }
}

// Drawing -------------------------------------------------------------------

void ListCtrl::Invalidate() {
  if (GetHwnd())
    InvalidateRect(GetHwnd(), nullptr, true);
}

void ListCtrl::InvalidateItem(int item) {
  if (!GetHwnd())
    return;
  // Repaints only the item's cell, and nothing for an invalid item.
  if (auto r = ItemRect(item))
    InvalidateRect(GetHwnd(), &*r, true);
}

void ListCtrl::DrawImage(gdi::Dc& dc, const ImageStrip& strip, int image, int32_t x, int32_t y,
                         bool dimmed) {
  // Image indices outside the strip draw nothing.
  if (image < 0 || image >= strip.Count())
    return;
  dc.BitBlt(x, y, strip.side, strip.side, *strip.images, image * strip.side, 0, gdi::kSrcCopy);
  if (!dimmed)
    return;
  // Dimming reads back what was just drawn. Pixels that read as kInvalidColour are left alone.
  for (int32_t py = y; py < y + strip.side; ++py)
    for (int32_t px = x; px < x + strip.side; ++px) {
      const gdi::Colour c = dc.GetPixel(px, py);
      if (c != gdi::kInvalidColour)
        dc.SetPixel(px, py, Dimmed(c));
    }
}

void ListCtrl::PaintItem(gdi::Dc& dc, int item, const gdi::Rect& cell) {
  const uint32_t state = states_[static_cast<size_t>(item)];
  // Owner drawn: the parent paints each item through WM_DRAWITEM, with the DC clipped to the cell
  // and restored afterwards.
  if (options_.ownerDrawn) {
    const Hwnd parent = GetHwnd() ? win::GetParent(GetHwnd()) : 0;
    if (!parent)
      return;
    ui::DrawItem told;
    told.ctlType = ODT_LISTVIEW;
    told.ctlId = id_;
    told.itemId = item;
    told.action = ODA_DRAWENTIRE;
    told.state =
        ((state & LVIS_SELECTED) ? ODS_SELECTED : 0) | ((state & LVIS_FOCUSED) ? ODS_FOCUS : 0);
    told.hwnd = GetHwnd();
    told.dc = &dc;
    told.rect = cell;
    const int saved = dc.Save();
    dc.IntersectClipRect(cell);
    win::SendMessage(parent, WM_DRAWITEM, id_, reinterpret_cast<LParam>(&told));
    dc.Restore(saved);
    return;
  }
  // Drop-highlighted items look selected. Cut items always get a dimmed image, and grey text
  // unless selected.
  const bool selected = (state & (LVIS_SELECTED | LVIS_DROPHILITED)) != 0;
  const bool cut = (state & LVIS_CUT) != 0;
  // A virtual row is asked once here for its text and image.
  const NotifyListDisplay asked = options_.virtualRows ? Ask(item, 0) : NotifyListDisplay{};
  const std::string& text =
      options_.virtualRows ? asked.text : items_[static_cast<size_t>(item)].text;
  const int image = options_.virtualRows ? asked.image : items_[static_cast<size_t>(item)].image;
  const int saved = dc.Save();
  dc.IntersectClipRect(cell);
  const gdi::Colour textColour = selected ? kHighlightText : cut ? kGreyText : kText;
  if (view_ == LVS_ICON) {
    // Icon view centres the image at the top of the cell with the label below. The highlight box
    // is the text width plus 4, capped at the cell less 2 pixels each side.
    const int32_t side = large_.Count() > 0 ? large_.side : 32;
    DrawImage(dc, large_, image, cell.left + (cell.Width() - side) / 2, cell.top + 2, cut);
    gdi::Rect label{cell.left + 2, cell.top + side + 4, cell.right - 2, cell.bottom};
    const int32_t width = std::min<int32_t>(label.Width(), dc.TextExtent(text).cx + 4);
    const gdi::Rect box{cell.left + (cell.Width() - width) / 2, label.top,
                        cell.left + (cell.Width() + width) / 2, label.top + kRowHeight};
    if (selected)
      dc.FillRect(box, kHighlight);
    dc.SetTextColor(textColour);
    gdi::Rect r = box;
    dc.DrawText(text, r, gdi::kDtCenter | gdi::kDtSingleLine | gdi::kDtNoPrefix);
    dc.Restore(saved);
    return;
  }
  const int32_t side = small_.Count() > 0 ? small_.side : 16;
  DrawImage(dc, small_, image, cell.left + 1, cell.top + (cell.Height() - side) / 2, cut);
  const int32_t label = cell.left + side + 3;
  // In report view the label stays within the first column.
  int32_t labelRight = view_ == LVS_REPORT && ColumnCount() > 0
                           ? std::min(cell.right, columns_[0].width)
                           : cell.right;
  const int32_t width = std::min(labelRight - label, dc.TextExtent(text).cx + 4);
  if (selected)
    dc.FillRect({label, cell.top, label + width, cell.bottom}, kHighlight);
  dc.SetTextColor(textColour);
  {
    gdi::Rect r{label + 2, cell.top, labelRight, cell.bottom};
    dc.DrawText(text, r, gdi::kDtLeft | gdi::kDtVCenter | gdi::kDtSingleLine | gdi::kDtNoPrefix);
  }
  if (view_ == LVS_REPORT) {
    dc.SetTextColor(cut ? kGreyText : kText);
    // Sub-items start at column 1, each inside its column with 6 pixels on the left and 2 on the
    // right. Drawing stops at the first column that starts past the cell's right edge.
    int32_t left = ColumnCount() > 0 ? columns_[0].width : cell.right;
    for (int c = 1; c < ColumnCount() && left < cell.right; ++c) {
      const int32_t w = columns_[static_cast<size_t>(c)].width;
      const std::string sub = options_.virtualRows ? Ask(item, c).text : ItemText(item, c);
      gdi::Rect r{left + 6, cell.top, left + w - 2, cell.bottom};
      if (r.right > r.left)
        dc.DrawText(sub, r, gdi::kDtLeft | gdi::kDtVCenter | gdi::kDtSingleLine | gdi::kDtNoPrefix);
      left += w;
    }
  }
  // The focus frame shows only while the control has keyboard focus; WM_SETFOCUS and WM_KILLFOCUS
  // repaint the focused item.
  if ((state & LVIS_FOCUSED) && GetHwnd() && GetFocus() == GetHwnd())
    dc.FrameRect({label, cell.top, label + width, cell.bottom}, selected ? kText : kShadow);
  dc.Restore(saved);
}

void ListCtrl::DrawHeadings(gdi::Dc& dc, const gdi::Rect& client) {
  // The headings look raised: light on the top and left, shadow on the right and bottom.
  dc.FillRect({client.left, 0, client.right, kHeaderHeight}, kFace);
  int32_t left = 0;
  dc.SetTextColor(kText);
  for (int c = 0; c < ColumnCount() && left < client.right; ++c) {
    const int32_t w = columns_[static_cast<size_t>(c)].width;
    const gdi::Rect cell{left, 0, left + w, kHeaderHeight};
    dc.FillRect({cell.left, 0, cell.right, 1}, kLight);
    dc.FillRect({cell.left, 0, cell.left + 1, kHeaderHeight}, kLight);
    dc.FillRect({cell.right - 1, 0, cell.right, kHeaderHeight}, kShadow);
    dc.FillRect({cell.left, kHeaderHeight - 1, cell.right, kHeaderHeight}, kShadow);
    gdi::Rect r{cell.left + 6, 0, cell.right - 4, kHeaderHeight};
    if (r.right > r.left)
      dc.DrawText(columns_[static_cast<size_t>(c)].heading, r,
                  gdi::kDtLeft | gdi::kDtVCenter | gdi::kDtSingleLine | gdi::kDtNoPrefix);
    left += w;
  }
}

void ListCtrl::Draw(gdi::Dc& dc) {
  const gdi::Rect client = Client();
  dc.FillRect(client, kWindow);
  dc.SetBkMode(gdi::kTransparent);
  if (view_ == LVS_REPORT)
    DrawHeadings(dc, client);
  const Layout l = LayoutNow();
  // Only lines from scroll_ through the last partly visible one are painted, clipped below the
  // heading.
  const int first = scroll_ * l.perLine;
  const int shown = VisibleLines(true) * l.perLine;
  const gdi::Rect rows{client.left, l.origin, client.right, client.bottom};
  const int saved = dc.Save();
  dc.IntersectClipRect(rows);
  for (int i = first; i < Count() && i < first + shown; ++i)
    PaintItem(dc, i, *ItemRect(i));
  dc.Restore(saved);
}

LResult ListCtrl::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
  case win::WM_PAINT:
    return PaintWindow(GetHwnd(), [this](gdi::Dc& dc) { Draw(dc); });
  case win::WM_SIZE:
    // After a resize more or fewer lines fit, so the bars are laid out and scroll_ is clamped
    // again.
    LayoutScrollBars(GetHwnd());
    SetScroll(scroll_);
    UpdateScrollBars();
    Invalidate();
    return Default(message, wParam, lParam);
  case WM_VSCROLL:
  case WM_HSCROLL: {
    const bool horizontal = LayoutNow().horizontal;
    // Scrolls for the other axis are ignored.
    if ((message == WM_HSCROLL) != horizontal)
      return 0;
    const int page = VisibleLines(false);
    int line = scroll_;
    switch (LowWord(wParam)) {
    case SB_LINEUP:
      --line;
      break;
    case SB_LINEDOWN:
      ++line;
      break;
    case SB_PAGEUP:
      line -= page;
      break;
    case SB_PAGEDOWN:
      line += page;
      break;
    case SB_TOP:
      line = 0;
      break;
    case SB_BOTTOM:
      // SB_BOTTOM asks for a line past the end, and SetScroll clamps it to the last full page.
      line = Lines();
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      // Thumb messages take the track position, in lines.
      if (auto info = GetScrollInfo(GetHwnd(), horizontal ? SB_HORZ : SB_VERT))
        line = info->trackPos;
      break;
    default:
      return 0;
    }
    SetScroll(line);
    return 0;
  }
  case win::WM_KEYDOWN:
    OnKey(static_cast<uint16_t>(wParam));
    return 0;
  case win::WM_SETFOCUS:
  case win::WM_KILLFOCUS: {
    NotifyHeader told = Header(message == win::WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
    InvalidateItem(focus_);
    Send(&told);
    return 0;
  }
  case win::WM_LBUTTONDOWN:
  case win::WM_LBUTTONDBLCLK:
    // A double click on the heading counts as a press there.
    if (OnHeadingMouse(win::WM_LBUTTONDOWN, PointOfLParam(lParam)))
      return 0;
    OnButtonDown(PointOfLParam(lParam), wParam, message == win::WM_LBUTTONDBLCLK);
    return 0;
  case win::WM_RBUTTONDOWN:
  case win::WM_RBUTTONUP:
    OnRightButton(PointOfLParam(lParam), wParam, message == win::WM_RBUTTONUP);
    return 0;
  case win::WM_MOUSEMOVE: {
    const gdi::Point at = PointOfLParam(lParam);
    if (OnHeadingMouse(message, at))
      return 0;
    if (!(wParam & MK_LBUTTON) || pressed_ < 0 || dragSent_)
      return 0;
    // A drag starts once the pointer moves kDragDistance from the press on either axis. It is sent
    // once per press and cancels any pending select.
    if (std::abs(at.x - pressedAt_.x) < kDragDistance &&
        std::abs(at.y - pressedAt_.y) < kDragDistance)
      return 0;
    dragSent_ = true;
    pendingSelect_ = -1;
    NotifyListView told;
    told.header = Header(LVN_BEGINDRAG);
    told.item = pressed_;
    told.point = pressedAt_;
    told.keyFlags = static_cast<uint32_t>(pressedKeys_);
    Send(&told);
    return 0;
  }
  case win::WM_LBUTTONUP: {
    const gdi::Point at = PointOfLParam(lParam);
    if (OnHeadingMouse(message, at))
      return 0;
    // A release without a drag over a kept multiple selection selects that item alone. NM_CLICK
    // follows only when the press hit a selected item, and it names the item under the release
    // point.
    if (pendingSelect_ >= 0 && !dragSent_)
      MoveFocus(pendingSelect_, false, false);
    const bool clicked = pressed_ >= 0 || pendingSelect_ >= 0;
    pressed_ = pendingSelect_ = -1;
    if (clicked && !dragSent_) {
      NotifyListView told;
      told.header = Header(NM_CLICK);
      told.item = HitTest(at).item;
      told.point = at;
      told.keyFlags = static_cast<uint32_t>(wParam);
      Send(&told);
    }
    dragSent_ = false;
    return 0;
  }
  default:
    return Default(message, wParam, lParam);
  }
}

} // namespace ui
