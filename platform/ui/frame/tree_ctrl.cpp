/*
 * Implements a tree view. Items live in items_ keyed by handle, and each node knows its parent,
 * data, child list and expanded flag; top-level handles sit in top_. VisibleItems flattens the
 * expanded part of the tree into rows, and the row index times kRowHeight drives painting,
 * ItemRect and HitTest. Changes the parent window may veto are announced first with an asking
 * notification, where a nonzero reply cancels, and then with a told one; because the parent may
 * delete items while handling these, existence is checked again afterwards. Label editing keeps
 * the text in editText_ as codePage_ bytes, fed by WM_CHAR and keys, and a timer opens the editor
 * after a slow second click.
 */
#include "platform/ui/frame/tree_ctrl.h"

#include "platform/sys/ascii.h"
#include "platform/sys/codepage.h"
#include "platform/ui/frame/frame_widget.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/win/dispatch.h"
#include "platform/win/timer.h"

#include <algorithm>
#include <cstdlib>

namespace ui {
namespace {

// Encodes one code point as UTF-8 in one to four bytes; for example U+00E9 gives 0xC3 0xA9.
std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

constexpr gdi::Colour kWindow = gdi::Rgb(255, 255, 255);
constexpr gdi::Colour kText = gdi::Rgb(0, 0, 0);
constexpr gdi::Colour kHighlight = gdi::Rgb(0, 120, 215);
constexpr gdi::Colour kHighlightText = gdi::Rgb(255, 255, 255);
constexpr gdi::Colour kLines = gdi::Rgb(128, 128, 128);

// Sorted siblings go by their texts with ASCII letters folded, then by
// bytes, so that "ABC" and "abc" both stay, in a fixed order.
bool SortsBefore(std::string_view a, std::string_view b) {
  const std::string la = sys::AsciiLowered(a), lb = sys::AsciiLowered(b);
  if (la != lb)
    return la < lb;
  return a < b;
}

// An empty list that can be returned by reference for unknown parents.
const std::vector<TreeItem> kNone;

} // namespace

bool TreeCtrl::Create(Hwnd parent, uint32_t id, gdi::Rect rect) {
  RegisterFrameClassOnce<TreeCtrl>(kTreeCtrlClass, CS_DBLCLKS, kWindow);
  id_ = id;
  const win::CreateParams p = ChildWindowParams(kTreeCtrlClass, parent, id, rect, this);
  return win::CreateWindow(p) != 0;
}

const std::vector<TreeItem>& TreeCtrl::SiblingsOf(TreeItem parent) const {
  if (parent == TVI_ROOT)
    return top_;
  auto it = items_.find(parent);
  return it == items_.end() ? kNone : it->second.children;
}

std::vector<TreeItem>* TreeCtrl::MutableSiblingsOf(TreeItem parent) {
  if (parent == TVI_ROOT)
    return &top_;
  auto it = items_.find(parent);
  return it == items_.end() ? nullptr : &it->second.children;
}

TreeItem TreeCtrl::Insert(TreeItem parent, TreeInsert where, const TreeItemData& data) {
  std::vector<TreeItem>* siblings = MutableSiblingsOf(parent);
  // An unknown parent gives 0, the value used as no item throughout.
  if (!siblings)
    return 0;
  // Handles come from a running counter that DeleteAll does not reset, so a deleted handle is not
  // handed out again.
  const TreeItem item = next_++;
  auto at = siblings->end();
  if (where == TreeInsert::First) {
    at = siblings->begin();
  } else if (where == TreeInsert::Sort) {
    at = std::upper_bound(siblings->begin(), siblings->end(), data.text,
                          [&](const std::string& text, TreeItem other) {
                            return SortsBefore(text, items_.at(other).data.text);
                          });
  }
  siblings->insert(at, item);
  Node node;
  node.parent = parent;
  node.data = data;
  items_.emplace(item, std::move(node));
  Invalidate();
  return item;
}

void TreeCtrl::Forget(TreeItem item) {
  auto it = items_.find(item);
  if (it == items_.end())
    return;
  // Children are removed depth first, working from a copy of the list, so every node in the branch
  // leaves items_.
  const std::vector<TreeItem> children = it->second.children;
  for (TreeItem child : children)
    Forget(child);
  // Handles that point into the branch are cleared, so nothing later reads a removed node; the
  // selection is left to Delete.
  if (dropHighlight_ == item)
    dropHighlight_ = 0;
  if (editing_ == item) {
    editing_ = 0;
    editText_.clear();
  }
  if (pressed_ == item)
    pressed_ = 0;
  items_.erase(item);
}

bool TreeCtrl::Delete(TreeItem item) {
  auto it = items_.find(item);
  if (it == items_.end())
    return false;
  const TreeItem parent = it->second.parent;
  // The selection inside the branch moves to a neighbour: the next sibling,
  // else the previous, else the parent.
  bool selectionInside = false;
  // Walks up from the selection to see whether it is the item itself or lies beneath it.
  for (TreeItem s = selection_; s != 0; s = Parent(s))
    if (s == item) {
      selectionInside = true;
      break;
    }
  TreeItem successor = 0;
  // The successor is found before removal, while the item is still in its sibling list.
  if (selectionInside) {
    successor = NextSibling(item);
    if (!successor)
      successor = PrevSibling(item);
    if (!successor)
      successor = parent;
  }
  std::vector<TreeItem>* siblings = MutableSiblingsOf(parent);
  siblings->erase(std::remove(siblings->begin(), siblings->end(), item), siblings->end());
  Forget(item);
  // A parent left with no children is collapsed, so an empty parent is not left open.
  if (parent != TVI_ROOT && items_.at(parent).children.empty())
    items_.at(parent).expanded = false;
  if (selectionInside) {
    // Clearing the selection first makes Select see a change and report the old selection as none,
    // since that item is gone.
    selection_ = 0;
    if (successor)
      Select(successor, TVC_UNKNOWN);
  }
  Invalidate();
  return true;
}

void TreeCtrl::DeleteAll() {
  items_.clear();
  top_.clear();
  selection_ = dropHighlight_ = editing_ = pressed_ = 0;
  editText_.clear();
  Invalidate();
}

const TreeItemData* TreeCtrl::Data(TreeItem item) const {
  auto it = items_.find(item);
  return it == items_.end() ? nullptr : &it->second.data;
}

bool TreeCtrl::SetData(TreeItem item, const TreeItemData& data) {
  auto it = items_.find(item);
  if (it == items_.end())
    return false;
  it->second.data = data;
  Invalidate();
  return true;
}

bool TreeCtrl::SetText(TreeItem item, std::string_view text) {
  auto it = items_.find(item);
  if (it == items_.end())
    return false;
  it->second.data.text = std::string(text);
  Invalidate();
  return true;
}

bool TreeCtrl::SetImages(TreeItem item, int image, int selectedImage) {
  auto it = items_.find(item);
  if (it == items_.end())
    return false;
  it->second.data.image = image;
  it->second.data.selectedImage = selectedImage;
  Invalidate();
  return true;
}

bool TreeCtrl::SetValue(TreeItem item, uint32_t value) {
  auto it = items_.find(item);
  if (it == items_.end())
    return false;
  it->second.data.value = value;
  return true;
}

TreeItem TreeCtrl::Root() const {
  return top_.empty() ? 0 : top_.front();
}

TreeItem TreeCtrl::Parent(TreeItem item) const {
  auto it = items_.find(item);
  return it == items_.end() ? 0 : it->second.parent;
}

TreeItem TreeCtrl::Child(TreeItem item) const {
  const std::vector<TreeItem>& children = SiblingsOf(item);
  return children.empty() ? 0 : children.front();
}

TreeItem TreeCtrl::NextSibling(TreeItem item) const {
  auto it = items_.find(item);
  if (it == items_.end())
    return 0;
  const std::vector<TreeItem>& siblings = SiblingsOf(it->second.parent);
  auto at = std::find(siblings.begin(), siblings.end(), item);
  return at == siblings.end() || at + 1 == siblings.end() ? 0 : *(at + 1);
}

TreeItem TreeCtrl::PrevSibling(TreeItem item) const {
  auto it = items_.find(item);
  if (it == items_.end())
    return 0;
  const std::vector<TreeItem>& siblings = SiblingsOf(it->second.parent);
  auto at = std::find(siblings.begin(), siblings.end(), item);
  return at == siblings.end() || at == siblings.begin() ? 0 : *(at - 1);
}

bool TreeCtrl::HasChildren(TreeItem item) const {
  auto it = items_.find(item);
  return it != items_.end() && !it->second.children.empty();
}

std::vector<TreeItem> TreeCtrl::Children(TreeItem item) const {
  // TVI_ROOT lists the top-level items; an unknown item gives an empty list.
  if (item != TVI_ROOT && !Exists(item))
    return {};
  return SiblingsOf(item);
}

std::vector<TreeItem> TreeCtrl::VisibleItems() const {
  std::vector<TreeItem> out;
  // Walks depth first with an explicit stack. Children are pushed in reverse so the first child is
  // taken next, and collapsed branches are skipped entirely.
  std::vector<TreeItem> stack(top_.rbegin(), top_.rend());
  while (!stack.empty()) {
    const TreeItem item = stack.back();
    stack.pop_back();
    out.push_back(item);
    const Node& node = items_.at(item);
    if (node.expanded)
      stack.insert(stack.end(), node.children.rbegin(), node.children.rend());
  }
  return out;
}

int TreeCtrl::Depth(TreeItem item) const {
  int depth = 0;
  for (TreeItem p = Parent(item); p != 0; p = Parent(p))
    ++depth;
  return depth;
}

TreeItemInfo TreeCtrl::Info(TreeItem item) const {
  TreeItemInfo info;
  auto it = items_.find(item);
  if (it == items_.end())
    return info;
  info.item = item;
  info.data = it->second.data;
  info.expanded = it->second.expanded;
  return info;
}

NotifyHeader TreeCtrl::Header(int32_t code) const {
  return {GetHwnd(), id_, code};
}

LResult TreeCtrl::Send(void* record) {
  return NotifyParent(GetHwnd(), id_, record);
}

bool TreeCtrl::Expand(TreeItem item, uint32_t action) {
  if (!Exists(item))
    return false;
  // A toggle is turned into a concrete action first, so the notifications name expand or collapse.
  if (action == TVE_TOGGLE)
    action = items_.at(item).expanded ? TVE_COLLAPSE : TVE_EXPAND;
  if (action != TVE_EXPAND && action != TVE_COLLAPSE)
    return false;
  // An item already in the wanted state counts as success, and no notifications are sent.
  if ((action == TVE_EXPAND) == items_.at(item).expanded)
    return true;
  NotifyTreeView asking;
  asking.header = Header(TVN_ITEMEXPANDING);
  asking.action = action;
  asking.newItem = Info(item);
  if (Send(&asking) != 0)
    return false;
  // The owner may have deleted the item, or given it no children.
  auto it = items_.find(item);
  if (it == items_.end())
    return false;
  // An item with no children can't be expanded, even if the owner approved.
  if (action == TVE_EXPAND && it->second.children.empty())
    return false;
  it->second.expanded = action == TVE_EXPAND;
  // A selection inside a collapsed branch moves up to the branch.
  if (action == TVE_COLLAPSE) {
    // The walk starts from the selection's parent, so if the item itself is selected nothing
    // moves.
    for (TreeItem s = Parent(selection_); s != 0; s = Parent(s))
      if (s == item) {
        Select(item, TVC_UNKNOWN);
        break;
      }
  }
  Invalidate();
  // The item may have gone during the selection notifications, so TVN_ITEMEXPANDED is sent only if
  // it remains.
  if (Exists(item)) {
    NotifyTreeView told;
    told.header = Header(TVN_ITEMEXPANDED);
    told.action = action;
    told.newItem = Info(item);
    Send(&told);
  }
  return true;
}

bool TreeCtrl::Expanded(TreeItem item) const {
  auto it = items_.find(item);
  return it != items_.end() && it->second.expanded;
}

void TreeCtrl::EnsureVisible(TreeItem item) {
  std::vector<TreeItem> ancestors;
  // Ancestors are gathered innermost first and then expanded outermost first.
  for (TreeItem p = Parent(item); p != 0; p = Parent(p))
    ancestors.push_back(p);
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
    Expand(*it, TVE_EXPAND);
}

bool TreeCtrl::Select(TreeItem item, uint32_t cause) {
  // Item 0 clears the selection; any other unknown handle is refused.
  if (item != 0 && !Exists(item))
    return false;
  // Selecting the current item again succeeds without notifications.
  if (item == selection_)
    return true;
  NotifyTreeView asking;
  asking.header = Header(TVN_SELCHANGING);
  asking.action = cause;
  asking.oldItem = Info(selection_);
  asking.newItem = Info(item);
  if (Send(&asking) != 0)
    return false;
  // The owner may have deleted either item while answering TVN_SELCHANGING. The new item is
  // checked again, and an old one that vanished is reported as none.
  if (item != 0 && !Exists(item))
    return false;
  const TreeItem old = Exists(selection_) ? selection_ : 0;
  NotifyTreeView told;
  told.header = Header(TVN_SELCHANGED);
  told.action = cause;
  told.oldItem = Info(old);
  selection_ = item;
  told.newItem = Info(item);
  Invalidate();
  Send(&told);
  return true;
}

void TreeCtrl::SetDropHighlight(TreeItem item) {
  dropHighlight_ = Exists(item) ? item : 0;
  Invalidate();
}

std::optional<gdi::Rect> TreeCtrl::ItemRect(TreeItem item) const {
  const std::vector<TreeItem> rows = VisibleItems();
  auto at = std::find(rows.begin(), rows.end(), item);
  if (at == rows.end())
    return std::nullopt;
  // Row n starts at n * kRowHeight. Rows span the client width, and are at least one pixel wide
  // even with no window.
  const int32_t top = static_cast<int32_t>(at - rows.begin()) * kRowHeight;
  const gdi::Rect client = GetHwnd() ? GetClientRect(GetHwnd()).value_or(gdi::Rect{}) : gdi::Rect{};
  return gdi::Rect{0, top, std::max<int32_t>(client.right, 1), top + kRowHeight};
}

TreeHit TreeCtrl::HitTest(gdi::Point point) const {
  TreeHit hit;
  if (point.x < 0 || point.y < 0)
    return hit;
  const std::vector<TreeItem> rows = VisibleItems();
  // Negative points were rejected above, so the division gives either a row index or a value past
  // the last row.
  const size_t row = static_cast<size_t>(point.y / kRowHeight);
  if (row >= rows.size())
    return hit;
  const TreeItem item = rows[row];
  // A row: indentation, the button, the image, the label.
  const int32_t button = Depth(item) * kIndent;
  const int32_t image = button + kIndent;
  const int32_t label = image + kImageSize + 2;
  // Without a window to measure text, each byte counts as seven pixels: at depth 1, "abc" ends at
  // label + 3 * 7 + 4 = label + 25.
  int32_t labelEnd = label + 4;
  std::optional<gdi::Dc> dc;
  if (GetHwnd())
    dc = GetDc(GetHwnd());
  if (dc)
    labelEnd = label + dc->TextExtent(items_.at(item).data.text).cx + 4;
  else
    labelEnd = label + static_cast<int32_t>(items_.at(item).data.text.size()) * 7 + 4;
  hit.item = item;
  // The button column reports a button only for items that have children; for other items it
  // counts as indentation.
  if (point.x < button)
    hit.flags = TVHT_ONITEMINDENT;
  else if (point.x < image)
    hit.flags = HasChildren(item) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  else if (point.x < label)
    hit.flags = TVHT_ONITEMICON;
  else if (point.x < labelEnd)
    hit.flags = TVHT_ONITEMLABEL;
  else
    hit.flags = TVHT_ONITEMRIGHT;
  return hit;
}

bool TreeCtrl::EditLabel(TreeItem item) {
  if (!Exists(item))
    return false;
  // An edit in progress is cancelled before another begins.
  if (editing_ != 0 && !EndEditLabel(true))
    return false;
  NotifyTreeLabel asking;
  asking.header = Header(TVN_BEGINLABELEDIT);
  asking.item = Info(item);
  // A nonzero reply vetoes the edit; the owner may also supply the starting text.
  if (Send(&asking) != 0 || !Exists(item))
    return false;
  editing_ = item;
  editText_.clear();
  // SetEditText resets editAll_, so the select-all flag has to be set after this call.
  SetEditText(asking.text ? *asking.text : items_.at(item).data.text);
  // The whole text is selected: the first character typed replaces it.
  editAll_ = true;
  Invalidate();
  return true;
}

void TreeCtrl::SetEditText(std::string_view bytes) {
  if (editing_ == 0)
    return;
  // A nonzero editLimit_ cuts the text to that many bytes in codePage_; zero means no limit.
  editText_ = std::string(editLimit_ ? sys::CutBytes(bytes, editLimit_, codePage_) : bytes);
  editAll_ = false;
  Invalidate();
}

bool TreeCtrl::EndEditLabel(bool cancel) {
  if (editing_ == 0)
    return true;
  const TreeItem item = editing_;
  NotifyTreeLabel told;
  told.header = Header(TVN_ENDLABELEDIT);
  told.item = Info(item);
  // A cancelled edit reports no text.
  if (!cancel)
    told.text = editText_;
  const LResult accepted = Send(&told);
  // The owner can keep the editor open by setting keepEditing, but only on a commit and only while
  // the same edit is still running.
  if (!cancel && told.keepEditing && Exists(item) && editing_ == item)
    return false;
  // Cleared only if the owner didn't start another edit while handling the notification.
  if (editing_ == item) {
    editing_ = 0;
    editText_.clear();
  }
  // The label changes only when the owner accepts with a nonzero reply and text is present.
  if (!cancel && accepted != 0 && told.text)
    SetText(item, *told.text);
  Invalidate();
  return true;
}

void TreeCtrl::OnKey(uint16_t key) {
  if (editing_ != 0) {
    if (key == VK_RETURN)
      EndEditLabel(false);
    else if (key == VK_ESCAPE)
      EndEditLabel(true);
    else if (key == VK_BACK && editAll_) {
      editAll_ = false;
      SetEditText("");
    } else if (key == VK_LEFT || key == VK_RIGHT || key == VK_HOME || key == VK_END) {
      editAll_ = false;
      Invalidate();
    } else if (key == VK_BACK && !editText_.empty()) {
      // Takes the last character off, two bytes for a double-byte one.
      const size_t keep = sys::CutLength(editText_, editText_.size() - 1, codePage_);
      SetEditText(std::string_view(editText_).substr(0, keep));
    }
    return;
  }
  // Outside an edit, every key is reported to the owner before the selection moves.
  NotifyTreeKey told;
  told.header = Header(TVN_KEYDOWN);
  told.key = key;
  Send(&told);
  const std::vector<TreeItem> rows = VisibleItems();
  if (rows.empty())
    return;
  auto at = std::find(rows.begin(), rows.end(), selection_);
  const bool none = at == rows.end();
  switch (key) {
  case VK_UP:
    // With no visible selection, Up and Down start at the first row; at either end they stay put.
    Select(none ? rows.front() : (at == rows.begin() ? *at : *(at - 1)), TVC_BYKEYBOARD);
    break;
  case VK_DOWN:
    Select(none ? rows.front() : (at + 1 == rows.end() ? *at : *(at + 1)), TVC_BYKEYBOARD);
    break;
  case VK_HOME:
    Select(rows.front(), TVC_BYKEYBOARD);
    break;
  case VK_END:
    Select(rows.back(), TVC_BYKEYBOARD);
    break;
  case VK_LEFT:
    if (none)
      break;
    // Left collapses an open item, or else moves to its parent; Right mirrors this with expand and
    // first child.
    if (Expanded(selection_))
      Expand(selection_, TVE_COLLAPSE);
    else if (Parent(selection_))
      Select(Parent(selection_), TVC_BYKEYBOARD);
    break;
  case VK_RIGHT:
    if (none)
      break;
    if (!Expanded(selection_))
      Expand(selection_, TVE_EXPAND);
    else if (Child(selection_))
      Select(Child(selection_), TVC_BYKEYBOARD);
    break;
  default:
    break;
  }
}

void TreeCtrl::OnButtonDown(gdi::Point at, bool doubleClick) {
  // A click anywhere commits a running edit first.
  if (editing_ != 0)
    EndEditLabel(false);
  const TreeHit hit = HitTest(at);
  pressed_ = 0;
  dragSent_ = false;
  if (!hit.item)
    return;
  // A click on the button only toggles the item; it doesn't select it.
  if (hit.flags == TVHT_ONITEMBUTTON) {
    Expand(hit.item, TVE_TOGGLE);
    return;
  }
  if (!(hit.flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT)))
    return;
  const bool wasSelected = hit.item == selection_;
  Select(hit.item, TVC_BYMOUSE);
  // Any earlier click-to-edit wait is cancelled here, so a double click doesn't open the editor.
  editPending_ = 0;
  if (GetHwnd())
    win::KillTimer(GetHwnd(), kEditTimer);
  if (doubleClick) {
    Expand(hit.item, TVE_TOGGLE);
    return;
  }
  // Click-to-edit arms only on a second click on the label of the item that was already selected.
  if (editOnClick_ && wasSelected && (hit.flags & TVHT_ONITEMLABEL))
    editPending_ = hit.item;
  // The press is kept for drag detection only if the item outlived the selection notifications.
  if (Exists(hit.item)) {
    pressed_ = hit.item;
    pressedAt_ = at;
  }
}

