/*
 * Runs the album manager's tree pane, which shows either the album or the drives and their
 * folders. The album view has a root, the my-album group, title groups, singers, sub-albums and
 * the search result. keys_ gives each album item its kind and key, counts_ holds the song counts
 * shown on lists, and folders_ holds each drive or folder item's paths; Clear empties all three
 * together. A selection change, Restore, RestoreFolder or UpLevel lead to Choose, which relabels
 * the item and reports it through choose_. A drop records its effect in the shared holder and
 * posts kDropCommand to this window, so drop_ runs only after the drag ends.
 */
#include "album/manager/album_tree.h"

#include "album/query.h"
#include "album/songprobe.h"
#include "platform/sys/ascii.h"
#include "platform/sys/codepage.h"
#include "platform/sys/collator.h"
#include "platform/ui/window/cursor.h"
#include "platform/ui/window/input.h"
#include "platform/win/dispatch.h"
#include "platform/win/timer.h"

#include <algorithm>
#include <cstdio>

namespace album {
namespace {

// Posted to the view itself after the list shown was renamed.
constexpr uint16_t kRenamedCommand = 0x7E01;

// Images of bitmap 152.
constexpr int kImageRoot = 9;
constexpr int kImageItem = 5, kImageItemSelected = 6;

// The title groups shown: with Intl 0 the first fourteen (lists 0 to 13),
// always the fifteenth (list 40), then the remaining 26 (lists 14 to 39).
std::vector<std::pair<uint32_t, int>> TitleGroups(int intl) {
  std::vector<std::pair<uint32_t, int>> out;
  // With Intl 0 this gives 41 pairs: strings first to first+13 for lists 0 to 13, first+14 for
  // list 40, then first+15 to first+40 for lists 14 to 39. Any other Intl gives only the last 27.
  if (intl == 0)
    for (int i = 0; i < 14; ++i)
      out.emplace_back(kStrFirstTitleGroup + i, i);
  out.emplace_back(kStrFirstTitleGroup + 14, 40);
  for (int i = 0; i < 26; ++i)
    out.emplace_back(kStrFirstTitleGroup + 15 + i, 14 + i);
  return out;
}

// Only the first "%s" is replaced, and a format without one is returned as it is: "*%s*" with
// "none" gives "*none*".
std::string Formatted(const std::string& format, std::string_view text) {
  std::string out;
  const size_t at = format.find("%s");
  if (at == std::string::npos)
    return format;
  out = format.substr(0, at);
  out += text;
  out += format.substr(at + 2);
  return out;
}

// The format with its first number conversion ("%d", "%ld", "%-ld") given.
std::string WithNumber(const std::string& format, int number) {
  // The text runs from the '%' to the next 'd'. So "List %-ld" with 3 gives "List 3". A format
  // with no '%' gets a space and the number appended, and one with no later 'd' is returned
  // without the number.
  const size_t at = format.find('%');
  if (at == std::string::npos)
    return format + " " + std::to_string(number);
  size_t end = format.find('d', at);
  if (end == std::string::npos)
    return format;
  return format.substr(0, at) + std::to_string(number) + format.substr(end + 1);
}

} // namespace

// "Rock" with 12 gives "Rock (12)"; AlbumTreeName undoes it.
std::string AlbumTreeLabel(std::string_view name, int32_t count) {
  return std::string(name) + " (" + std::to_string(count) + ")";
}

// The name is cut at the last '(' only when a space comes before it: "Rock (12)" gives "Rock".
// Text after the '(' is not checked, so "My (demo)" also gives "My". "(12)" and "A(b)" come back
// whole.
std::string AlbumTreeName(std::string_view label) {
  const size_t open = label.rfind('(');
  if (open == std::string_view::npos || open == 0 || label[open - 1] != ' ')
    return std::string(label);
  return std::string(label.substr(0, open - 1));
}

constexpr const char* kAlbumTreeClass = "VexoAlbumTree";

// The window may already be gone when the object is destroyed; only a live handle is destroyed.
CAlbumTree::~CAlbumTree() {
  if (GetHwnd())
    win::DestroyWindow(GetHwnd());
}

// The class is registered once per process. Its factory returns null because each window is made
// with this object passed in p.object. Any step that fails returns false. The last step registers
// this object as the tree control's drop target, so drags go to this object's DragEnter, DragOver
// and Drop.
bool CAlbumTree::Create(ui::Hwnd parent, gdi::Rect rect) {
  static const bool registered = [] {
    return ui::RegisterScreenClass({kAlbumTreeClass, 0,
                                    // Made only with its object: the view needs its album.
                                    []() -> std::unique_ptr<ui::ScreenWindow> { return nullptr; },
                                    nullptr, gdi::Rgb(255, 255, 255)});
  }();
  (void)registered;
  win::CreateParams p;
  p.className = kAlbumTreeClass;
  p.style = win::WS_CHILD | win::WS_VISIBLE;
  p.parent = parent;
  p.x = rect.left;
  p.y = rect.top;
  p.width = rect.right - rect.left;
  p.height = rect.bottom - rect.top;
  p.object = this;
  if (!win::CreateWindow(p))
    return false;
  // The tree control fills the client area at its origin; WM_SIZE keeps it that way.
  if (!tree_.Create(GetHwnd(), kControlId, {0, 0, rect.right - rect.left, rect.bottom - rect.top}))
    return false;
  // Lists are renamed by clicking their selected label.
  tree_.SetEditOnClick(true);
  return ui::RegisterDragDrop(tree_.GetHwnd(), this);
}

// albumMode is view type 0. currentIsLeaf also holds when nothing is current. selectionInMyAlbum
// looks at the selection, not at the current item.
TreeDropState CAlbumTree::DropState() const {
  const ui::TreeItem current = Current();
  return {viewType_ == 0, !current || !tree_.HasChildren(current), InMyAlbum(tree_.Selection())};
}

// DragEnter, DragOver and Drop all share this. Only an accepted drag highlights the item under the
// cursor; a refused one clears the highlight by passing 0.
uint32_t CAlbumTree::Over(const ui::DragState& drag) {
  const uint32_t effect =
      AlbDropEffect(MarkerOf(drag.data), kControlId, (drag.keys & ui::MK_SHIFT) != 0, DropState());
  tree_.SetDropHighlight(effect ? tree_.HitTest(drag.point).item : 0);
  return effect;
}

uint32_t CAlbumTree::DragEnter(const ui::DragState& drag) {
  return Over(drag);
}

uint32_t CAlbumTree::DragOver(const ui::DragState& drag) {
  return Over(drag);
}

void CAlbumTree::DragLeave() {
  tree_.SetDropHighlight(0);
}

uint32_t CAlbumTree::Drop(const ui::DragState& drag) {
  // The effect is worked out again at the drop point, so the drop never takes an effect that
  // DragOver did not offer there.
  const uint32_t effect = Over(drag);
  if (effect == ui::DROPEFFECT_NONE)
    return effect;
  if (holder_) {
    holder_->effect = effect;
    holder_->dropSource = SourceOfMarker(MarkerOf(drag.data));
  }
  // The target stays highlighted until the drop is handled, after the drag.
  win::PostMessage(GetHwnd(), win::WM_COMMAND, kDropCommand, SourceOfMarker(MarkerOf(drag.data)));
  return effect;
}

// Drags start only in view type 2 and need the holder. The item must be one of folders_, and the
// tree root is refused.
void CAlbumTree::BeginDrag(ui::TreeItem item) {
  // Only folders are dragged, to be built from.
  if (viewType_ != 2 || !holder_ || !folders_.count(item) || item == tree_.Root())
    return;
  dragItem_ = item;
  // The marker stays in the shared holder while DoDragDrop runs and is cleared once it returns.
  // This lets the panes tell a drag in progress from none.
  holder_->marker = std::string(kTreeMarker);
  ui::DragRequest request;
  request.source = tree_.GetHwnd();
  request.data = DragBytes(kTreeMarker);
  request.allowed = ui::DROPEFFECT_MOVE;
  // The image is built from an empty strip and this item's image index alone.
  request.image = CompositeDragImage({}, {tree_.Data(item)->image});
  ui::DoDragDrop(request);
  holder_->marker.clear();
}

// For folder items KeyOf gives nullopt, so choose_ gets no key for them.
void CAlbumTree::Choose(ui::TreeItem item) {
  current_ = item;
  // A list's label follows its songs, which may have changed since the fill.
  Relabel(item);
  if (choose_)
    choose_(item, KeyOf(item));
}

// Only lists of songs are relabelled: my-album lists, sub-albums, singers and title lists. Singers
// and sub-albums always show a count, even 0. My-album and title lists with no songs show the bare
// name, as FillAlbum does. The new count is stored in counts_.
void CAlbumTree::Relabel(ui::TreeItem item) {
  const std::optional<AlbumTreeKey> key = KeyOf(item);
  if (!key || (key->kind != AlbumTreeKind::MyAlbum && key->kind != AlbumTreeKind::SubAlbum &&
               key->kind != AlbumTreeKind::Singer && key->kind != AlbumTreeKind::TitleList))
    return;
  const int32_t count = static_cast<int32_t>(SongsOf(item).size());
  const std::string name = AlbumTreeName(tree_.Data(item)->text);
  tree_.SetText(item, count > 0 || key->kind == AlbumTreeKind::SubAlbum ||
                              key->kind == AlbumTreeKind::Singer
                          ? AlbumTreeLabel(name, count)
                          : name);
  counts_[item] = count;
}

// Saved keys are compared item by item across keys_; deleted items are skipped.
ui::TreeItem CAlbumTree::ItemOfSavedKey(std::string_view saved) const {
  if (saved.empty())
    return 0;
  for (const auto& [item, key] : keys_)
    if (tree_.Exists(item) && SavedKey(item) == saved)
      return item;
  return 0;
}

// Returns -1 when the target is not a my-album list or the append fails. Otherwise it returns the
// source's count of songs added.
int CAlbumTree::AppendSongs(ui::TreeItem target, const std::vector<int32_t>& numbers, bool move,
                            std::string_view fromKey) {
  const std::optional<AlbumTreeKey> key = KeyOf(target);
  if (!key || key->kind != AlbumTreeKind::MyAlbum)
    return -1;
  // Only a move looks for the source list. A copy leaves from at 0; 0 is never in keys_, so
  // KeyOf(0) is empty and nothing is removed.
  const ui::TreeItem from = move ? ItemOfSavedKey(fromKey) : 0;
  // Songs moved onto the list they come from stay where they are.
  if (from == target)
    return 0;
  const std::optional<AlbumTreeKey> fromList = KeyOf(from);
  // Songs are removed only when they come from another my-album list. A move from a title list,
  // singer or search result therefore adds without removing anything.
  if (fromList && fromList->kind == AlbumTreeKind::MyAlbum) {
    source_.RemoveMyAlbumSongs(fromList->key, numbers);
    Relabel(from);
  }
  const int32_t added = source_.AppendMyAlbumSongs(key->key, numbers);
  if (added < 0)
    return -1;
  Relabel(target);
  // TargetList uses this remembered list first.
  lastTarget_ = key->key;
  return added;
}

bool CAlbumTree::RemoveSongs(ui::TreeItem item, const std::vector<int32_t>& numbers) {
  const std::optional<AlbumTreeKey> key = KeyOf(item);
  if (!key || key->kind != AlbumTreeKind::MyAlbum || !source_.RemoveMyAlbumSongs(key->key, numbers))
    return false;
  Relabel(item);
  return true;
}

// Uses the last list appended to while it is still in the tree. Otherwise it takes the first
// my-album list, and 0 when there are none.
ui::TreeItem CAlbumTree::TargetList() const {
  if (const ui::TreeItem last = ItemOf({AlbumTreeKind::MyAlbum, lastTarget_}); last)
    return last;
  const std::vector<ui::TreeItem> lists = tree_.Children(GroupItem(kTreeMyAlbumRoot));
  return lists.empty() ? 0 : lists.front();
}

// The search result gives the cached results_. Groups, the root and folder items give nothing.
std::vector<int32_t> CAlbumTree::SongsOf(ui::TreeItem item) const {
  const std::optional<AlbumTreeKey> key = KeyOf(item);
  if (!key)
    return {};
  switch (key->kind) {
  case AlbumTreeKind::SearchResult:
    return results_;
  case AlbumTreeKind::TitleList:
  case AlbumTreeKind::MyAlbum:
  case AlbumTreeKind::Singer:
  case AlbumTreeKind::SubAlbum:
    return source_.SongsOf(*key);
  default:
    return {};
  }
}

// Selecting the parent normally chooses it through TVN_SELCHANGED. It is chosen directly when that
// did not make it current, for example while the arrow-key timer is pending. The top item has no
// parent and gives 0.
ui::TreeItem CAlbumTree::UpLevel() {
  const ui::TreeItem parent = tree_.Parent(Current());
  if (!parent)
    return 0;
  tree_.Select(parent, ui::TVC_UNKNOWN);
  if (Current() != parent)
    Choose(parent);
  return parent;
}

// Only the items below the my-album group count; the group itself does not. Nothing counts in the
// folder view, where the group is missing.
bool CAlbumTree::InMyAlbum(ui::TreeItem item) const {
  const ui::TreeItem mine = GroupItem(kTreeMyAlbumRoot);
  if (!mine || item == mine)
    return false;
  for (ui::TreeItem p = tree_.Parent(item); p != 0; p = tree_.Parent(p))
    if (p == mine)
      return true;
  return false;
}

ui::TreeItem CAlbumTree::NewList() {
  const ui::TreeItem mine = GroupItem(kTreeMyAlbumRoot);
  if (!mine)
    return 0;
  // The count of lists plus one; a number a list already has is skipped,
  // so that no two lists share a name.
  const std::string format = source_.String(kStrNewList);
  std::vector<std::string> taken;
  for (ui::TreeItem item : tree_.Children(mine))
    taken.push_back(AlbumTreeName(tree_.Data(item)->text));
  int number = static_cast<int>(taken.size()) + 1;
  std::string name;
  for (;; ++number) {
    name = std::string(sys::CutBytes(WithNumber(format, number), kListNameLimit));
    if (std::find(taken.begin(), taken.end(), name) == taken.end())
      break;
  }
  // The tree item is added only after the source accepted the list. The new item is then selected
  // and its label editor opened, so the user names the list at once.
  const int32_t id = source_.AddMyAlbum(name);
  if (id < 0)
    return 0;
  const ui::TreeItem item =
      Add(mine, name, kImageItem, kImageItemSelected, 0, {AlbumTreeKind::MyAlbum, id});
  counts_[item] = 0;
  tree_.Expand(mine, ui::TVE_EXPAND);
  tree_.Select(item, ui::TVC_UNKNOWN);
  tree_.EditLabel(item);
  return item;
}

// Works on the selection, not on the current item. It removes only a my-album list, and the tree
// item goes only after the source removed the list.
bool CAlbumTree::DeleteList() {
  const ui::TreeItem item = tree_.Selection();
  const std::optional<AlbumTreeKey> key = KeyOf(item);
  if (!InMyAlbum(item) || !key || key->kind != AlbumTreeKind::MyAlbum)
    return false;
  if (!source_.RemoveMyAlbum(key->key))
    return false;
  // current_ is cleared so that no deleted handle is left as the item shown.
  if (current_ == item)
    current_ = 0;
  keys_.erase(item);
  counts_.erase(item);
  tree_.Delete(item);
  return true;
}

namespace {

struct SavedPrefix {
  AlbumTreeKind kind;
  const char* prefix;
};
// A saved key is the prefix and the list's key: a my-album list with key 7 saves as "list:7".
constexpr SavedPrefix kSavedPrefixes[] = {{AlbumTreeKind::TitleList, "title:"},
                                          {AlbumTreeKind::MyAlbum, "list:"},
                                          {AlbumTreeKind::Singer, "singer:"},
                                          {AlbumTreeKind::SubAlbum, "sub:"}};

} // namespace

// Other album kinds, such as groups, the root and the search result, save the item's value as a
// number. Folder items have no key and save as empty text.
std::string CAlbumTree::SavedKey(ui::TreeItem item) const {
  const std::optional<AlbumTreeKey> key = KeyOf(item);
  if (!key)
    return {};
  for (const SavedPrefix& p : kSavedPrefixes)
    if (p.kind == key->kind)
      return p.prefix + std::to_string(key->key);
  return std::to_string(tree_.Data(item)->value);
}

// The root is expanded and skipped in the search. A missing or unknown key falls back to the title
// index group, which is then chosen even without a window.
ui::TreeItem CAlbumTree::Restore(std::string_view saved) {
  const ui::TreeItem root = tree_.Root();
  if (!root)
    return 0;
  tree_.Expand(root, ui::TVE_EXPAND);
  ui::TreeItem target = 0;
  if (!saved.empty()) {
    for (const auto& [item, key] : keys_)
      if (tree_.Exists(item) && item != root && SavedKey(item) == saved) {
        target = item;
        break;
      }
  }
  if (!target)
    target = GroupItem(kTreeTitleIndex);
  tree_.EnsureVisible(target);
  tree_.Select(target, ui::TVC_UNKNOWN);
  if (!GetHwnd() || Current() != target)
    Choose(target);
  return target;
}

// Returns the number of songs found. An unknown kind matches nothing and leaves the result empty.
int CAlbumTree::Search(int kind, std::string_view text, bool narrow) {
  const std::string pattern = QueryKey(text);
  std::vector<int32_t> songs;
  // Narrowing searches the current item's songs. When that item is the search result, the previous
  // results are searched again, refining them. A wide search joins every title group's songs.
  if (narrow) {
    const std::optional<AlbumTreeKey> key = KeyOf(Current());
    if (key && key->kind == AlbumTreeKind::SearchResult)
      songs = results_;
    else if (key)
      songs = source_.SongsOf(*key);
  } else {
    for (ui::TreeItem item : tree_.Children(GroupItem(kTreeTitleIndex)))
      if (const std::optional<AlbumTreeKey> key = KeyOf(item)) {
        const std::vector<int32_t> some = source_.SongsOf(*key);
        songs.insert(songs.end(), some.begin(), some.end());
      }
  }
  std::vector<int32_t> found;
  for (int32_t number : songs) {
    const std::optional<AlbumTreeSource::SongTexts> song =
        source_.Song(number, kind == kQueryByText);
    if (!song)
      continue;
    bool match = false;
    switch (kind) {
    case kQueryByTitle:
      // Titles and singers must match as a prefix; a text query matches anywhere. Both count only
      // a return of 1 as a match.
      match = MatchPrefix(pattern, QueryKey(song->title)) == 1;
      break;
    case kQueryBySinger:
      match = MatchPrefix(pattern, QueryKey(song->singer)) == 1;
      break;
    case kQueryByText:
      match = FindSubstringDbcs(pattern, QueryKey(song->text)) == 1;
      break;
    default:
      break;
    }
    if (match)
      found.push_back(number);
  }
  results_ = std::move(found);
  const ui::TreeItem item = GroupItem(kTreeSearchResult);
  if (item) {
    tree_.SetText(item, AlbumTreeLabel(source_.String(kStrSearchResult),
                                       static_cast<int32_t>(results_.size())));
    // Selecting the root first makes selecting the result a real change, so the result is chosen
    // again even if it was already selected.
    tree_.Select(tree_.Root(), ui::TVC_UNKNOWN);
    tree_.Select(item, ui::TVC_UNKNOWN);
  }
  return static_cast<int>(results_.size());
}

// A nonzero return refuses the edit. Only the my-album header, my-album lists and sub-albums can
// be edited, each with its own length limit.
ui::LResult CAlbumTree::OnBeginEdit(ui::NotifyTreeLabel& told) {
  const std::optional<AlbumTreeKey> key = KeyOf(told.item.item);
  if (!key)
    return 1;
  switch (key->kind) {
  case AlbumTreeKind::MyAlbumRoot:
  case AlbumTreeKind::MyAlbum:
    tree_.SetEditLimit(kMyAlbumEditLimit);
    break;
  case AlbumTreeKind::SubAlbum:
    tree_.SetEditLimit(kSubAlbumEditLimit);
    break;
  default:
    return 1;
  }
  // The editor shows the bare name.
  told.text = key->kind == AlbumTreeKind::MyAlbumRoot ? told.item.data.text
                                                      : AlbumTreeName(told.item.data.text);
  return 0;
}

// Returning 1 accepts told.text as the new label; 0 keeps the old one. A cancelled or empty edit
// changes nothing.
ui::LResult CAlbumTree::OnEndEdit(ui::NotifyTreeLabel& told) {
  const ui::TreeItem item = told.item.item;
  const std::optional<AlbumTreeKey> key = KeyOf(item);
  if (!key || !told.text || told.text->empty())
    return 0;
  const std::string name = *told.text;
  const int32_t count = counts_.count(item) ? counts_.at(item) : 0;
  switch (key->kind) {
  case AlbumTreeKind::MyAlbumRoot:
    source_.SetMyAlbumHeader(name);
    return 1;
  case AlbumTreeKind::MyAlbum: {
    // A name already used by a sibling list is refused, and keepEditing keeps the editor open.
    for (ui::TreeItem sibling : tree_.Children(tree_.Parent(item)))
      if (sibling != item && AlbumTreeName(tree_.Data(sibling)->text) == name) {
        told.keepEditing = true;
        return 0;
      }
    // The name is stored cut to kListNameLimit. The label adds the count only when the list has
    // songs.
    const std::string stored(sys::CutBytes(name, kListNameLimit));
    if (!source_.RenameMyAlbum(key->key, stored))
      return 0;
    told.text = count > 0 ? AlbumTreeLabel(stored, count) : stored;
    // The list shown is chosen again under its new name once the label is
    // set (the pane's caption names it).
    if (item == Current() && GetHwnd())
      win::PostMessage(GetHwnd(), win::WM_COMMAND, kRenamedCommand, item);
    return 1;
  }
  case AlbumTreeKind::SubAlbum: {
    const std::string old = AlbumTreeName(told.item.data.text);
    // A sub-album is renamed in the source only when its name changed. Its label always shows the
    // count.
    if (name != old && !source_.RenameSubAlbum(key->key, old, name))
      return 0;
    told.text = AlbumTreeLabel(name, count);
    return 1;
  }
  default:
    return 0;
  }
}

void CAlbumTree::OnNotify(ui::NotifyHeader& header) {
  switch (header.code) {

  // Keys other than up, down and Tab go to the window two levels up, with this pane's control id
  // in lParam. lastKey_ lets the selection handler tell arrow moves apart.
  case ui::TVN_KEYDOWN: {
    const uint16_t key = reinterpret_cast<const ui::NotifyTreeKey&>(header).key;
    lastKey_ = key;
    if (key != ui::VK_UP && key != ui::VK_DOWN && key != ui::VK_TAB && GetHwnd()) {
      const ui::Hwnd frame = win::GetParent(win::GetParent(GetHwnd()));
      if (frame)
        win::SendMessage(frame, win::WM_KEYDOWN, key, kControlId);
    }
    break;
  }
  case ui::TVN_SELCHANGED: {
    const auto& told = reinterpret_cast<const ui::NotifyTreeView&>(header);
    const bool moved =
        told.action == ui::TVC_BYKEYBOARD && (lastKey_ == ui::VK_UP || lastKey_ == ui::VK_DOWN);
    lastKey_ = 0;
    // An arrow-key move starts the timer. While it is pending, every selection change restarts it.
    // When it fires, only the item where the arrows stopped is chosen; other changes choose at
    // once.
    if ((moved || delaying_) && GetHwnd()) {
      // Held arrows choose only where they stop.
      delaying_ = true;
      win::SetTimer(GetHwnd(), kSelectTimer, kSelectDelayMs);
    } else if (told.newItem.item) {
      Choose(told.newItem.item);
    }
    break;
  }
  default:
    break;
  }
}

ui::LResult CAlbumTree::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  switch (message) {
  case ui::WM_NOTIFY: {
    // Only notifications from this pane's tree control are handled.
    if (wParam != kControlId || !lParam)
      return 0;
    auto& header = *reinterpret_cast<ui::NotifyHeader*>(lParam);
    if (header.code == ui::TVN_BEGINLABELEDIT)
      return OnBeginEdit(reinterpret_cast<ui::NotifyTreeLabel&>(header));
    if (header.code == ui::TVN_ENDLABELEDIT)
      return OnEndEdit(reinterpret_cast<ui::NotifyTreeLabel&>(header));
    if (header.code == ui::TVN_ITEMEXPANDING) {
      const auto& told = reinterpret_cast<const ui::NotifyTreeView&>(header);
      // A folder's children are read on its first expansion, under a wait cursor; later expansions
      // find it filled.
      if (told.action == ui::TVE_EXPAND && folders_.count(told.newItem.item)) {
        ui::WaitCursor wait;
        FillFolder(told.newItem.item);
      }
      return 0;
    }
    if (header.code == ui::NM_RCLICK) {
      if (menu_)
        menu_(ui::ClientToScreen(tree_.GetHwnd(),
                                 reinterpret_cast<const ui::NotifyTreeView&>(header).point));
      return 0;
    }
    if (header.code == ui::TVN_BEGINDRAG) {
      BeginDrag(reinterpret_cast<const ui::NotifyTreeView&>(header).newItem.item);
      return 0;
    }
    OnNotify(header);
    return 0;
  }
  case win::WM_COMMAND:
    if (ui::LowWord(wParam) == kRenamedCommand) {
      // The list is chosen again only if it is still current when the posted command arrives.
      const ui::TreeItem item = static_cast<ui::TreeItem>(lParam);
      if (item == Current() && choose_)
        choose_(item, KeyOf(item));
      return 0;
    }
    if (ui::LowWord(wParam) == kDropCommand) {
      // The target is the item last highlighted by Over, cleared here. Without a holder, drop_ is
      // given a copy.
      const ui::TreeItem target = tree_.DropHighlight();
      tree_.SetDropHighlight(0);
      if (drop_ && target)
        drop_(target, holder_ ? holder_->effect : ui::DROPEFFECT_COPY);
      return 0;
    }
    if (ui::LowWord(wParam) == kCmdNewList) {
      NewList();
      return 0;
    }
    if (ui::LowWord(wParam) == kCmdDeleteList) {
      DeleteList();
      return 0;
    }
    return Default(message, wParam, lParam);
  case win::WM_TIMER:
    if (wParam == kSelectTimer) {
      // The timer runs once. delaying_ is cleared so the next selection change chooses at once.
      win::KillTimer(GetHwnd(), kSelectTimer);
      delaying_ = false;
      if (tree_.Selection())
        Choose(tree_.Selection());
      return 0;
    }
    return Default(message, wParam, lParam);
  case win::WM_DESTROY:
    // The lists renamed, made or deleted here are kept.
    source_.SaveMyAlbums();
    return Default(message, wParam, lParam);
  case win::WM_SIZE:
    // The tree is resized to the new client size from lParam's low and high words.
    if (tree_.GetHwnd())
      ui::MoveWindow(tree_.GetHwnd(), 0, 0, ui::LowWord(static_cast<uintptr_t>(lParam)),
                     ui::HighWord(static_cast<uintptr_t>(lParam)), true);
    return Default(message, wParam, lParam);
  default:
    return Default(message, wParam, lParam);
  }
}

