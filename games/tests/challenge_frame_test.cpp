// Durm12's frame in this process against a host made of two windows here,
// on the manual clock: the twelve songs taken (duplicates asked for again, a
// record without a song, too few songs), tiles played by mouse and judged
// against the cut line, the end of a game and the top-5 table, a lost host,
// and what the board shows: the strip with the bird, the reveal's digits,
// the tiles' pictures, the title and the cursor.
#include "games/challenge.h"
#include "games/duel_view.h"
#include "games/host_link.h"
#include "games/tests/support/game_session.h"
#include "games/tests/support/host_windows.h"

#include "album/songrecord.h"
#include "platform/gdi/system_palette.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/screen.h"
#include "platform/ui/window/snapshot.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"
#include "platform/win/tests/support/fn_window.h"
#include "platform/win/timer.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>

namespace games {
namespace {

namespace fs = std::filesystem;
using ui::DialogStep;

// The fake host's state, read and changed by Remote through gHost; the fixture owns one, and Renew
// resets it.
struct Host {
  win::Hwnd frame = 0, remote = 0;
  int64_t count = 12;          // SongCountQuery's answer
  // Queued numbers are used front first; once the queue is empty, next supplies the number.
  std::deque<int32_t> numbers; // the songs sent for SongRecordRequest, then 1, 2, ...
  int32_t next = 1;
  std::string title;          // "" gives "Song <n>"
  // After each PlaySongNumber one queued score is posted behind PlayStopped; once the queue is
  // empty only PlayStopped is posted.
  std::deque<int32_t> scores; // sent after each PlayStopped
  int requests = 0;
  bool answer = true; // SongRecordRequest is answered
  win::Hwnd playTarget = 0;
  std::vector<int32_t> played;
};
// Remote is a plain function and reaches the fixture's host through this pointer; it answers 0
// while the pointer is null.
Host* gHost = nullptr;

// A record of kSongRecordCopySize zeroed bytes, holding the number in the first 4 bytes, the title
// cut to the title field, and a fixed singer.
std::vector<uint8_t> Record(int32_t number) {
  std::vector<uint8_t> r(kSongRecordCopySize, 0);
  std::memcpy(r.data(), &number, 4);
  const std::string title = gHost->title.empty() ? "Song " + std::to_string(number) : gHost->title;
  std::memcpy(r.data() + offsetof(album::SongRecord, title), title.data(),
              std::min<size_t>(title.size(), sizeof(album::SongRecord::title)));
  std::memcpy(r.data() + offsetof(album::SongRecord, singer), "Singer", 6);
  return r;
}

// Only WM_USER is answered, with the request kind in wParam; anything else, or no host, gives 0.
win::LResult Remote(win::Hwnd, uint32_t message, win::WParam wParam, win::LParam lParam) {
  if (message != win::WM_USER || !gHost)
    return 0;
  Host& h = *gHost;
  switch (wParam) {
  case SongCountQuery:
    return static_cast<win::LResult>(h.count);
  case SongRecordRequest: {
    ++h.requests;
    if (!h.answer)
      return 0;
    // A queued number wins over next, but next still advances for every answered request.
    int32_t number = h.next++;
    if (!h.numbers.empty()) {
      number = h.numbers.front();
      h.numbers.pop_front();
    }
    const auto r = Record(number);
    // The record goes back to the window given in lParam, with the remote as sender.
    win::SendCopyData(static_cast<win::Hwnd>(lParam), h.remote, 0x10300, r.data(),
                      kSongRecordCopySize);
    return 0;
  }
  case PlayTarget:
    h.playTarget = static_cast<win::Hwnd>(lParam);
    return 1;
  case PlaySongNumber:
    h.played.push_back(static_cast<int32_t>(lParam));
    // Posted, not sent, so the frame sees PlayStopped and then the score only when the test pumps
    // messages.
    win::PostMessage(h.playTarget, win::WM_USER, PlayStopped, 0);
    if (!h.scores.empty()) {
      win::PostMessage(h.playTarget, win::WM_USER, SingScore, h.scores.front());
      h.scores.pop_front();
    }
    return 0;
  default:
    return 0;
  }
}

class ChallengeFrame : public ::testing::Test {
protected:
  // The session and host classes come before the host windows. The backends and clock are swapped
  // in before any frame is created.
  void SetUp() override {
    gamestest::StartGameSession();
    gamestest::RemoteFn() = Remote;
    ASSERT_TRUE(gamestest::RegisterHostClasses());
    // The folder name carries the process id and test name, so parallel runs and separate tests
    // never share a game.ini.
    dir_ = fs::temp_directory_path() /
           ("games-challenge-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // The game finds its pictures through dir_/bmp, a link to the built ones.
    fs::create_directory_symlink(fs::path(VEXO_BIN_DIR) / "bmp", dir_ / "bmp");
    dialogs_ = std::make_shared<ui::ScriptedDialogs>();
    boxes_ = std::make_shared<ui::ScriptedMessageBox>();
    oldDialogs_ = ui::SetDialogBackend(dialogs_);
    oldBoxes_ = ui::SetMessageBoxBackend(boxes_);
    win::InstallTimerClock(&clock_);
    gHost = &host_;
    host_.frame = wintest::MakeWindow(kHostFrameClass);
    host_.remote = wintest::MakeWindow(kHostClass, "", host_.frame);
    ASSERT_TRUE(host_.frame && host_.remote);
  }
  // The frame goes first and its pending messages are drained, then the host; the clock and
  // backends saved in SetUp are restored last.
  void TearDown() override {
    if (frame_ && win::IsWindow(frame_->GetHwnd()))
      win::DestroyWindow(frame_->GetHwnd());
    win::ProcessPendingMessages();
    StopHost();
    gHost = nullptr;
    win::InstallTimerClock(nullptr);
    ui::SetDialogBackend(oldDialogs_);
    ui::SetMessageBoxBackend(oldBoxes_);
    fs::remove_all(dir_);
  }
  // Only host_.frame is destroyed, and both handles are zeroed afterwards.
  void StopHost() {
    if (host_.frame && win::IsWindow(host_.frame))
      win::DestroyWindow(host_.frame);
    host_.frame = host_.remote = 0;
  }
  // A host answering afresh, on the same windows.
  void Renew() {
    // Keeps the windows but returns counts, queues, scores, requests and answer to their defaults.
    Host fresh;
    fresh.frame = host_.frame;
    fresh.remote = host_.remote;
    host_ = std::move(fresh);
  }
  // Replaces game.ini in the game folder; the score table is read from there.
  void WriteIni(const std::string& text) { std::ofstream(dir_ / "game.ini") << text; }
  // The frame with a new document (owned by its window, as in the program).
  CChallengeFrame& Start() {
    // Each call makes a new context and frame. frame_ is a raw pointer because the window owns the
    // frame, and it is nulled once the window is gone.
    auto made = gamestest::MakeGame(kDurm12, dir_);
    EXPECT_TRUE(made);
    game_ = std::make_unique<GameContext>(std::move(*made));
    frame_ = new CChallengeFrame(*game_);
    // The hooks replace the title wait, sound and slide direction: sounds are only recorded by
    // name, and the direction comes from direction_.
    frame_->titleWait = [] {};
    frame_->playSound = [this](const std::string& name) { sounds_.push_back(name); };
    frame_->slideDirection = [this] { return direction_; };
    EXPECT_TRUE(frame_->Create());
    hwnd_ = frame_->GetHwnd();
    EXPECT_TRUE(frame_->NewDocument());
    ui::ShowWindow(hwnd_, ui::SW_SHOWNORMAL);
    // Delivers everything posted while the frame was created and shown, including the host's
    // answers.
    Pump();
    return *frame_;
  }
  win::Hwnd View() const { return frame_->View()->GetHwnd(); }
  // Everything waiting, and what that posts in turn.
  static void Pump() {
    // Capped at 100 rounds so a handler that keeps posting cannot hang the test.
    for (int i = 0; i < 100 && win::ProcessPendingMessages() > 0; ++i) {
    }
  }
  static gdi::Point Centre(int i) {
    const gdi::Rect r = TileRect(i);
    // TileRect spans 100 x 100 here (the tile tests compare it with 100 x 100 pictures), so +50 is
    // its middle.
    return {r.left + 50, r.top + 50};
  }
  void Press(gdi::Point p) {
    // Sent directly, so the press is handled before Press returns. Release pumps afterwards
    // because a play makes the host post replies.
    win::SendMessage(View(), win::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::MakeLParam(p.x, p.y));
  }
  void Release(gdi::Point p) {
    win::SendMessage(View(), win::WM_LBUTTONUP, 0, ui::MakeLParam(p.x, p.y));
    Pump();
  }
  void Play(int i) {
    Press(Centre(i));
    Release(Centre(i));
  }
  gdi::Colour At(int32_t x, int32_t y) const { return frame_->View()->Picture()->Pixel(x, y); }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes_->Shown())
      texts.push_back(b.text);
    return texts;
  }
  // True once the window is gone after pumping. Nulling frame_ keeps TearDown from destroying it
  // again.
  bool Closed() {
    Pump();
    if (win::IsWindow(hwnd_))
      return false;
    frame_ = nullptr;
    return true;
  }
  void SaveArtefact(const std::string& name) {
    const std::string folder = VEXO_TESTS_DIR "/artefacts";
    fs::create_directories(folder);
    EXPECT_TRUE(ui::SaveWindowImage(hwnd_, folder + "/" + name));
  }
  // The colours of a bundle picture or of a picture beside the program.
  static std::vector<gdi::Colour> Colours(const CDIB& d, const gdi::Rect& r) {
    std::vector<gdi::Colour> px;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        const gdi::RgbQuad q = d.ColourTable()[*d.GetPixelAddress(x, y)];
        px.push_back(gdi::Rgb(q.red, q.green, q.blue));
      }
    return px;
  }
  std::vector<gdi::Colour> Shown(const gdi::Rect& r) const {
    std::vector<gdi::Colour> px;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x)
        px.push_back(At(x, y));
    return px;
  }

  fs::path dir_;
  Host host_;
  win::ManualTimerClock clock_;
  std::unique_ptr<GameContext> game_;
  CChallengeFrame* frame_ = nullptr;
  win::Hwnd hwnd_ = 0;
  int direction_ = 0;
  std::vector<std::string> sounds_;
  std::shared_ptr<ui::ScriptedDialogs> dialogs_;
  std::shared_ptr<ui::ScriptedMessageBox> boxes_;
  std::shared_ptr<ui::DialogBackend> oldDialogs_;
  std::shared_ptr<ui::MessageBoxBackend> oldBoxes_;
};

