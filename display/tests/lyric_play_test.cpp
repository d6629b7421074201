// The whole road in real processes: the stand-in host (or `vexo3 play`)
// plays a karaoke song through the player core while Kivo32 runs offscreen,
// and the pictures the word view leaves in the dump folder show the song's
// lines.
#include "display/frame.h"
#include "display/mpeg.h"
#include "display/tests/support/session.h"
#include "display/tests/support/shown_picture.h"
#include "display/tests/support/temp_folder.h"
#include "display/tests/support/window_pictures.h"
#include "platform/media/overlay_device.h"
#include "platform/media/tests/support/video_clips.h"
#include "platform/sys/paths.h"
#include "platform/win/dispatch.h"
#include "platform/win/tests/support/child_process.h"
#include "platform/win/window.h"

#include "platform/sys/ini.h"
#include "platform/sys/tests/support/command_run.h"

#include <QImage>
#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <set>
#include <vector>

using namespace displaytest;

namespace {

constexpr int kStartMs = 10000;
// Text of a line, not a stray pixel or two.
constexpr int kTextPixels = 200;

// The newest picture of the word view in folder, or a null image. Files
// still being written carry another ending and are passed over.
QImage WordPicture(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(std::string(display::kWordClass) + "-") && name.ends_with(".png"))
      return QImage(QString::fromStdString(entry.path().string()));
  }
  return {};
}

// The default lyric colours: sung text is magenta, text still to sing is
// yellow.
bool IsSung(QRgb p) {
  return qRed(p) > 200 && qBlue(p) > 200 && qGreen(p) < 80;
}
bool IsUnsung(QRgb p) {
  return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 80;
}

// A pixel row of the picture crosses both sung and unsung text: the line
// being sung is wiped part of the way.
bool ShowsLinePartlySung(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    bool sung = false, unsung = false;
    for (int x = 0; x < image.width() && !(sung && unsung); ++x) {
      const QRgb p = image.pixel(x, y);
      sung = sung || IsSung(p);
      unsung = unsung || IsUnsung(p);
    }
    if (sung && unsung)
      return true;
  }
  return false;
}

// Kivo32 started offscreen with folders of its own for its settings and its
// window pictures, beside the song the stand-in host plays.
class LyricPlay : public ::testing::Test {
protected:
  void SetUp() override {
    song = std::string(VEXO_CORPUS_DIR) + "/midi/happy-birthday.kar";
    if (UsesCorpus() && !std::filesystem::exists(song))
      GTEST_SKIP() << "no corpus";
    hostProgram = wintest::HelperPath("tamblo_host");
    if (!std::filesystem::exists(hostProgram))
      GTEST_SKIP() << "the stand-in host is not built";
    StartSession();
    BeforeStart();
    if (HasFatalFailure() || IsSkipped())
      return;
    setenv("VEXO_CONFIG_DIR", config.Path().c_str(), 1);
    setenv("VEXO_DUMP_DIR", dumps.Path().c_str(), 1);
    display = wintest::ChildProcess::Start(std::string(VEXO_BIN_DIR) + "/Kivo32", {});
    unsetenv("VEXO_DUMP_DIR");
    unsetenv("VEXO_CONFIG_DIR");
    ASSERT_TRUE(display);
    ASSERT_TRUE(
        WaitFor([&] { return (frame = win::FindWindow(display::kFrameClass, std::nullopt)) != 0; },
                kStartMs));
  }

  // Settings the display starts with, written into config beforehand.
  virtual void BeforeStart() {}
  virtual bool UsesCorpus() const { return true; }

  std::string song, hostProgram;
  TempFolder config, dumps;
  std::unique_ptr<wintest::ChildProcess> display;
  win::Hwnd frame = 0;
};