// A key is recorded only for an inserted item, so keys_ never holds 0.
ui::TreeItem CAlbumTree::Add(ui::TreeItem parent, std::string_view text, int image,
                             int selectedImage, uint32_t value, AlbumTreeKey key) {
  const ui::TreeItem item =
      tree_.Insert(parent, ui::TreeInsert::Last, {std::string(text), image, selectedImage, value});
  if (item)
    keys_[item] = key;
  return item;
}

// Every map is emptied with the tree so that no old item handle still resolves.
void CAlbumTree::Clear() {
  tree_.DeleteAll();
  folders_.clear();
  keys_.clear();
  counts_.clear();
  results_.clear();
  current_ = 0;
}

void CAlbumTree::FillFolders() {
  Clear();
  // Drives come from drives_ when one is set, else from the current provider.
  sys::DriveProvider& drives = drives_ ? *drives_ : sys::CurrentDriveProvider();
  const ui::TreeItem root = tree_.Insert(ui::TVI_ROOT, ui::TreeInsert::Last,
                                         {source_.String(kStrFolderRoot), 0, 0, kTreeFolderRoot});
  for (const sys::DriveInfo& drive : drives.Drives()) {
    const bool removable = drive.type == sys::kDriveRemovable;
    const int image = removable                         ? 1
                      : drive.type == sys::kDriveRemote ? 4
                      : drive.type == sys::kDriveCdRom  ? 3
                                                        : 2;
    const std::string label =
        removable ? source_.String(kStrRemovable) : sys::FromUtf8Lossy(drive.label);
    // Example: a drive with label "Data" and letter D shows as "Data (D:)". A removable drive
    // shows a fixed text instead of its label.
    const std::string text = label + " (" + drive.letter + ":)";
    const ui::TreeItem item =
        tree_.Insert(root, ui::TreeInsert::Last, {text, image, image, kTreeDrive});
    // The "*" child gives the drive an expand button before its folders are read. FillFolder
    // removes it.
    tree_.Insert(item, ui::TreeInsert::Last, {"*", 0, 0, kTreePlaceholder});
    // Each drive's stored path starts as its letter, a colon and a backslash, such as "D:\". Its
    // linux path comes from the provider.
    folders_[item] = {drive.folder, std::string(1, drive.letter) + ":\\", drive.type, false};
  }
  tree_.Expand(root, ui::TVE_EXPAND);
}

