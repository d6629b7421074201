// The games' generated assets through the project's own readers: 8-bit
// pictures with 40-byte headers and their shared colour tables, masks only
// black and white, frames that divide the pictures, clips of equal frames,
// cursors, sounds and help texts; the script gives the same bytes twice and
// the bytes in the tree; a sheet of every picture as a test artefact.
#include "games/dib.h"

#include "platform/media/video_player.h"
#include "platform/res/bundle.h"
#include "platform/sys/codepage.h"
#include "platform/ui/animation/animate.h"
#include "platform/ui/resource/cursor_file.h"
#include "platform/ui/window/paint.h"
#include "platform/win/loop.h"
#include "platform/win/timer.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using games::CDIB;

namespace {

// The build and source folders come from compile definitions; every asset path below is built from
// them.
const std::string kBin = VEXO_BIN_DIR;
const std::string kSource = VEXO_SOURCE_DIR;

// A missing file gives an empty vector, which ReadBmp then rejects at its size check.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a BMP through CDIB, checking the file's own header on the way.
std::unique_ptr<CDIB> ReadBmp(const std::vector<uint8_t>& bytes, const std::string& name) {
  // 54 is the 14-byte file header plus the 40-byte info header; byte 14 is the info header's size
  // field.
  EXPECT_GE(bytes.size(), 54u) << name;
  if (bytes.size() < 54)
    return nullptr;
  EXPECT_EQ(bytes[14], 40) << name << ": a 40-byte header";
  // fmemopen takes a writable buffer, so the const bytes are copied first; the copy outlives the
  // read and the fclose.
  std::vector<uint8_t> copy = bytes;
  std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
  auto dib = std::make_unique<CDIB>();
  const int read = dib->ReadFromFile(f);
  std::fclose(f);
  EXPECT_EQ(read, 1) << name;
  if (!read)
    return nullptr;
  EXPECT_EQ(dib->Info().bitCount, 8) << name;
  EXPECT_EQ(dib->Info().compression, 0u) << name;
  return dib;
}

// Copies the colour table into a vector so two pictures' tables can be compared with ==.
std::vector<gdi::RgbQuad> Table(const CDIB& d) {
  return {d.ColourTable().begin(), d.ColourTable().end()};
}

std::optional<res::Bundle> Bundle(const char* name) {
  return res::Bundle::Load(name, kBin);
}

class GameArt : public testing::Test {
protected:
  // Qt needs a GUI application before QImage and the window code run. The offscreen platform is
  // set without overriding one already chosen, since setenv's last argument is 0. argc and argv
  // are static because the application keeps referring to them.
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "assets_test";
      static char* argv[] = {name, nullptr};
      new QGuiApplication(argc, argv);
    }
  }
};

TEST_F(GameArt, ThePicturesBesideThePrograms) {
  struct Row {
    const char* name;
    int32_t w, h;
    const char* tableOf; // the picture whose colour table it shares
  } rows[] = {
      {"game", 439, 440, "back"},   {"back", 439, 105, "back"}, {"bird", 40, 104, "back"},
      {"change", 100, 100, "back"}, {"good", 100, 100, "back"},    {"bad", 100, 100, "back"},
      {"blue", 100, 100, "blue"},   {"red", 100, 100, "blue"},     {"backgd", 350, 350, "blue"},
      {"zunback", 150, 350, "blue"},
  };
  // The two reference tables are read first. A row naming a table that failed to read is compared
  // with an empty table, because map's operator[] inserts one.
  std::map<std::string, std::vector<gdi::RgbQuad>> tables;
  for (const char* source : {"back", "blue"})
    if (auto d = ReadBmp(FileBytes(kBin + "/bmp/" + source + ".bmp"), source))
      tables[source] = Table(*d);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto d = ReadBmp(FileBytes(kBin + "/bmp/" + r.name + ".bmp"), r.name);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetWidth(), r.w);
    EXPECT_EQ(d->GetHeight(), r.h);
    EXPECT_EQ(Table(*d), tables[r.tableOf]) << "not the colour table of " << r.tableOf;
  }
  // The bird's four frames stack evenly; its key is the top-left pixel and
  // shows at every frame's corners.
  auto bird = ReadBmp(FileBytes(kBin + "/bmp/bird.bmp"), "bird");
  ASSERT_TRUE(bird);
  // Four equal frames need a height divisible by 4; 104 gives 26 rows per frame, so row f * 26 is
  // the top of frame f.
  ASSERT_EQ(bird->GetHeight() % 4, 0);
  const uint8_t key = *bird->GetPixelAddress(0, 0);
  for (int f = 0; f < 4; ++f)
    EXPECT_EQ(*bird->GetPixelAddress(0, f * bird->GetHeight() / 4), key);
  // The board's wells at (8 + 107c, 110 + 107r) are framed alike.
  auto game = ReadBmp(FileBytes(kBin + "/bmp/game.bmp"), "game");
  ASSERT_TRUE(game);
  // The frame colour is taken two pixels up and left of the first well's origin, and the same
  // offset is checked at each of the 3 x 4 wells.
  const uint8_t frame = *game->GetPixelAddress(8 - 2, 110 - 2);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(*game->GetPixelAddress(8 + 107 * c - 2, 110 + 107 * r - 2), frame) << r << c;
}

