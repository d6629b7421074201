// The logo library: its settings, the picture's load for each screen depth,
// the dialog's placement, closing and scroller on the manual clock, and the
// one music device.
#include "logo/bivane.h"
#include "logo/library.h"
#include "logo/logo_dialog.h"
#include "logo/settings.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/system_palette.h"
#include "platform/gdi/tests/gui_environment.h"
#include "platform/media/mci.h"
#include "platform/media/midiout.h"
#include "platform/media/recording_midi.h"
#include "platform/media/sequencer.h"
#include "platform/media/virtual_time.h"
#include "platform/res/bundle.h"
#include "platform/res/dialog_resource.h"
#include "platform/sys/ini.h"
#include "platform/sys/library.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/screen.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"
#include "platform/win/timer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <type_traits>

namespace fs = std::filesystem;
namespace mci = media::mci;
using namespace logo;

namespace {

const std::string kBin = VEXO_BIN_DIR;

// mkdtemp replaces the trailing XXXXXX of the pattern in place and creates that folder, so each
// test gets a new folder; the result is copied into a std::string before the pattern's buffer
// goes.
std::string MakeTempFolder() {
  std::string pattern = (fs::temp_directory_path() / "logo-test-XXXXXX").string();
  return mkdtemp(pattern.data());
}

// Binary mode keeps the text byte for byte, and opening the stream truncates any earlier file of
// that name.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A small 8-bit picture in BMP form.
void WriteBmp(const std::string& path, int w, int h) {
  // The 256 palette colours form a ramp of colour i = {i, 255 - i, 90, 0}, and each pixel takes
  // index (x + y) & 0xFF, so every row is the row above shifted by one index; an 8 x 8 picture
  // uses indices 0 to 14.
  gdi::Dib d = *gdi::Dib::Create(w, h, 8);
  for (size_t i = 0; i < d.Colours().size(); ++i)
    d.Colours()[i] = {uint8_t(i), uint8_t(255 - i), 90, 0};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      d.RowFromTop(y)[x] = uint8_t((x + y) & 0xFF);
  const auto bytes = d.ToBmpFile();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              std::streamsize(bytes.size()));
}

// The bundle's dialog template 130, from which both modes are made.
ui::DialogTemplate Template130() {
  // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning void;
  // a missing bundle or template is recorded as a failure and a default template is returned
  // instead.
  auto bundle = res::Bundle::Load("rBivane", kBin);
  EXPECT_TRUE(bundle);
  auto t = bundle ? res::LoadDialogTemplate(*bundle, 130, nullptr) : std::nullopt;
  EXPECT_TRUE(t);
  return t.value_or(ui::DialogTemplate{});
}

