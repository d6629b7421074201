// The album manager's song list pane: a view holding a virtual list control
// (id 5001) that shows what the tree's current item holds: the songs of an
// album context (only their numbers are held; each row's texts are read
// when the row is drawn), group entries, a folder's files (sub-folders
// first, each part in collation order, filtered by kind) or the drives.
// Large icons, list and report (styles 0, 3, 1); the report's columns come
// in three sets (songs, files, drives) whose widths live in config.ini
// [SongColumn], [FileColumn] and [DriveColumn] as Column0, Column1, ...
//
// Enter and a double click open the first selected item (an entry opens in
// the tree; songs and song files become reservations); Backspace goes up a
// level; Delete removes songs from a favourite list after asking; Tab gives
// the focus to the reservation list; other keys go on to the frame (the
// view's grandparent) as WM_KEYDOWN with lParam 5001. Cut and copy hold
// the selected songs for a paste into a favourite list. Owner's thread
// only.
#pragma once

#include "album/manager/alb_list_ctrl.h"
#include "album/manager/manager_album.h"
#include "album/songrecord.h"
#include "platform/ui/frame/list_ctrl.h"
#include "platform/ui/window/screen.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sys {
struct DriveInfo;
}

namespace album {

// Item value of an entry that stands for a group, drive or folder.
inline constexpr int32_t kKindEntry = 90099;

inline constexpr uint32_t kStrNoTitle = 32780;
inline constexpr uint32_t kStrSongHeadings = 50007, kStrFileHeadings = 50012;
inline constexpr uint32_t kStrDriveHeadings = 50017;
inline constexpr uint32_t kStrPasteRefused = 50043, kStrDeleteQuestion = 50046;
inline constexpr uint32_t kStrCaption = 40000;
inline constexpr uint32_t kStrMovedToList = 50044, kStrCopiedToList = 50045;

// Commands of the song list.
namespace songcmd {
inline constexpr uint16_t kCut = 32817, kCopy = 32818, kPaste = 32819;
inline constexpr uint16_t kCopyToList = 32820, kMoveToList = 32823, kDelete = 32824;
inline constexpr uint16_t kSelectAll = 32825, kUpLevel = 32802, kReplace = 2003;
} // namespace songcmd

// The column sets and their default widths.
enum class ColumnSet { None = -1, Songs = 0, Files = 1, Drives = 2 };
inline constexpr std::array<const char*, 3> kColumnSections = {"SongColumn", "FileColumn",
                                                               "DriveColumn"};
const std::vector<int32_t>& DefaultColumnWidths(ColumnSet set);

// One row that is not a song: an entry, a file or a drive.
struct ListRow {
  int32_t value = 0;                // an entry's key, a drive's letter, 0 for files
  std::string text;                 // code-page bytes
  std::string path;                 // code-page bytes: a file's or folder's stored path
  int32_t kind = kKindAll;          // 90099 for entries, the file kind of a file
  std::vector<std::string> columns; // the report's further columns
};

class CAlbumSongList : public ui::ScreenWindow {
public:
  static constexpr uint32_t kControlId = 5001;

  // What the pane asks of the frame.
  struct Hooks {
    std::function<std::string(uint32_t id)> string;               // UTF-8
    std::function<void(int32_t number)> showSong;                 // status pane 2
    std::function<void(const ListRow& row)> showFile;             // status pane 2
    std::function<void(const ListRow& entry)> openEntry;          // in the tree
    std::function<void(const std::vector<ReservationRow>&)> take; // to the reservation list
    std::function<void()> focusReserves;
    // The favourite-list actions: the songs removed from the list shown,
    // appended to the list shown. False when refused.
    std::function<bool(const std::vector<int32_t>&)> removeSongs;
    std::function<bool(const std::vector<int32_t>&)> appendSongs;
    // Copies or moves songs into the list the tree names as the target:
    // the number appended, below 0 when there is no list.
    std::function<int(const std::vector<int32_t>&, bool move)> toList;
    // Reservation rows were dropped here: they leave the reservation list.
    std::function<void()> reservesDropped;
    // The right button went up at the screen point (album mode only).
    std::function<void(gdi::Point screen)> contextMenu;
  };

  // What the tree's current item is.
  struct Context {
    std::string key;        // stable key of the item (empty: none)
    std::string name;       // its name, for the questions (UTF-8)
    bool albumMode = true;  // view type 0
    bool favourite = false; // a favourite list (in the my-album branch)
  };

  // The songs cut or copied.
  struct Held {
    std::vector<int32_t> numbers;
    bool move = false;
    std::string sourceKey;
  };