TEST_F(GameArt, TheBundlesBitmapsByNameAndNumber) {
  auto durm = Bundle("rDurm12");
  auto zun = Bundle("rZunpar");
  ASSERT_TRUE(durm && zun);
  auto back = ReadBmp(FileBytes(kBin + "/bmp/back.bmp"), "back");
  auto blue = ReadBmp(FileBytes(kBin + "/bmp/blue.bmp"), "blue");
  ASSERT_TRUE(back && blue);
  // Bitmaps are found by number (160) as well as by name.
  auto tile = ReadBmp(*durm->BitmapFile(160), "160");
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->GetWidth(), 100);
  for (int n = 0; n < 10; ++n) {
    const std::string name = "IDB_NUM" + std::to_string(n);
    // Each digit exists in both bundles, with the colour table of that bundle's own background
    // picture.
    for (const res::Bundle* b : {&*durm, &*zun}) {
      SCOPED_TRACE(b->Name() + " " + name);
      auto bytes = b->BitmapFile(name);
      ASSERT_TRUE(bytes);
      auto d = ReadBmp(*bytes, name);
      ASSERT_TRUE(d);
      EXPECT_EQ(d->GetWidth(), 21);
      EXPECT_EQ(d->GetHeight(), 38);
      EXPECT_EQ(Table(*d), Table(b == &*zun ? *blue : *back));
    }
  }
  // A name reaching outside the bundle and an empty name both give nothing.
  EXPECT_FALSE(zun->BitmapFile("../rZunpar/bitmaps/141"));
  EXPECT_FALSE(zun->BitmapFile(""));

  // Judges a pixel through the colour table: sets *black for pure black and returns true only for
  // pure black or pure white.
  auto isBlackOrWhite = [](const CDIB& d, int32_t x, int32_t y, bool* black) {
    const gdi::RgbQuad q = d.ColourTable()[*d.GetPixelAddress(x, y)];
    *black = q.red == 0 && q.green == 0 && q.blue == 0;
    return *black || (q.red == 255 && q.green == 255 && q.blue == 255);
  };
  // Each image with its mask: the mask only black and white, the image
  // black wherever the mask is white (clear).
  std::vector<std::pair<std::string, std::string>> pairs = {{"141", "142"}};
  // After 141 with 142, each player and result has four frames, each paired with its mask, e.g.
  // IDB_BGOOD0 with IDB_BGOODMASK0.
  for (const char* player : {"B", "R"})
    for (const char* result : {"GOOD", "BAD"})
      for (int f = 0; f < 4; ++f) {
        const std::string stem = std::string("IDB_") + player + result;
        pairs.push_back({stem + std::to_string(f), stem + "MASK" + std::to_string(f)});
      }
  for (const auto& [imageName, maskName] : pairs) {
    SCOPED_TRACE(imageName);
    auto image = ReadBmp(*zun->BitmapFile(imageName), imageName);
    auto mask = ReadBmp(*zun->BitmapFile(maskName), maskName);
    ASSERT_TRUE(image && mask);
    EXPECT_EQ(Table(*image), Table(*blue));
    EXPECT_EQ(Table(*mask), Table(*blue));
    // Only pair 141 is 67 x 46; every other pair is 100 x 100.
    const int32_t w = imageName == "141" ? 67 : 100, h = imageName == "141" ? 46 : 100;
    ASSERT_EQ(image->GetWidth(), w);
    ASSERT_EQ(image->GetHeight(), h);
    ASSERT_EQ(mask->GetWidth(), w);
    ASSERT_EQ(mask->GetHeight(), h);
    size_t opaque = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        bool maskBlack = false, imageBlack = false;
        ASSERT_TRUE(isBlackOrWhite(*mask, x, y, &maskBlack)) << x << "," << y;
        opaque += maskBlack;
        if (!maskBlack) {
          isBlackOrWhite(*image, x, y, &imageBlack);
          ASSERT_TRUE(imageBlack) << "the image shows where its mask is clear, " << x << "," << y;
        }
      }
    // At least a fiftieth of the mask must be opaque (more than 200 of 10000 for a 100 x 100
    // pair), but not all of it.
    EXPECT_GT(opaque, size_t(w) * h / 50);
    EXPECT_LT(opaque, size_t(w) * h);
  }
}