class LogoTest : public ::testing::Test {
public:
  // Every test gets its own config folder through VEXO_CONFIG_DIR. The Qt platform is set only
  // when it isn't set already (overwrite 0), and the manual clock is installed so window timers
  // fire only when a test calls Advance.
  void SetUp() override {
    dir = MakeTempFolder();
    setenv("VEXO_CONFIG_DIR", dir.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    win::InstallTimerClock(&clock);
  }
  // Detach comes first so the library lets go of any dialog still open, and the pending messages
  // are processed while the manual clock is still installed. Only then is the clock removed, the
  // screen depth passed 0, the environment cleared and the folder deleted.
  void TearDown() override {
    Detach();
    win::ProcessPendingMessages();
    win::InstallTimerClock(nullptr);
    gdi::SetScreenBitsPerPixel(0);
    unsetenv("VEXO_CONFIG_DIR");
    unsetenv("VEXO_PLATFORM");
    fs::remove_all(dir);
  }
  // Each call rewrites the whole file under a [Logo] section, so keys from an earlier row of a
  // table never carry over.
  void Config(const std::string& text) { WriteFile(dir + "/Config.ini", "[Logo]\n" + text); }
  // Time moves only here. With Time=500, Advance(499) leaves the close timer unfired and
  // Advance(1) fires it. Three rounds of message processing follow, so any chain of posts longer
  // than three rounds is still queued afterwards.
  void Advance(uint64_t ms) {
    clock.Advance(ms);
    // The tick posts IDOK; its handling may post more.
    for (int i = 0; i < 3; ++i)
      win::ProcessPendingMessages();
  }
  std::string dir;
  win::ManualTimerClock clock;
};

// Each row writes one Config.ini and reads it back. No keys gives 3000 ms and the bundled
// logo.bmp. A File starting with "@" is not custom. Time is held to 1..600000, so -5 and 0 give 1
// and 700000 gives 600000. OWN.BMP finds own.bmp, and a leading "C:" is dropped. A name not found
// and a 516-character name are both custom but give no picture.
TEST_F(LogoTest, SettingsTable) {
  WriteBmp(dir + "/own.bmp", 8, 8);
  // 516 characters of 'a'; the row below expects ImagePath to refuse this name.
  const std::string longName(516, 'a');
  struct Row {
    std::string ini;
    int32_t time;
    bool custom;
    std::string image; // "" when refused
  } rows[] = {
      {"", 3000, false, kBin + "/logo.bmp"},
      {"File=@whatever\nTime=1500\n", 1500, false, kBin + "/logo.bmp"},
      {"File=logo.bmp\n", 3000, true, kBin + "/logo.bmp"},
      {"File=" + dir + "/OWN.BMP\n", 3000, true, dir + "/own.bmp"},
      {"File=C:" + dir + "/own.bmp\n", 3000, true, dir + "/own.bmp"},
      {"File=Q:\\nowhere.bmp\n", 3000, true, ""},
      {"File=" + longName + "\n", 3000, true, ""},
      {"Time=-5\n", 1, false, kBin + "/logo.bmp"},
      {"Time=0\n", 1, false, kBin + "/logo.bmp"},
      {"Time=700000\n", 600000, false, kBin + "/logo.bmp"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ini);
    Config(row.ini);
    const Settings s = ReadSettings(ConfigPathIn(dir));
    EXPECT_EQ(s.timeMs, row.time);
    EXPECT_EQ(s.Custom(), row.custom);
    EXPECT_EQ(ImagePath(s, kBin, "logo.bmp").value_or(""), row.image);
  }
  // The file is found whatever its letter case.
  fs::remove(dir + "/Config.ini");
  WriteFile(dir + "/config.INI", "[logo]\ntime=42\n");
  EXPECT_EQ(ReadSettings(ConfigPathIn(dir)).timeMs, 42);
}

// "off" in any letter case turns a music key off, while "@" resolves to the bin folder's file and
// writes the plain name "logo.mid" back into the file.
TEST_F(LogoTest, MusicKeysOffDefaultAndWriteBack) {
  Config("Music=off\nMusicAbout=OFF\n");
  const std::string ini = ConfigPathIn(dir);
  EXPECT_FALSE(MusicPath(ini, "Music", kBin, "logo.mid"));
  EXPECT_FALSE(MusicPath(ini, "MusicAbout", kBin, "logo.mid"));
  Config("Music=@\n");
  EXPECT_EQ(MusicPath(ini, "Music", kBin, "logo.mid").value_or(""), kBin + "/logo.mid");
  EXPECT_EQ(sys::IniGetString(ini, "Logo", "Music", ""), "logo.mid");
  // MusicAbout, absent, is "@" too and written back the same way.
  EXPECT_EQ(MusicPath(ini, "MusicAbout", "/x", "logo.mid").value_or(""), "/x/logo.mid");
  EXPECT_EQ(sys::IniGetString(ini, "Logo", "MusicAbout", ""), "logo.mid");
}

// Worked rows: screen 4 with file 8 loads at 8 bits, file depth, then reduces to 16 colours;
// screen 5 with file 8 loads at the screen's 5 bits; screen 8 with file 24 loads at 8 bits; screen
// 32 with file 8 keeps the file's 8.
TEST(PlanLoad, DepthTable) {
  struct Row {
    int screen, file;
    LoadPlan plan;
  } rows[] = {
      {1, 1, {1, true, false}},   {1, 4, {4, true, true}},   {1, 8, {8, true, true}},
      {1, 24, {24, true, true}},  {4, 4, {4, true, false}},  {4, 8, {8, true, true}},
      {4, 24, {24, true, true}},  {5, 8, {5, false, false}}, {8, 1, {1, true, false}},
      {8, 8, {8, true, false}},   {8, 24, {8, false, false}}, {16, 24, {24, true, false}},
      {24, 24, {24, true, false}}, {32, 8, {8, true, false}}, {32, 24, {24, true, false}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(PlanLoad(r.screen, r.file), r.plan) << r.screen << " x " << r.file;
}

// The imaging calls as a log, answering with a small picture.
class LoggedImaging : public ImagingCalls {
public:
  std::vector<std::string> log;
  int fileBits = 8;
  // Reports a 16 x 16 picture at fileBits, whatever the path, so the dialog's plan depends only on
  // this value and the screen depth.
  std::optional<gdi::imaging::FileInfo> FileInfo(const std::string&) override {
    log.push_back("info");
    return gdi::imaging::FileInfo{16, 16, fileBits};
  }
  // Always answers with an 8-bit picture whatever depth was asked; only the logged arguments are
  // checked.
  std::optional<gdi::Dib> Load(const std::string&, int bits, bool fileDepth) override {
    log.push_back("load " + std::to_string(bits) + (fileDepth ? " 1" : " 0"));
    return gdi::Dib::Create(16, 16, 8);
  }
  std::optional<gdi::Dib> ReduceTo4(const gdi::Dib&) override {
    log.push_back("reduce 4");
    return gdi::Dib::Create(16, 16, 4);
  }
};

// Every screen depth against every file depth, as the imaging calls the
// dialog makes: at the file's depth when the screen holds it (or is above
// 8 bits), at the screen's for 5 to 8 bits, else at the file's and reduced.
TEST_F(LogoTest, TheDialogLoadsByTheScreenDepth) {
  const std::vector<std::string> fileDepth = {"info", "load F 1"};
  struct Row {
    int screen;
    std::map<int, std::vector<std::string>> byFile; // file depth: the log
  } rows[] = {
      {1, {{1, {"info", "load 1 1"}}, {4, {"info", "load 4 1", "reduce 4"}},
           {8, {"info", "load 8 1", "reduce 4"}}, {24, {"info", "load 24 1", "reduce 4"}}}},
      {4, {{1, {"info", "load 1 1"}}, {4, {"info", "load 4 1"}},
           {8, {"info", "load 8 1", "reduce 4"}}, {24, {"info", "load 24 1", "reduce 4"}}}},
      {8, {{1, {"info", "load 1 1"}}, {4, {"info", "load 4 1"}}, {8, {"info", "load 8 1"}},
           {24, {"info", "load 8 0"}}}},
      {16, {{1, {"info", "load 1 1"}}, {4, {"info", "load 4 1"}}, {8, {"info", "load 8 1"}},
            {24, {"info", "load 24 1"}}}},
      {24, {{1, {"info", "load 1 1"}}, {4, {"info", "load 4 1"}}, {8, {"info", "load 8 1"}},
            {24, {"info", "load 24 1"}}}},
      {32, {{1, {"info", "load 1 1"}}, {4, {"info", "load 4 1"}}, {8, {"info", "load 8 1"}},
            {24, {"info", "load 24 1"}}}},
  };
  // For each pair the imaging calls and screen depth are set before Create, since the picture is
  // loaded while the window is made. The dialog is allocated with new and not deleted here;
  // CLogoDialog::Detached deletes the object.
  for (const Row& r : rows) {
    for (const auto& [file, log] : r.byFile) {
      LoggedImaging imaging;
      imaging.fileBits = file;
      SetImagingCalls(&imaging);
      gdi::SetScreenBitsPerPixel(r.screen);
      auto* d = new CLogoDialog(Template130(), DialogSetup{});
      ASSERT_TRUE(d->Create());
      EXPECT_EQ(imaging.log, log) << "screen " << r.screen << " x file " << file;
      EXPECT_TRUE(d->HasImage());
      win::DestroyWindow(d->GetHwnd());
      SetImagingCalls(nullptr);
    }
  }
  // A failed load or reduction leaves no picture.
  struct Failing : LoggedImaging {
    bool failLoad = false;
    std::optional<gdi::Dib> Load(const std::string& p, int bits, bool fileDepth) override {
      LoggedImaging::Load(p, bits, fileDepth);
      return failLoad ? std::nullopt : std::optional<gdi::Dib>(gdi::Dib::Create(16, 16, 8));
    }
    std::optional<gdi::Dib> ReduceTo4(const gdi::Dib&) override { return std::nullopt; }
  };
  // On a 4-bit screen the default 8-bit file is planned with a reduction, so with failLoad false
  // it is the failed reduction that leaves no picture; in both cases Create still succeeds.
  for (bool failLoad : {true, false}) {
    Failing imaging;
    imaging.failLoad = failLoad;
    SetImagingCalls(&imaging);
    gdi::SetScreenBitsPerPixel(4);
    auto* d = new CLogoDialog(Template130(), DialogSetup{});
    ASSERT_TRUE(d->Create());
    EXPECT_FALSE(d->HasImage());
    win::DestroyWindow(d->GetHwnd());
    SetImagingCalls(nullptr);
  }
}

// On the palette screen the picture's palette is realised as it paints;
// the palette messages realise it again and repaint only when entries
// changed, and a change of the window's own is not answered.
TEST_F(LogoTest, PaletteMessagesRepaintOnlyWhenEntriesChanged) {
  // An 8-bit screen is the one where the dialog's palette is realised; the window is made and
  // painted before the system palette is read.
  gdi::SetScreenBitsPerPixel(8);
  WriteBmp(dir + "/own.bmp", 64, 48);
  DialogSetup setup;
  setup.imagePath = dir + "/own.bmp";
  auto* d = new CLogoDialog(Template130(), setup);
  ASSERT_TRUE(d->Create());
  win::ProcessPendingMessages();
  const win::Hwnd hwnd = d->GetHwnd();
  EXPECT_EQ(gdi::GetSystemPaletteEntries(10, 1)[0], (gdi::PaletteEntry{90, 255, 0, 0}));
  EXPECT_FALSE(ui::GetUpdateRect(hwnd));
  // WM_QUERYNEWPALETTE answers 1 but leaves no update region while the system palette already
  // holds the picture's entries.
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_QUERYNEWPALETTE), 1);
  EXPECT_FALSE(ui::GetUpdateRect(hwnd)) << "nothing changed, nothing to repaint";

  // Another window realises its own palette.
  std::vector<gdi::PaletteEntry> other(50, gdi::PaletteEntry{9, 8, 7, gdi::kPcNoCollapse});
  // A second DC realises 50 no-collapse entries, which changes the system palette under the
  // dialog; RealizePalette returning more than 0 confirms entries moved.
  gdi::Dc elsewhere(gdi::Surface::Create(2, 2));
  elsewhere.SelectPalette(gdi::Palette::Create(other), false);
  ASSERT_GT(elsewhere.RealizePalette(), 0);
  // The hwnd in wParam is the window that caused the change, so the dialog's own hwnd is ignored
  // and hwnd + 1, any other value, invalidates the whole client rect.
  win::SendMessage(hwnd, win::WM_PALETTECHANGED, hwnd);
  EXPECT_FALSE(ui::GetUpdateRect(hwnd)) << "its own change is not answered";
  win::SendMessage(hwnd, win::WM_PALETTECHANGED, hwnd + 1);
  EXPECT_EQ(ui::GetUpdateRect(hwnd), ui::GetClientRect(hwnd));
  ui::UpdateWindow(hwnd);
  // Realising the other palette again after the repaint moves entries once more, so the query
  // message now has something to repaint.
  ASSERT_TRUE(elsewhere.RealizePalette() > 0);
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_QUERYNEWPALETTE), 1);
  EXPECT_EQ(ui::GetUpdateRect(hwnd), ui::GetClientRect(hwnd));
  ui::UpdateWindow(hwnd);

  // On true colour nothing is realised.
  gdi::SetScreenBitsPerPixel(32);
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_QUERYNEWPALETTE), 1);
  EXPECT_FALSE(ui::GetUpdateRect(hwnd));
  win::DestroyWindow(hwnd);
}