TEST_F(LyricPlay, ASongPlayedByThePlayerCoreShowsItsLinesOnTheWordView) {
  QImage before;
  ASSERT_TRUE(WaitFor([&] { return !(before = WordPicture(dumps.Path())).isNull(); }, kStartMs));
  EXPECT_EQ(LightPixels(before), 0);

  auto host = wintest::ChildProcess::Start(hostProgram, {song}, /*keepStdin=*/true);
  ASSERT_TRUE(host);
  ASSERT_TRUE(host->ReadLineStartingWith("ready", kStartMs));
  // While the song plays the word view's pictures show its lines; the last
  // picture of them may be written a moment after the end.
  int most = 0;
  QImage shown;
  bool ended = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (most <= kTextPixels && std::chrono::steady_clock::now() < deadline) {
    if (auto line = host->ReadLine(10)) {
      ASSERT_FALSE(line->starts_with("failed")) << *line;
      if (line->starts_with("stopped")) {
        ended = true;
        deadline = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(2));
      }
    }
    const QImage now = WordPicture(dumps.Path());
    if (const int light = now.isNull() ? 0 : LightPixels(now); light > most) {
      most = light;
      shown = now;
    }
  }
  if (!ended)
    ended = host->ReadLineStartingWith("stopped", 30000).has_value();
  EXPECT_TRUE(ended);
  EXPECT_GT(most, kTextPixels);
  const std::string folder = std::string(VEXO_TESTS_DIR) + "/artefacts";
  std::filesystem::create_directories(folder);
  const std::string picture = folder + "/kivo32-word-playing.png";
  if (!shown.isNull() && shown.save(QString::fromStdString(picture)))
    RecordProperty("picture", picture);
  RecordProperty("textPixels", most);

  host->CloseStdin();
  EXPECT_TRUE(host->ReadLineStartingWith("ended", kStartMs));
  win::PostMessage(frame, display::kCloseMessage, 0, 0);
  EXPECT_TRUE(display->Wait(kStartMs));
}

// Played on the real clock the colour wipe moves between syllables, so the
// pictures the word view leaves while the song plays show the line being
// sung partly in the sung colour and partly in the colour still to sing.
TEST_F(LyricPlay, PicturesTakenWhileASongPlaysShowTheLinePartlySung) {
  ASSERT_TRUE(WaitFor([&] { return !WordPicture(dumps.Path()).isNull(); }, kStartMs));

  auto host = wintest::ChildProcess::Start(hostProgram, {song, "--real-time"}, /*keepStdin=*/true);
  ASSERT_TRUE(host);
  ASSERT_TRUE(host->ReadLineStartingWith("ready", kStartMs));
  // The first line is sung five seconds in; the song goes on long after.
  QImage partly;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (partly.isNull() && !ended && std::chrono::steady_clock::now() < deadline) {
    if (auto line = host->ReadLine(10)) {
      ASSERT_FALSE(line->starts_with("failed")) << *line;
      ended = line->starts_with("stopped");
    }
    if (const QImage now = WordPicture(dumps.Path()); !now.isNull() && ShowsLinePartlySung(now))
      partly = now;
  }
  EXPECT_FALSE(partly.isNull()) << (ended ? "the song ended first" : "no such picture in time");
  if (!partly.isNull()) {
    const std::string folder = std::string(VEXO_TESTS_DIR) + "/artefacts";
    std::filesystem::create_directories(folder);
    const std::string picture = folder + "/kivo32-word-partly-sung.png";
    if (partly.save(QString::fromStdString(picture)))
      RecordProperty("picture", picture);
  }

  // Closing the host's input ends the song where it is.
  host->CloseStdin();
  EXPECT_TRUE(host->ReadLineStartingWith("ended", kStartMs));
  win::PostMessage(frame, display::kCloseMessage, 0, 0);
  EXPECT_TRUE(display->Wait(kStartMs));
}