TEST_F(GameArt, TheClipsHaveEqualFramesOnTheVideoPlayer) {
  for (const char* name : {"blue", "red"}) {
    SCOPED_TRACE(name);
    std::string error;
    auto player = media::VideoPlayer::OpenFile(kBin + "/bmp/" + name + ".avi", &error);
    ASSERT_TRUE(player) << error;
    const media::VideoInfo& info = player->Info();
    EXPECT_EQ(info.width, 100);
    EXPECT_EQ(info.height, 100);
    EXPECT_EQ(info.frames, 12);
    EXPECT_EQ(info.container.find("avi") != std::string::npos, true) << info.container;
    std::vector<std::vector<uint32_t>> frames;
    for (int k = 0; k < 12; ++k) {
      // Seeking 1 ms past frame k's start lands inside frame k rather than on its boundary with
      // the one before.
      ASSERT_TRUE(player->Seek(uint32_t(k * info.frameMs + 1)));
      auto frame = player->CurrentFrame();
      ASSERT_TRUE(frame);
      ASSERT_EQ(frame->width, 100);
      ASSERT_EQ(frame->height, 100);
      // The key colour at the top left of every frame.
      EXPECT_EQ((*frame->pixels)[0] & 0xFFFFFF, 0xFF00FFu);
      frames.push_back(*frame->pixels);
    }
    // The frames move: neighbours differ, and the loop closes.
    for (int k = 0; k + 1 < 12; ++k)
      EXPECT_NE(frames[k], frames[k + 1]) << k;
  }
}

// The frames of a clip as the video player gives them, once each.
std::vector<std::vector<uint32_t>> PlayerFrames(const std::string& path, double* frameMs) {
  std::string error;
  auto player = media::VideoPlayer::OpenFile(path, &error);
  EXPECT_TRUE(player) << error;
  std::vector<std::vector<uint32_t>> frames;
  if (!player)
    return frames;
  *frameMs = player->Info().frameMs;
  // Stops at the first failed seek or empty frame, so a short result shows as a size mismatch in
  // the caller.
  for (int64_t k = 0; k < player->Info().frames; ++k) {
    if (!player->Seek(uint32_t(k * player->Info().frameMs + 1)))
      break;
    auto frame = player->CurrentFrame();
    if (!frame || !frame->pixels)
      break;
    frames.push_back(*frame->pixels);
  }
  return frames;
}

