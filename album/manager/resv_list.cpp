/*
 * Implements the reservation-list pane: a child window holding an owner-drawn list control whose
 * items are kept index for index in step with rows_. Rows arrive through Insert, AddRow and the
 * queue notices of ApplyReserveNotice, and leave through Remove. The user's Delete key and
 * double-clicks remove rows through AfterRemoval, which reselects a row and posts the replace
 * command to the frame. The caption text and the rebuild button are reported through the hooks.
 */
#include "album/manager/resv_list.h"

#include "album/reserve.h"
#include "platform/ui/frame/frame_widget.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/win/dispatch.h"

#include <algorithm>

namespace album {
namespace {

constexpr const char* kPaneClass = "VexoAlbumResvPane";
constexpr gdi::Colour kWindow = gdi::Rgb(255, 255, 255);
constexpr gdi::Colour kText = gdi::Rgb(0, 0, 0);
constexpr gdi::Colour kHighlight = gdi::Rgb(0, 120, 215);
constexpr gdi::Colour kHighlightText = gdi::Rgb(255, 255, 255);
constexpr uint16_t kReplaceCommand = 2003;
constexpr uint16_t kSelectAllCommand = 32825;
constexpr uint16_t kRefreshCommand = 2001;
constexpr ui::LParam kTreeId = 5000, kSongListId = 5001;

// The first "%d" of a text replaced by the number.
std::string WithNumber(std::string text, int number) {
  // Only the first "%d" is replaced, so "%d songs" with 3 gives "3 songs"; a text without it comes
  // back unchanged.
  const size_t at = text.find("%d");
  if (at != std::string::npos)
    text.replace(at, 2, std::to_string(number));
  return text;
}

} // namespace

int32_t KindOfRow(const ReservationRow& row) {
  // Queued songs keep the kind they came with. Entries below 1 take it from their number, so -2
  // gives 90102; 0 or any other number is returned as it stands and later drawn with image 16.
  if (row.number >= 1)
    return row.kind;
  switch (row.number) {
  case -1:
    return 90101;
  case -2:
    return 90102;
  case -5:
    return 90103;
  case -3:
    return 90104;
  case -4:
    return 90105;
  default:
    return row.number;
  }
}

int ImageOfKind(int32_t kind) {
  // Kinds 90101 to 90106 use images 10 to 15 in order (90103 gives 12), 90107 to 90109 share 17,
  // 90110 uses 18, and any other kind, kKindAll included, uses 16.
  if (kind >= 90101 && kind <= 90106)
    return 10 + static_cast<int>(kind - 90101);
  if (kind >= 90107 && kind <= 90109)
    return 17;
  if (kind == 90110)
    return 18;
  return 16;
}

bool CAlbumResvList::Create(ui::Hwnd parent, uint32_t id) {
  ui::RegisterFrameClassOnce<CAlbumResvList>(kPaneClass, 0, kWindow);
  id_ = id;
  const win::CreateParams p = ui::ChildWindowParams(kPaneClass, parent, id, {0, 0, 10, 10}, this);
  if (!win::CreateWindow(p))
    return false;
  // Create fails unless the pane window is made, the list control inside it is made and the list
  // accepts drops.
  ui::ListCtrl::Options options;
  options.ownerDrawn = true;
  return list_.Create(GetHwnd(), kControlId, {0, 0, 10, 10}, ui::LVS_LIST, options) &&
         list_.AcceptDrops();
}

ui::Hwnd CAlbumResvList::Frame() const {
  // The frame is the pane's parent's parent; the result is 0 when either window is missing.
  const ui::Hwnd parent = GetHwnd() ? win::GetParent(GetHwnd()) : 0;
  return parent ? win::GetParent(parent) : 0;
}

void CAlbumResvList::SetMode(int mode) {
  mode_ = mode;
  UpdateCaption();
}

void CAlbumResvList::Insert(int at, const ReservationRow& row) {
  // Out-of-range positions are clamped, so -1 inserts at the front and anything past the end
  // appends.
  at = std::clamp(at, 0, static_cast<int>(rows_.size()));
  ReservationRow stored = row;
  stored.kind = KindOfRow(row);
  rows_.insert(rows_.begin() + at, stored);
  ui::ListItem item;
  item.text = stored.text;
  item.image = ImageOfKind(stored.kind);
  item.value = static_cast<uint32_t>(stored.number);
  if (list_.GetHwnd())
    list_.InsertItem(at, item);
}

void CAlbumResvList::SetRowText(int at, const std::string& text, const std::string& path) {
  if (at < 0 || at >= static_cast<int>(rows_.size()))
    return;
  ReservationRow& row = rows_[static_cast<size_t>(at)];
  row.text = text;
  row.path = path;
  if (list_.GetHwnd()) {
    list_.SetItemText(at, 0, text);
    ui::InvalidateRect(list_.GetHwnd(), nullptr, true);
  }
}

void CAlbumResvList::Remove(int at) {
  // Out-of-range indices are ignored, so Remove(-1) on an empty list does nothing.
  if (at < 0 || at >= static_cast<int>(rows_.size()))
    return;
  rows_.erase(rows_.begin() + at);
  if (list_.GetHwnd())
    list_.DeleteItem(at);
}

void CAlbumResvList::AddRow(const ReservationRow& row) {
  Insert(static_cast<int>(rows_.size()), row);
  // In view type 2 (folders) each added row enables the rebuild button.
  if (mode_ == 2 && hooks_.rebuildButton)
    hooks_.rebuildButton(true);
  UpdateCaption();
}

void CAlbumResvList::ClearRows() {
  rows_.clear();
  recorded_ = 0;
  if (list_.GetHwnd())
    list_.DeleteAllItems();
  UpdateCaption();
}

void CAlbumResvList::ApplyReserveNotice(int kind, int32_t number, int position,
                                        const ReservationRow& added) {
  const int count = static_cast<int>(rows_.size());
  // position is 1-based and 0 means unknown, which makes at -1 and sends the cases below to their
  // fallbacks.
  const int at = position - 1;
  switch (kind) {
  case kReserveTaken:
    // A taken song leaves at its position when that is valid, otherwise the first row goes.
    Remove(at >= 0 && at < count ? at : 0);
    break;
  case kReserveRemoved: {
    // The row the queue names when it holds the number; otherwise the
    // first row with the number, the first row included.
    if (at >= 0 && at < count && rows_[static_cast<size_t>(at)].number == number) {
      Remove(at);
      break;
    }
    auto it = std::find_if(rows_.begin(), rows_.end(),
                           [&](const ReservationRow& r) { return r.number == number; });
    if (it != rows_.end())
      Remove(static_cast<int>(it - rows_.begin()));
    break;
  }
  case kReserveRemovedLast:
    Remove(count - 1);
    break;
  case kReserveCleared:
    rows_.clear();
    if (list_.GetHwnd())
      list_.DeleteAllItems();
    break;
  case kReserveAdded:
    Insert(static_cast<int>(rows_.size()), added);
    break;
  default:
    return;
  }
  UpdateCaption();
}

void CAlbumResvList::AfterRemoval(int first) {
  const int count = static_cast<int>(rows_.size());
  if (count > 0 && first >= 0) {
    // The row that moved into the first removed slot is selected, or the last row when the removal
    // reached the end: removing rows 3 and 4 of 5 leaves 3 rows and selects row 2.
    const int select = std::min(first, count - 1);
    list_.SetItemState(-1, 0, ui::LVIS_SELECTED);
    list_.SetItemState(select, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                       ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    list_.EnsureVisible(select);
  }
  if (mode_ == 2 && count == 0 && hooks_.rebuildButton)
    hooks_.rebuildButton(false);
  UpdateCaption();
  // Every user removal posts the replace command (2003) to the frame after the caption has been
  // updated.
  if (const ui::Hwnd frame = Frame())
    win::PostMessage(frame, win::WM_COMMAND, kReplaceCommand, 0);
}

void CAlbumResvList::RemoveSelected() {
  const std::vector<int> selected = list_.SelectedItems();
  if (selected.empty())
    return;
  // Removing from the back keeps the indices still to be removed pointing at the same rows, given
  // ascending selection indices.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it)
    Remove(*it);
  AfterRemoval(selected.front());
}

void CAlbumResvList::RemoveOnDoubleClick(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size()))
    return;
  // The first row stays while it is the song being sung.
  if (row == 0 && mode_ != 2 && album_) {
    // CurrentNumber is 0 before any song was taken, and then row 0 may go; in view type 2 the rows
    // are folders and the check is skipped.
    const int32_t current = album_->CurrentNumber();
    if (current != 0 && rows_.front().number == current)
      return;
  }
  Remove(row);
  AfterRemoval(row);
}

