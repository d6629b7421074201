// The "overlay" device on a live picture: an FFmpeg lavfi graph named by
// VEXO_OVERLAY_SOURCE stands in for the capture card, keyed into a window.
#include "platform/media/mci.h"
#include "platform/media/mpegvideo.h"
#include "platform/media/overlay_device.h"
#include "platform/media/tests/support/fake_picture_controls.h"
#include "platform/media/tests/support/video_clips.h"

#include "platform/ui/window/colour_key.h"
#include "platform/ui/window/screen.h"
#include "platform/win/loop.h"
#include "platform/win/tests/support/test_session.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace media;

namespace {

// Matches the 160x120 window that SetUp creates.
constexpr const char* kGraph = "testsrc2=size=160x120:rate=25";

class OverlayDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Skipped without FFmpeg, since every source in these tests is decoded by it.
    if (!mediatest::HaveFfmpeg())
      GTEST_SKIP() << "no ffmpeg";
    wintest::StartTestSession();
    RegisterVideoDevices();
    if (!win::IsClassRegistered("OverlayDeviceTest")) {
      ui::ScreenClass c;
      c.name = "OverlayDeviceTest";
      c.factory = [] { return std::make_unique<ui::ScreenWindow>(); };
      // The background is the key colour the tests set, so a pixel still in that colour after
      // keying is one the picture did not cover.
      c.background = gdi::Rgb(128, 0, 128);
      ASSERT_TRUE(ui::RegisterScreenClass(c));
    }
    win::CreateParams p;
    p.className = "OverlayDeviceTest";
    p.style = win::WS_POPUP;
    p.width = 160;
    p.height = 120;
    hwnd = win::CreateWindow(p);
    ASSERT_NE(hwnd, 0u);
    // Set in SetUp so every open finds the graph; single tests overwrite or unset it.
    setenv(kOverlaySourceVariable, kGraph, 1);
  }
  void TearDown() override {
    unsetenv(kOverlaySourceVariable);
    // Closing every device keeps a failing test from leaving one open for the next.
    mci::CloseAll();
    if (hwnd)
      win::DestroyWindow(hwnd);
  }
  std::string Ask(const std::string& command) {
    std::string answer;
    // Marks a failure naming the command when the reply is not OK, and returns the answer either
    // way.
    EXPECT_EQ(mci::SendString(command, &answer), mci::kOk) << command;
    return answer;
  }

  win::Hwnd hwnd = 0;
};

TEST_F(OverlayDeviceTest, TheCardsCommandsAreAnsweredAndItsPictureIsKeyedIn) {
  ASSERT_EQ(mci::SendString("open overlay style overlapped"), mci::kOk);
  EXPECT_EQ(Ask("info overlay product"), kOverlayProduct);
  ASSERT_EQ(mci::SendString("window overlay handle " + std::to_string(hwnd)), mci::kOk);
  EXPECT_EQ(Ask("status overlay window handle"), std::to_string(hwnd));
  EXPECT_EQ(mci::SendString("window overlay text Kivo32 display"), mci::kOk);
  EXPECT_EQ(mci::SendString("set overlay video key on"), mci::kOk);
  EXPECT_EQ(Ask("capability overlay card type"), "3");
  EXPECT_EQ(mci::SendString("set overlay card type to 3"), mci::kOk);
  EXPECT_EQ(mci::SendString("set overlay video key color to 128:0:128"), mci::kOk);
  EXPECT_EQ(Ask("get overlay video key"), "128 0 128");
  // Accepted without effect: a graph is not a capture device.
  EXPECT_EQ(mci::SendString("set overlay source number to 3"), mci::kOk);
  // With the default opener a graph has no controls, so the device keeps each value and answers
  // the default limits.
  for (const char* name : {"brightness", "saturation", "contrast", "hue", "video key correct"}) {
    EXPECT_EQ(mci::SendString(std::string("set overlay ") + name + " to 77"), mci::kOk) << name;
    EXPECT_EQ(Ask(std::string("get overlay ") + name), "77") << name;
    EXPECT_EQ(Ask(std::string("get overlay limit ") + name), "0 255") << name;
  }
  EXPECT_EQ(mci::SendString("put overlay destination at 10 20 100 80"), mci::kOk);
  // The popup is its own top window, so the destination is reported unshifted.
  EXPECT_EQ(Ask("get overlay display"), "10 20 100 80");
  EXPECT_EQ(mci::SendString("set overlay video key color to 1:2"), mci::kErrBadInteger);
  EXPECT_EQ(mci::SendString("set overlay card type to 2"), mci::kErrOutOfRange);

  // Back to the whole client area before frames are counted, so the picture should cover every
  // pixel.
  EXPECT_EQ(mci::SendString("put overlay destination"), mci::kOk);
  const uint64_t before = ui::KeyedFrameCount(hwnd);
  ASSERT_EQ(mci::SendString("set overlay video on"), mci::kOk);
  // The live pattern keeps coming: frames are handed over while it is on.
  ASSERT_TRUE(win::RunMessageLoopUntil([&] { return ui::KeyedFrameCount(hwnd) > before + 5; },
                                       5000));
  auto shown = ui::ComposedPixels(hwnd);
  ASSERT_TRUE(shown);
  size_t key = 0;
  for (gdi::Colour c : *shown)
    key += c == gdi::Rgb(128, 0, 128);
  EXPECT_EQ(key, 0u);
  ASSERT_EQ(mci::SendString("set overlay video off"), mci::kOk);
  EXPECT_EQ(mci::SendString("close overlay"), mci::kOk);
}

