// The album manager's tree in album mode: the album root with the song
// count; under it the my-album root with the store's lists, the title index
// (its groups mapped to the album's title lists), the singers in collation
// order, the sub-albums of the current mode and the search result. Labels
// are "name (count)". Items hold keys (a list's id, a title list's number,
// a singer's position, a sub-album's number), never pointers into the
// album, so a refill after the album changes cannot read a freed list.
// Owner's thread only.
#pragma once

#include "album/manager/alb_list_ctrl.h"
#include "platform/sys/drives.h"
#include "platform/ui/frame/tree_ctrl.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace album {

// Item values of the album-mode groups.
inline constexpr uint32_t kTreeAlbumRoot = 32769;
inline constexpr uint32_t kTreeMyAlbumRoot = 32770;
inline constexpr uint32_t kTreeTitleIndex = 32771;
inline constexpr uint32_t kTreeSingers = 32772;
inline constexpr uint32_t kTreeSubAlbums = 32773;
inline constexpr uint32_t kTreeSearchResult = 32774;
inline constexpr uint32_t kTreeTitleItem = 32775;
// Folder mode: bit 30 marks its items; the placeholder child of a drive or
// folder not yet expanded.
inline constexpr uint32_t kTreeFolderRoot = 0x40000000;
inline constexpr uint32_t kTreeDrive = 0x40000002;
inline constexpr uint32_t kTreeFolder = 0x40000004;
inline constexpr uint32_t kTreePlaceholder = 0xFFFFFFFF;

// The string ids of the labels.
inline constexpr uint32_t kStrAlbumRoot = 6004;
inline constexpr uint32_t kStrMyAlbumUnloaded = 199;
inline constexpr uint32_t kStrTitleIndex = 200;
inline constexpr uint32_t kStrSingers = 201;
inline constexpr uint32_t kStrSearchResult = 202;
inline constexpr uint32_t kStrSubAlbums = 203;
inline constexpr uint32_t kStrNoSinger = 32784;
inline constexpr uint32_t kStrFirstTitleGroup = 60000;
inline constexpr uint32_t kStrNewList = 50034;
inline constexpr uint32_t kStrFolderRoot = 6016;
inline constexpr uint32_t kStrRemovable = 6005;

// Commands of the tree.
inline constexpr uint16_t kCmdNewList = 32821;
inline constexpr uint16_t kCmdDeleteList = 32822;

// Name limits: the editor's in the my-album branch and for a sub-album,
// and a stored list name's.
inline constexpr size_t kMyAlbumEditLimit = 55;
inline constexpr size_t kSubAlbumEditLimit = 48;
inline constexpr size_t kListNameLimit = 59;

// The title lists of the album.
inline constexpr int kTitleListCount = 41;

// What an item stands for.
enum class AlbumTreeKind {
  AlbumRoot,
  MyAlbumRoot,
  TitleIndex,
  Singers,
  SubAlbums,
  SearchResult,
  TitleList, // key: the title list's number
  MyAlbum,   // key: the list's id in the store
  Singer,    // key: the singer's position
  SubAlbum,  // key: the sub-album's number
};

struct AlbumTreeKey {
  AlbumTreeKind kind = AlbumTreeKind::AlbumRoot;
  int32_t key = 0;
  friend bool operator==(const AlbumTreeKey&, const AlbumTreeKey&) = default;
};

// What the tree shows of the album; the host gives one over its catalogue,
// tests a fake.
class AlbumTreeSource {
public:
  struct Named {
    int32_t key = 0;   // the list id, singer position or sub-album number
    std::string name;  // code-page bytes, without the count
    int32_t count = 0; // songs
  };
  virtual ~AlbumTreeSource() = default;
  virtual std::string String(uint32_t id) = 0;
  virtual int32_t TotalSongs() = 0;
  // [AlbManager] Intl: 0 shows the first fourteen title groups too.
  virtual int Intl() = 0;
  // The songs of title list 0 to 40.
  virtual int32_t TitleListCount(int list) = 0;
  // The my-album store: its header name (nullopt before it is loaded) and
  // its lists in order, keyed by their ids.
  virtual std::optional<std::string> MyAlbumHeader() = 0;
  virtual std::vector<Named> MyAlbumLists() = 0;
  // Singers keyed by their position in the album's singer index; empty
  // when the album has none.
  virtual std::vector<Named> Singers() = 0;
  // Sub-albums 1 to N of the current mode, keyed by number.
  virtual std::vector<Named> SubAlbums() = 0;

  // The song numbers of a title list, my-album list, singer or sub-album,
  // and a song's title, singer and (when asked for) text excerpt; nullopt
  // for no song.
  struct SongTexts {
    std::string title, singer, text; // code-page bytes
  };
  virtual std::vector<int32_t> SongsOf(const AlbumTreeKey& key) = 0;
  virtual std::optional<SongTexts> Song(int32_t number, bool withText) = 0;

