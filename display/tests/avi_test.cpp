// The clip player of background mode 3 on the real "digitalvideo" device:
// its placement in the info view, its play-once and repeat, the end notice
// that asks the frame for the next clip, and its failures.
#include "display/avi.h"
#include "display/tests/support/frame_fixture.h"

#include "platform/media/mci.h"
#include "platform/media/mpegvideo.h"
#include "platform/media/overlay_device.h"
#include "platform/media/tests/support/video_clips.h"
#include "platform/media/virtual_time.h"
#include "platform/ui/window/colour_key.h"
#include "platform/ui/window/snapshot.h"

#include <filesystem>

using namespace display;
using namespace displaytest;

namespace {

// A parent of 200 x 100 that counts the end notices it is sent.
class ParentWindow : public ui::ScreenWindow {
public:
  // The wParam of each MM_MCINOTIFY, in arrival order. The tests compare it with the notify codes.
  std::vector<win::WParam> notices;

protected:
  win::LResult OnMessage(uint32_t m, win::WParam w, win::LParam l) override {
    if (m == win::MM_MCINOTIFY)
      notices.push_back(w);
    return ScreenWindow::OnMessage(m, w, l);
  }
};

// These ffmpeg arguments make a one-second 320 x 240 test pattern at 10 frames a second, so a play
// ends about 1000 ms after it starts.
std::string Clip320() {
  return mediatest::MakeClip("avi-320.avi", "-f lavfi -i testsrc2=size=320x240:rate=10 -t 1 "
                                            "-c:v rawvideo -pix_fmt bgr24 -f avi");
}

class AviPlayerTest : public ::testing::Test {
protected:
  // The window class is registered only once per process, because each test runs SetUp again. The
  // time source is installed last, so the player runs on clock, which only Run advances.
  void SetUp() override {
    if (!mediatest::HaveFfmpeg())
      GTEST_SKIP() << "no ffmpeg";
    StartSession();
    media::RegisterVideoDevices();
    if (!win::IsClassRegistered("AviParent")) {
      ui::ScreenClass c;
      c.name = "AviParent";
      c.factory = [] { return std::make_unique<ParentWindow>(); };
      c.background = gdi::Rgb(0, 0, 0);
      ASSERT_TRUE(ui::RegisterScreenClass(c));
    }
    win::CreateParams p;
    p.className = "AviParent";
    p.style = win::WS_POPUP | win::WS_VISIBLE;
    p.width = 200;
    p.height = 100;
    parent = win::CreateWindow(p);
    ASSERT_NE(parent, 0u);
    window = static_cast<ParentWindow*>(win::GetWindowObject(parent));
    clip = Clip320();
    ASSERT_FALSE(clip.empty());
    media::InstallTimeSource(&clock);
  }
  void TearDown() override {
    // The player is closed before all MCI devices are closed and before the time source is
    // removed. The parent is destroyed only if it was made.
    player.Close();
    media::mci::CloseAll();
    media::InstallTimeSource(nullptr);
    if (parent)
      win::DestroyWindow(parent);
  }
  std::vector<win::WParam> Notices() {
    // Notices reach the parent as messages, so they are pumped first. The whole list is returned,
    // not only the new entries, which is why a later size check counts every notice so far.
    win::ProcessPendingMessages();
    return window->notices;
  }
  void Run(uint32_t ms) {
    // Advances in steps of 10 ms, so Run(2500) makes 250 steps and Run(5) still makes one step of
    // 10 ms.
    for (uint32_t t = 0; t < ms; t += 10)
      clock.Advance(10);
  }
  // The video window's rectangle in the parent's client area.
  gdi::Rect Shown() const {
    // With no video window, the rectangle is empty.
    const gdi::Rect r = ui::GetWindowRect(player.VideoWindow()).value_or(gdi::Rect{});
    const gdi::Point at = ui::ScreenToClient(parent, {r.left, r.top});
    return gdi::MakeRect(at.x, at.y, r.Width(), r.Height());
  }