// A 100 x 60 picture on a 1920 x 1080 screen at 0,0: without blackness the window is the picture's
// size at (910, 510); with blackness the window is the screen and the picture sits at (909, 509)
// in its client area.
TEST_F(LogoTest, PlacementForBlacknessOffAndOn) {
  WriteBmp(dir + "/own.bmp", 100, 60);
  const gdi::Rect screen = ui::ScreenRect();
  for (int blackness : {0, 1}) {
    SCOPED_TRACE(blackness);
    Config("File=" + dir + "/own.bmp\nBlackness=" + std::to_string(blackness) + "\n");
    // Attach reads the settings, so it is called after Config on every pass and paired with Detach
    // at the end.
    ASSERT_TRUE(Attach(kBin));
    const uint32_t hwnd = LaunchLogo(0);
    ASSERT_NE(hwnd, 0u);
    const gdi::Rect r = *ui::GetWindowRect(hwnd);
    if (blackness) {
      EXPECT_EQ(r, screen);
      EXPECT_EQ(OpenDialog()->ImageRect(),
                gdi::MakeRect((screen.Width() - 100) / 2 - 1, (screen.Height() - 60) / 2 - 1, 100, 60));
    } else {
      EXPECT_EQ(r, gdi::MakeRect(screen.left + (screen.Width() - 100) / 2,
                                 screen.top + (screen.Height() - 60) / 2, 100, 60));
    }
    Detach();
  }
}

// Both modes are the bundle's dialog 130: a dialog window with its caption,
// painting its own client area.
TEST_F(LogoTest, BothModesAreMadeFromDialog130) {
  // An empty Config.ini gives the defaults, so both modes show the bundled picture.
  Config("");
  ASSERT_TRUE(Attach(kBin));
  const ui::DialogTemplate t = Template130();
  for (Mode mode : {Mode::Logo, Mode::About}) {
    SCOPED_TRACE(int(mode));
    if (mode == Mode::Logo)
      ASSERT_NE(LaunchLogo(0), 0u);
    else
      LaunchAboutDlg(0);
    ASSERT_NE(OpenDialog(), nullptr);
    const win::Hwnd hwnd = OpenDialog()->GetHwnd();
    EXPECT_EQ(OpenDialog()->GetMode(), mode);
    // "#32770" is the system's dialog window class, so both modes are real dialog windows made
    // from the same template as the caption and style checks show.
    EXPECT_EQ(win::GetClassName(hwnd), std::optional<std::string>("#32770"));
    EXPECT_EQ(win::GetWindowText(hwnd), std::optional<std::string>(t.caption));
    EXPECT_EQ(OpenDialog()->Template().style, t.style);
    EXPECT_TRUE(ui::IsWindowVisible(hwnd));
    ASSERT_TRUE(ui::UpdateWindow(hwnd));
    // The picture's first pixels come with the transition's first frame.
    Advance(gdi::imaging::kEffectDurationMs);
    EXPECT_NE(ui::GetDc(hwnd)->Target()->CopyPixels(), std::vector<gdi::Colour>(
        size_t(OpenDialog()->ImageRect().Width()) * OpenDialog()->ImageRect().Height(), 0));
    // Enter closes it like any key; the close box closes it too.
    if (mode == Mode::Logo)
      win::SendMessage(hwnd, win::WM_KEYDOWN, 0x0D);
    else
      win::SendMessage(hwnd, win::WM_CLOSE);
    win::ProcessPendingMessages();
    EXPECT_FALSE(win::IsWindow(hwnd));
    EXPECT_EQ(OpenDialog(), nullptr);
  }
}

// "@" gives the bundled picture; a missing file gives no picture and no visible window, but the
// window still exists and its close timer still closes it at exactly 500 ms.
TEST_F(LogoTest, ClosesAfterItsTimeAlsoWithoutAPicture) {
  for (const char* file : {"@", "/no/such/picture.bmp"}) {
    SCOPED_TRACE(file);
    Config(std::string("Time=500\nFile=") + file + "\n");
    ASSERT_TRUE(Attach(kBin));
    ASSERT_NE(LaunchLogo(0), 0u);
    const uint32_t hwnd = OpenDialog()->GetHwnd();
    EXPECT_EQ(OpenDialog()->HasImage(), std::string(file) == "@");
    win::ProcessPendingMessages();
    EXPECT_EQ(ui::IsWindowVisible(hwnd), std::string(file) == "@") << "nothing to show, nothing shown";
    Advance(499);
    EXPECT_TRUE(win::IsWindow(hwnd));
    Advance(1);
    EXPECT_FALSE(win::IsWindow(hwnd));
    EXPECT_EQ(OpenDialog(), nullptr);
    Detach();
  }
}