// Returns false for items that are not folder nodes or are already filled. filled is set before
// reading, so a failed read is not tried again. An unreadable folder returns true with no
// children.
bool CAlbumTree::FillFolder(ui::TreeItem item) {
  auto it = folders_.find(item);
  if (it == folders_.end() || it->second.filled)
    return false;
  it->second.filled = true;
  // node is a copy, so it does not depend on the map entry while folders_ grows below.
  const FolderNode node = it->second;
  sys::DriveProvider& drives = drives_ ? *drives_ : sys::CurrentDriveProvider();
  for (ui::TreeItem child : tree_.Children(item))
    if (tree_.Data(child)->value == kTreePlaceholder)
      tree_.Delete(child);
  const std::optional<std::vector<std::string>> names = drives.SubFolders(node.linux);
  if (!names)
    return true;
  // A remote drive keeps its own order: sorting would wait on every name.
  const ui::TreeInsert where =
      node.driveType == sys::kDriveRemote ? ui::TreeInsert::Last : ui::TreeInsert::Sort;
  // A '/' is added only when missing: "/mnt/d" and "Music" give "/mnt/d/Music". The stored path
  // "D:\" gives "D:\Music\".
  const std::string base =
      node.linux.empty() || node.linux.back() == '/' ? node.linux : node.linux + "/";
  for (const std::string& name : *names) {
    // Folders with song files get a different pair of images.
    const bool songs = FolderHasSongFiles(node.linux, name) == 1;
    const std::string text = sys::FromUtf8Lossy(name);
    const ui::TreeItem child = tree_.Insert(
        item, where, {text, songs ? 7 : kImageItem, songs ? 8 : kImageItemSelected, kTreeFolder});
    tree_.Insert(child, ui::TreeInsert::Last, {"*", 0, 0, kTreePlaceholder});
    folders_[child] = {base + name, node.stored + text + "\\", node.driveType, false};
  }
  return true;
}