  // A visible child of parent with the list filling it; false when not made.
  bool Create(ui::Hwnd parent, uint32_t id = kControlId);
  uint32_t ControlId() const { return id_; }
  void SetAlbum(ManagerAlbum* album) { album_ = album; }
  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  // Where the column widths live; read at once.
  void SetConfig(std::string iniPath);
  void SetImages(ui::ImageStrip small, ui::ImageStrip large);
  AlbListCtrl& List() { return list_; }
  const AlbListCtrl& List() const { return list_; }
  // The frame's drag-data holder: the selection is dragged as "@s", and
  // reservation rows dropped here leave the reservation list.
  void SetDragHolder(AlbDragData* holder) { list_.SetHolder(holder); }

  int Mode() const { return mode_; }
  void SetMode(int mode) { mode_ = mode; }
  void SetContext(Context context);
  const Context& CurrentContext() const { return context_; }

  // The display style (0 large icons, 3 list, 1 report).
  int Style() const { return style_; }
  void SetStyle(int style);

  // Fills. Reset empties the list; the others replace what it shows.
  void Reset();
  void ShowSongs(std::vector<int32_t> numbers);
  // Entries (kind 90099): a trailing blank of a label is cut.
  void ShowEntries(std::vector<ListRow> entries);
  // The files of a folder (a Linux folder, its stored path ending in the
  // separator): sub-folders first, then files of the kind (90100 all).
  void ShowFolder(const std::string& linuxFolder, const std::string& storedFolder, int32_t kind);
  void ShowDrives(const std::vector<sys::DriveInfo>& drives);
  // What is shown: songs (numbers) or rows.
  bool ShowsSongs() const { return showsSongs_; }
  const std::vector<int32_t>& Songs() const { return songs_; }
  const std::vector<ListRow>& Rows() const { return rows_; }
  int Count() const { return list_.Count(); }
  ColumnSet Columns() const { return set_; }

  // The refresh the frame runs for the view type: the selection taken as
  // reservation rows (songs, song files or folders, as
  // SelectedForReservation gives them). Counted.
  void Refresh();
  void Reload() { ++reloads_; }
  int Refreshes() const { return refreshes_; }
  int Resets() const { return resets_; }
  int Reloads() const { return reloads_; }

  // The open operation on the first selected item (Enter, double click).
  void OpenSelection();
  // The selected songs as reservation rows, in list order: songs of type
  // 't', 'b', 'w' (album mode), song files of kinds 90101 to 90105 (view
  // type 1) or folders (view type 2).
  std::vector<ReservationRow> SelectedForReservation() const;

  // Commands: cut, copy, paste, copy and move to the target list, delete,
  // select all.
  bool Command(uint16_t id);
  int SelectedCount() const { return list_.SelectedCount(); }
  // The list-command states: cut and copy need a selection in album mode;
  // paste songs held and a favourite list shown; delete a selection in a
  // favourite list.
  struct EditStates {
    bool cut = false, copy = false, paste = false, remove = false;
  };
  EditStates Edit() const;
  const Held& HeldSongs() const { return held_; }
  // Delete asks first unless this is set.
  void SetNoQuestions(bool on) { noQuestions_ = on; }

  // The column widths of each set, the shown set's taken from the control.
  std::array<std::vector<int32_t>, 3> ColumnWidths() const;
  // Writes the widths of every set to the config file.
  void WriteColumnWidths() const;

  // Commands posted to the view.
  const std::vector<uint16_t>& Commands() const { return commands_; }

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;

private:
  void UseColumns(ColumnSet set);
  void TakeWidths();
  void Fill(int count);
  void OnNotify(const ui::NotifyHeader& header, ui::LParam lParam);
  void Answer(ui::NotifyListDisplay& asked);
  const SongRecord* Record(int32_t number) const;
  void Paste();
  void Delete();
  void ToList(bool move);
  std::vector<int32_t> SelectedSongs() const;
  void HoldSelection(bool move);
  std::string String(uint32_t id) const { return hooks_.string ? hooks_.string(id) : ""; }
  ui::Hwnd Frame() const;

  uint32_t id_ = kControlId;
  ManagerAlbum* album_ = nullptr;
  Hooks hooks_;
  AlbListCtrl list_;
  std::string config_;
  int mode_ = 0;
  int style_ = 3;
  Context context_;
  bool showsSongs_ = false;
  std::vector<int32_t> songs_;
  std::vector<ListRow> rows_;
  ColumnSet set_ = ColumnSet::None;
  std::array<std::vector<int32_t>, 3> widths_;
  Held held_;
  bool noQuestions_ = false;
  int refreshes_ = 0, resets_ = 0, reloads_ = 0;
  std::vector<uint16_t> commands_;
  // The last records read, by number: a row asks once per column.
  mutable std::array<std::pair<int32_t, SongRecord>, 64> cache_{};
};

} // namespace album