// The clock is moved to 13 before launch, so the effect taken is entry 13 % 27 of the table; it
// starts at 0 frames shown.
TEST_F(LogoTest, TheEffectIsTheTableEntryAtTheClockAndRunsToTheEnd) {
  Config("");
  ASSERT_TRUE(Attach(kBin));
  Advance(13);
  ASSERT_NE(LaunchLogo(0), 0u);
  win::ProcessPendingMessages();
  const auto& t = OpenDialog()->CurrentTransition();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Code(), gdi::imaging::kEffectCodes[13 % 27]);
  EXPECT_EQ(t->Shown(), 0);
  // Half the duration shows about half the frames, allowing one frame either way for tick
  // rounding.
  Advance(gdi::imaging::kEffectDurationMs / 2);
  EXPECT_NEAR(OpenDialog()->CurrentTransition()->Shown(), gdi::imaging::kEffectFrames / 2, 1);
  Advance(gdi::imaging::kEffectDurationMs);
  EXPECT_TRUE(OpenDialog()->CurrentTransition()->Done());
  // A second logo is refused while the first is open.
  EXPECT_EQ(LaunchLogo(0), 0u);
  SinkDownLogo();

  // Every place of the table, by the clock at the full repaint.
  for (uint64_t offset = 0; offset < 2 * gdi::imaging::kEffectCodes.size(); ++offset) {
    const uint64_t now = win::TimerNowMs();
    const uint64_t wait = (offset + 27 - now % 27) % 27;
    Advance(wait);
    ASSERT_NE(LaunchLogo(0), 0u);
    win::ProcessPendingMessages();
    ASSERT_TRUE(OpenDialog()->CurrentTransition());
    EXPECT_EQ(OpenDialog()->CurrentTransition()->Code(),
              gdi::imaging::kEffectCodes[(now + wait) % 27])
        << "clock " << now + wait;
    SinkDownLogo();
    win::ProcessPendingMessages();
  }
}

// Every effect of the table through the dialog, frame by frame as its
// window timer paints them on the manual clock: frame 0 shows none of the
// picture; every pixel is the picture's or the old one; shown pixels stay;
// after k of N frames k/N of them show, within one frame's share; the last
// frame is the picture; nothing outside it changes; the middle frames differ
// pairwise and two runs paint the same frames. The middle frames go to an
// artefact.
void EveryEffectFrameByFrame(LogoTest& test, bool blackness, const std::string& artefact) {
  // The bundled picture painted onto a surface of its own size gives the exact pixels the last
  // frame must match.
  const std::string file = kBin + "/logo.bmp";
  const auto dib = gdi::imaging::LoadBitmap(file);
  ASSERT_TRUE(dib);
  const int w = dib->Width(), h = dib->Height();
  auto reference = gdi::Surface::Create(w, h);
  gdi::Dc refDc(reference);
  gdi::imaging::PaintBitmap(refDc, *dib, gdi::Rect{0, 0, w, h});
  const std::vector<gdi::Colour> image = reference->CopyPixels();
  const size_t total = image.size();
  // share is the number of pixels one frame is expected to reveal, the pixel count divided by the
  // frame count.
  const double share = double(total) / gdi::imaging::kEffectFrames;

  // Time=600000, the largest the settings allow, keeps the logo open through all frames of a
  // transition.
  test.Config("File=" + file + "\nBlackness=" + (blackness ? "1" : "0") + "\nTime=600000\n");
  ASSERT_TRUE(Attach(kBin));
  const size_t places = gdi::imaging::kEffectCodes.size();
  std::set<std::vector<gdi::Colour>> middles;
  std::map<size_t, std::vector<std::vector<gdi::Colour>>> firstRun;
  // One tile per place for the first pass: places 0 to 8 fill the top row, 9 to 17 the second and
  // 18 to 26 the third.
  auto sheet = gdi::Surface::Create(w * 9, h * 3);
  gdi::Dc sheetDc(sheet);
  // Two passes over every place: the first records the frames and the middle tile, and the second
  // must paint the same frames again.
  for (size_t run = 0; run < 2 * places; ++run) {
    const size_t place = run % places;
    SCOPED_TRACE("place " + std::to_string(place));
    const uint64_t now = win::TimerNowMs();
    // Moves the clock so its remainder mod places equals place before launch; the assert checks
    // the arithmetic.
    test.Advance((place + places - now % places) % places);
    ASSERT_EQ(win::TimerNowMs() % places, place);
    ASSERT_NE(LaunchLogo(0), 0u);
    const win::Hwnd hwnd = OpenDialog()->GetHwnd();
    auto dc = ui::GetDc(hwnd);
    ASSERT_TRUE(dc);
    const gdi::Rect dest = OpenDialog()->ImageRect();
    ASSERT_EQ(dest.Width(), w);
    const gdi::Rect client = *ui::GetClientRect(hwnd);
    // What was there: the black screen, or the window before its first paint.
    const std::vector<gdi::Colour> old =
        blackness ? std::vector<gdi::Colour>(total, 0) : dc->Target()->CopyPixels(dest);
    ASSERT_TRUE(ui::UpdateWindow(hwnd));
    const auto& t = OpenDialog()->CurrentTransition();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Code(), gdi::imaging::kEffectCodes[place]);
    if (!blackness) {
      ASSERT_EQ(client, gdi::MakeRect(0, 0, w, h));
    }
    // Pixels where the picture equals the old content can never count as revealed, so their number
    // widens the lower bound below.
    size_t same = 0;
    for (size_t i = 0; i < total; ++i)
      same += image[i] == old[i];

    std::vector<std::vector<gdi::Colour>> frames;
    std::vector<int> numbers;
    bool tiled = false;
    // Each loop captures one frame and its Shown count, then advances one effect tick. In the
    // first pass, the first frame at or past half way is copied into its tile. 200 frames without
    // Done fails the test instead of looping forever.
    for (;;) {
      frames.push_back(dc->Target()->CopyPixels(dest));
      numbers.push_back(t->Shown());
      if (run < places && !tiled && t->Shown() >= gdi::imaging::kEffectFrames / 2) {
        sheetDc.BitBlt(int(place % 9) * w, int(place / 9) * h, w, h, *dc->Target(), dest.left,
                       dest.top, gdi::kSrcCopy);
        tiled = true;
      }
      if (t->Done())
        break;
      ASSERT_LT(frames.size(), 200u) << "the transition does not end";
      test.Advance(kEffectTickMs);
    }
    ASSERT_EQ(numbers.front(), 0);
    EXPECT_EQ(frames.front(), old) << "frame 0 shows some of the picture";
    EXPECT_EQ(frames.back(), image) << "the last frame is not the picture";
    // Plain loops, one check a frame: the test runs under the sanitizers too.
    std::vector<uint8_t> shown(total, 0);
    for (size_t f = 0; f < frames.size(); ++f) {
      const gdi::Colour* frame = frames[f].data();
      size_t revealed = 0, foreign = total, went = total;
      for (size_t i = 0; i < total; ++i) {
        const gdi::Colour c = frame[i];
        if (c != image[i] && c != old[i] && foreign == total)
          foreign = i;
        if (shown[i] && c != image[i] && went == total)
          went = i;
        if (c == image[i] && c != old[i]) {
          shown[i] = 1;
          ++revealed;
        }
      }
      ASSERT_EQ(foreign, total) << "a pixel neither the picture's nor the old, frame " << numbers[f];
      ASSERT_EQ(went, total) << "a shown pixel went, frame " << numbers[f];
      // With share = 1000 and frame 10, at most 11000 pixels may be revealed and at least 9000 -
      // same.
      const double expected = double(numbers[f]) * share;
      EXPECT_LE(double(revealed), expected + share) << "frame " << numbers[f];
      EXPECT_GE(double(revealed), expected - share - double(same)) << "frame " << numbers[f];
    }
    // The middle frame: the first at or past half way.
    size_t middle = 0;
    while (numbers[middle] < gdi::imaging::kEffectFrames / 2)
      ++middle;
    // Only the first pass collects middle frames and all frames per place; the second pass
    // compares its frames with those.
    if (run < places) {
      middles.insert(frames[middle]);
      firstRun[place] = std::move(frames);
    } else {
      EXPECT_EQ(frames, firstRun[place]) << "a second run painted other frames";
    }
    // Outside the picture every pixel of the full-screen window must stay black; the scan indexes
    // the whole target by client width.
    if (blackness) {
      // Nothing but the picture on the black screen.
      const std::vector<gdi::Colour> all = dc->Target()->CopyPixels();
      size_t lit = 0;
      for (int y = 0; y < client.Height(); ++y)
        for (int x = 0; x < client.Width(); ++x)
          lit += !dest.Contains({x, y}) && all[size_t(y) * client.Width() + x] != 0;
      EXPECT_EQ(lit, 0u) << "pixels outside the picture are not black";
    }
    SinkDownLogo();
    win::ProcessPendingMessages();
  }
  // The set holds one entry per distinct middle frame, so its size equals places only when no two
  // effects share one.
  EXPECT_EQ(middles.size(), places) << "two effects share a middle frame";
  // The tile sheet is saved as a PNG under the tests folder's artefacts, named by the caller.
  const std::string folder = VEXO_TESTS_DIR "/artefacts";
  fs::create_directories(folder);
  EXPECT_TRUE(sheet->SavePng(folder + "/" + artefact));
  Detach();
}

