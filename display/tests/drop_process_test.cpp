// Real processes on an X server of their own: the display, the stand-in
// host that places its views by a mode-2 record and plays a song through the
// player core, and a clip dropped on the display's frame as a file manager
// drops it. The clip plays in the info view while the lines are sung.
#include "display/frame.h"
#include "display/tests/support/session.h"
#include "display/tests/support/temp_folder.h"
#include "display/tests/support/window_pictures.h"
#include "platform/media/tests/support/video_clips.h"
#include "platform/sys/ini.h"
#include "platform/sys/tests/support/command_run.h"
#include "platform/sys/tests/scratch_folder.h"
#include "platform/win/dispatch.h"
#include "platform/win/tests/support/child_process.h"
#include "platform/win/window.h"

#include <QImage>
#include <filesystem>
#include <sys/wait.h>

using namespace displaytest;
using sys::test::ScopedEnv;
using wintest::ChildProcess;

namespace {

constexpr int kStartMs = 15000;

class DropProcess : public ::testing::Test {
protected:
  void SetUp() override {
    if (!mediatest::HaveFfmpeg())
      GTEST_SKIP() << "no ffmpeg";
    if (!std::filesystem::exists("/usr/bin/Xvfb"))
      GTEST_SKIP() << "no X server to drop on";
    if (!std::filesystem::exists(song) ||
        !std::filesystem::exists(wintest::HelperPath("tamblo_host")))
      GTEST_SKIP() << "the demo song or the stand-in host is not built";
    StartSession();
    // An X server of its own, which says its display number when ready.
    xserver = ChildProcess::Start("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0",
                                                    "1024x768x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xserver);
    const std::optional<std::string> number = xserver->ReadLine(kStartMs);
    ASSERT_TRUE(number && !number->empty()) << "the X server did not start";
    xdisplay = ":" + *number;
  }
  void TearDown() override {
    if (display)
      display->Kill();
    if (host)
      host->CloseStdin();
    if (xserver)
      xserver->Kill();
  }

  std::string xdisplay;
  TempFolder config, dumps, clips;
  std::unique_ptr<ChildProcess> xserver, display, host;
  std::string song = std::string(VEXO_BIN_DIR) + "/twinkle.kar";
};

TEST_F(DropProcess, AClipDroppedAfterAModeTwoRecordPlaysInTheInfoViewWhileTheLinesAreSung) {
  const std::string made =
      mediatest::MakeClip("dropped.avi", "-f lavfi -i testsrc2=size=320x240:rate=25 -t 30 "
                                         "-c:v mjpeg -q:v 4 -f avi");
  ASSERT_FALSE(made.empty());
  const std::string clip = clips.Path() + "/dropped.avi";
  std::filesystem::copy_file(made, clip);
  const std::string ini = config.Path() + "/config.ini";
  config.Write("config.ini", "[Words]\nDisplay=0\nx=0\ny=0\ncx=640\ncy=480\n");

  {
    ScopedEnv x("DISPLAY", xdisplay.c_str()), platform("QT_QPA_PLATFORM", "xcb"),
        settings("VEXO_CONFIG_DIR", config.Path().c_str()),
        pictures("VEXO_DUMP_DIR", dumps.Path().c_str());
    display = ChildProcess::Start(std::string(VEXO_BIN_DIR) + "/Kivo32", {});
  }
  ASSERT_TRUE(display);
  win::Hwnd frame = 0;
  ASSERT_TRUE(
      WaitFor([&] { return (frame = win::FindWindow(display::kFrameClass, std::nullopt)) != 0; },
              kStartMs));
  // The stand-in host links with the display, places its views by the
  // record and plays the song on the real clock.
  host = ChildProcess::Start(wintest::HelperPath("tamblo_host"),
                             {song, "--real-time", "--record-mode2"}, true);
  ASSERT_TRUE(host && host->ReadLineStartingWith("ready", kStartMs));
  ASSERT_EQ(host->ReadLineStartingWith("record", kStartMs),
            std::optional<std::string>("record sent"));

  // The drop, by another program on the same X display.
  const std::string title = win::GetWindowText(frame).value_or("Kivo32");
  std::unique_ptr<ChildProcess> dropper;
  {
    ScopedEnv x("DISPLAY", xdisplay.c_str());
    dropper = ChildProcess::Start(wintest::HelperPath("xdnd_drop"), {title, clip});
  }
  ASSERT_TRUE(dropper);
  EXPECT_EQ(dropper->ReadLine(kStartMs), std::optional<std::string>("dropped"));
  const std::optional<int> dropped = dropper->Wait(kStartMs);
  ASSERT_TRUE(dropped && WIFEXITED(*dropped) && WEXITSTATUS(*dropped) == 0);

  // The clip's window shows the moving pattern at its size.
  QImage video;
  ASSERT_TRUE(WaitFor(
      [&] {
        QImage v = PictureOf(dumps.Path(), "VexoDigitalVideo");
        if (!v.isNull() && Colours(v) > 8)
          video = v;
        return !video.isNull();
      },
      kStartMs))
      << "no picture of the dropped clip";
  EXPECT_EQ(video.size(), QSize(320, 240));
  // It plays: a later picture of it differs.
  EXPECT_TRUE(WaitFor(
      [&] {
        const QImage later = PictureOf(dumps.Path(), "VexoDigitalVideo");
        return !later.isNull() && later.size() == video.size() && later != video;
      },
      kStartMs));
  // The lines are sung meanwhile.
  EXPECT_TRUE(WaitFor(
      [&] {
        const QImage words = PictureOf(dumps.Path(), display::kWordClass);
        return !words.isNull() && LightPixels(words) > 200;
      },
      kStartMs))
      << "no lines beside the clip";
  // The X server's screen as a person would see it: the frame with the clip
  // in its info view and the lyric view.
  const std::string folder = std::string(VEXO_TESTS_DIR) + "/artefacts";
  std::filesystem::create_directories(folder);
  const std::string picture = folder + "/kivo32-background-avi.png";
  if (std::filesystem::exists("/usr/bin/import")) {
    const auto shot = systest::RunCommand("/usr/bin/import -display " + xdisplay +
                                              " -window root " + picture,
                                          systest::Stderr::WithOutput);
    EXPECT_EQ(shot.status, 0) << shot.out;
    QImage screen(QString::fromStdString(picture));
    ASSERT_FALSE(screen.isNull());
    EXPECT_GT(Colours(screen.copy(0, 0, 640, 480)), 8);
    RecordProperty("picture", picture);
  }

  host->CloseStdin();
  EXPECT_TRUE(host->ReadLineStartingWith("ended", kStartMs));
  // At exit the display keeps the mode it was in: the info view's, 3.
  win::PostMessage(frame, display::kCloseMessage, 0, 0);
  const std::optional<int> status = display->Wait(kStartMs);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  display.reset();
  EXPECT_EQ(sys::IniGetString(ini, "Words", "Display", ""), "3");
}

} // namespace
