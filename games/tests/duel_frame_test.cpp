// Bolrixa's frame in this process against a host made of two windows here,
// on the manual clock: turns played by mouse and the scripted song list,
// judging, the win, Cancel, the song list's loads, a lost host, New game in
// the middle of an animation, and the pictures the board shows.
#include "games/board.h"
#include "games/host_link.h"
#include "games/tests/support/game_session.h"
#include "games/tests/support/host_windows.h"

#include "album/songrecord.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/snapshot.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"
#include "platform/win/tests/support/fn_window.h"
#include "platform/win/timer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>

namespace games {
namespace {

namespace fs = std::filesystem;
using ui::DialogStep;

// The host's side: its answers and what it was asked.
struct Host {
  win::Hwnd frame = 0, remote = 0;
  int64_t count = 3;          // SongCountQuery's answer
  int records = 3;            // records sent for AllSongRecordsRequest
  std::string title = "Song"; // titles are "<title> <n>" unless exact
  bool exactTitle = false;
  char type = 't';
  std::deque<int32_t> scores;   // sent after each PlayStopped
  bool scoreDuringList = false; // a score to the frame while the list loads
  // target is the window named by SongRecordTarget and is where every record is copied, so a
  // record sent before that message goes to window 0. playTarget receives PlayStopped and the
  // scores. frameWindow is kept from the first SongCountQuery only and is where the out-of-turn
  // score of scoreDuringList goes.
  win::Hwnd target = 0, playTarget = 0, frameWindow = 0;
  // Song numbers in the order PlaySongNumber asked for them. With the list "Song 1".."Song 3",
  // choosing list index i plays number i + 1.
  std::vector<int32_t> played;
  int allRequests = 0;
};
// Set by SetUp before the host windows exist and cleared in TearDown after they are gone. Remote
// answers 0 while it is null, so late messages are ignored.
Host* gHost = nullptr;

// Builds one record as the host sends it: a zero-filled buffer of kSongRecordCopySize with the
// number in its first four bytes. The title has no terminator and is cut to the field size, for
// example number 2 with title "Song" gives "Song 2" unless exactTitle is set. The type is a single
// byte.
std::vector<uint8_t> Record(int32_t number) {
  std::vector<uint8_t> r(kSongRecordCopySize, 0);
  std::memcpy(r.data(), &number, 4);
  const std::string title =
      gHost->exactTitle ? gHost->title : gHost->title + " " + std::to_string(number);
  std::memcpy(r.data() + offsetof(album::SongRecord, title), title.data(),
              std::min<size_t>(title.size(), sizeof(album::SongRecord::title)));
  std::memcpy(r.data() + offsetof(album::SongRecord, singer), "Singer", 6);
  r[offsetof(album::SongRecord, type)] = static_cast<uint8_t>(gHost->type);
  return r;
}

// Copies go from remote to the target window. Because SendCopyData is a send, each record is
// handled before the next one is built.
void SendRecord(int32_t number) {
  const auto r = Record(number);
  win::SendCopyData(gHost->target, gHost->remote, 0x10301, r.data(), kSongRecordCopySize);
}

// The host window's procedure, installed through RemoteFn in SetUp. Only WM_USER is answered;
// wParam names the request and lParam carries a window or a song number.
win::LResult Remote(win::Hwnd, uint32_t message, win::WParam wParam, win::LParam lParam) {
  if (message != win::WM_USER || !gHost)
    return 0;
  Host& h = *gHost;
  switch (wParam) {
  case SongCountQuery:
    if (!h.frameWindow)
      h.frameWindow = static_cast<win::Hwnd>(lParam);
    return static_cast<win::LResult>(h.count);
  case SongRecordTarget:
    h.target = static_cast<win::Hwnd>(lParam);
    return 1;
  // All records are sent synchronously first, then SongListComplete is posted to the window in
  // lParam, so the completion always arrives after the records. With scoreDuringList, a SingScore
  // of 99 is posted to the frame ahead of the completion, while the list dialog is still open.
  case AllSongRecordsRequest:
    ++h.allRequests;
    for (int32_t n = 1; n <= h.records; ++n)
      SendRecord(n);
    if (h.scoreDuringList)
      win::PostMessage(h.frameWindow, win::WM_USER, SingScore, 99);
    win::PostMessage(static_cast<win::Hwnd>(lParam), win::WM_USER, SongListComplete, 0);
    return 0;
  case SongRecordByNumber:
    SendRecord(static_cast<int32_t>(lParam));
    return 0;
  case PlayTarget:
    h.playTarget = static_cast<win::Hwnd>(lParam);
    return 1;
  // PlayStopped is always posted, but a score follows only while scores has entries. An empty
  // queue therefore leaves the frame stopped and waiting for a score, which the lost-host test
  // relies on.
  case PlaySongNumber:
    h.played.push_back(static_cast<int32_t>(lParam));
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

class DuelFrame : public ::testing::Test {
protected:
  // RemoteFn must be set before the host classes are registered. The temporary folder name
  // includes the process id and the test name, so runs and tests do not share a folder. The links
  // give the game its pictures and cursor files inside that folder. The old dialog and message-box
  // backends are kept so TearDown can put them back. The manual clock makes timers fire only on
  // clock_.Advance.
  void SetUp() override {
    gamestest::StartGameSession();
    gamestest::RemoteFn() = Remote;
    ASSERT_TRUE(gamestest::RegisterHostClasses());
    dir_ = fs::temp_directory_path() /
           ("games-duel-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    fs::create_directory_symlink(fs::path(VEXO_BIN_DIR) / "bmp", dir_ / "bmp");
    for (const char* name : {"zunblue.cur", "zunred.ani"})
      fs::create_symlink(fs::path(VEXO_BIN_DIR) / name, dir_ / name);
    dialogs_ = std::make_shared<ui::ScriptedDialogs>();
    boxes_ = std::make_shared<ui::ScriptedMessageBox>();
    oldDialogs_ = ui::SetDialogBackend(dialogs_);
    oldBoxes_ = ui::SetMessageBoxBackend(boxes_);
    win::InstallTimerClock(&clock_);
    gHost = &host_;
    StartHost();
  }
  // The frame window is destroyed only if a test left it alive; tests that saw it destroyed clear
  // frame_ first. Pending messages are pumped while the host and gHost still exist, so posted host
  // messages land before they go.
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
  // The remote window is made under the frame window, and StopHost destroys only the frame window.
  void StartHost() {
    host_.frame = wintest::MakeWindow(kHostFrameClass);
    host_.remote = wintest::MakeWindow(kHostClass, "", host_.frame);
    ASSERT_TRUE(host_.frame && host_.remote);
  }
  void StopHost() {
    if (host_.frame && win::IsWindow(host_.frame))
      win::DestroyWindow(host_.frame);
    host_.frame = host_.remote = 0;
  }
  // The frame (owned by its window, as in the program).
  CBoardFrame& Start() {
    // The frame is created with new and not deleted here. Showing it and pumping messages means
    // the view has been drawn before a test samples any pixel. If MakeGame fails, the EXPECT
    // records the failure but the code still dereferences the result.
    auto made = gamestest::MakeGame(kBolrixa, dir_);
    EXPECT_TRUE(made);
    game_ = std::make_unique<GameContext>(std::move(*made));
    frame_ = new CBoardFrame(*game_);
    frame_->choiceWait = [] {};
    EXPECT_TRUE(frame_->Create());
    ui::ShowWindow(frame_->GetHwnd(), ui::SW_SHOWNORMAL);
    win::ProcessPendingMessages();
    return *frame_;
  }
  win::Hwnd View() const { return frame_->View()->GetHwnd(); }
  // Both button messages are sent, and posted messages are then pumped. This lets the tests read
  // the board, the dialog runs and the boxes straight after Click.
  void Click(gdi::Point p) {
    const win::LParam at = ui::MakeLParam(p.x, p.y);
    win::SendMessage(View(), win::WM_LBUTTONDOWN, ui::MK_LBUTTON, at);
    win::SendMessage(View(), win::WM_LBUTTONUP, 0, at);
    win::ProcessPendingMessages();
  }
  // A point 50 pixels right and down from the top-left corner of cell k, in view client
  // coordinates as Click needs.
  static gdi::Point Centre(int k) {
    const gdi::Rect r = CellRect(k);
    return {r.left + 50, r.top + 50};
  }
  // The steps that let the list load, then choose item index and press OK.
  static std::vector<DialogStep> Choose(int index) {
    return {DialogStep::WaitUntilEnded(20), DialogStep::ChooseIn(kSongListBox, index),
            DialogStep::PressEnter()};
  }
  // One turn on cell k with song index, then the animation to its end.
  void Turn(int k, int index = 0) {
    dialogs_->Expect(Choose(index));
    Click(Centre(k));
    clock_.Advance(50 * 24);
    win::ProcessPendingMessages();
  }
  // Reads the view's picture rather than the screen, so it sees what the board has drawn.
  gdi::Colour At(int32_t x, int32_t y) const { return frame_->View()->Picture()->Pixel(x, y); }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes_->Shown())
      texts.push_back(b.text);
    return texts;
  }
  // Images go under the tests folder, not dir_, so they outlast TearDown's remove_all.
  void SaveArtefact(const std::string& name) {
    const std::string folder = VEXO_TESTS_DIR "/artefacts";
    fs::create_directories(folder);
    EXPECT_TRUE(ui::SaveWindowImage(frame_->GetHwnd(), folder + "/" + name));
  }

  fs::path dir_;
  Host host_;
  win::ManualTimerClock clock_;
  std::unique_ptr<GameContext> game_;
  // A non-owning pointer to the frame. It must be cleared whenever the frame's window was
  // destroyed during a test.
  CBoardFrame* frame_ = nullptr;
  std::shared_ptr<ui::ScriptedDialogs> dialogs_;
  std::shared_ptr<ui::ScriptedMessageBox> boxes_;
  std::shared_ptr<ui::DialogBackend> oldDialogs_;
  std::shared_ptr<ui::MessageBoxBackend> oldBoxes_;
};

TEST_F(DuelFrame, AGameToAWinByMouseAndSongList) {
  // Blue takes the top row while red fails twice in the middle.
  host_.scores = {90, 0, 91, 0, 92};
  CBoardFrame& frame = Start();
  // The background is sampled at cell 4 before any turn, so it is the empty-cell colour.
  const gdi::Colour background = At(Centre(4).x, Centre(4).y);
  Turn(0, 2);
  EXPECT_EQ(frame.Board().At(0).owner, 1);
  EXPECT_EQ(frame.Board().At(0).score, 90);
  EXPECT_EQ(frame.Board().Player(), 2);
  EXPECT_FALSE(frame.Board().Busy());
  EXPECT_NE(At(Centre(0).x, Centre(0).y), background) << "the blue picture";
  Turn(4);
  EXPECT_EQ(frame.Board().At(4).owner, 0);
  EXPECT_EQ(At(Centre(4).x, Centre(4).y), background) << "a failed cell is drawn as before";
  Turn(1, 1);
  Turn(5);
  // The answer must be set before the winning turn, because the win box is shown during Turn.
  boxes_->Answer(ui::IDYES);
  Turn(2);
  // The song list indices 2, 0, 1, 0, 0 become the numbers 3, 1, 2, 1, 1.
  EXPECT_EQ(host_.played, (std::vector<int32_t>{3, 1, 2, 1, 1}));
  EXPECT_EQ(host_.allRequests, 1) << "the list is loaded once";
  ASSERT_EQ(Boxes(), (std::vector<std::string>{game_->String(kBlueWonString)}));
  EXPECT_EQ(boxes_->Shown()[0].flags, ui::MB_YESNO | ui::MB_ICONEXCLAMATION);
  // Yes: a new game.
  for (const Cell& c : frame.Board().Cells())
    EXPECT_EQ(c.owner, 0);
  EXPECT_EQ(frame.Board().Player(), 1);
  EXPECT_TRUE(win::IsWindow(frame.GetHwnd()));
}

TEST_F(DuelFrame, NoAtTheWinClosesTheGame) {
  host_.scores = {90, 0, 91, 0, 92};
  CBoardFrame& frame = Start();
  const win::Hwnd hwnd = frame.GetHwnd();
  // This gives blue cells 0 and 1 and red two failures on 3 and 4. Turn(2) then wins with 92, and
  // No closes the window.
  for (int k : {0, 3, 1, 4})
    Turn(k);
  boxes_->Answer(ui::IDNO);
  Turn(2);
  win::ProcessPendingMessages();
  EXPECT_FALSE(win::IsWindow(hwnd));
  // The frame went with its window, so the fixture must not touch it.
  frame_ = nullptr;
}

TEST_F(DuelFrame, CancelKeepsThePlayerAndAReopenShowsTheSameEntries) {
  host_.records = 3;
  host_.scores = {80};
  CBoardFrame& frame = Start();
  const gdi::Colour background = At(Centre(6).x, Centre(6).y);
  // Escape after the load cancels the choice. The player, the cell and the host watch timer must
  // stay as they were.
  dialogs_->Expect({DialogStep::WaitUntilEnded(20), DialogStep::PressEscape()});
  Click(Centre(6));
  EXPECT_FALSE(frame.Board().Busy());
  EXPECT_EQ(frame.Board().Player(), 1);
  EXPECT_EQ(At(Centre(6).x, Centre(6).y), background) << "the chosen cell as before";
  EXPECT_FALSE(frame.TimerRunning(kHostWatchTimer));
  Turn(6, 1);
  EXPECT_EQ(frame.Board().At(6).owner, 1);
  const auto runs = dialogs_->Runs();
  ASSERT_EQ(runs.size(), 2u);
  const std::vector<std::string> want{"Song 1", "Song 2", "Song 3"};
  // The second run starts with the same items and selection 0, and allRequests stays 1, so the
  // reopen uses the table already loaded.
  EXPECT_EQ(runs[0].states.back().Find(kSongListBox)->items, want);
  EXPECT_EQ(runs[1].states.front().Find(kSongListBox)->items, want) << "filled from the table";
  EXPECT_EQ(runs[1].states.front().Find(kSongListBox)->selection, 0);
  EXPECT_EQ(host_.allRequests, 1);
  EXPECT_EQ(host_.played, (std::vector<int32_t>{2}));
  // Details mode: the chosen song's record in the statics.
  EXPECT_EQ(runs[1].states[2].Find(kSongNumberStatic)->text, "2");
  EXPECT_EQ(runs[1].states[2].Find(kSongSingerStatic)->text, "Singer");
}

TEST_F(DuelFrame, LoadsOfEveryCountAndACancelledLoadThenAReopen) {
  // Each frame is started while the count is 3, and the answer is changed before the click. An
  // answer of 0 gives the no-songs box, and 4 or 2 gives the changed box. Both leave nothing
  // listed and the list unloaded. With the answer at 3, the records that come are listed, at most
  // 3: sending 2 lists 2, and sending 4 lists 3.
  struct Case {
    int64_t answer; // the count at the list
    int records;
    std::vector<std::string> boxes;
    int32_t listed;
  } cases[] = {
      {0, 0, {"no songs"}, 0}, {4, 4, {"changed"}, 0}, {2, 2, {"changed"}, 0},
      {3, 3, {}, 3},           {3, 2, {}, 2},          {3, 4, {}, 3},
  };
  for (const Case& c : cases) {
    // Tags each failure with its case.
    SCOPED_TRACE(std::to_string(c.answer) + " songs, " + std::to_string(c.records) + " sent");
    host_.count = 3;
    CBoardFrame& frame = Start();
    host_.count = c.answer;
    host_.records = c.records;
    boxes_->Answer(ui::IDOK);
    dialogs_->Expect({DialogStep::WaitUntilEnded(20), DialogStep::PressEscape()});
    Click(Centre(0));
    std::vector<std::string> boxes;
    for (const std::string& text : Boxes())
      boxes.push_back(text == game_->String(kNoSongsString)        ? "no songs"
                      : text == game_->String(kSongsChangedString) ? "changed"
                                                                   : text);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(frame.Songs().Count(), c.listed);
    EXPECT_EQ(frame.ListLoaded(), c.boxes.empty());
    EXPECT_FALSE(frame.Board().Busy());
    // Each case closes its frame, and a fresh message-box backend empties Shown for the next case.
    win::DestroyWindow(frame.GetHwnd());
    boxes_ = std::make_shared<ui::ScriptedMessageBox>();
    ui::SetMessageBoxBackend(boxes_);
  }
  // The last frame of the loop is gone with its window.
  frame_ = nullptr;
  // A load cancelled before any record came, then the list opened again.
  host_.count = 3;
  host_.records = 3;
  CBoardFrame& frame = Start();
  // Escape without waiting ends the dialog before the load is complete, so the list is not loaded.
  dialogs_->Expect({DialogStep::PressEscape()});
  Click(Centre(0));
  EXPECT_FALSE(frame.ListLoaded());
  win::ProcessPendingMessages(); // the host answers the cancelled dialog
  dialogs_->Expect({DialogStep::WaitUntilEnded(20), DialogStep::PressEscape()});
  // The second open loads in full, and entries keep the host's numbers 1..3 in order.
  Click(Centre(0));
  EXPECT_TRUE(frame.ListLoaded());
  ASSERT_EQ(frame.Songs().Count(), 3);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(frame.Songs().Entry(i).number, i + 1);
}

TEST_F(DuelFrame, ALongDoubleByteTitleWithItsTagIsCutWhole) {
  // With exactTitle every record carries the same title, and type 'b' goes into the type byte.
  host_.exactTitle = true;
  host_.type = 'b';
  host_.title = "A";
  for (int i = 0; i < 20; ++i)
    host_.title += "\xB0\xA1"; // 41 bytes of CP949
  CBoardFrame& frame = Start();
  dialogs_->Expect({DialogStep::WaitUntilEnded(20), DialogStep::PressEscape()});
  Click(Centre(0));
  ASSERT_EQ(frame.Songs().Count(), 3);
  const SongEntry& e = frame.Songs().Entry(0);
  // The entry keeps the whole title with " [FONT" after it. The list item is the same text
  // converted by sys::ToUtf8.
  EXPECT_EQ(std::string(e.text), host_.title + " [FONT");
  const auto runs = dialogs_->Runs();
  EXPECT_EQ(runs[0].states.back().Find(kSongListBox)->items[0],
            sys::ToUtf8(host_.title + " [FONT"));
}

TEST_F(DuelFrame, AScoreWhileTheListIsOpenIsIgnored) {
  host_.scoreDuringList = true;
  // The 99 arrives while the list loads and must not count. The single 0 after PlayStopped is the
  // score that decides the turn.
  host_.scores = {0};
  CBoardFrame& frame = Start();
  Turn(0);
  EXPECT_EQ(frame.Board().At(0).owner, 0) << "99 came while the list was open; 0 was sung";
  EXPECT_EQ(frame.Board().Player(), 2);
}

TEST_F(DuelFrame, TheHostLostAfterPlayStoppedBeforeTheScoreEndsTheGame) {
  CBoardFrame& frame = Start();
  const win::Hwnd hwnd = frame.GetHwnd();
  // The scores queue is empty, so the host posts PlayStopped but no score.
  dialogs_->Expect(Choose(0));
  Click(Centre(0));
  EXPECT_TRUE(frame.Board().AwaitingScore()) << "stopped, no score yet";
  EXPECT_TRUE(frame.TimerRunning(kHostWatchTimer));
  // 200 ms with the host alive brings no box. Once the host windows are gone, the next 50 ms are
  // enough for the watch to show the host-lost box and close the frame.
  clock_.Advance(200);
  EXPECT_TRUE(Boxes().empty());
  StopHost();
  clock_.Advance(50);
  win::ProcessPendingMessages();
  EXPECT_EQ(Boxes(), (std::vector<std::string>{game_->String(kBolrixa.hostLostString)}));
  EXPECT_FALSE(win::IsWindow(hwnd));
  frame_ = nullptr;
}

TEST_F(DuelFrame, TheHostLostWhenTheListOpensEndsTheListThenTheGame) {
  CBoardFrame& frame = Start();
  const win::Hwnd hwnd = frame.GetHwnd();
  // The host is gone before the click, so the list dialog only waits and the game ends after it.
  StopHost();
  dialogs_->Expect({DialogStep::WaitUntilEnded(20)});
  Click(Centre(0));
  win::ProcessPendingMessages(); // the frame is gone with its window
  EXPECT_EQ(Boxes(), (std::vector<std::string>{game_->String(kBolrixa.hostLostString)}));
  EXPECT_FALSE(win::IsWindow(hwnd));
  frame_ = nullptr;
}

TEST_F(DuelFrame, NewGameMidAnimationLeavesACleanBoardAndNoTimer) {
  host_.scores = {50};
  CBoardFrame& frame = Start();
  const gdi::Colour background = At(Centre(0).x, Centre(0).y);
  dialogs_->Expect(Choose(0));
  Click(Centre(0));
  // Eight periods (400 ms) leave the result animation running.
  clock_.Advance(50 * 8); // one frame shown
  ASSERT_TRUE(frame.TimerRunning(kAnimationTimer));
  boxes_->Answer(ui::IDYES);
  // Yes to the new-game box must stop every timer. The later 5000 ms then change nothing: no
  // owner, player 1, the cell redrawn empty, and no win box.
  win::SendMessage(frame.GetHwnd(), win::WM_COMMAND, kBolrixa.newGameCommand, 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{game_->String(kNewGameString)}));
  for (uint32_t id : {kAnimationTimer, kBadgeTimer, kHostWatchTimer})
    EXPECT_FALSE(frame.TimerRunning(id)) << id;
  clock_.Advance(5000);
  win::ProcessPendingMessages();
  EXPECT_FALSE(frame.Board().Busy());
  EXPECT_EQ(frame.Board().Player(), 1);
  EXPECT_EQ(frame.Board().At(0).owner, 0);
  EXPECT_EQ(At(Centre(0).x, Centre(0).y), background);
  EXPECT_EQ(Boxes().size(), 1u) << "no win asked";
}

TEST_F(DuelFrame, ResultFrameBadgeCursorAndClipsOnScreen) {
  host_.scores = {7};
  CBoardFrame& frame = Start();
  // The cursor for player 1, kept to compare after the turn passes.
  win::SendMessage(View(), win::WM_SETCURSOR, View(), 0);
  const ui::CursorHandle first = ui::GetCursor();
  ASSERT_TRUE(first);

  // The first frame of blue's good set over cell 0: board where the mask is
  // clear, the image where it is not.
  auto mask = ReadBundlePicture(game_->bundle, "IDB_BGOODMASK0");
  auto image = ReadBundlePicture(game_->bundle, "IDB_BGOOD0");
  auto back = ReadPicture(dir_.string() + "/bmp/backgd.bmp");
  ASSERT_TRUE(mask && image && back);
  // Looks up the pixel's byte in the colour table, so it reads the palette-indexed pictures.
  auto colour = [](const CDIB& d, int32_t x, int32_t y) {
    const gdi::RgbQuad q = d.ColourTable()[*d.GetPixelAddress(x, y)];
    return gdi::Rgb(q.red, q.green, q.blue);
  };
  gdi::Point opaque{-1, -1}, clear{-1, -1};
  // Scans the 100 by 100 mask until one row has given both a black (opaque) and a non-black
  // (clear) pixel. Each kind keeps its last point found.
  for (int32_t y = 0; y < 100 && (opaque.x < 0 || clear.x < 0); ++y)
    for (int32_t x = 0; x < 100; ++x)
      (colour(*mask, x, y) == gdi::Rgb(0, 0, 0) ? opaque : clear) = {x, y};
  ASSERT_GE(opaque.x, 0);
  ASSERT_GE(clear.x, 0);
  // The tests place cell 0's picture at offset 15, 15 in the view. The board colour at the clear
  // point is taken before the animation.
  const gdi::Colour boardAtClear = At(15 + clear.x, 15 + clear.y);
  dialogs_->Expect(Choose(0));
  Click(Centre(0));
  // After 6 periods (300 ms) the first picture is drawn: the image at the opaque point and the
  // untouched board at the clear point. The further 18 periods complete the 24 that Turn uses.
  clock_.Advance(50 * 6);
  EXPECT_EQ(frame.Board().Frame(), 1) << "frame 0 shown";
  EXPECT_EQ(At(15 + opaque.x, 15 + opaque.y), colour(*image, opaque.x, opaque.y));
  EXPECT_EQ(At(15 + clear.x, 15 + clear.y), boardAtClear);
  SaveArtefact("bolrixa-result-frame.png");
  clock_.Advance(50 * 18);
  ASSERT_EQ(frame.Board().At(0).owner, 1);
  ASSERT_EQ(frame.Board().Player(), 2);

  // The cursor follows the player.
  win::SendMessage(View(), win::WM_SETCURSOR, View(), 0);
  EXPECT_NE(ui::GetCursor(), first);

  // The badge over cell 0: "007" in digit pictures, gone after 550 ms.
  const gdi::Rect r = CellRect(0);
  // A point 5 pixels inside the first digit, sampled before the badge appears, to check the cell
  // is restored afterwards.
  const gdi::Colour blueAtBadge = At(r.left + 16 + 3 + 5, r.top + 27 + 3 + 5);
  // Moving over an owned cell shows its score as three digit pictures, zero-padded, so 7 reads 0,
  // 0, 7. Digit i starts at r.left + 19 + i * kDigitWidth.
  win::SendMessage(View(), win::WM_MOUSEMOVE, 0, ui::MakeLParam(Centre(0).x, Centre(0).y));
  EXPECT_TRUE(frame.Board().BadgeShown());
  auto digitColours = [&](int d) {
    auto dib = ReadBundlePicture(game_->bundle, "IDB_NUM" + std::to_string(d));
    std::vector<gdi::Colour> px;
    for (int32_t y = 0; y < kDigitHeight; ++y)
      for (int32_t x = 0; x < kDigitWidth; ++x)
        px.push_back(colour(*dib, x, y));
    return px;
  };
  auto shownDigit = [&](int i) {
    std::vector<gdi::Colour> px;
    for (int32_t y = 0; y < kDigitHeight; ++y)
      for (int32_t x = 0; x < kDigitWidth; ++x)
        px.push_back(At(r.left + 16 + 3 + i * kDigitWidth + x, r.top + 27 + 3 + y));
    return px;
  };
  EXPECT_TRUE(shownDigit(0) == digitColours(0));
  EXPECT_TRUE(shownDigit(1) == digitColours(0));
  EXPECT_TRUE(shownDigit(2) == digitColours(7));
  SaveArtefact("bolrixa-badge.png");
  // The badge is still shown at 500 ms and gone by 550 ms.
  clock_.Advance(500);
  EXPECT_TRUE(frame.Board().BadgeShown());
  clock_.Advance(50);
  EXPECT_FALSE(frame.Board().BadgeShown());
  EXPECT_EQ(At(r.left + 16 + 3 + 5, r.top + 27 + 3 + 5), blueAtBadge) << "the cell as before";

  // The clips loop in their rectangles.
  const gdi::Rect rects[] = {kBlueClipRect, kRedClipRect};
  for (int i = 0; i < 2; ++i) {
    ui::AnimateControl* clip = frame.View()->Clip(i);
    ASSERT_TRUE(clip && clip->IsOpen());
    EXPECT_TRUE(clip->Playing());
    const auto rect = ui::GetWindowRect(clip->GetHwnd());
    ASSERT_TRUE(rect);
    const gdi::Point at = ui::ScreenToClient(View(), {rect->left, rect->top});
    EXPECT_EQ(at, (gdi::Point{rects[i].left, rects[i].top}));
    EXPECT_EQ(rect->Width(), 100);
    const int32_t before = clip->CurrentFrame();
    clock_.Advance(uint64_t(clip->FramePeriodMs()) * clip->FrameCount());
    EXPECT_EQ(clip->CurrentFrame(), before) << "back at the same frame after a round";
    EXPECT_TRUE(clip->Playing());
  }
  SaveArtefact("bolrixa-board.png");
}

} // namespace
} // namespace games