  // Changes of the store and the album. A new list's unique id (below 0
  // when it could not be added); a list addressed by its id; a sub-album
  // by its number and old name. False when refused.
  virtual int32_t AddMyAlbum(std::string_view name) = 0;
  virtual bool RemoveMyAlbum(int32_t id) = 0;
  virtual bool RenameMyAlbum(int32_t id, std::string_view name) = 0;
  virtual void SetMyAlbumHeader(std::string_view name) = 0;
  virtual bool RenameSubAlbum(int32_t number, std::string_view oldName,
                              std::string_view newName) = 0;
  // Writes the store when it changed.
  virtual void SaveMyAlbums() {}
  // A my-album list's songs: appended at its end, numbers it holds already
  // (or twice among them) left out, the number appended (-1: no list has
  // the id); removed wherever they stand, false when no list has the id.
  virtual int32_t AppendMyAlbumSongs(int32_t id, const std::vector<int32_t>& numbers) {
    (void)id;
    (void)numbers;
    return -1;
  }
  virtual bool RemoveMyAlbumSongs(int32_t id, const std::vector<int32_t>& numbers) {
    (void)id;
    (void)numbers;
    return false;
  }
};

// "name (count)".
std::string AlbumTreeLabel(std::string_view name, int32_t count);
// The label up to the blank before its last "(": the name without its count.
std::string AlbumTreeName(std::string_view label);

// The view holding the tree control. Choosing an item (a selection by
// mouse or code at once; one moved by Up or Down 500 ms after the last
// move, timer 1) calls the choose hook, which fills the song list. Keys
// other than Up, Down and Tab go on to the frame (the view's grandparent)
// as WM_KEYDOWN with lParam 5000.
class CAlbumTree : public ui::ScreenWindow, public ui::DropTarget {
public:
  static constexpr uint32_t kControlId = 5000;
  static constexpr uint32_t kSelectTimer = 1;
  static constexpr uint32_t kSelectDelayMs = 500;

  explicit CAlbumTree(AlbumTreeSource& source) : source_(source) {}
  ~CAlbumTree() override;

  // The view as a child of parent with the tree control filling it; false
  // when not made. The tree works without a window too.
  bool Create(ui::Hwnd parent, gdi::Rect rect);

  using ChooseHook = std::function<void(ui::TreeItem item, std::optional<AlbumTreeKey> key)>;
  void SetChooseHook(ChooseHook hook) { choose_ = std::move(hook); }
  // The item whose contents the song list shows (0: none yet).
  ui::TreeItem Current() const { return tree_.Exists(current_) ? current_ : 0; }
  ui::TreeCtrl& Tree() { return tree_; }
  const ui::TreeCtrl& Tree() const { return tree_; }

  AlbumTreeSource& Source() { return source_; }
  // The view type shown: 0 the album, 1 and 2 the drives and folders.
  int ViewType() const { return viewType_; }
  void SetViewType(int type) { viewType_ = type; }

  // Empties the tree and fills it from the source.
  void FillAlbum();
  // Empties the tree.
  void Clear();

  // Folder mode: the root (string 6016) and a drive item per drive of the
  // provider (the process's unless set), each with the placeholder "*"
  // until it is first expanded.
  void SetDriveProvider(sys::DriveProvider* drives) { drives_ = drives; }
  void FillFolders();
  // Lists a drive's or folder's sub-folders under it, the first time only:
  // sorted, or in the drive's own order on a remote drive; images 7 and 8
  // for a folder holding song files. False when it was filled already.
  bool FillFolder(ui::TreeItem item);
  // A drive's or folder's stored path with its trailing backslash ("C:",
  // "D:\songs\pop") and Linux folder; empty for other items.
  std::string FolderPath(ui::TreeItem item) const;
  std::string LinuxFolder(ui::TreeItem item) const;
  // Selects the folder of a saved CurrDir, expanding the folders on the
  // way: the text of string 6016, a drive that is not fixed, a missing
  // folder or an empty text give "C:". The item (0 when there is no C:).
  ui::TreeItem RestoreFolder(std::string_view saved);

  std::optional<AlbumTreeKey> KeyOf(ui::TreeItem item) const;
  // The item standing for the key; 0 when none does.
  ui::TreeItem ItemOf(const AlbumTreeKey& key) const;
  // The item of a group value (32769 to 32774).
  ui::TreeItem GroupItem(uint32_t value) const;
  // True when the item lies strictly below the my-album root.
  bool InMyAlbum(ui::TreeItem item) const;