// A soft-karaoke song named ".mid", as collections name them, played by the
// user's command: the display shows its lines.
TEST_F(LyricPlay, TheHostPlayingAKaraokeSongNamedMidShowsItsLines) {
  const std::string karaokeMid = std::string(VEXO_CORPUS_DIR) + "/midi/por-amar-te-karaoke.mid";
  ASSERT_TRUE(std::filesystem::exists(karaokeMid));
  ASSERT_TRUE(WaitFor([&] { return !WordPicture(dumps.Path()).isNull(); }, kStartMs));

  // The display is running: the command links the song to it. The built-in
  // synthesizer plays into a file, not aloud, twice as fast as written.
  setenv("VEXO_SYNTH_WAV", (config.Path() + "/played.wav").c_str(), 1);
  setenv("VEXO_SETTINGS_FILE", (config.Path() + "/settings.ini").c_str(), 1);
  auto host = wintest::ChildProcess::Start(std::string(VEXO_BIN_DIR) + "/vexo3",
                                           {"play", karaokeMid, "--tempo", "+100"});
  unsetenv("VEXO_SETTINGS_FILE");
  unsetenv("VEXO_SYNTH_WAV");
  ASSERT_TRUE(host);
  // Starting the synthesizer with its SoundFont takes a while on a busy machine.
  auto started = host->ReadLineStartingWith("playing", 6 * kStartMs);
  ASSERT_TRUE(started);
  EXPECT_NE(started->find("Por Amarte"), std::string::npos) << *started;

  // The first words are sung about fourteen seconds in at this tempo.
  int most = 0;
  QImage shown;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (most <= kTextPixels && std::chrono::steady_clock::now() < deadline) {
    host->ReadLine(10);
    const QImage now = WordPicture(dumps.Path());
    if (const int light = now.isNull() ? 0 : LightPixels(now); light > most) {
      most = light;
      shown = now;
    }
  }
  EXPECT_GT(most, kTextPixels);
  const std::string folder = std::string(VEXO_TESTS_DIR) + "/artefacts";
  std::filesystem::create_directories(folder);
  const std::string picture = folder + "/kivo32-word-karaoke-mid.png";
  if (!shown.isNull() && shown.save(QString::fromStdString(picture)))
    RecordProperty("picture", picture);
  RecordProperty("textPixels", most);

  // Ctrl+C ends the command; the display stays until it is closed.
  kill(host->Pid(), SIGINT);
  auto status = host->Wait(kStartMs);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status)) << *status;
  win::PostMessage(frame, display::kCloseMessage, 0, 0);
  EXPECT_TRUE(display->Wait(kStartMs));
}

// Mode 2 over a 1080p clip of one flat colour, so that every pixel that is
// not text can be told for the video's own.
class LyricPlayOverVideo : public LyricPlay {
protected:
  static constexpr QRgb kVideo = qRgb(0x20, 0x80, 0xC0);

  void BeforeStart() override {
    if (!mediatest::HaveFfmpeg())
      GTEST_SKIP() << "no ffmpeg";
    clip = mediatest::MakeClip("flat-1080p.mpg",
                               "-f lavfi -i color=c=0x2080C0:size=1920x1080:rate=30 -t 8 "
                               "-c:v mpeg2video -q:v 2 -f vob");
    ASSERT_FALSE(clip.empty());
    config.Write("config.ini",
                 "[Words]\nDisplay=2\n[Mpeg]\nCheck=1\nFile=" + *sys::ToStoredPath(clip) + "\n");
  }

  bool UsesCorpus() const override { return false; }

  static bool Near(QRgb a, QRgb b, int by) {
    return std::abs(qRed(a) - qRed(b)) <= by && std::abs(qGreen(a) - qGreen(b)) <= by &&
           std::abs(qBlue(a) - qBlue(b)) <= by;
  }

  std::string clip;
};

