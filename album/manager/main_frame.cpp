/*
 * Builds and runs the album manager's frame: a tool bar carrying the view-type and kind combos, a
 * status bar, and a three-pane splitter holding the album tree, the song list and the reservation
 * list, each pane under a painted caption strip. Only one frame is current at a time; gCurrent
 * holds it from a successful Create until its WM_DESTROY. Hooks wire the panes together: choosing
 * a tree item fills the song list, songs dropped or sent to a list go through the tree so its
 * labels follow, and reservation rows are read from and written back to the album's queue.
 * Switching the view type saves the tree selection and refills every pane, and leaving the folder
 * view can rebuild the album from its folder rows.
 */
#include "album/manager/main_frame.h"

#include "album/reserve.h"
#include "platform/sys/codepage.h"
#include "platform/sys/files.h"
#include "platform/sys/ini.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/modal/menu.h"
#include "platform/ui/modal/messagebox.h"
#include "platform/ui/resource/menu_resource.h"
#include "platform/ui/window/cursor.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/win/dispatch.h"

#include <algorithm>
#include <string>

namespace album {
namespace {

constexpr const char* kCaptionClass = "VexoAlbumCaption";
constexpr uint32_t kTitleString = 32806, kRebuildQuestion = 32808, kQuestionCaption = 40000;
constexpr uint32_t kSongInfo = 32783, kUnknown = 32784;
constexpr uint32_t kBuilding = 50025, kBuilt = 50026;
constexpr uint32_t kComboFace = 129, kViewTypeTip = 130, kKindTip = 6013;
constexpr uint32_t kViewTypeTexts = 6000, kKindTexts = 6006;
// The seven kind texts are consecutive string ids starting at kKindTexts.
constexpr int kKindCount = 7;
constexpr int32_t kStatusEdge = 140;
constexpr gdi::Colour kFace = gdi::Rgb(192, 192, 192);
constexpr gdi::Colour kLight = gdi::Rgb(255, 255, 255);
constexpr gdi::Colour kShadow = gdi::Rgb(128, 128, 128);
// The tool bar is pulled 6 pixels left of the frame's client by PlaceToolBar, and the combos sit 6
// pixels in to make up for it.
constexpr int32_t kToolBarShift = 6;

// Set by Create only once the frame is fully built; cleared when that frame's window is destroyed.
CMainFrame* gCurrent = nullptr;

constexpr uint32_t kFolderCaption = 32781, kAlbumCaption = 32782;
constexpr uint32_t kSongListMenu = 163, kTreeMenu = 5002;
// The images' see-through colour and what shows there.
constexpr gdi::Colour kImageMask = gdi::Rgb(0, 128, 128);
constexpr gdi::Colour kWindowColour = gdi::Rgb(255, 255, 255);
constexpr uint32_t kNewListText = 50037, kDeleteListText = 50038;
// Row kind given to rows that stand for tree entries or folders rather than songs.
constexpr int32_t kEntryKind = 90099;

// A tree without an album: its groups under their resource names.
class GroupsOnly : public AlbumTreeSource {
public:
  explicit GroupsOnly(std::function<std::string(uint32_t)> strings)
      : strings_(std::move(strings)) {}
  std::string String(uint32_t id) override { return strings_(id); }
  int32_t TotalSongs() override { return 0; }
  // Intl 1 leaves out the first fourteen title groups.
  int Intl() override { return 1; }
  int32_t TitleListCount(int) override { return 0; }
  std::optional<std::string> MyAlbumHeader() override { return std::nullopt; }
  std::vector<Named> MyAlbumLists() override { return {}; }
  std::vector<Named> Singers() override { return {}; }
  std::vector<Named> SubAlbums() override { return {}; }
  std::vector<int32_t> SongsOf(const AlbumTreeKey&) override { return {}; }
  std::optional<SongTexts> Song(int32_t, bool) override { return std::nullopt; }
  int32_t AddMyAlbum(std::string_view) override { return -1; }
  bool RemoveMyAlbum(int32_t) override { return false; }
  bool RenameMyAlbum(int32_t, std::string_view) override { return false; }
  void SetMyAlbumHeader(std::string_view) override {}
  bool RenameSubAlbum(int32_t, std::string_view, std::string_view) override { return false; }

private:
  std::function<std::string(uint32_t)> strings_;
};

// The format with its "%s" replaced by text.
std::string WithText(std::string format, std::string_view text) {
  // Only the first "%s" is replaced; a format without one gets the text appended: "Folder: " and
  // "C:" give "Folder: C:".
  const size_t at = format.find("%s");
  if (at == std::string::npos)
    return format + std::string(text);
  return format.replace(at, 2, text);
}

// A UTF-8 text as its code-page bytes would fit a field of that many bytes,
// cut on a character boundary.
std::string Cut(std::string_view utf8, size_t bytes) {
  // The text is converted to code-page bytes, cut to the byte count, then converted back to UTF-8,
  // so the limit counts stored bytes, not UTF-8 ones.
  const std::string stored = sys::FromUtf8Lossy(utf8);
  return sys::ToUtf8(sys::CutBytes(stored, bytes));
}

} // namespace

// A caption strip over a pane: its text on the face colour, framed in the
// highlight and shadow colours.
struct CMainFrame::Caption : ui::ScreenWindow {
  // Paints a face fill with a one-pixel light edge at the top and left and a shadow edge at the
  // bottom and right. The window text is converted from UTF-8 to the DC's code page and drawn
  // left-aligned, vertically centred and 4 pixels in, with ampersands drawn as they are.
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override {
    if (message == win::WM_PAINT) {
      ui::Paint paint(GetHwnd());
      if (!paint.IsValid())
        return 0;
      gdi::Dc& dc = paint.Dc();
      const gdi::Rect r = ui::GetClientRect(GetHwnd()).value_or(gdi::Rect{});
      dc.FillRect(r, kFace);
      dc.FillRect(gdi::MakeRect(r.left, r.top, r.Width(), 1), kLight);
      dc.FillRect(gdi::MakeRect(r.left, r.top, 1, r.Height()), kLight);
      dc.FillRect(gdi::MakeRect(r.left, r.bottom - 1, r.Width(), 1), kShadow);
      dc.FillRect(gdi::MakeRect(r.right - 1, r.top, 1, r.Height()), kShadow);
      dc.SetBkMode(gdi::kTransparent);
      dc.SetTextColor(gdi::Rgb(0, 0, 0));
      gdi::Rect text = {r.left + 4, r.top, r.right - 4, r.bottom};
      dc.DrawText(
          sys::FromUtf8Lossy(win::GetWindowText(GetHwnd()).value_or(""), dc.SystemCodePage()), text,
          gdi::kDtLeft | gdi::kDtVCenter | gdi::kDtSingleLine | gdi::kDtNoPrefix);
      return 0;
    }
    // On each size the caption goes to the top of the Z-order without moving, staying above the
    // panes it overlaps by 2 pixels on each side.
    if (message == win::WM_SIZE)
      ui::SetWindowPos(GetHwnd(), ui::HWND_TOP, 0, 0, 0, 0,
                       ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
    return Default(message, wParam, lParam);
  }
};

CMainFrame* CMainFrame::Current() {
  return gCurrent;
}

CMainFrame* CMainFrame::Create(const ManagerSetup& setup) {
  // The caption class is registered once per process, on the first Create.
  static const bool registered = [] {
    return ui::RegisterScreenClass(
        {kCaptionClass, 0, [] { return std::make_unique<Caption>(); }, nullptr, kFace});
  }();
  (void)registered;
  // A second Create brings the open frame forward and returns it instead of making another.
  if (gCurrent && win::IsWindow(gCurrent->GetHwnd())) {
    ui::SetForegroundWindow(gCurrent->GetHwnd());
    return gCurrent;
  }
  auto* frame = new CMainFrame;
  frame->setup_ = setup;
  // config.ini lies in the module folder. A slash is added unless one ends the folder; an empty
  // folder gives the bare name config.ini.
  std::string folder = setup.moduleFolder;
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  frame->config_ = folder + "config.ini";
  const std::string& ini = frame->config_;
  const gdi::Rect screen = ui::ScreenRect();
  // Defaults when nothing is saved: two thirds of the screen wide, half high, placed at a quarter
  // of that width and half that height. On a 1920x1080 screen this gives 1280x540 at (320, 270).
  const int32_t cx = sys::IniGetInt(ini, "AlbManager", "cx", screen.Width() / 3 * 2);
  const int32_t cy = sys::IniGetInt(ini, "AlbManager", "cy", screen.Height() / 2);
  const int32_t x = sys::IniGetInt(ini, "AlbManager", "x", cx / 4);
  const int32_t y = sys::IniGetInt(ini, "AlbManager", "y", cy / 2);
  frame->normal_ = gdi::MakeRect(x, y, cx, cy);
  ui::ResourceError error;
  // On failure the window, if any, is destroyed while keepObject_ is still true, and the object is
  // then deleted here.
  frame->keepObject_ = true;
  const bool made = frame->LoadFrame(setup.resources, kManagerResource, ui::WS_OVERLAPPEDWINDOW, 0,
                                     &error, frame->normal_) &&
                    frame->BuildClient();
  if (!made) {
    if (frame->GetHwnd())
      win::DestroyWindow(frame->GetHwnd());
    delete frame;
    ui::MessageBox("Create to Frame window is failed!", "Error", ui::MB_OK);
    return nullptr;
  }
  frame->keepObject_ = false;
  // The title is cut to what fits in 31 code-page bytes.
  ui::SetWindowText(frame->GetHwnd(), Cut(frame->String(kTitleString), 31));
  gCurrent = frame;
  ui::ShowWindow(frame->GetHwnd(), ui::SW_SHOW);
  return frame;
}

std::string CMainFrame::String(uint32_t id) const {
  return setup_.resources.strings ? setup_.resources.strings(id).value_or("") : std::string();
}

bool CMainFrame::BuildClient() {
  // A requested type outside 0 to 2 becomes 2.
  if (setup_.requestedType < 0 || setup_.requestedType > 2)
    setup_.requestedType = 2;
  ui::ToolBar* bar = CreateToolBar(kManagerResource);
  if (!bar || !status_.Create(GetHwnd()))
    return false;
  // The leading separator makes room for the two combos.
  bar->SetSeparatorWidth(0, 285 + kToolBarShift);
  UpdateToolRects();
  // With part edges 0, 140 and -1, part 0 has no width, part 1 ends at 140 and part 2 takes the
  // rest; texts go only to parts 1 and 2.
  status_.SetParts({0, kStatusEdge, -1});
  status_.SetText(1, " ");
  status_.SetText(2, " ");
  DockBarBottom(status_.GetHwnd(), status_.Height());
  if (!splitter_.Create(GetHwnd(), ui::kPaneId, 3))
    return false;
  splitter_.SetPaneTop(kCaptionHeight);
  const gdi::Rect screen = ui::ScreenRect();
  const int32_t twoThirds = screen.Width() / 3 * 2;
  // Without saved widths the tree pane is 140 and the other two panes share the rest of two thirds
  // of the screen: on 1920 pixels, (1280 - 140) / 2 = 570 each.
  const int32_t rest = (twoThirds - 140) / 2;
  const int32_t widths[3] = {sys::IniGetInt(config_, "AlbViewOne", "cx", 140),
                             sys::IniGetInt(config_, "AlbViewTwo", "cx", rest),
                             sys::IniGetInt(config_, "AlbViewThree", "cx", rest)};
  const uint32_t ids[3] = {kTreeControlId, kSongListControlId, kReserveListControlId};
  // The tree pane is the album tree; the frame keeps its state beside it.
  AlbumTreeSource* source = setup_.treeSource;
  if (!source) {
    ownSource_ = std::make_unique<GroupsOnly>([this](uint32_t id) { return TreeString(id); });
    source = ownSource_.get();
  }
  albumTree_ = std::make_unique<CAlbumTree>(*source);
  // The key passed with the chosen item is ignored; OnTreeChoose reads the item's data itself.
  albumTree_->SetChooseHook(
      [this](ui::TreeItem item, std::optional<AlbumTreeKey>) { OnTreeChoose(item); });
  if (!albumTree_->Create(splitter_.GetHwnd(), {0, 0, 10, 10}))
    return false;
  // One drag holder, drag_, is given to all three panes, so a drag begun in one is read by the
  // pane it is dropped on.
  albumTree_->SetDragHolder(&drag_);
  albumTree_->SetDropHook(
      [this](ui::TreeItem target, uint32_t effect) { DropSongsOnTree(target, effect); });
  albumTree_->SetMenuHook(
      [this](gdi::Point at) { ShowContextMenu(kTreeMenu, albumTree_->GetHwnd(), at); });
  splitter_.SetColumnWidth(0, widths[0]);
  splitter_.SetPane(0, albumTree_->GetHwnd());
  if (!Songs().Create(splitter_.GetHwnd(), ids[1]))
    return false;
  Songs().SetDragHolder(&drag_);
  PrepareSongs();
  splitter_.SetColumnWidth(1, widths[1]);
  splitter_.SetPane(1, Songs().GetHwnd());
  if (!reserves_.Create(splitter_.GetHwnd(), ids[2]))
    return false;
  reserves_.SetDragHolder(&drag_);
  splitter_.SetColumnWidth(2, widths[2]);
  splitter_.SetPane(2, reserves_.GetHwnd());
  for (int i = 0; i < 3; ++i) {
    auto caption = std::make_unique<Caption>();
    win::CreateParams p;
    p.className = kCaptionClass;
    p.title = " ";
    p.style = win::WS_CHILD | win::WS_VISIBLE;
    p.parent = splitter_.GetHwnd();
    p.id = kCaptionIds[i];
    p.width = 10;
    p.height = kCaptionHeight;
    p.object = caption.get();
    if (!win::CreateWindow(p))
      return false;
    captions_[static_cast<size_t>(i)] = std::move(caption);
  }
  // The panes' pictures, their mask colour turned into the window's.
  const auto strip = [&](const char* path) -> std::optional<ui::ImageStrip> {
    const auto bytes = setup_.resources.files ? setup_.resources.files(path) : std::nullopt;
    return bytes ? ui::LoadImageStrip(*bytes, kImageMask, kWindowColour) : std::nullopt;
  };
  // The small strip goes to the tree and the reserves; the song list gets images only when both
  // strips loaded.
  const std::optional<ui::ImageStrip> small = strip("bitmaps/152.bmp");
  const std::optional<ui::ImageStrip> large = strip("bitmaps/156.bmp");
  if (small) {
    albumTree_->Tree().SetImageList(*small);
    reserves_.SetImages(*small);
  }
  if (small && large)
    Songs().SetImages(*small, *large);
  // The captions are moved each time the splitter lays out its panes.
  splitter_.SetLayoutHook([this] { LayoutCaptions(); });
  PrepareReserves();
  SetClient(splitter_.GetHwnd());

  // A saved 0 gives icons, 3 (also the default) gives list, and any other value gives report.
  const int last = sys::IniGetInt(config_, "AlbViewTwo", "LastViewType", 3);
  SetStyle(last == 0 ? kStyleIcons : last == 3 ? kStyleList : kStyleReport);

  // The view-type combo's face and images, their teal turned into the
  // window colour.
  std::optional<std::vector<uint8_t>> images;
  if (setup_.resources.files)
    images = setup_.resources.files("bitmaps/COMMONBITSO.bmp");
  typeCombo_.Prepare(sys::FromUtf8Lossy(String(kComboFace)),
                     images ? std::optional<std::span<const uint8_t>>(*images) : std::nullopt);
  // The combos over the tool bar's room.
  typeCombo_.SetNotifyWindow(GetHwnd());
  kindCombo_.SetNotifyWindow(GetHwnd());
  // The bar starts left of the frame (PlaceToolBar): the combos begin where
  // the frame's client does.
  const int32_t x0 = kToolBarShift;
  if (!typeCombo_.Create(bar->GetHwnd(), kViewCombo, gdi::MakeRect(x0, 1, 140, 150)) ||
      !kindCombo_.Create(bar->GetHwnd(), kKindCombo, {x0 + 145, 1, x0 + 280, 150}))
    return false;
  // The three view-type texts are consecutive string ids starting at kViewTypeTexts.
  for (int i = 0; i < 3; ++i)
    typeCombo_.AddString(String(kViewTypeTexts + static_cast<uint32_t>(i)));
  for (int i = 0; i < kKindCount; ++i)
    kindCombo_.AddString(String(kKindTexts + static_cast<uint32_t>(i)));
  // OnShowing reads this selection back as the current type.
  typeCombo_.SetCurSel(setup_.requestedType);
  kindCombo_.SetCurSel(0);
  if (ui::ToolTip* tips = GetToolTips()) {
    tips->AddTool({typeCombo_.GetHwnd(),
                   kViewTypeTip,
                   ui::GetClientRect(typeCombo_.GetHwnd()).value_or(gdi::Rect{}),
                   {}});
    tips->AddTool({kindCombo_.GetHwnd(),
                   kKindTip,
                   ui::GetClientRect(kindCombo_.GetHwnd()).value_or(gdi::Rect{}),
                   {}});
    typeCombo_.SetToolTips(tips->GetHwnd());
    kindCombo_.SetToolTips(tips->GetHwnd());
  }
  // The layout docks the tool bar at x 0; PlaceToolBar then shifts it.
  RecalcLayout();
  PlaceToolBar();
  return true;
}

void CMainFrame::PlaceToolBar() {
  // The tool bar sits 6 pixels further left and is 6 wider than docked.
  ui::ToolBar* bar = GetToolBar();
  if (!bar || !bar->GetHwnd())
    return;
  const ui::Hwnd h = bar->GetHwnd();
  // The bar's origin in the frame's client coordinates.
  const gdi::Point at = ui::ScreenToClient(GetHwnd(), ui::ClientToScreen(h, {0, 0}));
  const gdi::Rect r = ui::GetClientRect(h).value_or(gdi::Rect{});
  // Only a bar docked at x 0 is moved, so repeated calls never shift it twice: a bar at (0, 0) 500
  // wide becomes one at (-6, 0) 506 wide.
  if (at.x == 0)
    ui::MoveWindow(h, at.x - kToolBarShift, at.y, r.Width() + kToolBarShift, r.Height());
}

void CMainFrame::LayoutCaptions() {
  for (int i = 0; i < 3; ++i) {
    const auto& caption = captions_[static_cast<size_t>(i)];
    if (!caption || !caption->GetHwnd())
      continue;
    const gdi::Rect pane = splitter_.PaneRect(i);
    // Every caption after the first starts 2 pixels left of its pane, and each is 4 wider than its
    // column, covering the splitter bars.
    const int32_t left = i == 0 ? pane.left : pane.left - 2;
    ui::MoveWindow(caption->GetHwnd(), left, 0, splitter_.ColumnWidth(i) + 4, kCaptionHeight);
  }
}

std::string CMainFrame::CaptionText(int pane) const {
  // A pane outside 0 to 2, or one without a caption, gives empty text.
  if (pane < 0 || pane > 2 || !captions_[static_cast<size_t>(pane)])
    return {};
  return win::GetWindowText(captions_[static_cast<size_t>(pane)]->GetHwnd()).value_or("");
}

void CMainFrame::SetCaptionText(int pane, std::string_view utf8) {
  if (pane < 0 || pane > 2 || !captions_[static_cast<size_t>(pane)])
    return;
  const ui::Hwnd h = captions_[static_cast<size_t>(pane)]->GetHwnd();
  ui::SetWindowText(h, utf8);
  // Repainted at once, because the caption draws its own text.
  ui::InvalidateRect(h, nullptr, true);
}

int CMainFrame::ViewType() const {
  const int selection = typeCombo_.CurSel();
  // A selection outside 0 to 2, including none, reads as type 1.
  return selection >= 0 && selection <= 2 ? selection : 1;
}

int32_t CMainFrame::KindCode() const {
  return KindOfSelection(kindCombo_.CurSel());
}

void CMainFrame::SetToolBarFor(int type) {
  // The kind combo can be used only in the folder types 1 and 2.
  kindCombo_.Enable(type != 0);
  UpdateCommandStates();
}

void CMainFrame::RetextMenu(int type) {
  // The close item's text follows the type: string 50002 in type 2, 50001 otherwise. The menu is
  // set again only when the item was found.
  ui::Menu menu = Menu().Current();
  if (menu.SetText(cmd::kCloseMenu, String(type == 2 ? 50002 : 50001)))
    Menu().SetMenu(menu, &Accelerators());
}

void CMainFrame::PrepareReserves() {
  reserves_.SetAlbum(setup_.album);
  CAlbumResvList::Hooks hooks;
  hooks.string = [this](uint32_t id) { return String(id); };
  hooks.caption = [this](const std::string& utf8) { SetCaptionText(2, utf8); };
  // A song row shows its info with the album's path for it; any other row shows its path, or its
  // text when the path is empty.
  hooks.showInfo = [this](const ReservationRow& row) {
    if (row.number >= 1 && setup_.album)
      ShowSongInfo(row.number, {}, {}, {}, setup_.album->SongPath(row.number));
    else
      status_.SetText(2, sys::ToUtf8(row.path.empty() ? row.text : row.path));
  };
  hooks.focusTree = [this] {
    if (albumTree_ && albumTree_->Tree().GetHwnd())
      ui::SetFocus(albumTree_->Tree().GetHwnd());
  };
  hooks.rebuildButton = [this](bool enabled) {
    // The rebuild button's state is kept in rebuildOff_ for OnCommandState to read.
    rebuildOff_ = !enabled;
    UpdateCommandStates();
  };
  // A folder dragged from the tree is one more to build from.
  hooks.treeFolderDropped = [this] {
    const ui::TreeItem item = albumTree_ ? albumTree_->DragItem() : 0;
    const std::string path = item ? albumTree_->FolderPath(item) : std::string();
    // Taken only in the folder view type 2, and only for an item with a folder path, which becomes
    // both the row's text and its path.
    if (currentType_ == 2 && !path.empty())
      Reserves().AddRow({0, path, path, kEntryKind});
  };
  reserves_.SetHooks(std::move(hooks));
}

void CMainFrame::PrepareSongs() {
  CAlbumSongList& songs = Songs();
  songs.SetAlbum(setup_.album);
  songs.SetConfig(config_);
  CAlbumSongList::Hooks hooks;
  hooks.string = [this](uint32_t id) { return String(id); };
  hooks.showSong = [this](int32_t number) {
    SongRecord r;
    if (setup_.album && setup_.album->SongRecordOf(number, r))
      ShowSongInfo(number, sys::ToUtf8(FieldText(r.singer)), sys::ToUtf8(FieldText(r.lyricist)),
                   sys::ToUtf8(FieldText(r.composer)), sys::ToUtf8(FieldText(r.fileName)));
  };
  hooks.showFile = [this](const ListRow& row) {
    // An album entry's key is no file.
    if (currentType_ != 0)
      status_.SetText(2, sys::ToUtf8(row.path));
  };
  hooks.openEntry = [this](const ListRow& entry) {
    if (!albumTree_)
      return;
    // The tree's child of the current item that the entry stands for, by
    // its key (a label may have lost a trailing blank).
    CAlbumTree& tree = *albumTree_;
    const ui::TreeItem current = tree.Current();
    // Album entries carry the child's saved key, folders their path: the
    // title groups, for one, share their item value.
    for (ui::TreeItem child : tree.Tree().Children(current)) {
      const bool folder = !tree.FolderPath(child).empty();
      if ((folder ? tree.FolderPath(child) : tree.SavedKey(child)) == entry.path) {
        tree.Tree().EnsureVisible(child);
        tree.Tree().Select(child, ui::TVC_BYKEYBOARD);
        return;
      }
    }
  };
  hooks.take = [this](const std::vector<ReservationRow>& rows) {
    for (const ReservationRow& row : rows)
      Reserves().AddRow(row);
  };
  hooks.focusReserves = [this] {
    if (Reserves().List().GetHwnd())
      ui::SetFocus(Reserves().List().GetHwnd());
  };
  hooks.reservesDropped = [this] { Reserves().RemoveSelected(); };
  hooks.contextMenu = [this](gdi::Point at) {
    ShowContextMenu(kSongListMenu, Songs().GetHwnd(), at);
  };
  // The favourite lists change through the tree, which keeps their labels.
  hooks.appendSongs = [this](const std::vector<int32_t>& numbers) {
    // Whether this is a move, and from which list, comes from the song list's held songs; the
    // target is the tree's current item, so a paste lands in the list shown.
    const CAlbumSongList::Held& held = Songs().HeldSongs();
    return albumTree_ &&
           albumTree_->AppendSongs(albumTree_->Current(), numbers, held.move, held.sourceKey) >= 0;
  };
  hooks.removeSongs = [this](const std::vector<int32_t>& numbers) {
    return albumTree_ && albumTree_->RemoveSongs(albumTree_->Current(), numbers);
  };
  hooks.toList = [this](const std::vector<int32_t>& numbers, bool move) {
    if (!albumTree_)
      return -1;
    CAlbumTree& tree = *albumTree_;
    const ui::TreeItem target = tree.TargetList();
    if (!target)
      return -1;
    // The source key is the list the song list shows, so a move takes the songs out of it.
    const int added = tree.AppendSongs(target, numbers, move, Songs().CurrentContext().key);
    // Songs moved out of the list shown leave it.
    if (added >= 0 && move && target != tree.Current() && Songs().CurrentContext().favourite)
      Songs().ShowSongs(tree.SongsOf(tree.Current()));
    return added;
  };
  songs.SetHooks(std::move(hooks));
}

void CMainFrame::SetModes(int type) {
  // All three panes are switched to the same type.
  Tree().SetMode(type);
  Songs().SetMode(type);
  reserves_.SetMode(type);
}

void CMainFrame::FillReservations() {
  CAlbumResvList& view = Reserves();
  view.ClearRows();
  if (setup_.album)
    for (ReservationRow row : setup_.album->Reservations()) {
      // Song rows get their kind from the album's type byte; file rows keep the kind the album
      // gave them.
      if (row.number >= 1)
        row.kind = KindOfTypeByte(setup_.album->SongType(row.number));
      view.AddRow(row);
    }
  // Records how many rows the queue gave; ChangeViewType compares the row count against it when
  // leaving the folder view.
  view.RecordCount();
}

std::string CMainFrame::TreeString(uint32_t id) const {
  // Tree texts are code-page bytes made from the UTF-8 resource strings.
  return sys::FromUtf8Lossy(String(id));
}

void CMainFrame::SaveTreeSelection() {
  // The album type saves its key under CurrFolder and the folder types save their path under
  // CurrDir; empty values are not written.
  if (currentType_ == 0 && !currFolderKey_.empty())
    sys::IniWriteString(config_, "AlbViewOne", "CurrFolder", currFolderKey_);
  else if ((currentType_ == 1 || currentType_ == 2) && !currDir_.empty())
    sys::IniWriteString(config_, "AlbViewOne", "CurrDir", currDir_);
}

void CMainFrame::FillTree(int type) {
  ui::WaitCursor wait;
  Tree().Refresh();
  if (!albumTree_)
    return;
  albumTree_->SetViewType(type);
  if (type == 0) {
    // The key chosen last, else the one saved when the manager closed.
    const std::string saved = !currFolderKey_.empty()
                                  ? currFolderKey_
                                  : sys::IniGetString(config_, "AlbViewOne", "CurrFolder", "");
    albumTree_->FillAlbum();
    albumTree_->Restore(saved);
  } else {
    const std::string saved =
        !currDir_.empty() ? currDir_ : sys::IniGetString(config_, "AlbViewOne", "CurrDir", "C:\\");
    albumTree_->FillFolders();
    albumTree_->RestoreFolder(saved);
  }
}

void CMainFrame::CatalogueChanged() {
  // Only the album tree depends on the catalogue, so the folder types are left alone.
  if (currentType_ == 0)
    FillTree(0);
}

void CMainFrame::OnTreeChoose(ui::TreeItem item) {
  CAlbumTree& tree = *albumTree_;
  const ui::TreeItemData* data = tree.Tree().Data(item);
  if (!data)
    return;
  ui::WaitCursor wait;
  ManagerView::TreeItem current;
  // Any item with children is not a leaf, so the groups never are.
  current.leaf = !tree.Tree().HasChildren(item);
  current.selectedIsCurrent = tree.Tree().Selection() == item;
  current.inMyAlbum = tree.InMyAlbum(tree.Tree().Selection());
  Tree().SetCurrent(current);
  if (tree.ViewType() != 0) {
    ChooseFolder(item);
    return;
  }
  // SetCurrentFolder clears currFolderKey_, so the item's key must be taken after this call.
  SetCurrentFolder(currDir_, static_cast<int32_t>(data->value));
  currFolderKey_ = tree.SavedKey(item);
  SetCaptionText(1, sys::ToUtf8(WithText(TreeString(kAlbumCaption), data->text)));
  // The context holds the saved key, the name without its count, the album flag, and whether this
  // is a favourite list, meaning a leaf below the my-album root.
  Songs().SetContext({currFolderKey_, sys::ToUtf8(AlbumTreeName(data->text)), true,
                      current.leaf && tree.InMyAlbum(item)});
  // The search result's value, 32774, lies outside this range, so it lists songs the way a list
  // does.
  if (data->value >= kTreeAlbumRoot && data->value <= kTreeSubAlbums) {
    // A group lists its children as entries.
    std::vector<ListRow> rows;
    for (ui::TreeItem child : tree.Tree().Children(item))
      if (const ui::TreeItemData* d = tree.Tree().Data(child))
        rows.push_back(
            {static_cast<int32_t>(d->value), d->text, tree.SavedKey(child), kEntryKind, {}});
    Songs().ShowEntries(std::move(rows));
  } else {
    // Only the numbers: each row's texts are read as it is drawn.
    Songs().ShowSongs(tree.SongsOf(item));
  }
}

void CMainFrame::DropSongsOnTree(ui::TreeItem target, uint32_t effect) {
  CAlbumTree& tree = *albumTree_;
  // Only a favourite list other than the one shown takes them.
  if (currentType_ != 0 || target == tree.Current() || !tree.InMyAlbum(target))
    return;
  const bool move = effect == ui::DROPEFFECT_MOVE;
  // The song list's own cut or copy runs first, so the held songs are its selection.
  Songs().Command(move ? songcmd::kCut : songcmd::kCopy);
  const CAlbumSongList::Held held = Songs().HeldSongs();
  // Nothing more happens when no songs were held or the tree refused the target.
  if (held.numbers.empty() || tree.AppendSongs(target, held.numbers, move, held.sourceKey) < 0)
    return;
  // Songs moved out of the list shown leave it.
  if (move && Songs().CurrentContext().favourite)
    Songs().ShowSongs(tree.SongsOf(tree.Current()));
  ui::MessageBox(String(move ? kStrMovedToList : kStrCopiedToList), String(kQuestionCaption),
                 ui::MB_OK | ui::MB_ICONINFORMATION, GetHwnd());
}

void CMainFrame::ShowContextMenu(uint32_t menuId, ui::Hwnd owner, gdi::Point screen) {
  // Menus are offered only in the album view and when resource files can be read.
  if (currentType_ != 0 || !albumTree_ || !setup_.resources.files)
    return;
  const std::optional<ui::Menu> loaded = ui::LoadMenuResource(setup_.resources.files, menuId);
  if (!loaded || loaded->items.empty())
    return;
  ui::Menu menu = loaded->SubMenu(0);
  const CAlbumSongList::EditStates edit = songs_.Edit();
  const CAlbumTree& tree = *albumTree_;
  menu.Enable(songcmd::kCut, edit.cut);
  menu.Enable(songcmd::kCopy, edit.copy);
  menu.Enable(songcmd::kPaste, edit.paste);
  // Copying or moving to a list also needs a target list to exist.
  menu.Enable(songcmd::kCopyToList, edit.copy && tree.TargetList());
  menu.Enable(songcmd::kMoveToList, edit.copy && tree.TargetList());
  menu.Enable(songcmd::kDelete, edit.remove);
  menu.Enable(songcmd::kSelectAll, songs_.Count() > 0);
  // The lists' items name the my-album root and the list selected; an
  // ampersand in a name is no access key.
  const auto named = [&](uint32_t format, std::string_view bytes) {
    std::string name;
    // Each ampersand is doubled so the menu shows it instead of taking it as an access key: "Rock
    // & Pop" becomes "Rock && Pop".
    for (char c : sys::ToUtf8(bytes))
      name += c == '&' ? std::string("&&") : std::string(1, c);
    return WithText(String(format), name);
  };
  const ui::TreeItem mine = tree.GroupItem(kTreeMyAlbumRoot);
  const ui::TreeItem selected = tree.Tree().Selection();
  const std::optional<AlbumTreeKey> key = tree.KeyOf(selected);
  const bool isList = key && key->kind == AlbumTreeKind::MyAlbum;
  menu.Enable(kCmdNewList, mine != 0);
  // The new-list item names the my-album root by its label as shown.
  if (mine)
    menu.SetText(kCmdNewList, named(kNewListText, tree.Tree().Data(mine)->text));
  menu.Enable(kCmdDeleteList, isList);
  if (isList)
    menu.SetText(kCmdDeleteList,
                 named(kDeleteListText, AlbumTreeName(tree.Tree().Data(selected)->text)));
  ui::TrackPopupMenu(menu, ui::TPM_LEFTALIGN | ui::TPM_RIGHTBUTTON, screen.x, screen.y, owner);
}

void CMainFrame::ChooseFolder(ui::TreeItem item) {
  CAlbumTree& tree = *albumTree_;
  // Folder contexts carry no name and are never favourite lists.
  Songs().SetContext({tree.SavedKey(item), {}, false, false});
  if (item == tree.Tree().Root()) {
    // The computer: its drives as entries.
    currDir_ = TreeString(kStrFolderRoot);
    Songs().ShowDrives(sys::CurrentDriveProvider().Drives());
  } else {
    // A drive or folder: its stored path becomes currDir_, and the song list shows its Linux
    // folder, filtered by the kind combo.
    currDir_ = tree.FolderPath(item);
    Songs().ShowFolder(tree.LinuxFolder(item), currDir_, KindCode());
  }
  SetCaptionText(1, sys::ToUtf8(WithText(TreeString(kFolderCaption), currDir_)));
}

void CMainFrame::OnShowing() {
  ui::WaitCursor wait;
  // The current type is read from the combo each time the frame is shown.
  currentType_ = ViewType();
  FillTree(currentType_);
  SetToolBarFor(currentType_);
  SetModes(currentType_);
  // Emptied first, so that each showing lists the queue once; the folder
  // view starts with no rows, ready for the folders to build from.
  FillReservations();
  if (currentType_ == 2) {
    Reserves().ClearRows();
    Reserves().RecordCount();
  }
  RetextMenu(currentType_);
}

void CMainFrame::SelectType(int type) {
  typeCombo_.SetCurSel(type);
  // Posted, so the switch runs as if the user had picked the type: the combo handler calls
  // ChangeViewType after this returns.
  win::PostMessage(GetHwnd(), win::WM_COMMAND, ui::MakeWParam(kViewCombo, ui::CBN_SELCHANGE),
                   typeCombo_.GetHwnd());
}

void CMainFrame::ChangeViewType(int type) {
  const int from = currentType_;
  if (type == from)
    return;
  // switching_ blanks the tip texts, and the tips stay off until the switch ends.
  switching_ = true;
  if (ui::ToolTip* tips = GetToolTips())
    win::SendMessage(tips->GetHwnd(), ui::TTM_ACTIVATE, 0, 0);
  SaveTreeSelection();
  // The tree's mode changes first, before any pane is refilled.
  Tree().SetMode(type);
  const auto setModes = [&] { SetModes(type); };
  if (type == 2) {
    // Leaving the album view saves the my-album store before its tree is replaced.
    if (from == 0 && setup_.album)
      setup_.album->SaveMyAlbum();
    Songs().Reset();
    setModes();
    FillTree(type);
    if (from == 1)
      Songs().Reload();
    Reserves().ClearRows();
    Reserves().RecordCount();
  } else if (from == 2) {
    CAlbumResvList& rows = Reserves();
    // Only the counts are compared: with 3 rows and 3 recorded, nothing is asked even if the rows
    // differ.
    if (!rows.Rows().empty() && static_cast<int>(rows.Rows().size()) != rows.RecordedCount()) {
      const int answer = ui::MessageBox(String(kRebuildQuestion), String(kQuestionCaption),
                                        ui::MB_YESNO | ui::MB_ICONQUESTION, GetHwnd());
      if (answer == ui::IDYES) {
        if (setup_.album)
          setup_.album->ClearReservations();
        // The rebuild selects type 0 itself once it succeeds.
        RebuildFromFolders(true);
      }
    }
    // The queue is listed again whatever the answer, before the panes change mode.
    FillReservations();
    Songs().Reset();
    setModes();
    FillTree(type);
    if (type == 1)
      Songs().Reload();
  } else {
    Songs().Reset();
    setModes();
    // In this branch the types are 0 and 1, so going to 1 means leaving the album view, and the
    // store is saved.
    if (type == 1 && setup_.album)
      setup_.album->SaveMyAlbum();
    FillTree(type);
    if (type == 1)
      Songs().Reload();
  }
  // The rebuild button starts enabled in every new type.
  rebuildOff_ = false;
  SetToolBarFor(type);
  // The current type changes last; anything that reads it during the switch still sees the old
  // type.
  currentType_ = type;
  RetextMenu(type);
  if (ui::ToolTip* tips = GetToolTips())
    win::SendMessage(tips->GetHwnd(), ui::TTM_ACTIVATE, 1, 0);
  switching_ = false;
}

bool CMainFrame::RebuildFromFolders(bool firstVariant) {
  // The internet modes' lists are numbered against the mode's index: a
  // rebuild there would renumber them against the wrong one.
  if (!setup_.album || setup_.album->AlbumMode() != 0)
    return false;
  const std::vector<ReservationRow> rows = Reserves().Rows();
  // The lists' path lists are made before the rebuild; Renumber runs only after a successful
  // rebuild and a reload.
  setup_.album->RecordMyAlbumPaths();
  status_.SetText(1, String(kBuilding));
  // No folders, no rebuild: a full rebuild would free the album first.
  const bool built =
      !rows.empty() && setup_.album->RebuildFolders(rows, firstVariant, !firstVariant);
  if (built) {
    Reserves().ClearRows();
    // The host is told of the change before the album reloads.
    Notify(kListModeNotify);
    setup_.album->Reload();
  }
  // The finished text is shown after a failed rebuild too.
  status_.SetText(1, String(kBuilt));
  if (built) {
    setup_.album->RenumberMyAlbum();
    // After a successful rebuild the view switches to the album through the posted combo change.
    SelectType(0);
  }
  return built;
}

void CMainFrame::ReplaceReservations() {
  if (!setup_.album)
    return;
  // The whole new queue first, then the old one goes.
  std::vector<ReservationRow> queue;
  for (ReservationRow row : Reserves().Rows()) {
    if (row.number >= 1) {
      // Song rows take their current path from the album.
      row.path = setup_.album->SongPath(row.number);
    } else {
      // A file row names its file; song files show the title of their header.
      if (row.path.empty())
        row.path = row.text;
      // Only these three row numbers are probed for a header title; other file rows keep their
      // text.
      if (row.number == -1 || row.number == -2 || row.number == -5)
        if (auto title = setup_.album->ProbeTitle(row.path))
          row.text = *title;
    }
    queue.push_back(std::move(row));
  }
  // The list already shows these rows: the queue's own notices are not
  // applied to it meanwhile.
  replacing_ = true;
  setup_.album->ClearReservations();
  for (const ReservationRow& row : queue)
    setup_.album->AddReservation(row);
  replacing_ = false;
  // The rows show what the queue holds now: file rows read their titles.
  for (size_t i = 0; i < queue.size(); ++i)
    if (queue[i].number < 1)
      Reserves().SetRowText(static_cast<int>(i), queue[i].text, queue[i].path);
  Notify(kReserveReplacedNotify);
}

void CMainFrame::ReserveNotice(int kind, int32_t number, int position) {
  // Notices are ignored while the queue is being replaced, and in any type other than 0 and 1.
  if (replacing_ || (currentType_ != 0 && currentType_ != 1))
    return;
  ReservationRow added;
  if (kind == kReserveAdded && setup_.album) {
    // The entry the queue appended: a song row, or a file row with the
    // entry's text and path.
    const std::vector<ReservationRow> queue = setup_.album->Reservations();
    if (queue.empty())
      return;
    // position counts from 1; one outside the queue takes its last entry: position 0 or 7 in a
    // queue of 5 gives entry 5.
    const bool named = position >= 1 && static_cast<size_t>(position) <= queue.size();
    added = named ? queue[static_cast<size_t>(position - 1)] : queue.back();
    if (added.number >= 1)
      added.kind = KindOfTypeByte(setup_.album->SongType(added.number));
  }
  // Kinds other than an addition pass an empty row.
  Reserves().ApplyReserveNotice(kind, number, position, added);
}

void CMainFrame::SetCurrentFolder(std::string path, int32_t number) {
  currDir_ = std::move(path);
  currFolder_ = number;
  // With the key cleared, WriteSettings falls back to the number.
  currFolderKey_.clear();
}

void CMainFrame::Refresh(ui::LParam value) {
  // A value of 5000 only reloads the song list; any other value refreshes it, and outside the
  // folder view also rewrites the queue when there are rows.
  if (value == 5000) {
    Songs().Reload();
    return;
  }
  Songs().Refresh();
  if (currentType_ != 2 && !Reserves().Rows().empty())
    ReplaceReservations();
}

void CMainFrame::Notify(uintptr_t kind) {
  // Sent as a copy-data message carrying kind and no bytes, and only while the host's window
  // exists.
  if (setup_.host && win::IsWindow(setup_.host))
    win::SendCopyData(setup_.host, GetHwnd(), kind, nullptr, 0);
}

void CMainFrame::SetStyle(int style) {
  Songs().SetStyle(style);
  UpdateCommandStates();
}

void CMainFrame::ShowSongInfo(int32_t number, std::string_view singer, std::string_view field1,
                              std::string_view field2, std::string_view path) {
  const std::string unknown = String(kUnknown);
  auto orUnknown = [&](std::string_view s) { return s.empty() ? unknown : std::string(s); };
  std::string text = String(kSongInfo);
  // "%s" places in order: singer and the two further fields.
  for (const std::string& part : {orUnknown(singer), orUnknown(field1), orUnknown(field2)}) {
    const size_t at = text.find("%s");
    if (at == std::string::npos)
      break;
    text.replace(at, 2, part);
  }
  // The number and path follow, each two blanks apart: "...  42  D:\songs\a.mid".
  text += "  " + std::to_string(number) + "  " + std::string(path);
  status_.SetText(2, text);
}

bool CMainFrame::OnCommand(uint16_t id) {
  switch (id) {
  case cmd::kUpLevel:
    Tree().Refresh();
    // The tree view's state is refreshed before the current item moves up.
    albumTree_->UpLevel();
    return true;
  case kCmdNewList:
  case kCmdDeleteList:
    // The list commands go to the tree's window only in the album view, but are reported handled
    // in any type.
    if (currentType_ == 0)
      win::SendMessage(albumTree_->GetHwnd(), win::WM_COMMAND, id, 0);
    return true;
  case cmd::kClose:
  case cmd::kCloseMenu:
    win::PostMessage(GetHwnd(), win::WM_CLOSE);
    return true;
  case cmd::kTake:
    Refresh(0);
    return true;
  case cmd::kRebuildSecond:
  case cmd::kRebuildFirst:
    // Only the folder view lists folders; the other types' rows are songs.
    if (currentType_ == 2)
      RebuildFromFolders(id == cmd::kRebuildFirst);
    return true;
  case cmd::kIcons:
    SetStyle(kStyleIcons);
    return true;
  case cmd::kList:
    SetStyle(kStyleList);
    return true;
  case cmd::kReport:
    SetStyle(kStyleReport);
    return true;
  case cmd::kType0:
  case cmd::kType1:
  case cmd::kType2:
    // kType0 to kType2 are consecutive, so the offset is the type.
    SelectType(id - cmd::kType0);
    return true;
  case cmd::kPlainList:
    // The menu offers it in the album view alone.
    if (currentType_ == 0 && setup_.album)
      setup_.album->WriteSongList();
    return true;
  case cmd::kIndex:
    if (setup_.album)
      setup_.album->FetchIndex();
    return true;
  case cmd::kServer:
    if (setup_.album)
      setup_.album->ServerSettings();
    return true;
  case cmd::kSearch:
    OpenSearch();
    return true;
  case cmd::kSearchSinger:
  case cmd::kSearchTitle:
  case cmd::kSearchText:
    RunSearch(id);
    return true;
  case cmd::kCut:
  case cmd::kCopy:
  case cmd::kPaste:
    // Posted to the song list only when the edit is allowed; otherwise it is dropped but still
    // reported handled.
    if (EditAllowed(id))
      win::PostMessage(Songs().GetHwnd(), win::WM_COMMAND, id, 0);
    return true;
  case cmd::kRefresh:
    Refresh(0);
    return true;
  case cmd::kReplace:
    // The queue is replaced only in types 0 and 1; the folder view's rows are folders.
    if (currentType_ == 0 || currentType_ == 1)
      ReplaceReservations();
    return true;
  default:
    return false;
  }
}

void CMainFrame::OpenSearch() {
  if (currentType_ != 0 || !setup_.resources.files)
    return;
  const auto bytes = setup_.resources.files("dialogs/160.dlg");
  if (!bytes)
    return;
  auto form = ui::ParseDialogTemplate(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!form)
    return;
  AlbSearchDlg dialog(std::move(*form), search_, Tree().Current().leaf);
  // The dialog fills search_; when it returns a positive result and a kind is set, that search
  // command is posted, so RunSearch runs after the dialog has closed.
  if (dialog.DoModal(GetHwnd()) > 0 && search_.kind)
    win::PostMessage(GetHwnd(), win::WM_COMMAND, search_.kind, 0);
}

void CMainFrame::RunSearch(uint16_t kindCommand) {
  ui::WaitCursor wait;
  // The singer command gives kind 1, the text command 2 and any other 0, the order
  // CAlbumTree::Search takes.
  const int kind = kindCommand == cmd::kSearchSinger ? 1 : kindCommand == cmd::kSearchText ? 2 : 0;
  // A whole-album search empties the song list first; a narrow one leaves it as it is.
  if (!search_.narrow)
    Songs().Reset();
  Tree().StartSearch({kind, search_.text, search_.narrow});
  // Only the album tree runs the search; in the folder types only the tree view's search state is
  // started.
  if (currentType_ == 0)
    albumTree_->Search(kind, search_.text, search_.narrow);
}

// Cut, copy and paste go to the song list while it had the focus last, as
// far as its own states allow.
bool CMainFrame::EditAllowed(uint16_t id) const {
  const CAlbumSongList::EditStates edit = songs_.Edit();
  const bool allowed = id == cmd::kCut ? edit.cut : id == cmd::kCopy ? edit.copy : edit.paste;
  // Also requires the song list to be the control that had the focus last.
  return lastFocus_ == kSongListControlId && allowed;
}

bool CMainFrame::OnCommandState(ui::CommandState& state) {
  // Before the first showing the current type is below 0, so the combo's type is used.
  const int type = currentType_ < 0 ? ViewType() : currentType_;
  switch (state.id) {
  case cmd::kTake:
    // Take needs songs selected in type 0 or 1.
    state.enabled = (type == 0 || type == 1) && Songs().SelectedCount() > 0;
    return true;
  case cmd::kRebuildSecond:
    // Off once the last folder row was removed, until one is added.
    state.enabled = type == 2 && !rebuildOff_;
    return true;
  case cmd::kPlainList:
  case cmd::kSearch:
    state.enabled = type == 0;
    return true;
  case cmd::kIcons:
  case cmd::kList:
  case cmd::kReport: {
    const int style = Songs().Style();
    state.checked = (state.id == cmd::kIcons && style == kStyleIcons) ||
                    (state.id == cmd::kList && style == kStyleList) ||
                    (state.id == cmd::kReport && style == kStyleReport);
    return true;
  }
  case cmd::kCut:
  case cmd::kCopy:
  case cmd::kPaste:
    state.enabled = EditAllowed(state.id);
    return true;
  default:
    return false;
  }
}

std::string CMainFrame::TipText(uint16_t command) {
  if (switching_)
    return {};
  if (command == cmd::kTake) {
    const int type = currentType_ < 0 ? ViewType() : currentType_;
    // Take's tip is string 38802 plus the type, clamped to 0 to 2; every tip is cut to 59 bytes.
    return Cut(String(38802 + static_cast<uint32_t>(std::clamp(type, 0, 2))), 59);
  }
  // The combos' tips and the buttons' commands, each a string of its own.
  return Cut(String(command), 59);
}

uint16_t CommandOfKey(ui::WParam key) {
  static constexpr uint16_t kKeys[] = {cmd::kType0, cmd::kType1,  cmd::kType2, cmd::kIcons,
                                       cmd::kList,  cmd::kReport, cmd::kIndex, cmd::kServer};
  // Only F2 to F9 map to commands: F2 gives kType0 and F9 gives kServer.
  if (key < ui::VK_F1 + 1 || key > ui::VK_F1 + 8)
    return 0;
  return kKeys[key - ui::VK_F1 - 1];
}

void CMainFrame::OnKey(ui::WParam key, ui::LParam from) {
  const bool ctrl = ui::GetKeyState(ui::VK_CONTROL) < 0;
  // Function keys act at any time; the other keys only with Ctrl held and a leaf as the current
  // item.
  if (const uint16_t command = CommandOfKey(key)) {
    win::PostMessage(GetHwnd(), win::WM_COMMAND, command, 0);
    return;
  }
  if (!ctrl || !Tree().Current().leaf)
    return;
  switch (key) {
  case 'A':
    // Ctrl+A selects all in whichever list forwarded the key, identified by its control id in
    // from.
    if (from == kSongListControlId)
      win::PostMessage(Songs().GetHwnd(), win::WM_COMMAND, cmd::kSelectAll, 0);
    else if (from == kReserveListControlId)
      win::PostMessage(Reserves().GetHwnd(), win::WM_COMMAND, cmd::kSelectAll, 0);
    break;
  case 'C':
    win::PostMessage(Songs().GetHwnd(), win::WM_COMMAND, cmd::kCopy, 0);
    break;
  case 'X':
    win::PostMessage(Songs().GetHwnd(), win::WM_COMMAND, cmd::kCut, 0);
    break;
  case 'V':
    // Paste works only into a favourite list.
    if (Tree().Current().inMyAlbum)
      win::PostMessage(Songs().GetHwnd(), win::WM_COMMAND, cmd::kPaste, 0);
    break;
  default:
    break;
  }
}

void CMainFrame::WriteSettings() {
  // The normal rectangle, also of a maximised or minimised frame.
  if (auto placement = ui::GetWindowPlacement(GetHwnd()))
    normal_ = placement->normal;
  const auto write = [&](const char* section, const char* key, int32_t value) {
    sys::IniWriteString(config_, section, key, std::to_string(value));
  };
  write("AlbManager", "cx", normal_.Width());
  write("AlbManager", "cy", normal_.Height());
  write("AlbManager", "x", normal_.left);
  write("AlbManager", "y", normal_.top);
  write("AlbViewOne", "cx", splitter_.ColumnWidth(0));
  write("AlbViewTwo", "cx", splitter_.ColumnWidth(1));
  write("AlbViewThree", "cx", splitter_.ColumnWidth(2));
  if (!currDir_.empty())
    sys::IniWriteString(config_, "AlbViewOne", "CurrDir", currDir_);
  // The saved key takes precedence; the number is written only when there is no key and it is not
  // 0.
  if (!currFolderKey_.empty())
    sys::IniWriteString(config_, "AlbViewOne", "CurrFolder", currFolderKey_);
  else if (currFolder_ != 0)
    write("AlbViewOne", "CurrFolder", currFolder_);
  // Read back by BuildClient, which maps 0 to icons, 3 to list and other values to report.
  write("AlbViewTwo", "LastViewType", Songs().Style());
  Songs().WriteColumnWidths();
}

ui::LResult CMainFrame::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  switch (message) {
  case win::WM_SHOWWINDOW:
    // Each showing refills all the panes.
    if (wParam)
      OnShowing();
    return FrameWnd::OnMessage(message, wParam, lParam);
  case ui::WM_MEASUREITEM:
    // Only the view-type combo is measured and drawn here; other items go to the base class.
    if (auto* item = reinterpret_cast<ui::MeasureItem*>(lParam); item && wParam == kViewCombo) {
      typeCombo_.Measure(*item);
      return 1;
    }
    return FrameWnd::OnMessage(message, wParam, lParam);
  case ui::WM_DRAWITEM:
    if (auto* item = reinterpret_cast<const ui::DrawItem*>(lParam);
        item && item->dc && wParam == kViewCombo) {
      typeCombo_.Draw(*item);
      return 1;
    }
    return FrameWnd::OnMessage(message, wParam, lParam);
  case win::WM_KEYDOWN:
    OnKey(wParam, lParam);
    return FrameWnd::OnMessage(message, wParam, lParam);
  case win::WM_SIZE: {
    // The base class lays out first, docking the tool bar at x 0; PlaceToolBar then shifts it.
    const ui::LResult result = FrameWnd::OnMessage(message, wParam, lParam);
    PlaceToolBar();
    return result;
  }
  case win::WM_COMMAND: {
    const uint16_t code = static_cast<uint16_t>(ui::HighWord(wParam));
    const uint16_t id = static_cast<uint16_t>(ui::LowWord(wParam));
    // A change in the view-type combo switches the panes; a change in the kind combo reloads the
    // song list.
    if (code == ui::CBN_SELCHANGE && lParam && lParam == typeCombo_.GetHwnd() && id == kViewCombo) {
      ChangeViewType(ViewType());
      return 0;
    }
    if (code == ui::CBN_SELCHANGE && lParam && lParam == kindCombo_.GetHwnd()) {
      Songs().Reload();
      return 0;
    }
    // Only a refresh carrying a non-zero lParam is handled here, with lParam as its value.
    if (id == cmd::kRefresh && lParam) {
      Refresh(lParam);
      return 0;
    }
    return FrameWnd::OnMessage(message, wParam, lParam);
  }
  case win::WM_DESTROY:
    // Settings are written while the panes still exist.
    WriteSettings();
    // Only the frame that gCurrent holds clears it.
    if (gCurrent == this)
      gCurrent = nullptr;
    return FrameWnd::OnMessage(message, wParam, lParam);
  default:
    return FrameWnd::OnMessage(message, wParam, lParam);
  }
}

} // namespace album
