// `vexo3 play --score` as a user runs it: a sung take into the WAV-file
// microphone while the song renders on the virtual clock, scored by the
// singing-score library exactly as `vexo3 score` scores it, paused while an
// embedded wave sounds, and the options it refuses.
#include "platform/media/riff.h"
#include "platform/media/tests/support/wav_file.h"
#include "support/host_run.h"

#include "platform/sys/tests/support/command_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixture names are appended straight to this path, so it keeps its trailing slash.
const std::string kFixtures = std::string(VEXO_TEST_SOURCE_DIR) + "/fixtures/sung/";
const std::string kDemo = std::string(VEXO_BIN_DIR) + "/twinkle.kar";

// Each test works in a fresh temporary directory; SetUp makes its "run" subdirectory first and
// stops the test if that fails.
class PlayScore : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(mkdir((dir_.Path() + "/run").c_str(), 0700), 0); }
  hosttest::HostRun Host(const std::string& args) const {
    return hosttest::RunHost(dir_.Path(), args);
  }
  std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
  // Tests that render a song through the synth skip when this SoundFont file cannot be read,
  // rather than failing.
  static bool HaveFont() { return access("/usr/share/sounds/sf2/FluidR3_GM.sf2", R_OK) == 0; }

  mediatest::TempDir dir_;
};

// The lines from "score:" to "status runs:".
std::string Report(const std::string& out) {
  // Searching for "status runs: " from the "score: " position means a "status runs:" line printed
  // before the report is not taken as its end.
  const auto from = out.find("score: ");
  const auto runs = out.find("status runs: ", from == std::string::npos ? 0 : from);
  // When either marker is missing, the whole output follows "(no report)", so a failed comparison
  // shows what the host printed instead of two empty strings.
  if (from == std::string::npos || runs == std::string::npos)
    return "(no report)\n" + out;
  // The newline that ends the "status runs:" line is left out. If that line ends the output with
  // no newline, find gives npos and substr takes the rest of the text.
  return out.substr(from, out.find('\n', runs) - from);
}

TEST_F(PlayScore, ScoresWhilePlayingExactlyAsTheScoreCommand) {
  if (!HaveFont())
    GTEST_SKIP() << "the General MIDI SoundFont is not installed";
  const std::string take = Path("take.wav");
  // The sung take is made by rendering a MIDI fixture to WAV. It is then both the input of `vexo3
  // score` and the microphone of `play --score`, so the two reports can be compared line for line.
  const auto sung = Host("play " + kFixtures + "take-in-tune.mid --wav " + take);
  ASSERT_EQ(sung.status, 0) << sung.out;
  const auto scored = Host("score " + take + " " + kFixtures + "score-song.kar");
  ASSERT_EQ(scored.status, 0) << scored.out;
  const auto played = Host("play " + kFixtures + "score-song.kar --wav " + Path("out.wav") +
                           " --score --mic " + take);
  ASSERT_EQ(played.status, 0) << played.out;
  EXPECT_EQ(Report(played.out), Report(scored.out));
  // The exact score and the running "score 9…" on the status line tie the result to the fixture,
  // not only to agreement between the two commands.
  EXPECT_NE(played.out.find("score: 96 ("), std::string::npos) << played.out;
  // The status line carries the running score.
  EXPECT_NE(played.out.find("  score 9"), std::string::npos) << played.out;
}

TEST_F(PlayScore, AnEmbeddedWavePausesScoringWhileItSounds) {
  if (!HaveFont())
    GTEST_SKIP() << "the General MIDI SoundFont is not installed";
  // 1.5 s of a tone in slot 3, at tick 1920 of the demo song (2.4 s in).
  std::vector<uint8_t> tone;
  // 33075 samples at 22050 Hz are 1.5 s of an 800 Hz sine with amplitude 8000, written as 16-bit
  // little-endian samples, low byte first.
  for (int i = 0; i < 33075; ++i) {
    const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 800.0 * i / 22050));
    tone.push_back(static_cast<uint8_t>(v & 0xFF));
    tone.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  ASSERT_TRUE(media::WriteWaveFile(Path("bell.wav"), media::WaveFormat::Pcm(22050, 16, 1), tone,
                                   nullptr));
  // The demo song with the tone loaded into slot 3 and triggered at tick 1920 is written out as
  // bell.vx3.
  const auto made = Host("waves " + kDemo + " --load 3 " + Path("bell.wav") +
                         " --event 3 1920 -o " + Path("bell.vx3"));
  ASSERT_EQ(made.status, 0) << made.out;
  // A voice of 220 Hz throughout.
  std::vector<uint8_t> voice;
  // 22050 × 40 samples are 40 s of unsigned 8-bit audio around 128. With amplitude 60, every value
  // stays within 68..188.
  for (int i = 0; i < 22050 * 40; ++i)
    voice.push_back(static_cast<uint8_t>(128 + std::lround(60 * std::sin(2 * M_PI * 220.0 * i / 22050))));
  ASSERT_TRUE(media::WriteWaveFile(Path("voice.wav"), media::WaveFormat::Pcm(22050, 8, 1), voice,
                                   nullptr));
  // This baseline plays the same song without the embedded wave, so it must print no pause and
  // gives the block count to compare against.
  const auto plain = Host("play " + kDemo + " --wav " + Path("a.wav") + " --score --mic " +
                          Path("voice.wav"));
  ASSERT_EQ(plain.status, 0) << plain.out;
  EXPECT_EQ(plain.out.find("scoring paused"), std::string::npos) << plain.out;
  const auto run = Host("play " + Path("bell.vx3") + " --wav " + Path("b.wav") +
                        " --score --mic " + Path("voice.wav"));
  ASSERT_EQ(run.status, 0) << run.out;
  // The resume time is the pause time plus the tone's length: 2.4 s + 1.5 s = 3.9 s.
  const auto paused = run.out.find("scoring paused at 0:02.4");
  const auto resumed = run.out.find("scoring resumed at 0:03.9");
  ASSERT_NE(paused, std::string::npos) << run.out;
  ASSERT_NE(resumed, std::string::npos) << run.out;
  EXPECT_LT(paused, resumed);
  // Seven or eight blocks fewer were scored while the wave sounded.
  auto blocks = [](const std::string& out) {
    const auto at = out.find("blocks: ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 8);
  };
  // Seven or eight blocks are expected, and the bounds allow one more either way.
  EXPECT_GE(blocks(plain.out) - blocks(run.out), 6) << plain.out << run.out;
  EXPECT_LE(blocks(plain.out) - blocks(run.out), 9) << plain.out << run.out;
}

