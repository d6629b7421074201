// bench-album-inet: the internet album modes over a mode-2 catalogue of
// 100,000 songs in 20 rolls: the update that unpacks every roll and writes
// and reads the mode album again, the switch to mode 2 that checks every
// song's file in the download folder (one in ten present), and a 200 MB file
// fetched from a local HTTP server through the download layer and through
// the download dialog (no display), beside the curl command in the same run;
// and how soon the dialog ends once Escape stops a body that has stalled.
//   bench-album-inet [work folder]
// The rolls and the song files are generated once into
// build/bench-data/album-inet; the 200 MB file is removed after the run.
#include "album/albumdatabase.h"
#include "album/albumformats.h"
#include "album/albumtext.h"
#include "album/inetdlg/downloaddlg.h"
#include "album/inetmode.h"
#include "bench/album_bench_util.h"
#include "platform/net/fetch.h"
#include "platform/net/tests/test_http_server.h"
#include "platform/sys/ini.h"
#include "platform/ui/dialog/dialog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using album::bench::Clock;
using album::bench::MsSince;

constexpr int kRolls = 20;
constexpr uint32_t kSongsPerRoll = 5000;
constexpr uint64_t kBigFile = 200'000'000;

using album::bench::Of;
using album::bench::Stats;

std::string RollName(int r) {
  char name[16];
  std::snprintf(name, sizeof name, "jRo%04d.alb", r + 1);
  return name;
}

std::string Scrambled(std::string text) {
  album::ScrambleBytes({reinterpret_cast<uint8_t*>(text.data()), text.size()});
  return text;
}

// The index and the packed rolls in the server folder, and one song file in
// ten in the download folder.
void Generate(const std::string& server, const std::string& download) {
  if (fs::exists(server + "jThunk.alb"))
    return;
  std::fprintf(stderr, "generating %d rolls of %u songs in %s\n", kRolls, kSongsPerRoll,
               server.c_str());
  fs::create_directories(server);
  album::ThunkFile thunk;
  uint32_t number = 1;
  for (int r = 0; r < kRolls; ++r) {
    album::InternetAlbum a;
    a.stamp = 1000 + static_cast<uint32_t>(r);
    const std::string base = "\\roll" + std::to_string(r + 1);
    a.baseLocation = Scrambled(base);
    fs::create_directories(download + base.substr(1));
    for (uint32_t i = 0; i < kSongsPerRoll; ++i, ++number) {
      album::SongRecord rec;
      rec.number = number;
      album::SetField(rec.title, "Song title " + std::to_string(number));
      album::SetField(rec.singer, "Singer " + std::to_string(number % 997));
      rec.songCode[album::kSongCodeCategory] = static_cast<uint8_t>(number % 7);
      rec.type = number % 3 == 0 ? 'b' : 't';
      const std::string file = std::to_string(number) + ".vx3";
      album::SetField(rec.fileName, Scrambled(file));
      a.records.push_back(rec);
      if (number % 10 == 0)
        std::ofstream(download + base.substr(1) + "/" + file) << "song";
    }
    const std::vector<uint8_t> packed = album::PackRoll(album::EncodeInternetAlbum(a));
    std::ofstream(server + album::PackedName(RollName(r)), std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.data()),
               static_cast<std::streamsize>(packed.size()));
    thunk.rolls.push_back({RollName(r), a.stamp});
  }
  album::WriteThunkFile(server + "jThunk.alb", thunk);
}

void CopyRolls(const std::string& server, const std::string& albumDir) {
  for (int r = 0; r < kRolls; ++r) {
    const std::string packed = album::PackedName(RollName(r));
    fs::copy_file(server + packed, albumDir + packed, fs::copy_options::overwrite_existing);
  }
}

// The download dialog with its Escape timed: from the key to the end of its
// modal run, the transfer stopped and its worker joined.
class TimedCancelDlg : public album::AlbDownloadDlg {
public:
  using AlbDownloadDlg::AlbDownloadDlg;
  std::optional<Clock::time_point> escapedAt;

protected:
  void OnCancel() override {
    escapedAt = Clock::now();
    AlbDownloadDlg::OnCancel();
  }
};

// The download dialog's template, read from the resource sources.
std::optional<ui::DialogTemplate> DownloadTemplate() {
  std::ifstream in(std::string(VEXO_SOURCE_DIR) + "/resources/rTondo32/dialogs/173.dlg");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ui::ParseDialogTemplate(text, nullptr);
}

} // namespace

