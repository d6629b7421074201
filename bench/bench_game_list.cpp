// bench-game-list: Bolrixa's song list filled with 30,000 songs on screen
// (offscreen): streamed from the request for all records to the end of the
// list, then opened again from the game's table; beside them a plain batch
// insert of the same texts into a list widget.
#include "album/songrecord.h"
#include "games/board.h"
#include "games/host_link.h"
#include "platform/sys/clock.h"
#include "platform/sys/codepage.h"
#include "platform/ui/dialog/dialog.h"
#include "platform/ui/window/input.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"
#include "platform/win/tests/support/fn_window.h"

#include <QApplication>
#include <QListWidget>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int32_t kSongs = 30000;

win::Hwnd gRemote = 0, gTarget = 0;
// gRequestNs is stamped when all records are requested. gDetailsNs is stamped when a record by
// number is asked for, which ends each timing.
int64_t gRequestNs = 0, gDetailsNs = 0;

// The title each record carries, for example 7 gives "Song number 7 of the album".
std::string Title(int32_t n) {
  return "Song number " + std::to_string(n) + " of the album";
}

win::LResult Remote(win::Hwnd, uint32_t message, win::WParam wParam, win::LParam lParam) {
  if (message != win::WM_USER)
    return 0;
  switch (wParam) {
  case games::SongCountQuery:
    return kSongs;
  case games::SongRecordTarget:
    // The game passes its receiving window in lParam; later records and the closing command go to
    // it.
    gTarget = static_cast<win::Hwnd>(lParam);
    return 1;
  case games::AllSongRecordsRequest: {
    gRequestNs = sys::MonotonicNs();
    // The record is zeroed on every pass, so the title, which is copied without its terminator, is
    // followed by zero bytes.
    std::vector<uint8_t> r(games::kSongRecordCopySize, 0);
    for (int32_t n = 1; n <= kSongs; ++n) {
      std::fill(r.begin(), r.end(), 0);
      // The song number fills the first 4 bytes in the machine's byte order.
      std::memcpy(r.data(), &n, 4);
      const std::string title = Title(n);
      std::memcpy(r.data() + offsetof(album::SongRecord, title), title.data(), title.size());
      // Every tenth song, such as 10 or 20, is type 'b'; the rest are 't'.
      r[offsetof(album::SongRecord, type)] = n % 10 == 0 ? 'b' : 't';
      // Each record goes to the target as its own copy-data message, all of them before the
      // request returns.
      win::SendCopyData(gTarget, gRemote, 0x10301, r.data(), games::kSongRecordCopySize);
    }
    // The completion is posted rather than sent, so it is handled from the queue after this
    // handler returns.
    win::PostMessage(static_cast<win::Hwnd>(lParam), win::WM_USER, games::SongListComplete, 0);
    return 0;
  }
  case games::SongRecordByNumber:
    // The list is complete (or filled from the table): close it.
    gDetailsNs = sys::MonotonicNs();
    // IDCANCEL is posted to the list window, so it closes once the current message is done.
    win::PostMessage(gTarget, win::WM_COMMAND, 2 /* IDCANCEL */, 0);
    return 0;
  default:
    return 0;
  }
}

} // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // mkdtemp fills in the XXXXXX in place, so pattern then holds the folder's name.
  char pattern[] = "/tmp/vexo-bench-list-XXXXXX";
  const char* runtime = mkdtemp(pattern);
  if (!runtime)
    return 1;
  setenv("VEXO_RUNTIME_DIR", runtime, 1);
  // Removed at exit, after the window layer has written its table there.
  static std::string runtimeFolder = runtime;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(runtimeFolder, ec);
  });
  const fs::path folder = fs::path(runtime) / "game";
  fs::create_directories(folder);
  // The game folder sees the program's bmp folder through a link instead of a copy.
  fs::create_directory_symlink(fs::path(VEXO_BIN_DIR) / "bmp", folder / "bmp");
  int rc = 1;
  {
    QApplication app(argc, argv);
    ui::SetDialogBackend(std::make_shared<ui::QtDialogs>());
    auto bundle = res::Bundle::Load(games::kBolrixa.bundle, VEXO_BIN_DIR);
    if (!bundle) {
      std::fprintf(stderr, "bench-game-list: no bundle in %s\n", VEXO_BIN_DIR);
      return 1;
    }
    games::GameContext game{games::kBolrixa, std::move(*bundle), folder.string() + "/",
                            games::GameSettings(games::kBolrixa, (folder / "game.ini").string())};
    // The host frame class gets no procedure; only the child host window, gRemote, answers through
    // Remote.
    wintest::RegisterFnClass(games::kHostFrameClass, nullptr);
    wintest::RegisterFnClass(games::kHostClass, Remote);
    const win::Hwnd hostFrame = wintest::MakeWindow(games::kHostFrameClass);
    gRemote = wintest::MakeWindow(games::kHostClass, "", hostFrame);
    auto* frame = new games::CBoardFrame(game);
    frame->choiceWait = [] {};
    if (frame->Create()) {
      ui::ShowWindow(frame->GetHwnd(), ui::SW_SHOWNORMAL);
      win::ProcessPendingMessages();
      const win::Hwnd view = frame->View()->GetHwnd();
      // Each click lands 50 pixels right of and below the top-left corner of cell k's rectangle.
      auto click = [&](int k) {
        const gdi::Rect r = games::CellRect(k);
        const win::LParam at = ui::MakeLParam(r.left + 50, r.top + 50);
        win::SendMessage(view, win::WM_LBUTTONDOWN, ui::MK_LBUTTON, at);
        win::SendMessage(view, win::WM_LBUTTONUP, 0, at);
      };
      // The first click starts the stream. streamMs runs from the request for all records to the
      // record-by-number query.
      click(0);
      const double streamMs = double(gDetailsNs - gRequestNs) / 1e6;
      const int32_t listed = frame->Songs().Count();
      const int64_t reopenStart = sys::MonotonicNs();
      // The second click fills the list from the game's table. Its time runs from just before the
      // click to gDetailsNs.
      click(0);
      const double reopenMs = double(gDetailsNs - reopenStart) / 1e6;
      // The same texts in one batch into a plain list widget.
      QStringList texts;
      for (int32_t i = 0; i < frame->Songs().Count(); ++i) {
        const games::SongEntry& e = frame->Songs().Entry(i);
        // strnlen stops at the first zero byte or at 48 bytes, whichever comes first, before the
        // text is converted to UTF-8.
        texts << QString::fromStdString(sys::ToUtf8(std::string(e.text, ::strnlen(e.text, 48))));
      }
      QListWidget plain;
      const int64_t batchStart = sys::MonotonicNs();
      plain.addItems(texts);
      const double batchMs = double(sys::MonotonicNs() - batchStart) / 1e6;
      std::printf("songs listed: %d of %d\n", listed, kSongs);
      std::printf("stream_to_list: %.1f ms\n", streamMs);
      std::printf("reopen_from_table: %.1f ms\n", reopenMs);
      std::printf("plain_batch_insert: %.1f ms\n", batchMs);
      // The run succeeds only when the list holds every streamed song.
      rc = listed == kSongs ? 0 : 1;
      win::DestroyWindow(frame->GetHwnd());
    } else {
      // The frame is deleted here only when Create failed.
      delete frame;
      std::fprintf(stderr, "bench-game-list: the frame could not be made\n");
    }
    win::ProcessPendingMessages();
    win::DestroyWindow(hostFrame);
    ui::SetDialogBackend(nullptr);
  }
  return rc;
}
