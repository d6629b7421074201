/*
 * Opens, raises, notifies and closes the single album-manager window for the library's exported C
 * entry points. TONDO32_Tondo32Manager loads the library's database on demand and refuses to open
 * in the mode without a manager. If a manager is already open, it raises that window instead of
 * making a second one. Otherwise it fills a ManagerSetup with the bundle's files and strings, the
 * database's album folder, the host window and the two process-wide adapters from Album and
 * TreeSource, then creates the frame. The open frame is always looked up through
 * CMainFrame::Current and checked with IsWindow before any call on it.
 */
#include "album/manager/tondo32_manager.h"

#include "album/albumdatabase.h"
#include "album/manager/library_album.h"
#include "album/manager/library_tree_source.h"
#include "album/manager/main_frame.h"
#include "album/tondo32_reserve.h"
#include "platform/res/bundle.h"
#include "platform/sys/codepage.h"
#include "platform/ui/modal/messagebox.h"
#include "platform/win/dispatch.h"

namespace album {
namespace {

// Resource string ids read from the library's bundle: the notice shown when the album mode has no
// manager, and its caption.
constexpr uint32_t kStringNotInThisMode = 60044, kStringCaption = 40000;
// The value TONDO32_GetAlbumMode returns for the mode in which the manager refuses to open.
constexpr int32_t kModeWithoutManager = 1;

// The library's own database and queue; the song list, the index and the
// server go through the library's calls, which bring their texts, progress,
// wait cursor and the refilled tree.
class Tondo32Album : public LibraryAlbum {
public:
  Tondo32Album() : LibraryAlbum([] { return Tondo32Database(); }) {}
  void WriteSongList() override { TONDO32_MakeSongList(); }
  void FetchIndex() override { TONDO32_INetDownLoadiThunk(); }
  void ServerSettings() override { TONDO32_INetServerSettingDlg(); }
};

LibraryAlbum& Album() {
  // Created once on first call and never deleted, so the pointer handed to ManagerSetup stays
  // valid however often frames are created and closed.
  static LibraryAlbum* album = new Tondo32Album();
  return *album;
}

// The tree shows the same database, its texts from the library's bundle.
LibraryTreeSource& TreeSource() {
  // Both lambdas ask the library on every call instead of capturing a pointer, so a database or
  // bundle loaded later is seen; with no bundle the text is empty.
  static LibraryTreeSource* source =
      new LibraryTreeSource([] { return Tondo32Database(); },
                            [](uint32_t id) {
                              const res::Bundle* bundle = Tondo32Bundle();
                              return bundle ? bundle->StringBytes(id) : std::string();
                            });
  return *source;
}

std::string BundleText(const res::Bundle& bundle, uint32_t id) {
  return bundle.StringBytes(id);
}

} // namespace

void Tondo32CatalogueChanged() {
  CMainFrame* open = CMainFrame::Current();
  // Nothing happens unless there is a current frame and its window handle is still a live window.
  if (open && win::IsWindow(open->GetHwnd()))
    open->CatalogueChanged();
}

void CloseTondo32Manager() {
  CMainFrame* open = CMainFrame::Current();
  if (open && win::IsWindow(open->GetHwnd()))
    win::DestroyWindow(open->GetHwnd());
}

} // namespace album

extern "C" uint32_t TONDO32_Tondo32Manager(uint32_t hostWindow, int16_t viewType) {
  // The database is loaded on first use with the host window as parent; if it still is not there,
  // the null checks below return 0.
  if (!album::Tondo32Database())
    TONDO32_LoadTondo32(hostWindow);
  const res::Bundle* bundle = album::Tondo32Bundle();
  album::AlbumDatabase* db = album::Tondo32Database();
  if (!bundle || !db)
    return 0;
  if (TONDO32_GetAlbumMode() == album::kModeWithoutManager) {
    ui::MessageBoxBytes(album::BundleText(*bundle, album::kStringNotInThisMode),
                        album::BundleText(*bundle, album::kStringCaption),
                        ui::MB_OK | ui::MB_ICONINFORMATION, sys::kDefaultCodePage, hostWindow);
    return 0;
  }
  // One manager: the open one comes forward instead.
  if (album::CMainFrame* open = album::CMainFrame::Current();
      open && win::IsWindow(open->GetHwnd())) {
    // A minimised manager is restored, otherwise brought to the front; either way no frame is made
    // and 0 is returned, not the open window's handle.
    if (ui::IsIconic(open->GetHwnd()))
      ui::ShowWindow(open->GetHwnd(), ui::SW_RESTORE);
    else
      ui::SetForegroundWindow(open->GetHwnd());
    return 0;
  }
  album::ManagerSetup setup;
  // The bundle is copied by value and the strings lambda captures that copy, so it does not rely
  // on the library's pointer after this call.
  const res::Bundle b = *bundle;
  setup.resources = {b.Files(), [b](uint32_t id) { return b.String(id); }};
  setup.moduleFolder = db->AlbumFolder();
  setup.host = hostWindow;
  setup.requestedType = viewType;
  setup.album = &album::Album();
  setup.treeSource = &album::TreeSource();
  // The queue's changes reach the open manager's reservation list.
  album::SetTondo32ManagerReserveNotice([](int kind, int32_t number, int position) {
    // Current is looked up at each notice rather than captured, so a notice reaches whichever
    // frame is current then and is dropped when there is none.
    if (album::CMainFrame* open = album::CMainFrame::Current())
      open->ReserveNotice(kind, number, position);
  });
  album::CMainFrame* frame = album::CMainFrame::Create(setup);
  // The new frame's window handle, or 0 when creation failed.
  return frame ? frame->GetHwnd() : 0;
}

extern "C" uint32_t TONDO32_Tondo32Manager1(uint32_t hostWindow) {
  // The one-argument export takes the same path with -1 as the requested view type.
  return TONDO32_Tondo32Manager(hostWindow, -1);
}

extern "C" uint32_t TONDO32_IsTondo32ManagerVisible(void) {
  album::CMainFrame* open = album::CMainFrame::Current();
  // The open manager's window handle, or 0 when no frame is current or its window is gone.
  return open && win::IsWindow(open->GetHwnd()) ? open->GetHwnd() : 0;
}