TEST_F(ChallengeFrame, TwelveSongsAreTakenAndATileIsJudgedAgainstTheCutLine) {
  // The cut line is 70 here, so 70 is judged bad and 71 good. host_.played holds tile index plus
  // 1, since the songs are numbered 1 to 12.
  host_.scores = {70, 71};
  CChallengeFrame& frame = Start();
  ASSERT_TRUE(frame.Songs().Full());
  EXPECT_EQ(host_.requests, 12);
  for (int i = 0; i < kTileCount; ++i)
    EXPECT_EQ(frame.Songs().Number(i), i + 1);
  Play(3);
  Play(4);
  EXPECT_EQ(host_.played, (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(frame.Doc().board.At(3).state, kTileBad) << "a score equal to the cut line";
  EXPECT_EQ(frame.Doc().board.At(4).state, kTileGood) << "one more";
  EXPECT_EQ(frame.Doc().board.At(4).score, 71);
  EXPECT_EQ(sounds_, (std::vector<std::string>{"bad.wav", "good.wav"}));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ChallengeFrame, AReleaseOffThePressedTileOrOnAPlayedOnePlaysNothing) {
  host_.scores = {90};
  CChallengeFrame& frame = Start();
  // A release on another tile plays nothing, and a second press and release on a played tile plays
  // nothing either.
  Press(Centre(0));
  EXPECT_EQ(frame.Doc().board.Selected(), 0);
  Release(Centre(1));
  Play(2);
  ASSERT_EQ(host_.played, (std::vector<int32_t>{3}));
  Press(Centre(2));
  Release(Centre(2));
  EXPECT_EQ(host_.played.size(), 1u);
  // A score nobody waits for is ignored.
  win::PostMessage(hwnd_, win::WM_USER, SingScore, 10);
  Pump();
  EXPECT_EQ(frame.Doc().board.At(2).score, 90);
  EXPECT_EQ(frame.Doc().board.BadTiles(), 0);
}

TEST_F(ChallengeFrame, SongsTakenFromTheHostTable) {
  struct Case {
    const char* name;
    std::deque<int32_t> numbers;
    int64_t count;
    int requests;
    bool full;
    std::vector<uint32_t> boxes;
  };
  const std::vector<Case> cases = {
      // Song 1 six times: five asked for again, the sixth taken.
      {"duplicates", {1, 1, 1, 1, 1, 1, 1}, 12, 17, true, {}},
      {"fewer than twelve", {}, 11, 0, false, {kTooFewSongsString}},
      {"a twelfth without a song",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0},
       12,
       12,
       false,
       {kNoSongString}},
      {"a number below 1", {1, -4}, 12, 12, false, {kNoSongString}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    host_.numbers = c.numbers;
    host_.count = c.count;
    // A fresh message-box backend for each case, so Boxes() shows only this case's boxes.
    boxes_ = std::make_shared<ui::ScriptedMessageBox>();
    ui::SetMessageBoxBackend(boxes_);
    CChallengeFrame& frame = Start();
    // requests is a floor for every case and exact only for the full one; the duplicates case
    // gives 12 + 5 = 17.
    EXPECT_GE(host_.requests, c.requests);
    if (c.full) {
      EXPECT_EQ(host_.requests, c.requests);
      EXPECT_TRUE(frame.Songs().Full());
      EXPECT_EQ(frame.Songs().Number(0), 1);
      EXPECT_EQ(frame.Songs().Number(1), 1) << "the sixth duplicate";
    }
    std::vector<std::string> expected;
    for (uint32_t id : c.boxes)
      expected.push_back(game_->String(id));
    EXPECT_EQ(Boxes(), expected);
    // Any box means the frame closed itself.
    EXPECT_EQ(Closed(), !c.boxes.empty());
    // A frame that stayed open is destroyed here, so the next case starts alone.
    if (frame_)
      win::DestroyWindow(hwnd_);
    frame_ = nullptr;
  }
}

TEST_F(ChallengeFrame, NoTileIsChosenBeforeTwelveSongsAreHeld) {
  host_.count = 12;
  CChallengeFrame& frame = Start();
  ASSERT_TRUE(frame.Songs().Full());
  // New game: the slots are cleared and asked for again; no answer comes.
  host_.answer = false;
  // Yes confirms the new game; no records come back, so the slots stay short of twelve.
  boxes_->Answer(ui::IDYES);
  win::SendMessage(hwnd_, win::WM_COMMAND, kNewGameCommand, 0);
  EXPECT_FALSE(frame.Songs().Full());
  Play(0);
  EXPECT_TRUE(host_.played.empty());
  EXPECT_EQ(frame.Doc().board.Selected(), -1);
}

TEST_F(ChallengeFrame, TheThirdBadTileEndsTheGameAndTheTotalEntersTheTable) {
  // Ann 900 and Bo 50 stand in the table. The scores make good, bad, bad, good, bad, and the total
  // is 600 + 10 + 20 + 520 + 0 = 1150, above Ann's 900, so Cy takes place 1 and Bo moves to place
  // 3.
  WriteIni("[Velkaro Score Table]\nScore1=900\nName1=Ann\nScore2=50\nName2=Bo\n");
  host_.scores = {600, 10, 20, 520, 0};
  Start();
  // The high-score dialog's script: type the name, press Register, then Enter.
  dialogs_->Expect({DialogStep::TypeInto(kHighScoreNameEdit, "Cy"),
                    DialogStep::ClickOn(kRegisterButton), DialogStep::PressEnter()});
  // No: the game closes (the frame is gone after the fifth tile).
  boxes_->Answer(ui::IDNO);
  for (int i : {0, 1, 2, 3})
    Play(i);
  EXPECT_TRUE(dialogs_->Runs().empty()) << "two bad tiles: the game goes on";
  Play(4);
  EXPECT_EQ(sounds_, (std::vector<std::string>{"good.wav", "bad.wav", "bad.wav", "good.wav",
                                               "bad.wav", "excell.wav"}));
  ASSERT_EQ(dialogs_->Runs().size(), 1u);
  const ui::DialogRun run = dialogs_->Runs()[0];
  // The total counts the bad tiles, with all four digits.
  EXPECT_EQ(run.states.front().Text(kHighScoreTotalStatic), "1150");
  EXPECT_EQ(run.states.back().Text(1010), "Cy");
  EXPECT_EQ(run.states.back().Text(1000), "1150");
  EXPECT_EQ(run.states.back().Text(1011), "Ann");
  const ScoreTable table = ReadScoreTable((dir_ / "game.ini").string());
  EXPECT_EQ(table[0].score, 1150);
  EXPECT_EQ(table[0].name, "Cy");
  EXPECT_EQ(table[2].score, 50);
  // Only the play-again box appears, and it is answered No.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{game_->String(kPlayAgainString)}));
  EXPECT_TRUE(Closed()) << "No closes the game";
}

TEST_F(ChallengeFrame, ATieWithTheFifthStaysOutAndCancelAsksFirst) {
  WriteIni("[Velkaro Score Table]\nScore1=500\nScore2=400\nScore3=300\nScore4=200\n"
           "Score5=100\nName5=Eve\n");
  const std::string ini = (dir_ / "game.ini").string();
  // Three bad tiles give 30 + 30 + 40 = 100, equal to the fifth place's 100; the tie stays out, so
  // Eve keeps place 5.
  host_.scores = {30, 30, 40, 1, 1, 1};
  CChallengeFrame& frame = Start();
  // The first game's total ties with the fifth place and is registered;
  // Yes starts another game.
  dialogs_->Expect({DialogStep::TypeInto(kHighScoreNameEdit, "Zed"),
                    DialogStep::ClickOn(kRegisterButton), DialogStep::PressEnter()});
  boxes_->Answer(ui::IDYES);
  for (int i : {0, 1, 2})
    Play(i);
  EXPECT_EQ(frame.Total(), 100);
  ASSERT_EQ(dialogs_->Runs().size(), 1u);
  EXPECT_EQ(dialogs_->Runs()[0].states.back().Text(1014), "Eve");
  ScoreTable table = ReadScoreTable(ini);
  EXPECT_EQ(table[4].name, "Eve");
  for (const ScorePlace& p : table)
    EXPECT_NE(p.name, "Zed");
  // No excell.wav plays for a total that stays out of the table.
  EXPECT_TRUE(sounds_.end() == std::find(sounds_.begin(), sounds_.end(), "excell.wav"));
  // The new game: every tile unplayed, twelve songs held again.
  EXPECT_EQ(frame.Doc().board.BadTiles(), 0);
  EXPECT_TRUE(frame.Songs().Full());

  // The second game's table is left without registering: asked first, No
  // leaves without saving; No to another game closes it.
  WriteIni("[Velkaro Score Table]\nScore1=5\nName1=Al\n");
  dialogs_->Expect({DialogStep::PressEscape()});
  // Taken in turn: No to the not-registered question, then No to another game; the first game's
  // Yes was already used.
  boxes_->Answer(ui::IDNO);
  boxes_->Answer(ui::IDNO);
  for (int i : {0, 1, 2})
    Play(i);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{game_->String(kPlayAgainString),
                                               game_->String(kNotRegisteredString),
                                               game_->String(kPlayAgainString)}));
  table = ReadScoreTable(ini);
  EXPECT_EQ(table[0].name, "Al");
  // A total of 3 would stand second behind Al's 5, so a 0 in place 2 shows that nothing was
  // written.
  EXPECT_EQ(table[1].score, 0) << "nothing saved";
  EXPECT_TRUE(Closed());
}