TEST_F(LogoTest, EveryEffectFrameByFrameAtThePicturesSize) {
  EveryEffectFrameByFrame(*this, false, "logo-dialog-middle-frames.png");
}

// Run by the test "logo_full_hd" on a 1920 x 1080 offscreen screen.
TEST_F(LogoTest, EveryEffectFrameByFrameOnABlackFullHdScreen) {
  // Skipped unless the screen is exactly 1920 x 1080, since the full-screen case depends on that
  // size.
  if (ui::ScreenRect() != gdi::Rect{0, 0, 1920, 1080})
    GTEST_SKIP() << "the screen is not 1920 x 1080";
  EveryEffectFrameByFrame(*this, true, "logo-dialog-middle-frames-full-hd.png");
}

// After the effect has run, the picture area is overwritten with colour (1, 2, 3) and only a part
// is invalidated without erasing. The repaint must restore just that part directly, with no new
// transition: the effect stays done with the same code.
TEST_F(LogoTest, APartialRepaintPaintsThePictureClippedWithoutEffect) {
  WriteBmp(dir + "/own.bmp", 64, 48);
  DialogSetup setup;
  setup.imagePath = dir + "/own.bmp";
  auto* d = new CLogoDialog(Template130(), setup);
  ASSERT_TRUE(d->Create());
  win::ProcessPendingMessages();
  Advance(gdi::imaging::kEffectDurationMs);
  const int code = d->CurrentTransition()->Code();
  auto dc = ui::GetDc(d->GetHwnd());
  const auto image = dc->Target()->CopyPixels();
  dc->FillRect(gdi::Rect{0, 0, 64, 48}, gdi::Rgb(1, 2, 3));
  const gdi::Rect part{10, 10, 20, 30};
  ui::InvalidateRect(d->GetHwnd(), &part, false);
  ui::UpdateWindow(d->GetHwnd());
  const auto after = dc->Target()->CopyPixels();
  // Indexing by y * 64 relies on the window's client area being the picture's 64 pixels wide.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(after[y * 64 + x], part.Contains({x, y}) ? image[y * 64 + x] : gdi::Rgb(1, 2, 3))
          << x << "," << y;
  EXPECT_TRUE(d->CurrentTransition()->Done());
  EXPECT_EQ(d->CurrentTransition()->Code(), code);
  win::DestroyWindow(d->GetHwnd());
}

// For each code page the buffer is 40 spaces plus the text. With "\xE9\xE8z" (three one-byte
// characters) the buffer is 43 bytes: 40 ticks reach position 40, one tick reaches 41, and the
// next would leave one byte, so text 15 loads at position 0.
TEST_F(LogoTest, ScrollerStepsByCharactersAndCyclesTheTexts) {
  struct Row {
    int codePage;
    std::string text;
    std::vector<size_t> steps; // positions after the 40 spaces, before the refill
  } rows[] = {
      {949, "\xB0\xA1z", {}},      // a Hangul syllable is two bytes: one byte left
      {932, "\xB1\xB2z", {41}},    // half-width katakana are one byte each
      {1252, "\xE9\xE8z", {41}},   // accented letters are one byte
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.codePage);
    DialogSetup setup;
    setup.mode = Mode::About;
    setup.codePage = row.codePage;
    setup.imagePath = kBin + "/logo.bmp";
    setup.texts = {row.text, "second", "third", "fourth"};
    auto* d = new CLogoDialog(Template130(), setup);
    ASSERT_TRUE(d->Create());
    EXPECT_EQ(d->TextBuffer(), std::string(kLeadSpaces, ' ') + row.text);
    // Each kScrollMs tick moves one character, so 40 ticks pass the lead spaces.
    Advance(kScrollMs * kLeadSpaces);
    EXPECT_EQ(d->ScrollPosition(), kLeadSpaces);
    for (size_t p : row.steps) {
      Advance(kScrollMs);
      EXPECT_EQ(d->ScrollPosition(), p);
    }
    Advance(kScrollMs);
    // At one byte left the next text comes in from the start.
    EXPECT_EQ(d->TextNumber(), 15u);
    EXPECT_EQ(d->ScrollPosition(), 0u);
    EXPECT_EQ(d->TextBuffer(), std::string(kLeadSpaces, ' ') + "second");
    // 15, 16, 17 and back to 14.
    for (uint32_t next : {16u, 17u, 14u}) {
      Advance(kScrollMs * (d->TextBuffer().size() - 1));
      EXPECT_EQ(d->TextNumber(), next);
    }
    win::DestroyWindow(d->GetHwnd());
  }
}