// Both getters give empty text for items that are not folder nodes or are gone.
std::string CAlbumTree::FolderPath(ui::TreeItem item) const {
  auto it = folders_.find(item);
  return it == folders_.end() || !tree_.Exists(item) ? std::string() : it->second.stored;
}

std::string CAlbumTree::LinuxFolder(ui::TreeItem item) const {
  auto it = folders_.find(item);
  return it == folders_.end() || !tree_.Exists(item) ? std::string() : it->second.linux;
}

ui::TreeItem CAlbumTree::RestoreFolder(std::string_view saved) {
  const ui::TreeItem root = tree_.Root();
  if (!root)
    return 0;
  std::string path(saved);
  // A path that is empty or equal to the root's text falls back to "C:\", so path always has a
  // first character.
  if (path.empty() || path == source_.String(kStrFolderRoot))
    path = "C:\\";
  const char letter = sys::AsciiUpper(path[0]);
  ui::TreeItem drive = 0, driveC = 0;
  for (ui::TreeItem item : tree_.Children(root)) {
    const std::string& stored = folders_.at(item).stored;
    // The drive whose letter matches the path's first letter, uppercased, is used, but only when
    // the path starts with a letter, a colon and a backslash. The C drive is noted as a fallback.
    if (stored[0] == letter && path.size() >= 3 && path[1] == ':' && path[2] == '\\')
      drive = item;
    if (stored[0] == 'C')
      driveC = item;
  }
  // Only a fixed drive's folder is sure to be there later.
  if (!drive || folders_.at(drive).driveType != sys::kDriveFixed)
    drive = 0;
  ui::TreeItem target = drive;
  if (drive) {
    // Example: "d:\Music\Pop" walks "Music" then "Pop" under drive D. Each level is filled before
    // its children are compared exactly with the part. Empty parts, as from a trailing backslash,
    // are skipped.
    size_t at = 3;
    while (at < path.size()) {
      size_t end = path.find('\\', at);
      if (end == std::string::npos)
        end = path.size();
      const std::string part = path.substr(at, end - at);
      at = end + 1;
      if (part.empty())
        continue;
      FillFolder(target);
      ui::TreeItem next = 0;
      for (ui::TreeItem child : tree_.Children(target))
        if (tree_.Data(child)->text == part) {
          next = child;
          break;
        }
      // One missing part drops the whole path. The fallback is then the C drive, then the root.
      if (!next) {
        target = 0;
        break;
      }
      target = next;
    }
  }
  if (!target)
    target = driveC;
  if (!target)
    target = root;
  tree_.EnsureVisible(target);
  tree_.Select(target, ui::TVC_UNKNOWN);
  if (!GetHwnd() || Current() != target)
    Choose(target);
  return target;
}