  // The clock starts at 5000 rather than zero.
  media::VirtualTime clock{5000};
  win::Hwnd parent = 0;
  ParentWindow* window = nullptr;
  std::string clip;
  AviPlayer player;
};

TEST_F(AviPlayerTest, ALargerClipIsCentredWithNegativeOffsetsAndFullScreenFillsTheView) {
  ASSERT_TRUE(player.Open(parent, clip));
  ASSERT_NE(player.VideoWindow(), 0u);
  EXPECT_EQ(win::GetParent(player.VideoWindow()), parent);
  // The 320 x 240 clip is centred in the 200 x 100 parent: (200 - 320) / 2 = -60 and (100 - 240) /
  // 2 = -70.
  EXPECT_EQ(player.VideoRect(), gdi::MakeRect(-60, -70, 320, 240));
  EXPECT_EQ(Shown(), gdi::MakeRect(-60, -70, 320, 240));
  EXPECT_TRUE(ui::IsWindowVisible(player.VideoWindow()));

  // Full screen takes effect only at the next Place, which then stretches the clip to the parent's
  // whole client area.
  player.SetFullScreen(true);
  player.Place(parent);
  EXPECT_EQ(player.VideoRect(), gdi::MakeRect(0, 0, 200, 100));
  EXPECT_EQ(Shown(), gdi::MakeRect(0, 0, 200, 100));

  // No parent to place by: the clip's window is hidden where it is.
  player.Place(0);
  EXPECT_FALSE(ui::IsWindowVisible(player.VideoWindow()));
  EXPECT_EQ(Shown(), gdi::MakeRect(0, 0, 200, 100));
}

TEST_F(AviPlayerTest, PlayedOnceTheNaturalEndGivesOneSuccessfulNotice) {
  ASSERT_TRUE(player.Open(parent, clip));
  player.PlayOrStop(parent, true);
  EXPECT_TRUE(player.IsPlaying());
  // 2500 ms is well past the one-second clip's end. The extra 1000 ms shows that play-once gives
  // no second notice.
  Run(2500);
  EXPECT_EQ(Notices(), std::vector<win::WParam>{media::mci::kNotifySuccessful});
  Run(1000);
  EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(AviPlayerTest, WithoutPlayOnceTheClipRepeatsAndOnlyTheStopEndsIt) {
  // Set before Open. In 3500 ms the clip wraps three times without a notice, and only the stop
  // gives one, as aborted.
  player.SetPlayOnce(false);
  ASSERT_TRUE(player.Open(parent, clip));
  player.PlayOrStop(parent, true);
  Run(3500);
  EXPECT_TRUE(Notices().empty());
  player.PlayOrStop(parent, true); // the toggle stops
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(Notices(), std::vector<win::WParam>{media::mci::kNotifyAborted});
}

TEST_F(AviPlayerTest, ANewClipStartsStoppedSoThatTheNextPlayPlaysIt) {
  ASSERT_TRUE(player.Open(parent, clip));
  player.PlayOrStop(parent, true);
  const media::mci::DeviceId first = player.Device();
  // Reopening gives a new device id, and the old id no longer counts as the player's own, so late
  // notices from it can be told apart.
  ASSERT_TRUE(player.Open(parent, clip));
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_NE(player.Device(), first);
  EXPECT_FALSE(player.OwnsNotice(first));
  EXPECT_TRUE(player.OwnsNotice(player.Device()));
  player.PlayOrStop(parent, true);
  EXPECT_TRUE(player.IsPlaying());
  // The first clip's play was ended by its close, not by its end.
  Run(2500);
  EXPECT_EQ(Notices(),
            (std::vector<win::WParam>{media::mci::kNotifyAborted, media::mci::kNotifySuccessful}));
}

TEST_F(AviPlayerTest, AClipThatCannotBeOpenedLeavesNothingButItsErrorText) {
  // A text file that MCI rejects as an invalid file. The open must leave no child window under the
  // parent and an empty VideoRect.
  const std::string text = mediatest::WriteFile("no-clip.avi", "not a clip\n");
  EXPECT_FALSE(player.Open(parent, text));
  EXPECT_FALSE(player.IsOpen());
  EXPECT_EQ(player.ErrorText(), media::mci::ErrorText(media::mci::kErrInvalidFile));
  EXPECT_EQ(win::FindWindowEx(parent, std::nullopt, std::nullopt), 0u);
  EXPECT_EQ(player.VideoRect(), gdi::Rect{});
  // A good open afterwards clears it.
  EXPECT_TRUE(player.Open(parent, clip));
  EXPECT_EQ(player.ErrorText(), "");
}

// The cut keeps at most 199 bytes and never splits a character. 197 'a' plus a three-byte
// character would end at byte 200, so it is cut to 197, while 196 plus three is 199 and fits.
TEST(AviErrorText, IsCutToTwoHundredBytesOnACharacterBoundary) {
  const std::string e3 = "\xE2\x82\xAC"; // three bytes
  struct Case {
    std::string text;
    size_t want;
  } cases[] = {
      {std::string(150, 'a'), 150},
      {std::string(199, 'a'), 199},
      {std::string(300, 'a'), 199},
      {std::string(197, 'a') + e3, 197}, // 200 bytes: the sign would end at 200
      {std::string(196, 'a') + e3, 199},
      {std::string(198, 'a') + e3 + "b", 198},
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutErrorText(c.text).size(), c.want) << c.text.size();
  }
  // The supplied error text has 160 single bytes, two three-byte characters at bytes 160 to 165,
  // then 'z'. Cut to 199 bytes, both characters stay whole.
  AviPlayer player([&](uint32_t) {
    return std::string(120, 'x') + std::string(40, 'y') + e3 + e3 + std::string(100, 'z');
  });
  // Parent 0 and a path that does not exist: the open fails and takes its error text from the
  // lambda.
  EXPECT_FALSE(player.Open(0, "/nowhere/at/all.avi"));
  EXPECT_EQ(player.ErrorText().size(), 199u);
  EXPECT_EQ(player.ErrorText().substr(160, 6), e3 + e3);
}

// Mode 3 in the frame: a clip dropped while a mode-2 record placed the
// display plays in the info view.
TEST_F(FrameTest, ADroppedClipUnderAModeTwoRecordPlaysInTheInfoView) {
  if (!mediatest::HaveFfmpeg())
    GTEST_SKIP() << "no ffmpeg";
  const std::string clip = Clip320();
  ASSERT_FALSE(clip.empty());
  media::RegisterVideoDevices();
  SetInfoVideoFactory([] { return std::make_unique<AviPlayer>(); });
  // FullScreen=1 is why the clip's rectangle must equal the info view's client area below.
  dir.Write("config.ini", "[Avi/Flc]\nFullScreen=1\n");
  CKivo32Frame& f = Start();
  DisplayModeRecord d;
  d.mode = 2;
  d.hostWindow = 0;
  d.x = 0, d.y = 0, d.width = 640, d.height = 480;
  const auto bytes = WriteDisplayModeRecord(d);
  // The mode-2 record reaches the frame as copy data. Only after it does a dropped clip go to the
  // info view.
  win::SendCopyData(hwnd, 0, kDisplayModeCopy, bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_TRUE(f.PlacedByMode2());
  f.OpenFile(clip);
  EXPECT_EQ(f.BackgroundMode(), kModeInfo);
  ASSERT_TRUE(f.Info()->VideoOpen());
  EXPECT_TRUE(f.Info()->VideoPlaying());
  auto* avi = static_cast<AviPlayer*>(f.Info()->Video());
  ASSERT_NE(avi->VideoWindow(), 0u);
  EXPECT_EQ(win::GetParent(avi->VideoWindow()), f.Info()->Hwnd());
  const gdi::Rect view = *ui::GetClientRect(f.Info()->Hwnd());
  EXPECT_EQ(avi->VideoRect(), gdi::MakeRect(0, 0, view.Width(), view.Height()));
  // A non-zero centre pixel shows that a frame of the clip has been drawn, not just the window
  // made.
  ASSERT_TRUE(PumpUntil([&] {
    auto dc = ui::GetDc(avi->VideoWindow());
    return dc && dc->Target()->Pixel(view.Width() / 2, view.Height() / 2) != 0;
  }));
  const std::string folder = std::string(VEXO_TESTS_DIR) + "/artefacts";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(ui::SaveWindowImage(hwnd, folder + "/kivo32-background-avi-frame.png"));
  // Video off closes the clip and its window.
  win::SendMessage(hwnd, win::WM_USER, kVideoOffRequest, 0);
  EXPECT_EQ(f.BackgroundMode(), kModeStill);
  EXPECT_FALSE(f.Info()->VideoOpen());
  Close();
  SetInfoVideoFactory(nullptr);
}

TEST_F(FrameTest, TheAviRequestWithNoClipsFallsBackToStillImages) {
  CKivo32Frame& f = Start();
  win::SendMessage(hwnd, win::WM_USER, kAviVideoRequest, 0);
  // A predicate that is never true pumps for the full 100 ms, so the posted request is handled
  // before the check.
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(f.BackgroundMode(), kModeStill);
  Close();
}

} // namespace

namespace {

// Mode 1 on the overlay device, its picture an FFmpeg test pattern.
TEST_F(FrameTest, InModeOneTheOverlaysLivePictureShowsBehindTheLyrics) {
  if (!mediatest::HaveFfmpeg())
    GTEST_SKIP() << "no ffmpeg";
  media::RegisterVideoDevices();
  // The source variable must be set while Start opens the overlay device, and it is unset right
  // after.
  setenv(media::kOverlaySourceVariable, "testsrc2=size=320x240:rate=25", 1);
  dir.Write("config.ini", "[Words]\nDisplay=1\n[Overlay]\nCheck=1\n");
  CKivo32Frame& f = Start();
  unsetenv(media::kOverlaySourceVariable);
  ASSERT_TRUE(f.Overlay().IsOpen());
  EXPECT_FALSE(f.Overlay().IsModel());
  EXPECT_EQ(f.Overlay().KeyColour(), gdi::Rgb(128, 0, 128));
  ASSERT_EQ(f.BackgroundMode(), kModeOverlay);
  // A frame count above 5 means the live picture is flowing before the pixels are sampled.
  ASSERT_TRUE(PumpUntil([&] { return ui::KeyedFrameCount(hwnd) > 5; }));
  ui::InvalidateRect(f.Word()->Hwnd(), nullptr, true);
  ui::UpdateWindow(f.Word()->Hwnd());
  for (win::Hwnd w : {hwnd, f.Word()->Hwnd()}) {
    auto shown = ui::ComposedPixels(w);
    ASSERT_TRUE(shown);
    size_t key = 0;
    // No pixel of the key colour may remain in the frame or the lyric view: the live picture must
    // replace all of it.
    for (gdi::Colour c : *shown)
      key += c == gdi::Rgb(128, 0, 128);
    EXPECT_EQ(key, 0u) << w;
  }
  // The pattern moves: two moments differ.
  const auto first = *ui::ComposedPixels(hwnd);
  const uint64_t at = ui::KeyedFrameCount(hwnd);
  ASSERT_TRUE(PumpUntil([&] { return ui::KeyedFrameCount(hwnd) > at + 3; }));
  EXPECT_NE(*ui::ComposedPixels(hwnd), first);
  const std::string folder = std::string(VEXO_TESTS_DIR) + "/artefacts";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(ui::SaveWindowImage(hwnd, folder + "/kivo32-background-overlay-frame.png"));
  ui::Menu menu = f.SysMenu()->PreparedMenu();
  // This follows PreparedMenu, which enables the overlay item only while the overlay device is
  // open.
  EXPECT_TRUE(menu.Find(cmd::kOverlayMode)->enabled);
  // Back to still images and to the overlay again.
  win::SendMessage(hwnd, win::WM_USER, kVideoOffRequest, 0);
  EXPECT_EQ(f.BackgroundMode(), kModeStill);
  win::SendMessage(hwnd, win::WM_USER, kOverlayVideoRequest, 0);
  EXPECT_EQ(f.BackgroundMode(), kModeOverlay);
  Close();
}

TEST_F(FrameTest, WithNoOverlaySourceThereIsNoCardAndTheModeIsGreyed) {
  // A real capture device could open the overlay, so the test runs only where there is none.
  if (std::filesystem::exists("/dev/video0"))
    GTEST_SKIP() << "a capture device is there";
  media::RegisterVideoDevices();
  unsetenv(media::kOverlaySourceVariable);
  dir.Write("config.ini", "[Words]\nDisplay=1\n[Overlay]\nCheck=1\n");
  CKivo32Frame& f = Start();
  EXPECT_FALSE(f.Overlay().IsOpen());
  EXPECT_EQ(f.BackgroundMode(), kModeStill);
  ui::Menu menu = f.SysMenu()->PreparedMenu();
  EXPECT_FALSE(menu.Find(cmd::kOverlayMode)->enabled);
  // With the overlay closed, the request leaves the still mode as it is.
  win::SendMessage(hwnd, win::WM_USER, kOverlayVideoRequest, 0);
  EXPECT_EQ(f.BackgroundMode(), kModeStill);
  Close();
}

} // namespace