// A progress line drawn while the transition is still revealing the
// picture is not painted over by its later frames.
TEST_F(LogoTest, TheProgressLineStaysThroughTheTransition) {
  Config("");
  ASSERT_TRUE(Attach(kBin));
  ASSERT_NE(LaunchLogo(0), 0u);
  const win::Hwnd hwnd = OpenDialog()->GetHwnd();
  ASSERT_TRUE(ui::UpdateWindow(hwnd));
  ASSERT_TRUE(OpenDialog()->CurrentTransition());
  DrawTextLogo("Starting the player...");
  // One tick beyond the duration so the last frame has surely been painted.
  Advance(gdi::imaging::kEffectDurationMs + kEffectTickMs);
  ASSERT_TRUE(OpenDialog()->CurrentTransition()->Done());
  auto dc = ui::GetDc(hwnd);
  const auto afterTransition = dc->Target()->CopyPixels(kTextRect);
  // The same line drawn on the whole picture.
  DrawTextLogo("Starting the player...");
  EXPECT_EQ(dc->Target()->CopyPixels(kTextRect), afterTransition);
  SinkDownLogo();
}

// A 240 x 250 picture covers the text rectangle (12, 230)-(222, 248). With custom set,
// DrawTextLine changes nothing there; without it the pixels must differ.
TEST_F(LogoTest, ACustomPictureGetsNoText) {
  WriteBmp(dir + "/own.bmp", 240, 250);
  for (bool custom : {true, false}) {
    DialogSetup setup;
    setup.custom = custom;
    setup.imagePath = dir + "/own.bmp";
    auto* d = new CLogoDialog(Template130(), setup);
    ASSERT_TRUE(d->Create());
    Advance(gdi::imaging::kEffectDurationMs);
    auto dc = ui::GetDc(d->GetHwnd());
    const auto before = dc->Target()->CopyPixels(kTextRect);
    d->DrawTextLine("HELLO HELLO");
    EXPECT_EQ(dc->Target()->CopyPixels(kTextRect) == before, custom);
    win::DestroyWindow(d->GetHwnd());
  }
}

// A sequencer that writes what it is asked into a log.
struct FakeSequencer {
  // log records every request, open is the count of devices open now and maxOpen its peak, and
  // portFails makes the status query fail.
  std::vector<std::string> log;
  int open = 0, maxOpen = 0;
  bool portFails = false;
};
// Global because OpenFake is a plain function given to ScopedDeviceType with no context of its
// own.
FakeSequencer* fake = nullptr;

class FakeDevice : public mci::Device {
public:
  // Logs the verb and its first argument only, so "status port" and "play from" are what the tests
  // compare.
  uint32_t Execute(const mci::Request& r, mci::Reply& reply) override {
    fake->log.push_back(r.verb + (r.args.empty() ? "" : " " + r.args[0]));
    // A status query answers "0" with success, or device-not-ready when portFails is set.
    if (r.verb == "status")
      return fake->portFails ? mci::kErrDeviceNotReady : (reply.text = "0", mci::kOk);
    if (r.verb == "play")
      reply.pending = true;
    return mci::kOk;
  }
  void Close(const mci::Request&) override {
    fake->log.push_back("close");
    --fake->open;
  }
};

// Only the file name is logged, so the bin folder's path and a full path configured by the user
// compare the same.
std::unique_ptr<mci::Device> OpenFake(const mci::OpenRequest& r, uint32_t*) {
  fake->log.push_back("open " + fs::path(r.element).filename().string());
  fake->maxOpen = std::max(fake->maxOpen, ++fake->open);
  return std::make_unique<FakeDevice>();
}

// On the 9x platform Attach opens logo.mid, queries the port and plays. The about box closes that
// device before opening about.mid, and the space key closes the about box and its device. maxOpen
// 1 shows there is never a second device at once.
TEST_F(LogoTest, OneMusicDeviceForLogoAboutAndClose) {
  FakeSequencer seq;
  fake = &seq;
  mci::ScopedDeviceType type(kMusicDeviceType, OpenFake);
  Config("Music=logo.mid\nMusicAbout=about.mid\n");
  setenv("VEXO_PLATFORM", "9x", 1);
  ASSERT_TRUE(Attach(kBin));
  EXPECT_NE(MusicDevice(), 0u);
  ASSERT_NE(LaunchLogo(0), 0u);
  LaunchAboutDlg(0);
  ASSERT_NE(OpenDialog(), nullptr);
  EXPECT_EQ(OpenDialog()->GetMode(), Mode::About);
  // 0x20 is the space key. It is posted, not sent, so two rounds of processing let the close and
  // what it posts run.
  win::PostMessage(OpenDialog()->GetHwnd(), win::WM_KEYDOWN, 0x20, 0);
  win::ProcessPendingMessages();
  win::ProcessPendingMessages();
  EXPECT_EQ(OpenDialog(), nullptr);
  EXPECT_EQ(MusicDevice(), 0u);
  EXPECT_EQ(seq.log, (std::vector<std::string>{"open logo.mid", "status port", "play from",
                                               "close", "open about.mid", "status port",
                                               "play from", "close"}));
  EXPECT_EQ(seq.maxOpen, 1);
  EXPECT_EQ(seq.open, 0);

  // The NT family plays nothing; a failed status query closes the device.
  Detach();
  seq.log.clear();
  unsetenv("VEXO_PLATFORM");
  ASSERT_TRUE(Attach(kBin));
  EXPECT_TRUE(seq.log.empty());
  Detach();
  setenv("VEXO_PLATFORM", "9x", 1);
  seq.portFails = true;
  ASSERT_TRUE(Attach(kBin));
  EXPECT_EQ(seq.log, (std::vector<std::string>{"open logo.mid", "status port", "close"}));
  EXPECT_EQ(MusicDevice(), 0u);
  fake = nullptr;
}