std::string CAlbumResvList::CaptionText() const {
  const int count = static_cast<int>(rows_.size());
  // View type 2 uses the folder captions and the other types use the reservation captions; a
  // non-empty list puts its row count into the caption's "%d".
  if (mode_ == 2)
    return count ? WithNumber(String(kResvFolderCaption), count) : String(kResvFolderNone);
  return count ? WithNumber(String(kResvCaption), count) : String(kResvCaptionNone);
}

void CAlbumResvList::UpdateCaption() {
  if (hooks_.caption)
    hooks_.caption(CaptionText());
}

void CAlbumResvList::DrawRow(const ui::DrawItem& item) {
  if (item.itemId < 0 || item.itemId >= static_cast<int>(rows_.size()) || !item.dc)
    return;
  gdi::Dc& dc = *item.dc;
  const ReservationRow& row = rows_[static_cast<size_t>(item.itemId)];
  const bool selected = (item.state & ui::ODS_SELECTED) != 0;
  const ui::ImageStrip& strip = list_.SmallImages();
  const int image = ImageOfKind(row.kind);
  const int32_t side = strip.side;
  dc.FillRect(item.rect, kWindow);
  // An image index past the strip is skipped; the icon is centred vertically and read from the
  // strip at image × side pixels.
  if (image < strip.Count())
    dc.BitBlt(item.rect.left + 1, item.rect.top + (item.rect.Height() - side) / 2, side, side,
              *strip.images, image * side, 0, gdi::kSrcCopy);
  const std::string text =
      row.number >= 1 ? std::to_string(row.number) + "  " + row.text : row.text;
  const int32_t left = item.rect.left + side + 3;
  // The highlight covers only the label: the text width plus 4 pixels, but never past the row's
  // right edge.
  const int32_t width = std::min(item.rect.right - left, dc.TextExtent(text).cx + 4);
  const gdi::Rect label{left, item.rect.top, left + width, item.rect.bottom};
  if (selected)
    dc.FillRect(label, kHighlight);
  if (item.state & ui::ODS_FOCUS)
    dc.FrameRect(label, selected ? kText : gdi::Rgb(128, 128, 128));
  dc.SetBkMode(gdi::kTransparent);
  dc.SetTextColor(selected ? kHighlightText : kText);
  gdi::Rect r{left + 2, item.rect.top, item.rect.right, item.rect.bottom};
  // Prefix processing is off, so a '&' in a title is drawn as it is.
  dc.DrawText(text, r, gdi::kDtLeft | gdi::kDtVCenter | gdi::kDtSingleLine | gdi::kDtNoPrefix);
}