TEST_F(ChallengeFrame, TheHostLostWhileWaitingEndsTheGameOnTheNextTick) {
  CChallengeFrame& frame = Start();
  Play(0);
  // The frame now waits for a score that will never come.
  ASSERT_TRUE(frame.Doc().board.Waiting());
  StopHost();
  // The bird timer's tick is what notices that the host is gone.
  clock_.Advance(kBirdTimerMs);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{game_->String(kDurm12.hostLostString)}));
  EXPECT_TRUE(Closed());
}

TEST_F(ChallengeFrame, TheBirdFliesOverTheStripWithoutItsKeyColour) {
  CChallengeFrame& frame = Start();
  CAnimDoc& doc = frame.Doc();
  ASSERT_TRUE(doc.bird && doc.back);
  EXPECT_EQ(doc.bird->GetFrameCount(), kBirdFrames);
  // Ten ticks: ten frames on, thirty pixels to the right on row 8.
  clock_.Advance(10 * kBirdTimerMs);
  EXPECT_EQ(doc.bird->GetFrame(), 10 % kBirdFrames);
  // From x 28, CSprite's default, the bird moves 3 pixels a tick: 28 + 10 * 3 = 58.
  EXPECT_EQ(doc.bird->GetX(), 28 + 30);
  EXPECT_EQ(doc.bird->GetY(), 8);
  // Over the bird's rectangle: its key shows the strip, its other pixels
  // the bird's frame.
  const CSprite& bird = *doc.bird;
  const auto birdColours = Colours(bird, {0, 0, bird.GetWidth(), bird.GetHeight()});
  const auto backColours = Colours(*doc.back, {0, 0, doc.back->GetWidth(), doc.back->GetHeight()});
  int keyed = 0, drawn = 0;
  for (int32_t y = 0; y < bird.GetFrameHeight(); ++y)
    for (int32_t x = 0; x < bird.GetWidth(); ++x) {
      const int32_t sx = bird.GetX() + x, sy = bird.GetY() + y;
      // Only pixels inside the strip are checked: from kStripOrigin up to one short of the
      // background's right and bottom edges.
      if (sx < kStripOrigin.x || sy < kStripOrigin.y || sx >= doc.back->GetWidth() - 1 ||
          sy >= doc.back->GetHeight() - 1)
        continue;
      // Frame rows lie frame * frame height down the bitmap, as in CSprite::Render.
      const int32_t row = bird.GetFrame() * bird.GetFrameHeight() + y;
      const bool key = *bird.GetPixelAddress(x, row) == bird.Key();
      // The background is indexed at the board position (sx, sy); the bird's bitmap is indexed at
      // its own row and column.
      const gdi::Colour want =
          key ? backColours[static_cast<size_t>(sy * doc.back->GetWidth() + sx)]
              : birdColours[static_cast<size_t>(row * bird.GetWidth() + x)];
      ASSERT_EQ(At(sx, sy), want) << x << "," << y;
      ++(key ? keyed : drawn);
    }
  EXPECT_GT(keyed, 0);
  EXPECT_GT(drawn, 0);
  // Past x 424 it starts again at 12.
  doc.bird->SetPosition(424, 8);
  clock_.Advance(kBirdTimerMs);
  EXPECT_EQ(doc.bird->GetX(), 12);
  SaveArtefact("durm12-strip.png");
}