// The source's controls take the picture values they have, with their own
// ranges; the card keeps the others.
TEST_F(OverlayDeviceTest, PictureValuesGoToTheSourcesControls) {
  auto log = std::make_shared<mediatest::ControlLog>();
  // Saturation and video key correct get no range, so the device keeps those values itself.
  log->ranges = {{"brightness", {-64, 64, 1}}, {"contrast", {0, 100, 5}}, {"hue", {-180, 180, 1}}};
  mediatest::ScopedFakeControls fake(log);
  ASSERT_EQ(mci::SendString("open overlay style overlapped"), mci::kOk);
  // The opener was given the graph text as the source's place.
  EXPECT_EQ(log->opened, std::vector<std::string>{kGraph});
  EXPECT_EQ(Ask("get overlay limit brightness"), "-64 64");
  EXPECT_EQ(Ask("get overlay limit contrast"), "0 100");
  EXPECT_EQ(Ask("get overlay limit saturation"), "0 255"); // no control for it
  EXPECT_EQ(Ask("get overlay limit video key correct"), "0 255");
  ASSERT_EQ(mci::SendString("set overlay brightness to 128"), mci::kOk);
  ASSERT_EQ(mci::SendString("set overlay contrast to 13"), mci::kOk);
  ASSERT_EQ(mci::SendString("set overlay Hue to -20"), mci::kOk);
  ASSERT_EQ(mci::SendString("set overlay saturation to 90"), mci::kOk);
  ASSERT_EQ(mci::SendString("set overlay video key correct to 9"), mci::kOk);
  // 128 is fitted to 64 and 13 to the step 15, and "Hue" arrives lowercased; saturation and video
  // key correct never reach the controls.
  EXPECT_EQ(log->Sets(), (std::vector<std::pair<std::string, int32_t>>{
                             {"brightness", 64}, {"contrast", 15}, {"hue", -20}}));
  // What the controls hold now, and the kept values.
  EXPECT_EQ(Ask("get overlay brightness"), "64");
  EXPECT_EQ(Ask("get overlay contrast"), "15");
  EXPECT_EQ(Ask("get overlay saturation"), "90");
  EXPECT_EQ(Ask("get overlay video key correct"), "9");
  EXPECT_EQ(mci::SendString("set overlay brightness to 99999999999"), mci::kErrOutOfRange);
  // The out-of-range value was refused before the controls, so the log still holds three sets.
  EXPECT_EQ(log->Sets().size(), 3u);
  EXPECT_EQ(mci::SendString("close overlay"), mci::kOk);
}

TEST_F(OverlayDeviceTest, WithNeitherASourceNorACaptureDeviceThereIsNoCard) {
  // An existing capture device would be chosen as the source, so the open could not fail.
  if (std::filesystem::exists("/dev/video0"))
    GTEST_SKIP() << "a capture device is there";
  unsetenv(kOverlaySourceVariable);
  EXPECT_EQ(mci::SendString("open overlay style overlapped"), mci::kErrHardware);
  // A failed open leaves no device under the name.
  EXPECT_EQ(mci::GetDeviceId("overlay"), 0u);
}

TEST_F(OverlayDeviceTest, AClipFileNamedAsTheSourcePlaysRepeating) {
  const std::string clip = mediatest::Mpeg1Clip();
  ASSERT_FALSE(clip.empty());
  // A regular file path makes the source a clip rather than a graph.
  setenv(kOverlaySourceVariable, clip.c_str(), 1);
  ASSERT_EQ(mci::SendString("open overlay style overlapped"), mci::kOk);
  ASSERT_EQ(mci::SendString("window overlay handle " + std::to_string(hwnd)), mci::kOk);
  ASSERT_EQ(mci::SendString("set overlay video key on"), mci::kOk);
  ASSERT_EQ(mci::SendString("set overlay video key color to 128:0:128"), mci::kOk);
  ASSERT_EQ(mci::SendString("set overlay video on"), mci::kOk);
  // Two seconds of clip, played past its end.
  ASSERT_TRUE(win::RunMessageLoopUntil([&] { return ui::KeyedFrameCount(hwnd) > 60; }, 8000));
}

// Opened, switched on and closed over and over while frames are on their
// way to the window.
TEST_F(OverlayDeviceTest, TwoHundredOpenAndCloseCycles) {
  int failures = 0;
  for (int i = 0; i < 200; ++i) {
    failures += mci::SendString("open overlay style overlapped") != mci::kOk;
    failures += mci::SendString("window overlay handle " + std::to_string(hwnd)) != mci::kOk;
    failures += mci::SendString("set overlay video key on") != mci::kOk;
    failures += mci::SendString("set overlay video key color to 128:0:128") != mci::kOk;
    failures += mci::SendString("set overlay video on") != mci::kOk;
    // Runs the loop for 0 to 3 ms, so each close comes at a different point in frame delivery.
    win::RunMessageLoopUntil([] { return false; }, static_cast<uint32_t>(i % 4));
    // Every third cycle also moves the destination, which resizes the player while frames arrive.
    if (i % 3 == 0)
      failures += mci::SendString("put overlay destination at 0 0 80 60") != mci::kOk;
    failures += mci::SendString("close overlay") != mci::kOk;
  }
  EXPECT_EQ(failures, 0);
  // Frames reached the window during the cycles.
  EXPECT_GT(ui::KeyedFrameCount(hwnd), 0u);
}

} // namespace