TEST_F(GameArt, TheClipsShowTheirFramesInTheAnimationControl) {
  // On the manual clock the control's timer advances only when the test calls Advance.
  win::ManualTimerClock timers;
  win::InstallTimerClock(&timers);
  ASSERT_TRUE(ui::AnimateControl::Register());
  // A board-like parent of one colour, the control as the game places it:
  // centred, transparent, 100 x 100.
  constexpr gdi::Colour kBoard = gdi::Rgb(10, 120, 30);
  // Static, so the class is registered once however often the test runs in the process.
  static const bool registered = ui::RegisterScreenClass(
      {"GameArtClipParent", 0, [] { return std::unique_ptr<ui::ScreenWindow>(); }, nullptr,
       kBoard});
  ASSERT_TRUE(registered);
  ui::ScreenWindow parent;
  win::CreateParams pp;
  pp.className = "GameArtClipParent";
  pp.style = win::WS_POPUP | win::WS_VISIBLE;
  pp.width = 200;
  pp.height = 150;
  pp.object = &parent;
  ASSERT_NE(win::CreateWindow(pp), 0u);
  // Lets the parent finish being created before the child is added.
  win::ProcessPendingMessages();
  for (const char* name : {"blue", "red"}) {
    SCOPED_TRACE(name);
    const std::string path = kBin + "/bmp/" + name + ".avi";
    double frameMs = 0;
    const auto frames = PlayerFrames(path, &frameMs);
    ASSERT_EQ(frames.size(), 12u);
    ui::AnimateControl clip;
    win::CreateParams p;
    p.className = ui::kAnimateClass;
    p.style = win::WS_CHILD | win::WS_VISIBLE | ui::ACS_CENTER | ui::ACS_TRANSPARENT;
    p.parent = parent.GetHwnd();
    p.x = 50;
    p.y = 25;
    p.width = 100;
    p.height = 100;
    p.object = &clip;
    ASSERT_NE(win::CreateWindow(p), 0u);
    ASSERT_TRUE(clip.OpenFile(path));
    ASSERT_EQ(clip.FrameCount(), 12);
    EXPECT_EQ(clip.ClipWidth(), 100);
    EXPECT_EQ(clip.ClipHeight(), 100);
    // The control must decode exactly the pixels the video player gives.
    for (int k = 0; k < 12; ++k)
      EXPECT_TRUE(clip.FramePixels(k) == frames[size_t(k)]) << "frame " << k;
    // Played from the first frame to the last, for ever: each tick shows the
    // next frame, the key colour letting the board through.
    ASSERT_TRUE(clip.Play(0, -1, -1));
    const uint32_t period = clip.FramePeriodMs();
    // The control's period is in whole milliseconds, so it may differ from the player's fractional
    // frame time by up to 1.
    EXPECT_NEAR(double(period), frameMs, 1.0);
    // Fifteen ticks, 0 to 14, run past the 12 frames, so ticks 12 to 14 check the wrap back to
    // frames 0 to 2.
    for (int tick = 0; tick <= 14; ++tick) {
      const int k = tick % 12;
      ASSERT_EQ(clip.CurrentFrame(), k) << "tick " << tick;
      auto dc = ui::GetDc(clip.GetHwnd());
      ASSERT_TRUE(dc);
      const std::vector<gdi::Colour> shown = dc->Target()->CopyPixels();
      ASSERT_EQ(shown.size(), 100u * 100u);
      const std::vector<uint32_t>& frame = frames[size_t(k)];
      // The key is the frame's first pixel. Key pixels must show kBoard, the parent's class
      // colour, and all others the frame's own RGB.
      const uint32_t key = frame[0];
      size_t through = 0, wrong = 0;
      for (size_t i = 0; i < shown.size(); ++i) {
        const uint32_t p = frame[i];
        const gdi::Colour want =
            p == key ? kBoard : gdi::Rgb((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        through += p == key;
        wrong += shown[i] != want;
      }
      EXPECT_EQ(wrong, 0u) << "tick " << tick;
      EXPECT_GT(through, 0u) << "the key colour is there to be seen through";
      EXPECT_LT(through, shown.size());
      // Advancing by one period moves the control one frame on for the next iteration.
      timers.Advance(period);
    }
    win::DestroyWindow(clip.GetHwnd());
  }
  win::DestroyWindow(parent.GetHwnd());
  // Removes the manual clock so later tests run on the default clock.
  win::InstallTimerClock(nullptr);
}

TEST_F(GameArt, CursorsSoundsAndHelpTexts) {
  auto durm = ui::ReadCursorFile(FileBytes(kBin + "/durm12.ani"));
  ASSERT_TRUE(durm);
  EXPECT_TRUE(durm->Animated());
  EXPECT_GE(durm->frames.size(), 4u);
  auto zun = Bundle("rZunpar");
  ASSERT_TRUE(zun);
  int animated = 0;
  // Both cursor names come from the Zunpar bundle's strings and must be bare names, joined to the
  // build folder; exactly one of the two is animated.
  for (uint32_t id : {61234u, 61235u}) {
    const auto name = zun->String(id);
    ASSERT_TRUE(name) << id;
    ASSERT_EQ(name->find('/'), std::string::npos);
    auto file = ui::ReadCursorFile(FileBytes(kBin + "/" + *name));
    ASSERT_TRUE(file) << *name;
    EXPECT_EQ(file->frames[0].width, 32);
    animated += file->Animated();
    EXPECT_TRUE(ui::LoadCursorFromFile(kBin + "/" + *name));
  }
  EXPECT_EQ(animated, 1);

  struct Wav {
    const char* name;
    double seconds;
  } wavs[] = {{"good.wav", 0.8}, {"bad.wav", 0.75}, {"excell.wav", 1.6}};
  for (const Wav& w : wavs) {
    SCOPED_TRACE(w.name);
    const auto b = FileBytes(kBin + "/" + w.name);
    ASSERT_GE(b.size(), 44u);
    // Little-endian readers for the fields of the 44-byte WAV header.
    auto u16 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1u);     // PCM
    EXPECT_EQ(u16(22), 1u);     // mono
    EXPECT_EQ(u32(24), 22050u); // rate
    EXPECT_EQ(u16(34), 16u);    // bits
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    // The data size is the sample count times 2 bytes for 16-bit mono; 0.75 s at 22050 Hz gives
    // 16537 samples, or 33074 bytes.
    EXPECT_EQ(u32(40), uint32_t(22050 * w.seconds) * 2);
    // The file holds only the header and the data chunk, nothing after it.
    EXPECT_EQ(b.size(), 44 + u32(40));
  }

  struct Help {
    const char* name;
    const char* title;
  } helps[] = {{"durm12.txt", "열두 곡 도전"}, {"zunpar.txt", "판 대결"}};
  for (const Help& h : helps) {
    SCOPED_TRACE(h.name);
    const auto b = FileBytes(kBin + "/" + h.name);
    const std::string bytes(b.begin(), b.end());
    // The text is decoded from code page 949 and must start with the title. Encoding it back must
    // give the same bytes, so decoding lost none.
    const std::string utf8 = sys::ToUtf8(bytes, 949);
    EXPECT_EQ(utf8.rfind(h.title, 0), 0u);
    EXPECT_EQ(sys::FromUtf8(utf8, 949), bytes) << "not all of it is code page 949";
  }
}

// Keys are paths relative to root, so two trees compare by relative path and content.
std::map<std::string, std::vector<uint8_t>> Tree(const std::string& root) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file())
      files[fs::relative(e.path(), root).string()] = FileBytes(e.path().string());
  return files;
}