void CAlbumTree::FillAlbum() {
  Clear();
  using K = AlbumTreeKind;
  // The root shows the total song count. The my-album group shows the saved header, or another
  // text when none is loaded.
  const ui::TreeItem root =
      Add(ui::TVI_ROOT, AlbumTreeLabel(source_.String(kStrAlbumRoot), source_.TotalSongs()),
          kImageRoot, kImageRoot, kTreeAlbumRoot, {K::AlbumRoot, 0});
  const std::optional<std::string> header = source_.MyAlbumHeader();
  const ui::TreeItem mine = Add(root, header ? *header : source_.String(kStrMyAlbumUnloaded), 27,
                                28, kTreeMyAlbumRoot, {K::MyAlbumRoot, 0});
  const ui::TreeItem titles =
      Add(root, source_.String(kStrTitleIndex), 19, 20, kTreeTitleIndex, {K::TitleIndex, 0});
  const ui::TreeItem singers =
      Add(root, source_.String(kStrSingers), 21, 22, kTreeSingers, {K::Singers, 0});
  const ui::TreeItem subAlbums =
      Add(root, source_.String(kStrSubAlbums), 25, 26, kTreeSubAlbums, {K::SubAlbums, 0});
  Add(root, source_.String(kStrSearchResult), 23, 24, kTreeSearchResult, {K::SearchResult, 0});

  for (const auto& [stringId, list] : TitleGroups(source_.Intl())) {
    const int32_t count = source_.TitleListCount(list);
    const std::string name = source_.String(stringId);
    // Title groups show a count only when they have songs. Their counts are not stored until
    // Relabel.
    Add(titles, count > 0 ? AlbumTreeLabel(name, count) : name, kImageItem, kImageItemSelected,
        kTreeTitleItem, {K::TitleList, list});
  }

  // A list without songs shows its bare name.
  for (const AlbumTreeSource::Named& list : source_.MyAlbumLists())
    counts_[Add(mine, list.count > 0 ? AlbumTreeLabel(list.name, list.count) : list.name,
                kImageItem, kImageItemSelected, 0, {K::MyAlbum, list.key})] = list.count;

  // Singers in collation order of their shown names; an unnamed one shows
  // the "no singer" text in asterisks.
  std::vector<AlbumTreeSource::Named> sorted = source_.Singers();
  if (!sorted.empty()) {
    // A singer with an empty name is shown as this text between asterisks.
    const std::string noSinger = Formatted("*%s*", source_.String(kStrNoSinger));
    for (AlbumTreeSource::Named& singer : sorted)
      if (singer.name.empty())
        singer.name = noSinger;
    // Each name's sort key made once: tens of thousands of singers.
    sys::Collator collator;
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i)
      order.emplace_back(collator.SortKey(sorted[i].name), i);
    // The stable sort keeps equal sort keys in the source's order.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Singers always show their count, and only my-album lists and sub-albums get counts_ entries
    // here.
    for (const auto& [sortKey, at] : order) {
      const AlbumTreeSource::Named& singer = sorted[at];
      Add(singers, AlbumTreeLabel(singer.name, singer.count), kImageItem, kImageItemSelected, 0,
          {K::Singer, singer.key});
    }
  }

  for (const AlbumTreeSource::Named& sub : source_.SubAlbums())
    counts_[Add(subAlbums, AlbumTreeLabel(sub.name, sub.count), kImageItem, kImageItemSelected, 0,
                {K::SubAlbum, sub.key})] = sub.count;
}

// Gives nullopt for items without a key and for keyed items no longer in the tree.
std::optional<AlbumTreeKey> CAlbumTree::KeyOf(ui::TreeItem item) const {
  auto it = keys_.find(item);
  if (it == keys_.end() || !tree_.Exists(item))
    return std::nullopt;
  return it->second;
}

// Searches keys_ one by one and returns the first live item with an equal key, or 0.
ui::TreeItem CAlbumTree::ItemOf(const AlbumTreeKey& key) const {
  for (const auto& [item, k] : keys_)
    if (k == key && tree_.Exists(item))
      return item;
  return 0;
}

// Looks at the root and its direct children only. It returns 0 when no item has the value, as for
// album groups in the folder view.
ui::TreeItem CAlbumTree::GroupItem(uint32_t value) const {
  const ui::TreeItem root = tree_.Root();
  if (root && tree_.Data(root)->value == value)
    return root;
  for (ui::TreeItem child : tree_.Children(root))
    if (tree_.Data(child)->value == value)
      return child;
  return 0;
}

} // namespace album