// The tune is first read directly as a sanity check: more than 50 events, the last between 7 and
// 11 seconds in.
TEST_F(LogoTest, TheTunePlaysOnTheSequencerEveryEventAtItsTime) {
  const std::string tune = kBin + "/logo.mid";
  std::ifstream in(tune, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  const auto events = media::ReadStandardMidiFile(bytes);
  ASSERT_TRUE(events);
  ASSERT_GT(events->size(), 50u);
  EXPECT_GT(events->back().timeMs, 7000u);
  EXPECT_LT(events->back().timeMs, 11000u);

  // The virtual clock drives the real sequencer device, and its MIDI output goes to a recorder
  // instead of a port.
  media::VirtualTime time;
  media::InstallTimeSource(&time);
  auto recorder = std::make_shared<media::RecordingMidiOut>();
  media::MidiOut().UseDevicesForTesting({recorder});
  media::RegisterSequencerDevice();
  Config("");
  setenv("VEXO_PLATFORM", "9x", 1);
  ASSERT_TRUE(Attach(kBin));
  EXPECT_NE(MusicDevice(), 0u);
  // Moving 100 ms past the last event lets the end notice be posted; processing it closes the
  // device.
  time.Advance(events->back().timeMs + 100);
  win::ProcessPendingMessages(); // the end notice closes the device
  EXPECT_EQ(MusicDevice(), 0u);
  const auto got = recorder->Messages();
  // Every event of the file at its time (the sounds-off at the close aside).
  ASSERT_GE(got.size(), events->size());
  for (size_t i = 0; i < events->size(); ++i) {
    EXPECT_EQ(got[i].timeMs, (*events)[i].timeMs) << i;
    EXPECT_EQ(got[i].shortMessage & 0xFF, (*events)[i].bytes[0]) << i;
  }
  Detach();
  media::InstallTimeSource(nullptr);
}

// The tune as mido reads it (when it is installed): each channel message
// at its time in milliseconds, with its bytes.
std::optional<std::vector<std::pair<double, std::vector<int>>>> MidoEvents(const std::string& file) {
  const std::string command =
      "/usr/bin/python3 -c 'import mido,sys\nt=0.0\nfor m in mido.MidiFile(sys.argv[1]):\n"
      " t+=m.time\n if not m.is_meta: print(t*1000, *m.bytes())' " + file + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return std::nullopt;
  std::vector<std::pair<double, std::vector<int>>> events;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream words(line);
    std::pair<double, std::vector<int>> e;
    // Each line is a time followed by up to three byte values, read until the numbers end.
    words >> e.first;
    for (int b; words >> b;)
      e.second.push_back(b);
    events.push_back(std::move(e));
  }
  if (pclose(pipe) != 0 || events.empty())
    return std::nullopt;
  return events;
}

// Each expected byte k must sit in bits 8k to 8k + 7 of the recorded short message, and each time
// within 1 ms of mido's.
TEST_F(LogoTest, TheTunePlaysEveryEventAtTheTimeMidoReads) {
  const std::string tune = kBin + "/logo.mid";
  const auto expected = MidoEvents(tune);
  if (!expected)
    GTEST_SKIP() << "python3-mido is not installed";
  media::VirtualTime time;
  media::InstallTimeSource(&time);
  auto recorder = std::make_shared<media::RecordingMidiOut>();
  media::MidiOut().UseDevicesForTesting({recorder});
  media::RegisterSequencerDevice();
  Config("");
  setenv("VEXO_PLATFORM", "9x", 1);
  ASSERT_TRUE(Attach(kBin));
  time.Advance(uint32_t(expected->back().first) + 100);
  win::ProcessPendingMessages();
  EXPECT_EQ(MusicDevice(), 0u);
  const auto got = recorder->Messages();
  ASSERT_GE(got.size(), expected->size());
  for (size_t i = 0; i < expected->size(); ++i) {
    const auto& [ms, bytes] = (*expected)[i];
    EXPECT_NEAR(double(got[i].timeMs), ms, 1.0) << i;
    for (size_t k = 0; k < bytes.size(); ++k)
      EXPECT_EQ(int(got[i].shortMessage >> (8 * k) & 0xFF), bytes[k]) << i << " byte " << k;
  }
  Detach();
  media::InstallTimeSource(nullptr);
}

// The library as a host loads it: by name, with only its exports.
struct ByName {
  std::optional<sys::Library> lib;
  decltype(&Bivane_Attach) attach = nullptr;
  decltype(&Bivane_Detach) detach = nullptr;
  decltype(&LaunchLogo) launch = nullptr;
  decltype(&LaunchAboutDlg) about = nullptr;
  decltype(&SinkDownLogo) sink = nullptr;
  decltype(&DrawTextLogo) text = nullptr;
  decltype(&LogoMusicOff) musicOff = nullptr;

  bool Load() {
    lib = sys::Library::Load(kBin, "Bivane");
    if (!lib)
      return false;
    // Casts the found address to the pointer's own type; Load stops at the first missing export
    // and returns false.
    auto find = [&](auto& f, const char* name) {
      f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(lib->Find(name));
      return f != nullptr;
    };
    return find(attach, "Bivane_Attach") && find(detach, "Bivane_Detach") &&
           find(launch, "LaunchLogo") && find(about, "LaunchAboutDlg") &&
           find(sink, "SinkDownLogo") && find(text, "DrawTextLogo") &&
           find(musicOff, "LogoMusicOff");
  }
};

TEST_F(LogoTest, ThroughTheLibraryLoadedByName) {
  // Time=300 so the timed logo in the loop closes after 300 ms.
  Config("Time=300\n");
  ByName by;
  ASSERT_TRUE(by.Load());
  auto& [lib, attach, detach, launch, about, sink, text, musicOff] = by;
  // Only the prefixed Bivane_Attach is exported, not a plain "Attach".
  EXPECT_EQ(lib->Find("Attach"), nullptr);
  ASSERT_EQ(attach(), 1);
  const uint32_t first = launch(0);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(launch(0), 0u);
  EXPECT_TRUE(win::IsWindow(first));
  // The progress line is drawn on the open logo; the about box then replaces the logo, and
  // LaunchLogo is refused while the about box is open.
  text("Loading the songs...");
  about(0);
  EXPECT_FALSE(win::IsWindow(first));
  EXPECT_EQ(launch(0), 0u); // the about box is open
  sink();
  // 100 rounds: the about box closes a fresh logo and SinkDownLogo closes the about box, then a
  // second logo closes itself on its 300 ms timer, so every window ends and launching never stays
  // refused.
  for (int i = 0; i < 100; ++i) {
    const uint32_t logo = launch(0);
    ASSERT_NE(logo, 0u);
    about(0);
    sink();
    ASSERT_FALSE(win::IsWindow(logo));
    const uint32_t timed = launch(0);
    ASSERT_NE(timed, 0u);
    Advance(300);
    ASSERT_FALSE(win::IsWindow(timed));
  }
  detach();
  win::ProcessPendingMessages();
}

} // namespace