int main(int argc, char** argv) {
  const std::string work =
      argc > 1 ? argv[1] : std::string(VEXO_BIN_DIR) + "/../bench-data/album-inet";
  const std::string server = work + "/server/", albumDir = work + "/Album/",
                    download = work + "/Download/";
  Generate(server, download);
  fs::remove_all(albumDir);
  fs::create_directories(albumDir);
  fs::copy_file(server + "jThunk.alb", albumDir + "jThunk.alb");
  sys::IniWriteString(albumDir + "config.ini", "OnLine", "Server", "http://127.0.0.1/vx");

  album::AlbumDatabase db;
  db.Open(albumDir);

  // The first switch builds the mode album from the index and rolls.
  CopyRolls(server, albumDir);
  auto t = Clock::now();
  db.SetAlbumModeTo(2, false);
  const double build = MsSince(t);
  const uint32_t total = db.GetTotalNumOfSong();
  if (total != kRolls * kSongsPerRoll) {
    std::fprintf(stderr, "bench-album-inet: %u songs in the mode album\n", total);
    return 1;
  }

  std::vector<double> updates, switches;
  for (int run = 0; run < 3; ++run) {
    CopyRolls(server, albumDir);
    t = Clock::now();
    const int updated = db.UpdateMasterAlbum();
    updates.push_back(MsSince(t));
    if (updated != 1 || db.GetTotalNumOfSong() != total) {
      std::fprintf(stderr, "bench-album-inet: the update failed\n");
      return 1;
    }
    db.SetAlbumModeTo(0, false);
    t = Clock::now();
    db.SetAlbumModeTo(2, false);
    switches.push_back(MsSince(t));
  }
  uint32_t present = 0;
  for (const album::SongIndexEntry& e : db.Mode()->entries)
    present += e.type == 'T' || e.type == 'B';

  // 200 MB over loopback: the download layer, the dialog and curl, in turns.
  const std::string big = work + "/big.bin", got = work + "/got.bin";
  {
    std::ofstream out(big, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
      block[i] = static_cast<char>(i * 131 + 7);
    for (uint64_t done = 0; done < kBigFile; done += block.size())
      out.write(block.data(),
                static_cast<std::streamsize>(std::min<uint64_t>(block.size(), kBigFile - done)));
  }
  net::test::TestHttpServer http;
  http.Route("/big.bin", net::test::OkFile(big));
  const std::string url = http.Url("/big.bin");
  const std::optional<ui::DialogTemplate> dialogTemplate = DownloadTemplate();
  if (!dialogTemplate) {
    std::fprintf(stderr, "bench-album-inet: no download dialog template\n");
    return 1;
  }
  auto ui = std::make_shared<ui::HeadlessDialogs>();
  ui::ScopedDialogBackend scoped(ui);
  std::vector<double> fetches, dialogs, curls, curlSyncs;
  bool whole = true;
  // Each run takes the three in another order, so that none always follows
  // the flush of another.
  for (int run = 0; run < 3; ++run) {
    for (int k = 0; k < 3; ++k) {
      switch ((run + k) % 3) {
      case 0: {
        t = Clock::now();
        whole = net::Fetch(url, got).ok() && whole;
        fetches.push_back(MsSince(t));
        whole = fs::file_size(got) == kBigFile && whole;
        break;
      }
      case 1: {
        album::AlbDownloadDlg dialog(*dialogTemplate, url, got);
        t = Clock::now();
        whole = dialog.DoModal() == ui::IDOK && dialog.Succeeded() && whole;
        dialogs.push_back(MsSince(t));
        break;
      }
      default: {
        t = Clock::now();
        whole = std::system(("curl -s -o " + got + " " + url).c_str()) == 0 && whole;
        curls.push_back(MsSince(t));
        // What the curl command leaves to the disk, which the fetch flushes
        // before it renames.
        int fd = ::open(got.c_str(), O_RDONLY);
        whole = fd >= 0 && ::fdatasync(fd) == 0 && whole;
        if (fd >= 0)
          ::close(fd);
        curlSyncs.push_back(MsSince(t));
        break;
      }
      }
      fs::remove(got);
      ::sync();
    }
  }
  fs::remove(big);
  if (!whole) {
    std::fprintf(stderr, "bench-album-inet: a 200 MB download failed\n");
    return 1;
  }

  // Escape while the body has stalled after its first bytes: the dialog
  // must end with Cancel and leave no file.
  http.Route("/stalled", {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close",
                          "first bytes", true});
  std::vector<double> cancels;
  {
    auto script = std::make_shared<ui::ScriptedDialogs>();
    ui::ScopedDialogBackend scopedScript(script);
    for (int run = 0; run < 10; ++run) {
      script->Expect({ui::DialogStep::WaitUntilEnded(200), ui::DialogStep::PressEscape()});
      TimedCancelDlg dialog(*dialogTemplate, http.Url("/stalled"), got);
      const int ended = dialog.DoModal();
      if (ended != ui::IDCANCEL || !dialog.escapedAt || fs::exists(got)) {
        std::fprintf(stderr, "bench-album-inet: Escape did not stop the stalled transfer\n");
        return 1;
      }
      cancels.push_back(MsSince(*dialog.escapedAt));
    }
  }

  const Stats u = Of(updates), s = Of(switches), f = Of(fetches), d = Of(dialogs), c = Of(curls),
              cs = Of(curlSyncs), x = Of(cancels);
  std::printf("songs: %u\n", total);
  std::printf("present_songs: %u\n", present);
  std::printf("first_switch_build: %.0f ms\n", build);
  std::printf("update_median: %.0f ms\n", u.median);
  std::printf("update_worst: %.0f ms\n", u.worst);
  std::printf("mode2_switch_median: %.0f ms\n", s.median);
  std::printf("mode2_switch_worst: %.0f ms\n", s.worst);
  std::printf("fetch_200mb_median: %.0f ms\n", f.median);
  std::printf("dialog_200mb_median: %.0f ms\n", d.median);
  std::printf("curl_200mb_median: %.0f ms\n", c.median);
  std::printf("curl_with_flush_200mb_median: %.0f ms\n", cs.median);
  std::printf("fetch_over_curl: %.2f ratio\n", f.median / c.median);
  std::printf("dialog_over_curl: %.2f ratio\n", d.median / c.median);
  std::printf("fetch_over_curl_with_flush: %.2f ratio\n", f.median / cs.median);
  std::printf("dialog_over_curl_with_flush: %.2f ratio\n", d.median / cs.median);
  std::printf("escape_to_end_median: %.1f ms\n", x.median);
  std::printf("escape_to_end_worst: %.1f ms\n", x.worst);
  return 0;
}