  // A new my-album list named from string 50034 with the next free number,
  // appended, selected and opened for editing; its item (0 when the store
  // refused).
  ui::TreeItem NewList();
  // Removes the selected my-album list from the store and the tree; false
  // when the selection is no list.
  bool DeleteList();

  // The item's key as [AlbViewOne] CurrFolder keeps it: a group's value
  // ("32771"), or the kind and key of a title list, list, singer or
  // sub-album ("title:40", "list:7", "singer:3", "sub:2"); empty for none.
  std::string SavedKey(ui::TreeItem item) const;
  // Opens the album root and selects the item of a saved key, opening the
  // way to it; an unknown or stale key selects the title index. The item.
  ui::TreeItem Restore(std::string_view saved);

  // Selects the current item's parent (nothing at the root); the item.
  ui::TreeItem UpLevel();
  // The songs of an item: its list's, the search result's; none for groups.
  std::vector<int32_t> SongsOf(ui::TreeItem item) const;

  // Appends songs to the my-album list of target, leaving out numbers it
  // holds already; a move first takes them out of the list they came from
  // (fromKey, a SavedKey), and songs moved onto their own list stay. Both
  // labels follow the counts, and target becomes the list TargetList
  // gives. The number appended; -1 when target is no list.
  int AppendSongs(ui::TreeItem target, const std::vector<int32_t>& numbers, bool move,
                  std::string_view fromKey);
  // Removes songs from the my-album list of item; false when it is none.
  bool RemoveSongs(ui::TreeItem item, const std::vector<int32_t>& numbers);
  // The list the song list's copy and move to a list go to: the one last
  // appended to, else the first; 0 when there is no list.
  ui::TreeItem TargetList() const;
  // The item a SavedKey names; 0 when none does.
  ui::TreeItem ItemOfSavedKey(std::string_view saved) const;

  // Searches by kind (0 title and 1 singer: begins with the text; 2 the
  // text excerpt: contains it), blanks left out and ASCII letters folded,
  // the current item's songs (narrow) or the whole album's; the matches
  // become the search result's songs, its label counts them, and it is
  // selected. The number found.
  int Search(int kind, std::string_view text, bool narrow);
  const std::vector<int32_t>& SearchResults() const { return results_; }

  // Drags and drops. Songs dragged from the song list drop on the item
  // under the mouse (shown as the drop target while they are over it); the
  // drop hook gets that item and the effect once the drag has ended. In
  // view types 1 and 2 a folder is dragged to the reservation list; the
  // item a drag began at is kept for it.
  void SetDragHolder(AlbDragData* holder) { holder_ = holder; }
  using DropHook = std::function<void(ui::TreeItem target, uint32_t effect)>;
  void SetDropHook(DropHook hook) { drop_ = std::move(hook); }
  ui::TreeItem DragItem() const { return tree_.Exists(dragItem_) ? dragItem_ : 0; }
  // The right button went up over the tree at the screen point.
  void SetMenuHook(std::function<void(gdi::Point screen)> hook) { menu_ = std::move(hook); }
  TreeDropState DropState() const;
  uint32_t DragEnter(const ui::DragState& drag) override;
  uint32_t DragOver(const ui::DragState& drag) override;
  void DragLeave() override;
  uint32_t Drop(const ui::DragState& drag) override;

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;

private:
  uint32_t Over(const ui::DragState& drag);
  void BeginDrag(ui::TreeItem item);
  void OnNotify(ui::NotifyHeader& header);
  ui::LResult OnBeginEdit(ui::NotifyTreeLabel& told);
  ui::LResult OnEndEdit(ui::NotifyTreeLabel& told);
  void Choose(ui::TreeItem item);
  // A list's label rewritten with its count of songs now.
  void Relabel(ui::TreeItem item);
  ui::TreeItem Add(ui::TreeItem parent, std::string_view text, int image, int selectedImage,
                   uint32_t value, AlbumTreeKey key);

  AlbumTreeSource& source_;
  ui::TreeCtrl tree_;
  std::map<ui::TreeItem, AlbumTreeKey> keys_;
  std::map<ui::TreeItem, int32_t> counts_;
  std::vector<int32_t> results_;
  ChooseHook choose_;
  ui::TreeItem current_ = 0;
  int32_t lastTarget_ = -1; // the id of the list last appended to
  AlbDragData* holder_ = nullptr;
  DropHook drop_;
  std::function<void(gdi::Point)> menu_;
  ui::TreeItem dragItem_ = 0;
  uint16_t lastKey_ = 0;
  bool delaying_ = false;
  int viewType_ = 0;

  struct FolderNode {
    std::string linux;  // the folder's Linux path
    std::string stored; // "X:"
    int driveType = 0;
    bool filled = false;
  };
  sys::DriveProvider* drives_ = nullptr;
  std::map<ui::TreeItem, FolderNode> folders_;
};

} // namespace album