TEST_F(ChallengeFrame, OnThePaletteScreenTheStripShowsThroughThePalette) {
  // An 8-bit screen makes the view draw through its palette. The depth goes back to 0 at the end
  // so later tests use the default.
  gdi::SetScreenBitsPerPixel(8);
  CChallengeFrame& frame = Start();
  const auto& palette = frame.View()->GamePalette().Palette();
  ASSERT_TRUE(palette);
  const CDIB* strip = frame.View()->Strip();
  ASSERT_TRUE(strip);
  const auto entries = palette->Entries(0, 256);
  ASSERT_EQ(entries.size(), 256u);
  // Every strip pixel is the palette's entry of its index: the background
  // and the bird were mapped to the identity palette.
  int checked = 0;
  // Samples every 7th row and every 5th column; more than 100 samples must be taken.
  for (int32_t y = kStripOrigin.y; y < strip->GetHeight() - 1; y += 7)
    for (int32_t x = kStripOrigin.x; x < strip->GetWidth() - 1; x += 5) {
      const gdi::PaletteEntry& e = entries[*strip->GetPixelAddress(x, y)];
      ASSERT_EQ(At(x, y), gdi::Rgb(e.red, e.green, e.blue)) << x << "," << y;
      ++checked;
    }
  EXPECT_GT(checked, 100);
  SaveArtefact("durm12-palette-screen.png");
  win::DestroyWindow(hwnd_);
  frame_ = nullptr;
  gdi::SetScreenBitsPerPixel(0);
}