// The demo song played by `vexo3 play` while the display shows the clip
// behind the lyrics: the word view's picture, as it shows, holds only the
// styles' colours and the video's, sung text left of the wipe's edge and
// unsung text right of it on every row, and the key colour nowhere.
TEST_F(LyricPlayOverVideo, TheDemoSongWipesOverTheVideoInModeTwo) {
  ASSERT_TRUE(WaitFor([&] { return !WordPicture(dumps.Path()).isNull(); }, kStartMs));
  setenv("VEXO_SYNTH_WAV", (config.Path() + "/played.wav").c_str(), 1);
  setenv("VEXO_SETTINGS_FILE", (config.Path() + "/settings.ini").c_str(), 1);
  auto host = wintest::ChildProcess::Start(std::string(VEXO_BIN_DIR) + "/vexo3",
                                           {"play", std::string(VEXO_BIN_DIR) + "/twinkle.kar"});
  unsetenv("VEXO_SETTINGS_FILE");
  unsetenv("VEXO_SYNTH_WAV");
  ASSERT_TRUE(host);
  ASSERT_TRUE(host->ReadLineStartingWith("playing", 6 * kStartMs));

  QImage partly;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (partly.isNull() && std::chrono::steady_clock::now() < deadline) {
    host->ReadLine(10);
    if (const QImage now = WordPicture(dumps.Path()); !now.isNull() && ShowsLinePartlySung(now))
      partly = now;
  }
  ASSERT_FALSE(partly.isNull()) << "no picture of a line partly sung";
  const std::string folder = std::string(VEXO_TESTS_DIR) + "/artefacts";
  std::filesystem::create_directories(folder);
  const std::string picture = folder + "/kivo32-background-mpeg-playing.png";
  if (partly.save(QString::fromStdString(picture)))
    RecordProperty("picture", picture);

  // The styles' colours of the default lyric group: unsung, outline, sung,
  // and the fourth.
  const QRgb styles[] = {qRgb(255, 255, 0), qRgb(0, 0, 0), qRgb(255, 0, 255), qRgb(255, 255, 255)};
  const QRgb key = qRgb(128, 0, 128);
  int video = 0, text = 0, other = 0, keyed = 0, crossed = 0;
  for (int y = 0; y < partly.height(); ++y) {
    int lastSung = -1, firstUnsung = partly.width();
    for (int x = 0; x < partly.width(); ++x) {
      const QRgb p = partly.pixel(x, y) | 0xFF000000u;
      keyed += p == key;
      if (std::find(std::begin(styles), std::end(styles), p) != std::end(styles)) {
        ++text;
        if (p == styles[2])
          lastSung = x;
        else if (p == styles[0] && firstUnsung == partly.width())
          firstUnsung = x;
      } else if (Near(p, kVideo, 6)) {
        ++video;
      } else {
        ++other;
      }
    }
    crossed += lastSung >= firstUnsung;
  }
  EXPECT_EQ(keyed, 0);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(crossed, 0);
  EXPECT_GT(text, kTextPixels);
  EXPECT_GT(video, text);

  kill(host->Pid(), SIGINT);
  auto status = host->Wait(kStartMs);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status)) << *status;
  win::PostMessage(frame, display::kCloseMessage, 0, 0);
  EXPECT_TRUE(display->Wait(kStartMs));
}

// Mode 1 on the overlay device, its live picture FFmpeg's moving test
// pattern turned grey and kept between 64 and 192, so that no pixel of it
// can be taken for a style's colour or the key colour.
class LyricPlayOverOverlay : public LyricPlay {
protected:
  void BeforeStart() override {
    if (!mediatest::HaveFfmpeg())
      GTEST_SKIP() << "no ffmpeg";
    setenv(media::kOverlaySourceVariable,
           "testsrc2=size=320x240:rate=25,hue=s=0,lutrgb=r=val/2+64:g=val/2+64:b=val/2+64", 1);
    config.Write("config.ini", "[Words]\nDisplay=1\n[Overlay]\nCheck=1\n");
    setenv(kShownPictureVariable, (config / "shown.png").c_str(), 1);
  }
  void TearDown() override {
    unsetenv(kShownPictureVariable);
    unsetenv(media::kOverlaySourceVariable);
  }
  bool UsesCorpus() const override { return false; }

  // A pixel of the pattern: grey, within the band it was given (with room
  // for the scaler's rounding).
  static bool IsPattern(QRgb p) {
    const int lo = std::min({qRed(p), qGreen(p), qBlue(p)});
    const int hi = std::max({qRed(p), qGreen(p), qBlue(p)});
    return hi - lo <= 8 && lo >= 48 && hi <= 208;
  }
};