void TreeCtrl::Invalidate() {
  if (GetHwnd())
    InvalidateRect(GetHwnd(), nullptr, true);
}

void TreeCtrl::SetImageList(ImageStrip strip) {
  images_ = std::move(strip);
  Invalidate();
}

void TreeCtrl::Draw(gdi::Dc& dc) {
  const gdi::Rect area = GetClientRect(GetHwnd()).value_or(gdi::Rect{});
  dc.FillRect(area, kWindow);
  dc.SetBkMode(gdi::kTransparent);
  int32_t y = 0;
  for (TreeItem item : VisibleItems()) {
    // Rows below the bottom of the client area are not drawn.
    if (y > area.bottom)
      break;
    const Node& node = items_.at(item);
    const int32_t button = Depth(item) * kIndent;
    if (!node.children.empty()) {
      // A box with a minus when open, a plus when closed.
      const int32_t cx = button + kIndent / 2, cy = y + kRowHeight / 2;
      dc.FrameRect({cx - 4, cy - 4, cx + 5, cy + 5}, kLines);
      dc.FillRect({cx - 2, cy, cx + 3, cy + 1}, kText);
      if (!node.expanded)
        dc.FillRect({cx, cy - 2, cx + 1, cy + 3}, kText);
    }
    const int32_t label = button + kIndent + kImageSize + 2;
    const int picture = item == selection_ ? node.data.selectedImage : node.data.image;
    // The selected item uses its selectedImage; an index outside the image strip draws no image.
    if (picture >= 0 && picture < images_.Count())
      dc.BitBlt(button + kIndent, y + (kRowHeight - kImageSize) / 2, kImageSize, kImageSize,
                *images_.images, picture * images_.side, 0, gdi::kSrcCopy);
    const bool editing = item == editing_;
    const std::string& text = editing ? editText_ : node.data.text;
    const int32_t width = dc.TextExtent(text).cx + 4;
    const gdi::Rect box{label, y, label + width, y + kRowHeight};
    if (editing) {
      // The edit frame is at least 40 pixels wide, so an empty text still shows a box.
      dc.FrameRect({box.left, box.top, std::max(box.right, label + 40), box.bottom}, kText);
      if (editAll_)
        dc.FillRect({box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, kHighlight);
      dc.SetTextColor(editAll_ ? kHighlightText : kText);
    } else if (item == selection_ || item == dropHighlight_) {
      dc.FillRect(box, kHighlight);
      dc.SetTextColor(kHighlightText);
    } else {
      dc.SetTextColor(kText);
    }
    dc.TextOut(label + 2, y + 1, text);
    y += kRowHeight;
  }
}

LResult TreeCtrl::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
  case win::WM_PAINT:
    return PaintWindow(GetHwnd(), [this](gdi::Dc& dc) { Draw(dc); });
  case win::WM_KEYDOWN:
    OnKey(static_cast<uint16_t>(wParam));
    return 0;
  case win::WM_SETFOCUS: {
    NotifyHeader told = Header(NM_SETFOCUS);
    Send(&told);
    return 0;
  }
  case win::WM_KILLFOCUS: {
    NotifyHeader told = Header(NM_KILLFOCUS);
    Send(&told);
    return 0;
  }
  case win::WM_LBUTTONDOWN:
  case win::WM_LBUTTONDBLCLK:
    OnButtonDown(PointOfLParam(lParam), message == win::WM_LBUTTONDBLCLK);
    return 0;
  case win::WM_MOUSEMOVE: {
    if (!(wParam & MK_LBUTTON) || pressed_ == 0 || dragSent_)
      return 0;
    const gdi::Point at = PointOfLParam(lParam);
    // A drag starts once the pointer has moved kDragDistance or more on either axis from the
    // press. dragSent_ limits it to one TVN_BEGINDRAG per press, and that message reports the
    // press point.
    if (std::abs(at.x - pressedAt_.x) < kDragDistance &&
        std::abs(at.y - pressedAt_.y) < kDragDistance)
      return 0;
    dragSent_ = true;
    NotifyTreeView told;
    told.header = Header(TVN_BEGINDRAG);
    told.action = 0;
    told.newItem = Info(pressed_);
    told.point = pressedAt_;
    Send(&told);
    return 0;
  }
  case win::WM_LBUTTONUP:
    pressed_ = 0;
    // A click, not a drag, on the selected item's label: its editor opens
    // unless a second click follows.
    if (editPending_ && !dragSent_ && GetHwnd())
      win::SetTimer(GetHwnd(), kEditTimer, kEditDelayMs);
    else
      editPending_ = 0;
    return 0;
  case win::WM_TIMER:
    if (wParam != kEditTimer)
      return Default(message, wParam, lParam);
    win::KillTimer(GetHwnd(), kEditTimer);
    // The editor opens only if the item still exists and is still selected when the delay ends.
    if (editPending_ && editPending_ == selection_ && Exists(editPending_))
      EditLabel(editPending_);
    editPending_ = 0;
    return 0;
  case win::WM_CHAR:
    // Control characters and DEL are ignored. A typed character is encoded as UTF-8, converted to
    // codePage_ bytes, and then either replaces the whole text or is appended.
    if (editing_ != 0 && wParam >= 0x20 && wParam != 0x7F && wParam <= 0x10FFFF) {
      const std::string typed =
          sys::FromUtf8Lossy(Utf8Of(static_cast<char32_t>(wParam)), codePage_);
      SetEditText(editAll_ ? typed : editText_ + typed);
      editAll_ = false;
    }
    return 0;
  case win::WM_RBUTTONUP: {
    // The item under the button and where it went up.
    const gdi::Point at = PointOfLParam(lParam);
    NotifyTreeView told;
    told.header = Header(NM_RCLICK);
    // A click on no row reports an empty item record.
    told.newItem = Info(HitTest(at).item);
    told.point = at;
    Send(&told);
    return 0;
  }
  default:
    return Default(message, wParam, lParam);
  }
}

} // namespace ui
