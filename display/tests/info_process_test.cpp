// The info view's pages in real processes, as a user sees them: `vexo3
// display --page` and `--score` on the running display, and the lyric-text
// page asked from the menu while `vexo3 play` plays the demo song. The
// display's window pictures (VEXO_DUMP_DIR) show each page over the still
// background.
#include "display/frame.h"
#include "display/tests/support/session.h"
#include "display/tests/support/shown_picture.h"
#include "display/tests/support/temp_folder.h"
#include "display/tests/support/window_pictures.h"

#include "platform/gdi/surface.h"
#include "platform/sys/tests/support/command_run.h"
#include "platform/ui/window/screen.h"
#include "platform/win/dispatch.h"
#include "platform/win/tests/support/child_process.h"
#include "platform/win/window.h"

#include <QImage>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>

using namespace display;
using namespace displaytest;

namespace {

constexpr int kStartMs = 15000;
// Text of a page, not a stray pixel or two.
constexpr int kTextPixels = 150;

void ClearPictures(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    std::filesystem::remove(entry.path(), ec);
}

systest::CommandRun RunHost(const std::string& args) {
  return systest::RunCommand("timeout 60 " + std::string(VEXO_BIN_DIR) + "/vexo3 " + args,
                             systest::Stderr::WithOutput);
}

class InfoPages : public ::testing::Test {
protected:
  void SetUp() override {
    StartSession();
    setenv("VEXO_CONFIG_DIR", config.Path().c_str(), 1);
    setenv(gdi::kDumpDirVariable, dumps.Path().c_str(), 1);
    setenv(kShownPictureVariable, (config / "shown.png").c_str(), 1);
  }
  void TearDown() override {
    if (frame && win::IsWindow(frame)) {
      win::PostMessage(frame, kCloseMessage, 0, 0);
      EXPECT_TRUE(WaitFor([&] { return !win::IsWindow(frame); }, kStartMs));
    }
    unsetenv(kShownPictureVariable);
    unsetenv(gdi::kDumpDirVariable);
    unsetenv("VEXO_CONFIG_DIR");
  }
  // Waits for a picture of the info view with a page's text on it.
  QImage WaitForPage(int timeoutMs = kStartMs) {
    QImage page;
    const bool shown = WaitFor(
        [&] {
          page = PictureOf(dumps.Path(), kInfoClass);
          return !page.isNull() && LightPixels(page) > kTextPixels;
        },
        timeoutMs);
    return shown ? page : QImage();
  }
  // The display as it shows, the page over the frame's background, kept as
  // an artefact.
  QImage SaveShown(const std::string& name) {
    const QImage shown = NextShownPicture(config / "shown.png");
    EXPECT_FALSE(shown.isNull()) << name;
    if (const std::string path = SaveArtefact(shown, name); !path.empty())
      RecordProperty(name, path);
    return shown;
  }

  TempFolder config, dumps, pages;
  win::Hwnd frame = 0;
};

TEST_F(InfoPages, ANewUsersPageAndScoreShowOnTheDisplay) {
  auto run = RunHost("display");
  ASSERT_EQ(run.status, 0) << run.out;
  frame = win::FindWindow(kFrameClass, std::nullopt);
  ASSERT_NE(frame, 0u);
  // What it shows once it has settled.
  QImage before;
  ASSERT_TRUE(WaitFor(
      [&] {
        before = NextShownPicture(config / "shown.png");
        return !before.isNull() && before == NextShownPicture(config / "shown.png");
      },
      kStartMs));

  const std::string title = pages.Write(
      "title.htm",
      "<HTML><BODY><P ALIGN=center SIZE=30><ALIGN TYPE=center><O COLOR=navy TYPE=outline>"
      "<FONT COLOR=yellow SIZE=40>Tonight's Song</FONT></O></ALIGN><P ALIGN=center SIZE=60>"
      "<FONT COLOR=white SIZE=20>sung by the whole room</FONT></BODY></HTML>");
  run = RunHost("display --page " + title);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("page sent"), std::string::npos) << run.out;
  const QImage titlePage = WaitForPage();
  EXPECT_GT(LightPixels(titlePage), kTextPixels);
  EXPECT_NE(SaveShown("kivo32-page-sent.png"), before);

  // The page ends by itself: the display shows what it showed before; then
  // the score.
  EXPECT_TRUE(WaitFor([&] { return NextShownPicture(config / "shown.png") == before; }, kStartMs));
  ClearPictures(dumps.Path());
  run = RunHost("display --score 95");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("score sent: 95"), std::string::npos) << run.out;
  const QImage scorePage = WaitForPage();
  EXPECT_GT(LightPixels(scorePage), kTextPixels);
  SaveShown("kivo32-page-score.png");

  EXPECT_EQ(RunHost("display --score").status, 2);
  EXPECT_EQ(RunHost("display --score x").status, 2);
  EXPECT_EQ(RunHost("display --page " + pages / "missing.htm").status, 1);
}

// The demo song played by the stand-in host: its title page when play
// begins, ending by itself; then the menu's lyric-text page with its words.
TEST_F(InfoPages, TheSongsTitlePageAtPlayThenTheMenusLyricTextPage) {
  // The demo song and its title page beside the programs.
  const std::string song = std::string(VEXO_BIN_DIR) + "/twinkle.kar";
  if (!std::filesystem::exists(song))
    GTEST_SKIP() << "the demo song is not built";
  auto display = wintest::ChildProcess::Start(std::string(VEXO_BIN_DIR) + "/Kivo32", {});
  ASSERT_TRUE(display);
  ASSERT_TRUE(
      WaitFor([&] { return (frame = win::FindWindow(kFrameClass, std::nullopt)) != 0; }, kStartMs));
  setenv("VEXO_SYNTH_WAV", (config.Path() + "/played.wav").c_str(), 1);
  setenv("VEXO_SETTINGS_FILE", (config.Path() + "/settings.ini").c_str(), 1);
  auto host = wintest::ChildProcess::Start(std::string(VEXO_BIN_DIR) + "/vexo3", {"play", song});
  unsetenv("VEXO_SETTINGS_FILE");
  unsetenv("VEXO_SYNTH_WAV");
  ASSERT_TRUE(host);
  ASSERT_TRUE(host->ReadLineStartingWith("playing", 6 * kStartMs));
  const QImage title = WaitForPage();
  EXPECT_GT(LightPixels(title), kTextPixels) << "no title page when play began";
  SaveShown("kivo32-page-title.png");

  // The menu's item, as the user picks it; picked again while the display
  // has not yet found the player core that answers it.
  ClearPictures(dumps.Path());
  QImage page;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
  while (page.isNull() && std::chrono::steady_clock::now() < deadline) {
    win::PostMessage(frame, win::WM_COMMAND, cmd::kLyricText, 0);
    page = WaitForPage(2000);
  }
  EXPECT_GT(LightPixels(page), kTextPixels);
  SaveShown("kivo32-page-lyrics.png");

  kill(host->Pid(), SIGINT);
  const auto status = host->Wait(kStartMs);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status)) << *status;
  win::PostMessage(frame, kCloseMessage, 0, 0);
  EXPECT_TRUE(display->Wait(kStartMs));
}

} // namespace