// The demo song sung over the live picture: the word view, as it shows,
// holds only the styles' colours and the pattern's, never the key colour;
// the frame around it shows the pattern moving.
TEST_F(LyricPlayOverOverlay, TheDemoSongIsSungOverTheLivePictureInModeOne) {
  ASSERT_TRUE(WaitFor([&] { return !WordPicture(dumps.Path()).isNull(); }, kStartMs));
  setenv("VEXO_SYNTH_WAV", (config.Path() + "/played.wav").c_str(), 1);
  setenv("VEXO_SETTINGS_FILE", (config.Path() + "/settings.ini").c_str(), 1);
  auto host = wintest::ChildProcess::Start(std::string(VEXO_BIN_DIR) + "/vexo3",
                                           {"play", std::string(VEXO_BIN_DIR) + "/twinkle.kar"});
  unsetenv("VEXO_SETTINGS_FILE");
  unsetenv("VEXO_SYNTH_WAV");
  ASSERT_TRUE(host);
  ASSERT_TRUE(host->ReadLineStartingWith("playing", 6 * kStartMs));

  QImage partly;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (partly.isNull() && std::chrono::steady_clock::now() < deadline) {
    host->ReadLine(10);
    if (const QImage now = WordPicture(dumps.Path()); !now.isNull() && ShowsLinePartlySung(now))
      partly = now;
  }
  ASSERT_FALSE(partly.isNull()) << "no picture of a line partly sung";

  // The styles' colours of the default lyric group: unsung, outline, sung,
  // and the fourth.
  const QRgb styles[] = {qRgb(255, 255, 0), qRgb(0, 0, 0), qRgb(255, 0, 255), qRgb(255, 255, 255)};
  const QRgb key = qRgb(128, 0, 128);
  int pattern = 0, text = 0, other = 0, keyed = 0;
  std::set<int> greys;
  for (int y = 0; y < partly.height(); ++y)
    for (int x = 0; x < partly.width(); ++x) {
      const QRgb p = partly.pixel(x, y) | 0xFF000000u;
      keyed += p == key;
      if (std::find(std::begin(styles), std::end(styles), p) != std::end(styles)) {
        ++text;
      } else if (IsPattern(p)) {
        ++pattern;
        greys.insert(qGreen(p));
      } else {
        ++other;
      }
    }
  EXPECT_EQ(keyed, 0);
  EXPECT_EQ(other, 0);
  EXPECT_GT(text, kTextPixels);
  EXPECT_GT(pattern, text);
  EXPECT_GT(greys.size(), 8u) << "a pattern, not a flat fill";

  // The whole display as it shows: above the lines and away from the title
  // strip, the top-left corner's hot spot included, nothing but the pattern
  // (once the song's title page has ended), and it moves.
  const QRect above(0, 0, 300, 200);
  auto onlyPattern = [&](const QImage& image) {
    for (int y = above.top(); y <= above.bottom(); ++y)
      for (int x = above.left(); x <= above.right(); ++x)
        if (!IsPattern(image.pixel(x, y)))
          return false;
    return true;
  };
  QImage first, later;
  ASSERT_TRUE(WaitFor(
      [&] {
        first = NextShownPicture(config / "shown.png");
        return !first.isNull() && onlyPattern(first);
      },
      kStartMs))
      << "the area above the lines shows more than the pattern";
  ASSERT_TRUE(WaitFor(
      [&] {
        later = NextShownPicture(config / "shown.png");
        return !later.isNull() && onlyPattern(later) && later.copy(above) != first.copy(above);
      },
      kStartMs))
      << "the pattern does not move";
  if (const std::string path = SaveArtefact(later, "kivo32-background-overlay.png"); !path.empty())
    RecordProperty("shown", path);

  kill(host->Pid(), SIGINT);
  auto status = host->Wait(kStartMs);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status)) << *status;
  win::PostMessage(frame, display::kCloseMessage, 0, 0);
  EXPECT_TRUE(display->Wait(kStartMs));
}

} // namespace