TEST_F(ChallengeFrame, TheRevealShowsTheNumberAndTheTilesTheirPictures) {
  // The reveal picture 160 comes from a separate context and is used only for its corner colour.
  auto reveal = ReadBundlePicture(gamestest::MakeGame(kDurm12, dir_)->bundle, "160");
  ASSERT_TRUE(reveal);
  struct Case {
    int32_t number;
    std::string digits; // as drawn
  };
  // 7 is padded to four digits; 12345 needs five and keeps them all.
  for (const Case& c : {Case{7, "0007"}, Case{12345, "12345"}}) {
    SCOPED_TRACE(c.number);
    Renew();
    host_.numbers = {c.number};
    CChallengeFrame& frame = Start();
    const gdi::Rect r = TileRect(0);
    // Pressed: "change" at once.
    Press(Centre(0));
    EXPECT_TRUE(Shown(r) == Colours(*frame.Doc().change, {0, 0, 100, 100}));
    Release(Centre(0));
    // The number in digit pictures, each in its share of the field.
    const auto digits = NumberDigits(c.number);
    ASSERT_EQ(digits.size(), c.digits.size());
    for (size_t k = 0; k < digits.size(); ++k) {
      EXPECT_EQ(digits[k].digit, c.digits[k] - '0');
      // Only digits drawn at full kDigitWidth are compared pixel by pixel; the others are checked
      // by value alone.
      if (digits[k].width != kDigitWidth)
        continue;
      auto dib = ReadBundlePicture(game_->bundle, "IDB_NUM" + std::to_string(digits[k].digit));
      // Each digit stands 54 rows below the tile's top, at its own x offset.
      EXPECT_TRUE(Shown({r.left + digits[k].x, r.top + 54, r.left + digits[k].x + kDigitWidth,
                         r.top + 54 + kDigitHeight}) ==
                  Colours(*dib, {0, 0, kDigitWidth, kDigitHeight}))
          << k;
    }
    SaveArtefact("durm12-reveal-" + c.digits + ".png");
    // The picture's corner outside the digits.
    EXPECT_EQ(At(r.left + 1, r.top + 1), Colours(*reveal, {1, 1, 2, 2})[0]);
    // Each case's frame is destroyed and its messages drained before Renew and the next Start.
    if (frame_)
      win::DestroyWindow(hwnd_);
    frame_ = nullptr;
    win::ProcessPendingMessages();
  }
}

