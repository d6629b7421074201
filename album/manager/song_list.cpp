/*
 * Implements the song list pane: a pane window holding a virtual list control whose rows come
 * either from `songs_` (song numbers, when `showsSongs_` is set) or from `rows_` (entries, files,
 * drives). The control keeps only a row count, and each cell's text is supplied on request by
 * `Answer`, which reads song records through a 64-slot cache. Every fill replaces the backing
 * vector, switches the column set and then calls `Fill`, so that the count matches and stale
 * cached records are dropped. Selections become reservation rows for the frame's take hook, while
 * cut, paste, delete and copy-to-list act on favourite lists only through hooks. Messages reach
 * the pane as `WM_NOTIFY` from the control (id 5001) and `WM_COMMAND` from the frame.
 */
#include "album/manager/song_list.h"

#include "album/albumtext.h"
#include "album/manager/resv_list.h"
#include "album/songprobe.h"
#include "platform/sys/ascii.h"
#include "platform/sys/codepage.h"
#include "platform/sys/collator.h"
#include "platform/sys/drives.h"
#include "platform/sys/files.h"
#include "platform/sys/ini.h"
#include "platform/ui/frame/frame_widget.h"
#include "platform/ui/modal/messagebox.h"
#include "platform/ui/window/input.h"
#include "platform/win/dispatch.h"

#include <algorithm>