TEST_F(GameArt, TheScriptGivesTheSameBytesTwiceAndTheOnesInTheTree) {
  // A folder of this run's own: test runs of other build trees may run the
  // script at the same time.
  std::string pattern = testing::TempDir() + "game-art-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so pattern becomes the created folder's path.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string dir = pattern;
  const std::string artefacts = VEXO_TESTS_DIR "/artefacts";
  fs::create_directories(artefacts);
  const std::string sheet = artefacts + "/game-art-sheet.png";
  const std::string script = kSource + "/scripts/make-game-art";
  // The first run also writes the picture sheet; the second writes only the assets, so the two
  // trees can be compared byte for byte.
  ASSERT_EQ(std::system((script + " --out " + dir + "/a --sheet " + sheet + " >/dev/null").c_str()), 0);
  ASSERT_EQ(std::system((script + " --out " + dir + "/b >/dev/null").c_str()), 0);
  const auto a = Tree(dir + "/a"), b = Tree(dir + "/b");
  EXPECT_GE(a.size(), 70u);
  EXPECT_TRUE(a == b) << "two runs differ";
  // Every generated file must equal the one under resources; files found only under resources are
  // not checked.
  for (const auto& [path, bytes] : a)
    EXPECT_TRUE(FileBytes(kSource + "/resources/" + path) == bytes)
        << path << " differs from the tree: run scripts/make-game-art";
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(sheet)));
  EXPECT_GT(image.width(), 400);
  // Only the temporary folder is removed; the sheet stays among the artefacts.
  fs::remove_all(dir);
}

} // namespace