TEST_F(ChallengeFrame, GoodAndBadTilesShowTheirPictures) {
  // Against the cut line, 99 is good and 1 bad, for tiles 5 and 6.
  host_.scores = {99, 1};
  CChallengeFrame& frame = Start();
  Play(5);
  Play(6);
  const gdi::Rect good = TileRect(5), bad = TileRect(6);
  EXPECT_TRUE(Shown(good) == Colours(*frame.Doc().good, {0, 0, 100, 100}));
  EXPECT_TRUE(Shown(bad) == Colours(*frame.Doc().bad, {0, 0, 100, 100}));
  // Redrawn whole, the same.
  frame.View()->Redraw();
  EXPECT_TRUE(Shown(good) == Colours(*frame.Doc().good, {0, 0, 100, 100}));
  SaveArtefact("durm12-tiles.png");
}

TEST_F(ChallengeFrame, EachSlideDirectionStartsAtItsEdgeAndEndsWhole) {
  host_.scores = {99, 99, 99, 99};
  CChallengeFrame& frame = Start();
  const CDIB& good = *frame.Doc().good;
  // Tile d is played with direction d, so each direction uses its own unplayed tile.
  for (int d = 0; d < kSlideDirections; ++d) {
    SCOPED_TRACE(d);
    direction_ = d;
    const gdi::Rect r = TileRect(d);
    // The good picture slides in: after its first step two columns or rows of
    // the picture lie at the edge it comes from.
    std::vector<gdi::Colour> first, last;
    gdi::Rect edge, from;
    switch (d) {
    case 0:
      edge = {r.left, r.top, r.left + 2, r.bottom};
      from = {98, 0, 100, 100};
      break;
    case 1:
      edge = {r.left, r.top, r.right, r.top + 2};
      from = {0, 98, 100, 100};
      break;
    case 2:
      edge = {r.right - 2, r.top, r.right, r.bottom};
      from = {0, 0, 2, 100};
      break;
    default:
      edge = {r.left, r.bottom - 2, r.right, r.bottom};
      from = {0, 0, 100, 2};
      break;
    }
    // Called after each slide step; step 1 takes the entering edge and step kSlideSteps the whole
    // tile.
    frame.View()->onSlideStep = [&](int step) {
      if (step == 1)
        first = Shown(edge);
      if (step == kSlideSteps)
        last = Shown(r);
    };
    Play(d);
    EXPECT_TRUE(first == Colours(good, from));
    EXPECT_TRUE(last == Colours(good, {0, 0, 100, 100}));
    EXPECT_EQ(frame.View()->RevealCounter(), 0);
  }
  frame.View()->onSlideStep = nullptr;
}