TEST_F(PlayScore, ThePanelShowsTheScoreWhileItIsSung) {
  if (!HaveFont())
    GTEST_SKIP() << "the General MIDI SoundFont is not installed";
  std::vector<uint8_t> voice;
  for (int i = 0; i < 22050 * 40; ++i)
    voice.push_back(
        static_cast<uint8_t>(128 + std::lround(60 * std::sin(2 * M_PI * 261.6 * i / 22050))));
  ASSERT_TRUE(media::WriteWaveFile(Path("voice.wav"), media::WaveFormat::Pcm(22050, 8, 1), voice,
                                   nullptr));
  ASSERT_EQ(mkdir(Path("dump").c_str(), 0700), 0);
  // VEXO_DUMP_DIR is passed so the host writes the panel's picture and one file per control into
  // dump.
  const auto run = hosttest::RunHost(dir_.Path(),
                                     "play " + kDemo + " --wav " + Path("a.wav") +
                                         " --score --mic " + Path("voice.wav") + " --panel",
                                     "VEXO_DUMP_DIR=" + Path("dump"));
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("status runs: "), std::string::npos) << run.out;
  // The panel half-way through, kept for a look; the controls by their classes.
  struct stat st {};
  EXPECT_EQ(stat(Path("dump/score-panel.png").c_str(), &st), 0);
  EXPECT_GT(st.st_size, 1000);
  // Each class name must begin the name of at least one file in dump. Once a match is found, the
  // || skips the remaining entries.
  for (const char* name : {"CScoreLED", "CScoreMeter", "CScoreOscillo", "CScoreWave",
                           "CScoreAnim", "SysAnimate32", "CScoreDebug", "MSG_NYVANTA"}) {
    bool found = false;
    for (const auto& e : std::filesystem::directory_iterator(Path("dump")))
      found = found || e.path().filename().string().rfind(name, 0) == 0;
    EXPECT_TRUE(found) << name;
  }
  // The picture is kept under artefacts for a look after the run, replacing the one from an
  // earlier run.
  const std::string artefacts = std::string(VEXO_TESTS_DIR) + "/artefacts";
  std::filesystem::create_directories(artefacts);
  std::filesystem::copy_file(Path("dump/score-panel.png"), artefacts + "/score-panel.png",
                             std::filesystem::copy_options::overwrite_existing);
}

// Without the score, the panel is the player's strip alone: its tempo, key
// and song LEDs by their classes.
TEST_F(PlayScore, ThePanelAloneShowsThePlayersStrip) {
  if (!HaveFont())
    GTEST_SKIP() << "the General MIDI SoundFont is not installed";
  ASSERT_EQ(mkdir(Path("dump").c_str(), 0700), 0);
  const auto run = hosttest::RunHost(dir_.Path(), "play " + kDemo + " --wav " + Path("a.wav") +
                                                      " --panel",
                                     "VEXO_DUMP_DIR=" + Path("dump"));
  ASSERT_EQ(run.status, 0) << run.out;
  struct stat st {};
  EXPECT_EQ(stat(Path("dump/led-strip.png").c_str(), &st), 0);
  // Without --score no score panel may be written, so stat must fail here.
  EXPECT_NE(stat(Path("dump/score-panel.png").c_str(), &st), 0);
  int tempo = 0, song = 0;
  for (const auto& e : std::filesystem::directory_iterator(Path("dump"))) {
    const std::string name = e.path().filename().string();
    // Each comparison adds 1 or 0, counting the dumps whose names begin with that class. Exactly
    // three of each are expected.
    tempo += name.rfind("CTempoLED", 0) == 0;
    song += name.rfind("CTambloLED", 0) == 0;
    // rfind(prefix, 0) gives 0 only on a prefix match, so any dump named after a score control
    // fails the test.
    EXPECT_NE(name.rfind("CScore", 0), 0u) << name;
  }
  EXPECT_EQ(tempo, 3);
  EXPECT_EQ(song, 3);
  const std::string artefacts = std::string(VEXO_TESTS_DIR) + "/artefacts";
  std::filesystem::create_directories(artefacts);
  std::filesystem::copy_file(Path("dump/led-strip.png"), artefacts + "/led-strip.png",
                             std::filesystem::copy_options::overwrite_existing);
}

