// `vexo3 edit` as a user runs it: refused without a screen; offscreen, the
// editor on the demo song takes its view commands from another process and
// the host ends with 0 once the frame is closed, its windows dumped.
#include "platform/media/tests/support/wav_file.h"
#include "platform/sys/tests/support/spawned_child.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"
#include "platform/win/window.h"
#include "support/host_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

const std::string kDemo = VEXO_BIN_DIR "/twinkle.kar";

TEST(EditCommand, WithoutAScreenItSaysSoAndFails) {
  mediatest::TempDir dir;
  ASSERT_EQ(mkdir((dir.Path() + "/run").c_str(), 0700), 0);
  const auto run = hosttest::RunHost(dir.Path(), "edit " + kDemo,
                                     "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("no screen"), std::string::npos) << run.out;
}

// `vexo3 edit` on the demo song with a folder of its own, its windows'
// pictures in <dir>/dumps; this process looks at its windows through the
// same runtime folder, one for the whole program (the window layer takes
// its folder once a process). Nothing when its folders cannot be made.
std::optional<systest::SpawnedChild> StartEditor(const mediatest::TempDir& dir,
                                                 std::vector<std::string> args) {
  static const mediatest::TempDir runtime;
  const std::string run = runtime.Path(), dumps = dir.Path() + "/dumps";
  if (mkdir(dumps.c_str(), 0700) != 0)
    return std::nullopt;
  setenv("VEXO_RUNTIME_DIR", run.c_str(), 1);
  args.insert(args.begin(), {"edit", kDemo});
  return systest::SpawnedChild::Start(VEXO_BIN_DIR "/vexo3", args,
                                      {"VEXO_RUNTIME_DIR=" + run,
                                       "VEXO_SETTINGS_FILE=" + dir.Path() + "/settings.ini",
                                       "VEXO_DUMP_DIR=" + dumps, "QT_QPA_PLATFORM=offscreen",
                                       "VEXO_SYNTH_WAV=" + dir.Path() + "/synth.wav"});
}

TEST(EditCommand, OpensOnASongTakesCommandsFromAnotherProcessAndEndsWithItsFrame) {
  mediatest::TempDir dir;
  const std::string dumps = dir.Path() + "/dumps";
  auto child = StartEditor(dir, {});
  ASSERT_TRUE(child);
  win::Hwnd frame = 0;
  win::RunMessageLoopUntil(
      [&] { return (frame = win::FindWindow("VexoFrame", std::nullopt)) != 0; }, 30000);
  ASSERT_NE(frame, 0u);
  for (uint16_t id : {32778, 32779, 32780, 32790})
    EXPECT_TRUE(win::SendMessageTimeout(frame, win::WM_COMMAND, id, 0, 10000)) << id;
  // The pictures land at most every 200 ms.
  win::RunMessageLoopUntil([] { return false; }, 600);
  EXPECT_TRUE(win::PostMessage(frame, win::WM_COMMAND, 32824));
  EXPECT_EQ(child->Wait(), 0);
  int frames = 0, children = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dumps)) {
    const std::string name = entry.path().filename().string();
    frames += name.rfind("VexoFrame-", 0) == 0;
    children += name.rfind("VexoMdiChild-", 0) == 0;
  }
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(children, 5);
}

// With --panel the player's strip of LEDs stands beside the editor's frame
// and goes with it.
TEST(EditCommand, WithThePanelThePlayersStripStandsBesideTheFrame) {
  mediatest::TempDir dir;
  const std::string dumps = dir.Path() + "/dumps";
  auto child = StartEditor(dir, {"--panel"});
  ASSERT_TRUE(child);
  win::Hwnd frame = 0, strip = 0;
  win::RunMessageLoopUntil(
      [&] {
        frame = win::FindWindow("VexoFrame", std::nullopt);
        strip = win::FindWindow("Vexo3LedStrip", std::nullopt);
        return frame != 0 && strip != 0;
      },
      30000);
  if (!frame || !strip)
    for (int i = 0; i < 20; ++i)
      if (auto line = child->ReadLine(200))
        std::fprintf(stderr, "child: %s\n", line->c_str());
  ASSERT_NE(frame, 0u);
  ASSERT_NE(strip, 0u);
  win::RunMessageLoopUntil([] { return false; }, 600);
  EXPECT_TRUE(win::PostMessage(frame, win::WM_COMMAND, 32824));
  EXPECT_EQ(child->Wait(), 0);
  int tempo = 0, song = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dumps)) {
    const std::string name = entry.path().filename().string();
    tempo += name.rfind("CTempoLED-", 0) == 0;
    song += name.rfind("CTambloLED-", 0) == 0;
  }
  EXPECT_EQ(tempo, 3);
  EXPECT_EQ(song, 3);
}

} // namespace