TEST_F(ChallengeFrame, ALongTitleIsCondensedAndTheCursorIsTheGamesOverTheBoard) {
  // Links the cursor file into the game folder so the game finds it there.
  for (const char* name : {"durm12.ani"})
    fs::create_symlink(fs::path(VEXO_BIN_DIR) / name, dir_ / name);
  // 47 bytes of CP949: 23 Hangul syllables and a space.
  std::string title;
  for (int i = 0; i < 23; ++i)
    title += "\xB0\xA1";
  title += " ";
  ASSERT_EQ(title.size(), 47u);
  host_.title = title;
  CChallengeFrame& frame = Start();
  // The strip is captured before and after DrawTitle; the changed pixels give the title's
  // horizontal extent.
  const auto before = Shown({0, 0, 439, 105});
  frame.View()->DrawTitle(title, "Singer", "System");
  const auto after = Shown({0, 0, 439, 105});
  // The title's ink spans at most about 424 pixels and starts near x 12.
  int32_t left = 439, right = -1;
  for (int32_t y = 0; y < 105; ++y)
    for (int32_t x = 0; x < 439; ++x)
      if (before[static_cast<size_t>(y * 439 + x)] != after[static_cast<size_t>(y * 439 + x)]) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GE(right, 0) << "the title draws";
  // At most 424 pixels plus 8 of slack and at least 300, so the long title is condensed but still
  // wide.
  EXPECT_LE(right - left, 424 + 8);
  EXPECT_GE(right - left, 300);
  SaveArtefact("durm12-title.png");

  // The cursor: the game's animated one over the board, the arrow elsewhere.
  ASSERT_TRUE(frame.Doc().cursor);
  EXPECT_GT(ui::CursorFrameCount(frame.Doc().cursor), 1u);
  win::SendMessage(View(), win::WM_MOUSEMOVE, 0, ui::MakeLParam(Centre(0).x, Centre(0).y));
  // The cursor is chosen on WM_SETCURSOR from the last mouse position: the centre of tile 0 gives
  // the game's cursor, and (200, 50) the arrow.
  win::SendMessage(View(), win::WM_SETCURSOR, View(), 0);
  EXPECT_EQ(ui::GetCursor(), frame.Doc().cursor);
  win::SendMessage(View(), win::WM_MOUSEMOVE, 0, ui::MakeLParam(200, 50));
  win::SendMessage(View(), win::WM_SETCURSOR, View(), 0);
  EXPECT_EQ(ui::GetCursor(), ui::LoadCursor(ui::IDC_ARROW));

  // Over the board the pointer shows the cursor's frames in turn on the
  // game's clock: still while the clock stands, the next once it moves.
  QWidget* widget = ui::GetWidget(View());
  ASSERT_TRUE(widget);
  // A real Qt mouse move, so the widget's own cursor is checked rather than ui::GetCursor.
  auto moveTo = [&](gdi::Point p) {
    QMouseEvent e(QEvent::MouseMove, QPointF(p.x, p.y),
                  QPointF(widget->mapToGlobal(QPoint(p.x, p.y))), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &e);
  };
  // The cursor is chosen before the move is taken: the second move shows it.
  moveTo(Centre(5));
  moveTo(Centre(5));
  ASSERT_EQ(widget->cursor().shape(), Qt::BitmapCursor);
  auto shown = [&] { return widget->cursor().pixmap().toImage(); };
  const QImage first = shown();
  // With the clock standing the image must not change within 300 ms; after two bird ticks it must
  // change within 2000 ms.
  EXPECT_FALSE(win::RunMessageLoopUntil([&] { return shown() != first; }, 300));
  clock_.Advance(kBirdTimerMs * 2);
  EXPECT_TRUE(win::RunMessageLoopUntil([&] { return shown() != first; }, 2000));
  // Off the board: the arrow.
  moveTo({200, 50});
  moveTo({200, 50});
  EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ChallengeFrame, WithoutItsCursorFileTheBoardKeepsTheArrow) {
  CChallengeFrame& frame = Start();
  // No durm12.ani is linked into this test's folder, so the game has no cursor.
  EXPECT_FALSE(frame.Doc().cursor);
  win::SendMessage(View(), win::WM_MOUSEMOVE, 0, ui::MakeLParam(Centre(0).x, Centre(0).y));
  win::SendMessage(View(), win::WM_SETCURSOR, View(), 0);
  EXPECT_EQ(ui::GetCursor(), ui::LoadCursor(ui::IDC_ARROW));
}

} // namespace
} // namespace games