namespace {

class LyricPlayWithClips : public LyricPlay {
protected:
  bool UsesCorpus() const override { return false; }
  void BeforeStart() override {
    if (!mediatest::HaveFfmpeg())
      GTEST_SKIP() << "no ffmpeg";
    const std::string clip =
        mediatest::MakeClip("mode3.avi", "-f lavfi -i testsrc2=size=320x240:rate=25 -t 30 "
                                         "-c:v mjpeg -q:v 4 -f avi");
    ASSERT_FALSE(clip.empty());
    std::filesystem::copy_file(clip, clips.Path() + "/mode3.avi");
    setenv(kShownPictureVariable, (config / "shown.png").c_str(), 1);
  }
  void TearDown() override { unsetenv(kShownPictureVariable); }
  systest::CommandRun Vexo3(const std::string& args) {
    setenv("VEXO_CONFIG_DIR", config.Path().c_str(), 1);
    auto run = systest::RunCommand("timeout 60 " + std::string(VEXO_BIN_DIR) + "/vexo3 " + args,
                                   systest::Stderr::WithOutput);
    unsetenv("VEXO_CONFIG_DIR");
    return run;
  }
  TempFolder clips;
};

// As a user would: a folder of clips given to the running display, the
// clip mode asked for, then the demo song played: the clip plays in the info
// view while the lyrics are sung.
TEST_F(LyricPlayWithClips, AClipOfTheFolderPlaysInTheInfoViewWhileTheSongIsSung) {
  ASSERT_TRUE(WaitFor([&] { return !WordPicture(dumps.Path()).isNull(); }, kStartMs));
  const auto added = Vexo3("display --media-folder videos " + clips.Path());
  ASSERT_EQ(added.status, 0) << added.out;
  const std::string ini = config.Path() + "/config.ini";
  ASSERT_TRUE(WaitFor([&] { return sys::IniGetString(ini, "Avi/Flc", "Build", "gone") == "gone"; },
                      kStartMs));
  const auto mode = Vexo3("display --mode video");
  ASSERT_EQ(mode.status, 0) << mode.out;

  setenv("VEXO_SYNTH_WAV", (config.Path() + "/played.wav").c_str(), 1);
  setenv("VEXO_SETTINGS_FILE", (config.Path() + "/settings.ini").c_str(), 1);
  auto host = wintest::ChildProcess::Start(std::string(VEXO_BIN_DIR) + "/vexo3",
                                           {"play", std::string(VEXO_BIN_DIR) + "/twinkle.kar"});
  unsetenv("VEXO_SETTINGS_FILE");
  unsetenv("VEXO_SYNTH_WAV");
  ASSERT_TRUE(host);
  ASSERT_TRUE(host->ReadLineStartingWith("playing", 6 * kStartMs));

  // The clip's window shows the moving pattern; the word view the lines.
  QImage video, words;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((video.isNull() || words.isNull()) && std::chrono::steady_clock::now() < deadline) {
    host->ReadLine(10);
    if (QImage v = PictureOf(dumps.Path(), "VexoDigitalVideo"); !v.isNull() && Colours(v) > 8)
      video = v;
    if (QImage w = WordPicture(dumps.Path()); !w.isNull() && LightPixels(w) > kTextPixels)
      words = w;
  }
  ASSERT_FALSE(video.isNull()) << "no picture of the clip";
  EXPECT_FALSE(words.isNull()) << "no lines sung beside it";
  EXPECT_EQ(video.size(), QSize(320, 240));
  const std::string folder = std::string(VEXO_TESTS_DIR) + "/artefacts";
  std::filesystem::create_directories(folder);
  const std::string picture = folder + "/kivo32-background-avi-folder.png";
  if (video.save(QString::fromStdString(picture)))
    RecordProperty("picture", picture);
  // The whole display as it shows: the clip in the info view between the
  // strips and the lines.
  const QImage shown = NextShownPicture(config / "shown.png");
  ASSERT_FALSE(shown.isNull());
  EXPECT_GT(Colours(shown), 8);
  if (const std::string path = SaveArtefact(shown, "kivo32-page-video.png"); !path.empty())
    RecordProperty("shown", path);

  kill(host->Pid(), SIGINT);
  auto status = host->Wait(kStartMs);
  ASSERT_TRUE(status);
  win::PostMessage(frame, display::kCloseMessage, 0, 0);
  EXPECT_TRUE(display->Wait(kStartMs));
}

} // namespace