// Text in single quotes for the shell.
std::string ShellQuoted(const std::string& text) {
  // Each single quote becomes '\'' (close the quote, an escaped quote, reopen). For example it's
  // becomes 'it'\''s', so the script passes through sh -c unchanged.
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// As a new user runs it on a screen: the demo song played in real time on
// an X server of its own (Xvfb), a sung take as the microphone, the panel
// a window of that screen half-way through, and its picture then kept as an
// artefact.
TEST_F(PlayScore, ANewUserWatchesThePanelOnAScreen) {
  if (!HaveFont())
    GTEST_SKIP() << "the General MIDI SoundFont is not installed";
  // This test needs a real X server and a window lister, so it skips when either tool is absent.
  if (access("/usr/bin/xvfb-run", X_OK) != 0 || access("/usr/bin/Xvfb", X_OK) != 0 ||
      access("/usr/bin/xwininfo", X_OK) != 0)
    GTEST_SKIP() << "Xvfb or xwininfo is not installed";
  const std::string take = Path("SUNG.wav");
  const auto sung = Host("play " + kFixtures + "take-in-tune.mid --wav " + take);
  ASSERT_EQ(sung.status, 0) << sung.out;
  ASSERT_EQ(mkdir(Path("dump").c_str(), 0700), 0);
  const std::string dump = Path("dump");
  // The screen's windows are listed as soon as the panel's picture is there.
  const std::string play = "env -u QT_QPA_PLATFORM VEXO_DUMP_DIR=" + dump +
                           " VEXO_RUNTIME_DIR=" + Path("run") +
                           " VEXO_SETTINGS_FILE=" + Path("settings.ini") + " " + VEXO_BIN_DIR +
                           "/vexo3 play " + kDemo + " --score --mic " + take + " --panel";
  // Play runs in the background while the shell polls every 0.2 s until the picture is non-empty
  // (-s) or play has exited. It then lists the window tree, and wait makes play's exit status the
  // script's.
  const std::string script = play + " & p=$!; while kill -0 $p 2>/dev/null && [ ! -s " + dump +
                             "/score-panel.png ]; do sleep 0.2; done; xwininfo -root -tree > " +
                             dump + "/windows.txt; wait $p";
  // -a makes xvfb-run choose a free display number. The whole script is a single quoted argument
  // to sh -c.
  const auto run =
      systest::RunCommand("xvfb-run -a -s '-screen 0 1280x1024x24' sh -c " + ShellQuoted(script),
                          systest::Stderr::WithOutput);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("playing "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("score: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("status runs: "), std::string::npos) << run.out;
  struct stat st {};
  ASSERT_EQ(stat((dump + "/score-panel.png").c_str(), &st), 0) << run.out;
  EXPECT_GT(st.st_size, 1000);
  const std::string artefacts = std::string(VEXO_TESTS_DIR) + "/artefacts";
  std::filesystem::create_directories(artefacts);
  std::filesystem::copy_file(dump + "/score-panel.png", artefacts + "/score-panel-on-screen.png",
                             std::filesystem::copy_options::overwrite_existing);
  // Mid-song the panel was a window of its own on the X screen.
  std::ifstream listed(dump + "/windows.txt");
  // The whole window listing is read into one string for the search below.
  const std::string windows{std::istreambuf_iterator<char>(listed),
                            std::istreambuf_iterator<char>()};
  // The panel must appear as a top-level window titled "vexo3 score", of class vexo3 and size
  // 540x330, in xwininfo's tree format.
  EXPECT_NE(windows.find("\"vexo3 score\": (\"vexo3\" \"vexo3\")  540x330"), std::string::npos)
      << windows;
}

TEST_F(PlayScore, RefusesWhatItCannotUse) {
  // Each case gives arguments, the expected exit status and text the output must contain. Argument
  // refusals exit 2, while a mic file that does not exist exits 1 with its name in the message.
  struct Case {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"play " + kDemo + " --mic x.wav", 2, "--mic and --mic-device choose"},
      {"play " + kDemo + " --score --mic-device x", 2, "--mic-device takes"},
      {"play " + kDemo + " --score --mic a.wav --mic-device 0", 2, "either --mic or"},
      {"play " + kDemo + " --score --mic " + Path("none.wav") + " --wav " + Path("o.wav"), 1,
       "none.wav"},
  };
  for (const Case& c : cases) {
    const auto run = Host(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << "\n" << run.out;
  }
}

} // namespace