namespace album {
namespace {

constexpr const char* kPaneClass = "VexoAlbumSongPane";
constexpr uint16_t kNewListCommand = 32821, kDeleteListCommand = 32822;
constexpr gdi::Colour kWindow = gdi::Rgb(255, 255, 255);
// Indexed by the `ColumnSet` value; heading string ids run on from `kHeadings[s]`, so the drive
// set's four headings are 50017 to 50020.
constexpr size_t kColumnCounts[3] = {5, 5, 4};
constexpr uint32_t kHeadings[3] = {kStrSongHeadings, kStrFileHeadings, kStrDriveHeadings};

// Style 0 gives large icons, 1 the report and any other value the list view; `SetStyle` turns
// every other value into 3.
uint32_t ViewOfStyle(int style) {
  return style == 0 ? ui::LVS_ICON : style == 1 ? ui::LVS_REPORT : ui::LVS_LIST;
}

// The reservation value of a song file's kind (0 for other kinds).
int32_t ReserveValueOfKind(int32_t kind) {
  // A zero result means the file kind cannot be reserved; `SelectedForReservation` uses this as
  // its test.
  switch (kind) {
  case kFileKindVx3:
    return -1;
  case kFileKindSb3:
    return -2;
  case kFileKindSw3:
    return -5;
  case kFileKindMid:
    return -3;
  case kFileKindKar:
    return -4;
  default:
    return 0;
  }
}

// The type byte of a song that is taken as a reservation: 't', 'b', 'w' in
// either case (upper case marks a downloaded song).
bool Reservable(char type) {
  // Lower-casing lets upper-case type bytes through too, so 'T' counts like 't'.
  const char t = static_cast<char>(sys::AsciiLower(type));
  return t == 't' || t == 'b' || t == 'w';
}

// Only the first "%s" is replaced; text without one comes back unchanged.
std::string WithText(std::string text, std::string_view value) {
  const size_t at = text.find("%s");
  if (at != std::string::npos)
    text.replace(at, 2, value);
  return text;
}

} // namespace

// The vectors are function statics, so the returned references stay valid; `None` or any other
// value gets the empty vector.
const std::vector<int32_t>& DefaultColumnWidths(ColumnSet set) {
  static const std::vector<int32_t> kSongs = {155, 55, 55, 55, 150};
  static const std::vector<int32_t> kFiles = {110, 55, 90, 115, 110};
  static const std::vector<int32_t> kDrives = {130, 110, 65, 160};
  static const std::vector<int32_t> kNone;
  switch (set) {
  case ColumnSet::Songs:
    return kSongs;
  case ColumnSet::Files:
    return kFiles;
  case ColumnSet::Drives:
    return kDrives;
  default:
    return kNone;
  }
}

bool CAlbumSongList::Create(ui::Hwnd parent, uint32_t id) {
  ui::RegisterFrameClassOnce<CAlbumSongList>(kPaneClass, 0, kWindow);
  id_ = id;
  // Only sets with no widths yet get the defaults, so widths already read by `SetConfig` survive.
  for (int s = 0; s < 3; ++s)
    if (widths_[static_cast<size_t>(s)].empty())
      widths_[static_cast<size_t>(s)] = DefaultColumnWidths(static_cast<ColumnSet>(s));
  // Both windows start at 10 by 10; `WM_SIZE` stretches the list over the pane.
  const win::CreateParams p = ui::ChildWindowParams(kPaneClass, parent, id, {0, 0, 10, 10}, this);
  if (!win::CreateWindow(p))
    return false;
  ui::ListCtrl::Options options;
  options.virtualRows = true;
  // With virtual rows the control asks for each cell through `LVN_GETDISPINFO`; `AcceptDrops` must
  // succeed as well or `Create` reports failure.
  return list_.Create(GetHwnd(), kControlId, {0, 0, 10, 10}, ViewOfStyle(style_), options) &&
         list_.AcceptDrops();
}

ui::Hwnd CAlbumSongList::Frame() const {
  // Zero when the pane has no window yet or its parent has no parent.
  const ui::Hwnd parent = GetHwnd() ? win::GetParent(GetHwnd()) : 0;
  return parent ? win::GetParent(parent) : 0;
}

// Every set is reset to its defaults and then overlaid with the file's values, negatives clamped
// to 0: Column2=-5 becomes width 0, and a missing key keeps the default.
void CAlbumSongList::SetConfig(std::string iniPath) {
  config_ = std::move(iniPath);
  for (int s = 0; s < 3; ++s) {
    const std::vector<int32_t>& defaults = DefaultColumnWidths(static_cast<ColumnSet>(s));
    std::vector<int32_t>& widths = widths_[static_cast<size_t>(s)];
    widths.assign(defaults.begin(), defaults.end());
    for (size_t c = 0; c < widths.size(); ++c)
      widths[c] =
          std::max<int32_t>(0, sys::IniGetInt(config_, kColumnSections[static_cast<size_t>(s)],
                                              "Column" + std::to_string(c), defaults[c]));
  }
}

void CAlbumSongList::SetImages(ui::ImageStrip small, ui::ImageStrip large) {
  list_.SetSmallImages(std::move(small));
  list_.SetLargeImages(std::move(large));
}

void CAlbumSongList::SetContext(Context context) {
  context_ = std::move(context);
}

void CAlbumSongList::SetStyle(int style) {
  // Applied to the control at once when it exists; otherwise `Create` uses it.
  style_ = style == 0 || style == 1 ? style : 3;
  if (list_.GetHwnd())
    list_.SetView(ViewOfStyle(style_));
}

// Columns --------------------------------------------------------------------

void CAlbumSongList::TakeWidths() {
  // No set shown means no columns to read.
  if (set_ == ColumnSet::None)
    return;
  std::vector<int32_t>& widths = widths_[static_cast<size_t>(set_)];
  // Bounded by both counts, so a control with more columns than the set never writes past the
  // vector.
  for (int c = 0; c < list_.ColumnCount() && static_cast<size_t>(c) < widths.size(); ++c)
    widths[static_cast<size_t>(c)] = list_.ColumnWidth(c);
}

void CAlbumSongList::UseColumns(ColumnSet set) {
  // Returning for the same set keeps the columns and their live widths as they are.
  if (set == set_)
    return;
  // Must be read before `set_` changes: widths are written only when a set was shown before, not
  // on the first `UseColumns`.
  const bool changing = set_ != ColumnSet::None;
  // The widths have to be taken before the columns are deleted, or the user's resizing of the set
  // being left would be lost.
  TakeWidths();
  while (list_.ColumnCount() > 0)
    list_.DeleteColumn(0);
  set_ = set;
  if (set != ColumnSet::None) {
    const size_t s = static_cast<size_t>(set);
    for (size_t c = 0; c < kColumnCounts[s]; ++c)
      list_.InsertColumn(
          static_cast<int>(c),
          {sys::FromUtf8Lossy(String(kHeadings[s] + static_cast<uint32_t>(c))), widths_[s][c]});
  }
  // The set just left keeps its widths in the file.
  if (changing)
    WriteColumnWidths();
}

std::array<std::vector<int32_t>, 3> CAlbumSongList::ColumnWidths() const {
  std::array<std::vector<int32_t>, 3> out = widths_;
  if (set_ != ColumnSet::None) {
    // Only the shown set differs from `widths_`; the other two are as last taken.
    std::vector<int32_t>& widths = out[static_cast<size_t>(set_)];
    for (int c = 0; c < list_.ColumnCount() && static_cast<size_t>(c) < widths.size(); ++c)
      widths[static_cast<size_t>(c)] = list_.ColumnWidth(c);
  }
  return out;
}

void CAlbumSongList::WriteColumnWidths() const {
  // Without `SetConfig` nothing is persisted.
  if (config_.empty())
    return;
  const auto widths = ColumnWidths();
  for (size_t s = 0; s < 3; ++s)
    for (size_t c = 0; c < widths[s].size(); ++c)
      sys::IniWriteString(config_, kColumnSections[s], "Column" + std::to_string(c),
                          std::to_string(widths[s][c]));
}

// Fills ----------------------------------------------------------------------

void CAlbumSongList::Fill(int count) {
  // Setting the count to zero first clears the control's rows even when the new count equals the
  // old one.
  list_.SetItemCount(0);
  list_.SetItemCount(count);
  list_.EnsureVisible(0);
  // Zero marks a slot empty, since `Record` never stores a number below 1.
  for (auto& slot : cache_)
    slot.first = 0;
}

void CAlbumSongList::Reset() {
  // Counts every reset; `Resets()` exposes it.
  ++resets_;
  showsSongs_ = false;
  songs_.clear();
  rows_.clear();
  Fill(0);
}

void CAlbumSongList::ShowSongs(std::vector<int32_t> numbers) {
  showsSongs_ = true;
  songs_ = std::move(numbers);
  rows_.clear();
  UseColumns(ColumnSet::Songs);
  Fill(static_cast<int>(songs_.size()));
}

void CAlbumSongList::ShowEntries(std::vector<ListRow> entries) {
  showsSongs_ = false;
  songs_.clear();
  for (ListRow& e : entries) {
    // Only one trailing blank is cut per label.
    if (!e.text.empty() && e.text.back() == ' ')
      e.text.pop_back();
    e.kind = kKindEntry;
  }
  rows_ = std::move(entries);
  UseColumns(ColumnSet::Songs);
  Fill(static_cast<int>(rows_.size()));
}

void CAlbumSongList::ShowFolder(const std::string& linuxFolder, const std::string& storedFolder,
                                int32_t kind) {
  showsSongs_ = false;
  songs_.clear();
  rows_.clear();
  UseColumns(ColumnSet::Files);
  std::vector<ListRow> folders, files;
  // An unreadable folder leaves the list empty.
  if (auto entries = sys::ListFolder(linuxFolder)) {
    for (const sys::FileEntry& e : *entries) {
      if (e.name == "." || e.name == "..")
        continue;
      const std::string name = sys::FromUtf8Lossy(e.name);
      ListRow row;
      row.text = name;
      row.path = storedFolder + name;
      const std::string date = FormatFileTime(e.modified);
      if (e.isFolder) {
        row.kind = kKindEntry;
        // Folders get the separator on their stored path and skip the kind filter, so sub-folders
        // always show.
        row.path += '\\';
        row.columns = {"", "", date, storedFolder};
        folders.push_back(std::move(row));
        continue;
      }
      row.kind = FileKindByExtension(e.name);
      if (kind != kKindAll && row.kind != kind)
        continue;
      // The extension column is upper-cased and empty without a dot: "song.mid" gives "MID".
      const size_t dot = e.name.rfind('.');
      const std::string extension =
          dot == std::string::npos ? std::string() : sys::AsciiUppered(e.name.substr(dot + 1));
      row.columns = {extension, FormatSizeKB(e.size), date, storedFolder};
      files.push_back(std::move(row));
    }
  }
  // Each part in the album's collation order.
  const sys::Collator collator;
  // Stable sorts keep the listing order of names the collator treats as equal; folders then files
  // are joined afterwards.
  const auto byName = [&](const ListRow& a, const ListRow& b) {
    return collator.Compare(a.text, b.text) < 0;
  };
  std::stable_sort(folders.begin(), folders.end(), byName);
  std::stable_sort(files.begin(), files.end(), byName);
  rows_ = std::move(folders);
  rows_.insert(rows_.end(), std::make_move_iterator(files.begin()),
               std::make_move_iterator(files.end()));
  Fill(static_cast<int>(rows_.size()));
}

void CAlbumSongList::ShowDrives(const std::vector<sys::DriveInfo>& drives) {
  showsSongs_ = false;
  songs_.clear();
  rows_.clear();
  UseColumns(ColumnSet::Drives);
  for (const sys::DriveInfo& d : drives) {
    // The two floppy letters are never asked.
    if (d.letter == 'A' || d.letter == 'B' || d.letter == 'a' || d.letter == 'b')
      continue;
    ListRow row;
    row.value = d.letter;
    row.kind = kKindEntry;
    row.text = std::string(1, d.letter) + ":";
    if (!d.label.empty())
      row.text += " " + sys::FromUtf8Lossy(d.label);
    row.path = std::string(1, d.letter) + ":\\";
    // A type outside 0 to 6 is shown as 0; the type itself is the string id of the first column.
    const int type = d.type >= 0 && d.type <= 6 ? d.type : 0;
    row.columns = {sys::FromUtf8Lossy(String(static_cast<uint32_t>(type))),
                   FormatSizeUnit(d.freeBytes), FormatSizeUnit(d.totalBytes)};
    rows_.push_back(std::move(row));
  }
  Fill(static_cast<int>(rows_.size()));
}

const SongRecord* CAlbumSongList::Record(int32_t number) const {
  if (!album_ || number < 1)
    return nullptr;
  // Numbers share a slot by their remainder modulo 64, so reading 70 evicts 6; a returned pointer
  // lasts only until that slot is refilled.
  auto& slot = cache_[static_cast<size_t>(number) % cache_.size()];
  if (slot.first != number) {
    // A failed read leaves the slot as it was and yields null.
    if (!album_->SongRecordOf(number, slot.second))
      return nullptr;
    slot.first = number;
  }
  return &slot.second;
}

void CAlbumSongList::Answer(ui::NotifyListDisplay& asked) {
  // A negative item is ignored.
  if (asked.item < 0)
    return;
  const size_t i = static_cast<size_t>(asked.item);
  if (showsSongs_) {
    if (i >= songs_.size())
      return;
    const int32_t number = songs_[i];
    asked.value = static_cast<uint32_t>(number);
    const SongRecord* r = Record(number);
    // Without a record the first column shows the no-title string, the others stay empty and the
    // image is that of `kKindAll`.
    if (!r) {
      asked.text = asked.subItem == 0 ? sys::FromUtf8Lossy(String(kStrNoTitle)) : "";
      asked.image = ImageOfKind(kKindAll);
      return;
    }
    asked.image = ImageOfKind(KindOfTypeByte(static_cast<uint8_t>(r->type)));
    switch (asked.subItem) {
    case 0:
      asked.text = FieldText(r->title);
      if (asked.text.empty())
        asked.text = sys::FromUtf8Lossy(String(kStrNoTitle));
      break;
    case 1:
      asked.text = FieldText(r->singer);
      break;
    case 2:
      asked.text = FieldText(r->lyricist);
      break;
    case 3:
      asked.text = FieldText(r->composer);
      break;
    case 4:
      asked.text = FieldText(r->excerpt);
      break;
    default:
      break;
    }
    return;
  }
  if (i >= rows_.size())
    return;
  const ListRow& row = rows_[i];
  asked.value = static_cast<uint32_t>(row.value);
  asked.image = ImageOfKind(row.kind);
  // Column n above 0 comes from `columns[n-1]`; a row with fewer columns leaves the text
  // untouched.
  if (asked.subItem == 0)
    asked.text = row.text;
  else if (static_cast<size_t>(asked.subItem) <= row.columns.size())
    asked.text = row.columns[static_cast<size_t>(asked.subItem - 1)];
}

// Opening and taking --------------------------------------------------------

std::vector<ReservationRow> CAlbumSongList::SelectedForReservation() const {
  std::vector<ReservationRow> out;
  for (int i : list_.SelectedItems()) {
    const size_t at = static_cast<size_t>(i);
    // Songs qualify by type byte, and their kind comes from the lower-cased byte.
    if (showsSongs_) {
      if (at >= songs_.size())
        continue;
      const int32_t number = songs_[at];
      const SongRecord* r = Record(number);
      if (!r || !Reservable(r->type))
        continue;
      out.push_back({number,
                     FieldText(r->title),
                     {},
                     KindOfTypeByte(static_cast<uint8_t>(sys::AsciiLower(r->type)))});
      continue;
    }
    if (at >= rows_.size())
      continue;
    const ListRow& row = rows_[at];
    // View type 1 takes song files (value from their kind, path as text and path); view type 2
    // takes only entries; other view types take no rows.
    if (mode_ == 1) {
      if (const int32_t value = ReserveValueOfKind(row.kind))
        out.push_back({value, row.path, row.path, row.kind});
    } else if (mode_ == 2 && row.kind == kKindEntry) {
      out.push_back({row.value, row.path, row.path, kKindEntry});
    }
  }
  return out;
}

void CAlbumSongList::Refresh() {
  // Counted even when nothing is selected or taken.
  ++refreshes_;
  const std::vector<ReservationRow> taken = SelectedForReservation();
  if (!taken.empty() && hooks_.take)
    hooks_.take(taken);
}

void CAlbumSongList::OpenSelection() {
  const int first = list_.NextSelected(-1);
  if (first < 0)
    return;
  // In view types other than 2, an entry opens in the tree instead of being taken.
  if (!showsSongs_ && static_cast<size_t>(first) < rows_.size() &&
      rows_[static_cast<size_t>(first)].kind == kKindEntry && mode_ != 2) {
    if (hooks_.openEntry)
      hooks_.openEntry(rows_[static_cast<size_t>(first)]);
    return;
  }
  // In view type 2 any row, entry or file, goes to `openEntry`.
  if (!showsSongs_ && mode_ == 2) {
    if (static_cast<size_t>(first) < rows_.size() && hooks_.openEntry)
      hooks_.openEntry(rows_[static_cast<size_t>(first)]);
    return;
  }
  const std::vector<ReservationRow> taken = SelectedForReservation();
  if (taken.empty())
    return;
  if (hooks_.take)
    hooks_.take(taken);
  // The frame is asked to replace the queue only in view types 0 and 1, after the take hook has
  // run.
  if (mode_ == 0 || mode_ == 1)
    if (const ui::Hwnd frame = Frame())
      win::PostMessage(frame, win::WM_COMMAND, songcmd::kReplace, 0);
}

// Commands -------------------------------------------------------------------

CAlbumSongList::EditStates CAlbumSongList::Edit() const {
  EditStates s;
  // Cut and copy need songs shown and album mode; delete also needs a favourite list.
  const bool selection = showsSongs_ && list_.SelectedCount() > 0 && context_.albumMode;
  s.cut = s.copy = selection;
  s.paste = context_.albumMode && context_.favourite && !held_.numbers.empty();
  s.remove = selection && context_.favourite;
  return s;
}

void CAlbumSongList::HoldSelection(bool move) {
  // Each hold replaces the previous one; the source key later refuses a paste into the same item.
  held_.numbers.clear();
  held_.move = move;
  held_.sourceKey = context_.key;
  // Cut marks are taken off every row first.
  list_.SetItemState(-1, 0, ui::LVIS_CUT);
  const std::vector<int> selected = list_.SelectedItems();
  for (int i : selected)
    if (static_cast<size_t>(i) < songs_.size())
      held_.numbers.push_back(songs_[static_cast<size_t>(i)]);
  // The selection is cleared, and only a cut marks the rows it held.
  list_.SetItemState(-1, 0, ui::LVIS_SELECTED);
  if (move)
    for (int i : selected)
      list_.SetItemState(i, ui::LVIS_CUT, ui::LVIS_CUT);
}

void CAlbumSongList::Paste() {
  if (held_.numbers.empty() || !context_.favourite || !context_.albumMode)
    return;
  // Pasting into the item the songs were held from is refused with a warning.
  if (held_.sourceKey == context_.key) {
    ui::MessageBox(String(kStrPasteRefused), String(kStrCaption), ui::MB_OK | ui::MB_ICONWARNING,
                   GetHwnd());
    return;
  }
  std::vector<int32_t> added;
  // Numbers already shown or repeated in the hold are dropped: held {3,5,3} over shown {5} gives
  // {3}.
  for (int32_t n : held_.numbers)
    if (std::find(songs_.begin(), songs_.end(), n) == songs_.end() &&
        std::find(added.begin(), added.end(), n) == added.end())
      added.push_back(n);
  // Numbers the list holds already are dropped from the holder.
  held_.numbers = added;
  if (added.empty())
    return;
  // Nothing shows as pasted that the list's store did not take.
  if (!hooks_.appendSongs || !hooks_.appendSongs(added))
    return;
  songs_.insert(songs_.end(), added.begin(), added.end());
  showsSongs_ = true;
  UseColumns(ColumnSet::Songs);
  list_.SetItemCount(static_cast<int>(songs_.size()));
}

void CAlbumSongList::Delete() {
  if (!Edit().remove)
    return;
  if (!noQuestions_) {
    const int answer =
        ui::MessageBox(WithText(String(kStrDeleteQuestion), context_.name), String(kStrCaption),
                       ui::MB_YESNO | ui::MB_ICONWARNING, GetHwnd());
    if (answer != ui::IDYES)
      return;
  }
  // Every selected index must map to a shown song, and the hook must accept, before anything is
  // erased.
  const std::vector<int> selected = list_.SelectedItems();
  std::vector<int32_t> numbers;
  for (int i : selected)
    if (static_cast<size_t>(i) < songs_.size())
      numbers.push_back(songs_[static_cast<size_t>(i)]);
  if (numbers.size() != selected.size() || !hooks_.removeSongs || !hooks_.removeSongs(numbers))
    return;
  // The selection is walked from its end, so with ascending indices each erase leaves the indices
  // still to come in place.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it)
    songs_.erase(songs_.begin() + *it);
  Fill(static_cast<int>(songs_.size()));
}

std::vector<int32_t> CAlbumSongList::SelectedSongs() const {
  std::vector<int32_t> numbers;
  if (showsSongs_)
    for (int i : list_.SelectedItems())
      if (static_cast<size_t>(i) < songs_.size())
        numbers.push_back(songs_[static_cast<size_t>(i)]);
  return numbers;
}

void CAlbumSongList::ToList(bool move) {
  const std::vector<int32_t> numbers = SelectedSongs();
  // Without a favourite list there is nowhere to put them.
  if (numbers.empty() || !Edit().copy || !hooks_.toList || hooks_.toList(numbers, move) < 0)
    return;
  ui::MessageBox(String(move ? kStrMovedToList : kStrCopiedToList), String(kStrCaption),
                 ui::MB_OK | ui::MB_ICONINFORMATION, GetHwnd());
}

bool CAlbumSongList::Command(uint16_t id) {
  // True for every known id even when the action did nothing; false leaves the command to the
  // caller.
  switch (id) {
  case songcmd::kCut:
  case songcmd::kCopy:
    if (Edit().cut)
      HoldSelection(id == songcmd::kCut);
    return true;
  case songcmd::kPaste:
    Paste();
    return true;
  case songcmd::kCopyToList:
  case songcmd::kMoveToList:
    ToList(id == songcmd::kMoveToList);
    return true;
  case songcmd::kDelete:
    Delete();
    return true;
  case songcmd::kSelectAll:
    list_.SelectAll();
    return true;
  default:
    return false;
  }
}

// Messages -------------------------------------------------------------------

void CAlbumSongList::OnNotify(const ui::NotifyHeader& header, ui::LParam lParam) {
  switch (header.code) {
  case ui::LVN_GETDISPINFO:
    Answer(*reinterpret_cast<ui::NotifyListDisplay*>(lParam));
    break;
  case ui::LVN_KEYDOWN: {
    const uint16_t key = reinterpret_cast<const ui::NotifyListKey*>(lParam)->key;
    const ui::Hwnd frame = Frame();
    // Backspace goes up a level; Enter and a double click share `OpenSelection`; Delete only acts
    // with a selection.
    if (key == ui::VK_BACK) {
      if (frame)
        win::PostMessage(frame, win::WM_COMMAND, songcmd::kUpLevel, 0);
    } else if (key == ui::VK_RETURN) {
      OpenSelection();
    } else if (key == ui::VK_DELETE) {
      if (list_.SelectedCount() > 0)
        Delete();
    } else if (key == ui::VK_TAB) {
      if (hooks_.focusReserves)
        hooks_.focusReserves();
    } else if (frame) {
      // The control id goes as lParam, so the frame can tell which list the key came from.
      win::SendMessage(frame, win::WM_KEYDOWN, key, id_);
    }
    break;
  }
  case ui::NM_DBLCLK:
    if (reinterpret_cast<const ui::NotifyListView*>(lParam)->item >= 0)
      OpenSelection();
    break;
  case ui::LVN_BEGINDRAG:
    list_.BeginDrag(kSongsMarker);
    break;
  case ui::NM_RCLICK:
    // The context menu is offered only in view type 0.
    if (mode_ == 0 && hooks_.contextMenu)
      hooks_.contextMenu(ui::ClientToScreen(
          list_.GetHwnd(), reinterpret_cast<const ui::NotifyListView*>(lParam)->point));
    break;
  case ui::LVN_ITEMCHANGED: {
    // Only one row's selection shows in the status pane: a change of every
    // row at once (select all, clear) reads no record.
    const auto* told = reinterpret_cast<const ui::NotifyListView*>(lParam);
    if (told->item < 0 || !(told->changed & ui::LVIS_SELECTED))
      break;
    // The row shown in the status pane is the first selected one, not necessarily the one whose
    // state changed.
    const int first = list_.NextSelected(-1);
    if (first < 0)
      break;
    if (showsSongs_ && static_cast<size_t>(first) < songs_.size()) {
      if (hooks_.showSong)
        hooks_.showSong(songs_[static_cast<size_t>(first)]);
    } else if (static_cast<size_t>(first) < rows_.size() && hooks_.showFile) {
      hooks_.showFile(rows_[static_cast<size_t>(first)]);
    }
    break;
  }
  default:
    break;
  }
}

ui::LResult CAlbumSongList::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  switch (message) {
  case win::WM_SIZE:
    ui::FillClientWith(GetHwnd(), list_.GetHwnd());
    return Default(message, wParam, lParam);
  case win::WM_SETFOCUS:
    if (list_.GetHwnd())
      ui::SetFocus(list_.GetHwnd());
    return 0;
  case ui::WM_NOTIFY:
    // Notices from any other child or without data are ignored.
    if (wParam == kControlId && lParam)
      OnNotify(*reinterpret_cast<const ui::NotifyHeader*>(lParam), lParam);
    return 0;
  case win::WM_KEYDOWN:
    if (const ui::Hwnd frame = Frame())
      win::SendMessage(frame, win::WM_KEYDOWN, wParam, id_);
    return 0;
  case win::WM_COMMAND: {
    const uint16_t command = static_cast<uint16_t>(ui::LowWord(wParam));
    // A drop carrying the reservation list's id means reservation rows landed here; other drops
    // are consumed without effect.
    if (command == kDropCommand) {
      if (lParam == CAlbumResvList::kControlId && hooks_.reservesDropped)
        hooks_.reservesDropped();
      return 0;
    }
    // Every other command is recorded before handling, including the two forwarded to the frame.
    commands_.push_back(command);
    // The favourite-list commands of the pop-up menu belong to the tree.
    if (command == kNewListCommand || command == kDeleteListCommand) {
      if (const ui::Hwnd frame = Frame())
        win::PostMessage(frame, win::WM_COMMAND, command, 0);
      return 0;
    }
    Command(command);
    return 0;
  }
  default:
    return Default(message, wParam, lParam);
  }
}

} // namespace album