namespace {

// A layout of the still picture and points of the frame away from the
// lines with what the layout puts there (x, y of the frame; x, y of the
// picture, or -1 for the default background).
struct StillLayout {
  const char* name;
  int isFix, type;
  std::vector<std::array<int, 4>> points;
};

// The project's own picture as [Image] DefaultFile in one layout, with the
// demo song sung over it.
class LyricPlayOverStills : public LyricPlay, public ::testing::WithParamInterface<StillLayout> {
protected:
  bool UsesCorpus() const override { return false; }
  void BeforeStart() override {
    ASSERT_TRUE(SkyPicture().save(QString::fromStdString(config / "still.png")));
    const std::string ini = config / "config.ini";
    sys::IniWriteString(ini, "Image", "DefaultFile", "still.png");
    sys::IniWriteString(ini, "Image", "IsFix", std::to_string(GetParam().isFix));
    sys::IniWriteString(ini, "Image", "Type", std::to_string(GetParam().type));
    setenv(kShownPictureVariable, (config / "shown.png").c_str(), 1);
  }
  void TearDown() override { unsetenv(kShownPictureVariable); }
};

// As the user sees it: the lines of the demo song, sung part of the way,
// over the picture laid out as the settings say; the picture of the whole
// display is kept as an artefact.
TEST_P(LyricPlayOverStills, TheDemoSongsLinesShowOverThePicture) {
  ASSERT_TRUE(WaitFor([&] { return !WordPicture(dumps.Path()).isNull(); }, kStartMs));
  setenv("VEXO_SYNTH_WAV", (config.Path() + "/played.wav").c_str(), 1);
  setenv("VEXO_SETTINGS_FILE", (config.Path() + "/settings.ini").c_str(), 1);
  auto host = wintest::ChildProcess::Start(std::string(VEXO_BIN_DIR) + "/vexo3",
                                           {"play", std::string(VEXO_BIN_DIR) + "/twinkle.kar"});
  unsetenv("VEXO_SETTINGS_FILE");
  unsetenv("VEXO_SYNTH_WAV");
  ASSERT_TRUE(host);
  ASSERT_TRUE(host->ReadLineStartingWith("playing", 6 * kStartMs));

  QImage partly;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (partly.isNull() && std::chrono::steady_clock::now() < deadline) {
    host->ReadLine(10);
    if (const QImage now = WordPicture(dumps.Path()); !now.isNull() && ShowsLinePartlySung(now))
      partly = now;
  }
  ASSERT_FALSE(partly.isNull()) << "no picture of a line partly sung";
  const QImage shown = NextShownPicture(config / "shown.png");
  ASSERT_FALSE(shown.isNull());
  EXPECT_TRUE(ShowsLinePartlySung(shown));
  const QImage sky = SkyPicture();
  const QImage tile(QString::fromStdString(std::string(VEXO_BIN_DIR) + "/bkimage.bmp"));
  ASSERT_FALSE(tile.isNull());
  for (const auto& [x, y, px, py] : GetParam().points) {
    const QRgb want = px < 0 ? tile.pixel(x % tile.width(), y % tile.height()) : sky.pixel(px, py);
    EXPECT_EQ(shown.pixel(x, y) | 0xFF000000u, want | 0xFF000000u) << x << "," << y;
  }
  const std::string name = std::string("kivo32-background-still-") + GetParam().name + ".png";
  if (const std::string path = SaveArtefact(shown, name); !path.empty())
    RecordProperty("picture", path);

  kill(host->Pid(), SIGINT);
  auto status = host->Wait(kStartMs);
  ASSERT_TRUE(status);
  win::PostMessage(frame, display::kCloseMessage, 0, 0);
  EXPECT_TRUE(display->Wait(kStartMs));
}

// The frame's client is 640 x 480; the lines lie in its lower half and the
// title strip at its top right.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LyricPlayOverStills,
    ::testing::Values(StillLayout{"stretch", 0, 0, {{0, 0, 0, 0}, {320, 200, 200, 125}}},
                      StillLayout{"tile", 0, 1, {{0, 0, 0, 0}, {320, 0, 0, 0}, {320, 240, 0, 0}}},
                      StillLayout{"fixed-tile", 1, 1, {{0, 0, 0, 0}, {399, 200, 399, 200}}},
                      StillLayout{"centred", 1, 0, {{0, 0, -1, -1}, {120, 90, 0, 0}}}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::erase(name, '-');
      return name;
    });

} // namespace