namespace {

// The settings through the library loaded by name, as a person sees them:
// where the window goes, when it closes, what music plays, what is written
// back.
TEST_F(LogoTest, ByNameTheSettingsTable) {
  WriteBmp(dir + "/own.bmp", 100, 60);
  const gdi::Rect screen = ui::ScreenRect();
  // centred gives a window of w x h in the middle of the screen; standard is the bundled
  // logo.bmp's size.
  auto centred = [&](int w, int h) {
    return gdi::MakeRect(screen.left + (screen.Width() - w) / 2,
                         screen.top + (screen.Height() - h) / 2, w, h);
  };
  const gdi::Rect standard = centred(480, 270); // logo.bmp
  // Each row gives the window expected, the close time, the "open" lines of the sequencer log
  // across attach and the about box, and what the Music key holds after detach. With Music=off
  // only about.mid opens; with MusicAbout=OFF only logo.mid; a missing picture shows nothing and
  // plays nothing. "OfF" and a full path are kept as written, and "@" or no key becomes
  // "logo.mid".
  struct Row {
    std::string ini; // "-" for no file at all
    std::optional<gdi::Rect> window; // nullopt: nothing shown
    uint64_t closesAfter;
    std::vector<std::string> music; // the sequencer's log at attach and about
    std::string writtenMusic;       // the Music key afterwards
  } rows[] = {
      {"-", standard, 3000, {"open logo.mid", "open logo.mid"}, "logo.mid"},
      {"File=@\nMusic=@\nTime=250\n", standard, 250, {"open logo.mid", "open logo.mid"},
       "logo.mid"},
      {"File=logo.bmp\nBlackness=1\nMusic=off\n", screen, 3000, {"open logo.mid"}, "off"},
      {"File=" + dir + "/own.bmp\nBlackness=0\nMusicAbout=OFF\n", centred(100, 60), 3000,
       {"open logo.mid"}, "logo.mid"},
      {"File=C:" + dir + "/own.bmp\nBlackness=0\nMusic=" + kBin + "/logo.mid\n",
       centred(100, 60), 3000, {"open logo.mid", "open logo.mid"}, kBin + "/logo.mid"},
      {"File=C:" + dir + "/own.bmp\nBlackness=1\nTime=-5\n", screen, 1,
       {"open logo.mid", "open logo.mid"}, "logo.mid"},
      {"File=/no/such/picture.bmp\nTime=400\nMusic=OfF\nMusicAbout=off\n", std::nullopt, 400, {},
       "OfF"},
  };
  FakeSequencer seq;
  fake = &seq;
  mci::ScopedDeviceType type(kMusicDeviceType, OpenFake);
  setenv("VEXO_PLATFORM", "9x", 1);
  ByName by;
  ASSERT_TRUE(by.Load());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ini);
    // Removing Config.ini on every row lets the "-" row run with no file at all.
    fs::remove(dir + "/Config.ini");
    if (row.ini != "-")
      Config(row.ini);
    seq.log.clear();
    ASSERT_EQ(by.attach(), 1);
    const uint32_t hwnd = by.launch(0);
    ASSERT_NE(hwnd, 0u);
    win::ProcessPendingMessages();
    EXPECT_EQ(ui::IsWindowVisible(hwnd), row.window.has_value());
    if (row.window) {
      EXPECT_EQ(ui::GetWindowRect(hwnd), *row.window);
    }
    // One millisecond before closesAfter the window must still exist, and at closesAfter it must
    // be gone.
    Advance(row.closesAfter - 1);
    EXPECT_TRUE(win::IsWindow(hwnd));
    Advance(1);
    EXPECT_FALSE(win::IsWindow(hwnd));
    by.about(0);
    by.sink();
    // Only the "open" lines are compared; status, play and close lines depend on timing.
    std::vector<std::string> opened;
    for (const std::string& line : seq.log)
      if (line.rfind("open", 0) == 0)
        opened.push_back(line);
    EXPECT_EQ(opened, row.music);
    EXPECT_EQ(seq.open, 0) << "a device is left open";
    by.detach();
    EXPECT_EQ(sys::IniGetString(ConfigPathIn(dir), "Logo", "Music", ""), row.writtenMusic);
  }
  fake = nullptr;
}

// Every screen depth against every file depth through the library loaded by
// name, as the imaging stand-in's log of what it was asked.
TEST_F(LogoTest, ByNameTheDepthTableAsTheStandInsCallLog) {
  // A reader that keeps a bitmap file at its own depth, as the stand-in's
  // readers of some formats do.
  gdi::imaging::RegisterReader("dib", [](std::span<const uint8_t> file, gdi::Dib& out) {
    auto d = gdi::Dib::FromBmpFile(file);
    return d ? (out = std::move(*d), true) : false;
  });
  for (int bits : {1, 4, 8, 24}) {
    // One 16 x 16 file for each depth 1, 4, 8 and 24, named d<bits>.dib in the temporary folder.
    gdi::Dib d = *gdi::Dib::Create(16, 16, bits);
    const auto bytes = d.ToBmpFile();
    std::ofstream(dir + "/d" + std::to_string(bits) + ".dib", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  ByName by;
  ASSERT_TRUE(by.Load());
  std::vector<std::string> log;
  for (int screenBits : {1, 4, 8, 16, 24, 32}) {
    for (int fileBits : {1, 4, 8, 24}) {
      SCOPED_TRACE("screen " + std::to_string(screenBits) + " x file " + std::to_string(fileBits));
      const std::string f = std::to_string(fileBits);
      // Worked cases: screen 4 with file 8 expects "info 8", "load 0", "reduce 4"; screen 8 with
      // file 24 expects "info 24", "load 8"; screen 16 with file 24 keeps "info 24", "load 0".
      std::vector<std::string> expected = {"info " + f, "load 0"};
      if (screenBits < fileBits && screenBits <= 8) {
        if (screenBits >= 5)
          expected = {"info " + f, "load 8"};
        else
          expected.push_back("reduce 4");
      }
      Config("File=" + dir + "/d" + f + ".dib\nBlackness=0\n");
      gdi::SetScreenBitsPerPixel(screenBits);
      ASSERT_EQ(by.attach(), 1);
      log.clear();
      // The log records only the calls made during launch, and is cleared before each pair.
      gdi::imaging::SetCallLog([&](const std::string& line) { log.push_back(line); });
      const uint32_t hwnd = by.launch(0);
      gdi::imaging::SetCallLog(nullptr);
      ASSERT_NE(hwnd, 0u);
      EXPECT_EQ(log, expected);
      // Every pair gives a window 16 pixels wide, the picture's width, whatever depth it was
      // loaded at.
      EXPECT_EQ(ui::GetWindowRect(hwnd)->Width(), 16);
      by.detach();
      EXPECT_FALSE(win::IsWindow(hwnd));
    }
  }
  gdi::imaging::RegisterReader("dib", {});
}

} // namespace