void CAlbumResvList::OnNotify(const ui::NotifyHeader& header, ui::LParam lParam) {
  switch (header.code) {
  case ui::LVN_KEYDOWN: {
    const uint16_t key = reinterpret_cast<const ui::NotifyListKey*>(lParam)->key;
    // Delete removes the selection and Tab moves the focus to the tree through the hook. Any other
    // key reaches the frame with this pane's control id as lParam.
    if (key == ui::VK_DELETE) {
      RemoveSelected();
    } else if (key == ui::VK_TAB) {
      if (hooks_.focusTree)
        hooks_.focusTree();
    } else if (const ui::Hwnd frame = Frame()) {
      win::SendMessage(frame, win::WM_KEYDOWN, key, id_);
    }
    break;
  }
  case ui::LVN_BEGINDRAG:
    list_.BeginDrag(kReservesMarker);
    break;
  case ui::NM_DBLCLK:
    RemoveOnDoubleClick(reinterpret_cast<const ui::NotifyListView*>(lParam)->item);
    break;
  case ui::LVN_ITEMCHANGED: {
    const auto* told = reinterpret_cast<const ui::NotifyListView*>(lParam);
    // Changes that do not touch a single item's selection are ignored, but a notice for item -1
    // always passes; the info hook then gets the first selected row.
    if (!(told->changed & ui::LVIS_SELECTED) && told->item >= 0)
      break;
    const int first = list_.NextSelected(-1);
    if (first >= 0 && first < static_cast<int>(rows_.size()) && hooks_.showInfo)
      hooks_.showInfo(rows_[static_cast<size_t>(first)]);
    break;
  }
  default:
    break;
  }
}

ui::LResult CAlbumResvList::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  switch (message) {
  case win::WM_SIZE:
    ui::FillClientWith(GetHwnd(), list_.GetHwnd());
    return Default(message, wParam, lParam);
  case win::WM_SETFOCUS:
    // Focus given to the pane is handed to the list control so that its keys arrive.
    if (list_.GetHwnd())
      ui::SetFocus(list_.GetHwnd());
    return 0;
  case ui::WM_NOTIFY:
    // Only notices and draw requests from the list control's id are handled.
    if (wParam == kControlId && lParam)
      OnNotify(*reinterpret_cast<const ui::NotifyHeader*>(lParam), lParam);
    return 0;
  case ui::WM_DRAWITEM:
    if (wParam == kControlId && lParam) {
      DrawRow(*reinterpret_cast<const ui::DrawItem*>(lParam));
      return 1;
    }
    return 0;
  case win::WM_KEYDOWN:
    if (const ui::Hwnd frame = Frame())
      win::SendMessage(frame, win::WM_KEYDOWN, wParam, id_);
    return 0;
  case win::WM_COMMAND: {
    const uint16_t command = static_cast<uint16_t>(ui::LowWord(wParam));
    if (command == kDropCommand) {
      // Songs dropped here are taken as the frame's refresh takes them.
      if (lParam == kSongListId) {
        if (const ui::Hwnd frame = Frame())
          win::PostMessage(frame, win::WM_COMMAND, kRefreshCommand, kSongListId);
      } else if (lParam == kTreeId && hooks_.treeFolderDropped) {
        hooks_.treeFolderDropped();
      }
      return 0;
    }
    // Any other command is recorded, and select all is also carried out on the list.
    commands_.push_back(command);
    if (command == kSelectAllCommand)
      list_.SelectAll();
    return 0;
  }
  default:
    return Default(message, wParam, lParam);
  }
}

} // namespace album
