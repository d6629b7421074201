// "CLyricEdit" made by class name at 240 pixels a measure over a song of 120
// ticks a quarter (one pixel is two ticks), driven by mouse and key messages
// at points from its layout: hit codes, the drags and their clamps, Delete
// during a press, the text dialog, the pop-up's marks, the fit to the
// melody, AutoSync, what it refuses, and a picture of a corpus song.
#include "editor/lyric_edit.h"

#include "core/player/tambloapp.h"
#include "core/songdata.h"
#include "core/tests/support/song_edit_support.h"
#include "editor/editor.h"
#include "editor/lyric_text_dlg.h"
#include "editor/tests/support/editor_session.h"
#include "editor/tests/support/test_windows.h"
#include "platform/ui/dialog/dialog.h"
#include "platform/ui/modal/menu.h"
#include "platform/ui/window/cursor.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/screen.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"
#include "platform/win/window.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using core::testing::CheckSongInvariants;
using core::testing::DescribeLyrics;
using editor::CLyricEdit;
using Step = ui::DialogStep;

// Value returned to the control as the play flag through the app's link table (hooked in
// SetUpTestSuite); the playing case sets it to 1 so that every edit is refused, and SetUp and
// TearDown put it back to 0 so no test starts in that state.
uint8_t gPlaying = 0;
uint8_t PlayFlag() {
  return gPlaying;
}

// Processes pending messages until a pass handles none, so notices the control has queued for the
// parent reach Parent before its counters are read.
void Pump() {
  while (win::ProcessPendingMessages() > 0) {
  }
}

// The control's parent: counts the edits it hears of and the presses
// passed on to it.
class Parent : public ui::ScreenWindow {
public:
  // edits counts WM_COMMAND notices with wParam kLyricEdited; presses counts left presses that
  // reach the parent. The control keeps the presses it handles, so this stays 0 while it edits; in
  // the refusal test it is 2, from the drag's press and the press before Delete.
  int edits = 0, presses = 0;

protected:
  // Both counters only observe: every message still goes on to the base window's handling.
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override {
    if (message == win::WM_COMMAND && wParam == editor::kLyricEdited)
      ++edits;
    if (message == win::WM_LBUTTONDOWN)
      ++presses;
    return ui::ScreenWindow::OnMessage(message, wParam, lParam);
  }
};

// Everything of the song an edit could touch, as text.
std::string Snapshot(const core::CSongData& song) {
  // The first line holds track count, lyric track, lyricsPresent and preparedForPlay. Then each
  // track gives one line of its events as tick,duration,kind,length,data joined by ';', followed
  // by '|' and the track's text. Two equal snapshots show that none of these fields changed.
  std::string out = std::to_string(song.TrackCount()) + " " + std::to_string(song.lyricTrack) +
                    " " + std::to_string(song.lyricsPresent) + " " +
                    std::to_string(song.preparedForPlay) + "\n";
  for (const auto& t : song.tracks) {
    for (const auto& e : t.events)
      out += std::to_string(e.tick) + "," + std::to_string(e.duration) + "," +
             std::to_string(e.kind) + "," + std::to_string(e.length) + "," +
             std::to_string(e.data) + ";";
    out += "|" + t.text + "\n";
  }
  return out;
}

// Each test gets a fresh song, a 600 x 120 parent and a 480 x 80 control. Scripted dialog and
// pop-up backends are installed, so whatever the control opens follows queued steps and is
// recorded. Tests that need several clean starts call TearDown and SetUp themselves.
class LyricEditTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(editortest::StartEditorSession());
    ASSERT_TRUE(editortest::RegisterParentClass());
    // From here the control's question "is the song playing?" is answered by gPlaying, which the
    // tests set directly.
    core::TheApp().linkTable.GetcMidiPlayFlag = &PlayFlag;
  }
  void SetUp() override {
    gPlaying = 0;
    dialogs = std::make_shared<ui::ScriptedDialogs>();
    // Installing the backend for the test's length makes dialogs the control runs take their steps
    // from Expect and land in Runs().
    scopedDialogs.emplace(dialogs);
    menus = std::make_shared<ui::ScriptedPopupMenu>();
    scopedMenus.emplace(menus);
    // Melody notes of a quarter at 0, 240, 480 and 720; three syllables of
    // 1, 4 and 30 pixels at 0, 100 and 200 in one line.
    core::testing::MakeEditSong(Song(), {{0, 120}, {240, 120}, {480, 120}, {720, 120}});
    // Lengths of 2, 8 and 60 ticks at two ticks a pixel give boxes 1, 4 and 30 pixels wide at x 0,
    // 50 and 100, which the hit-code and drag tables rely on.
    core::testing::AddLyricLines(Song(), {{{0, 2, "a"}, {100, 8, "b"}, {200, 60, "c"}}});
    // Marks the song as unchanged, so a test can see an edit clear the flag to 0 and a refusal
    // leave it at 1.
    Song().unchanged = 1;
    parent = std::make_unique<Parent>();
    ASSERT_NE(editortest::MakeParent(*parent, 600, 120), 0u);
    edit = Make();
    ASSERT_NE(edit, nullptr);
  }
  // Also called in the middle of tests before SetUp, so it must leave nothing behind: the parent
  // window is destroyed, queued messages are drained, and the backends are removed only after the
  // windows are gone.
  void TearDown() override {
    if (parent && parent->GetHwnd())
      win::DestroyWindow(parent->GetHwnd());
    Pump();
    parent.reset();
    scopedMenus.reset();
    scopedDialogs.reset();
    Song().FreeAll();
    // A new song keeps the division of the last song read: the other
    // tests' songs count 120 ticks a quarter.
    Song().ticksPerQuarter = 120;
    gPlaying = 0;
  }
  static core::CSongData& Song() { return core::TheSong(); }
  // 480 x 80: 960 ticks across.
  CLyricEdit* Make() {
    win::Hwnd hwnd = 0;
    // Made through the registered class name, so the window procedure and the C++ object both
    // exist; hwnd receives the window handle.
    auto* control = editortest::MakeControl<CLyricEdit>(editor::kLyricEditClass,
                                                        win::WS_CHILD | win::WS_VISIBLE,
                                                        parent->GetHwnd(), 480, 80, &hwnd);
    if (control) {
      // kSongsTrack for both tracks lets the control follow the song. With the fixture song this
      // is lyric track 2 and melody track 1; in the no-lyrics test it is track 0.
      control->SetTrackAndTick(editor::kSongsTrack, editor::kSongsTrack, 0);
      control->SetEditable(1, 1);
    }
    return control;
  }
  // Sent synchronously: the handler has run by the time this returns. The point is packed into
  // lParam and the key flags into wParam.
  void Mouse(uint32_t message, int32_t x, int32_t y, ui::WParam keys = 0) {
    win::SendMessage(edit->GetHwnd(), message, keys, ui::MakeLParam(x, y));
  }
  // MK_LBUTTON is held on the press and the single move, but not on the release, as the real
  // button state would be. One move is enough for each drag below.
  void Drag(int32_t x, int32_t y, int32_t toX, ui::WParam keys = 0) {
    Mouse(win::WM_LBUTTONDOWN, x, y, keys | ui::MK_LBUTTON);
    Mouse(win::WM_MOUSEMOVE, toX, y, keys | ui::MK_LBUTTON);
    Mouse(win::WM_LBUTTONUP, toX, y, keys);
  }
  // lParam 1 is a repeat count of one.
  void Key(uint32_t key) { win::SendMessage(edit->GetHwnd(), win::WM_KEYDOWN, key, 1); }
  int Edits() {
    Pump();
    return parent->edits;
  }
  // The lyric track's event of a kind at a tick, or null.
  const core::SongEvent* At(int32_t tick, uint8_t kind = core::kKindSyllable) const {
    // Returns the first match only. The pointer becomes invalid once the track's events change.
    for (const auto& e : Song().tracks[Song().lyricTrack].events)
      if (static_cast<int32_t>(e.tick) == tick && e.kind == kind)
        return &e;
    return nullptr;
  }
  // The song as saved and read back holds the same lyric.
  void ExpectSavedAndReloaded(const std::string& what) {
    // Checks the in-memory song first, so a broken edit is reported before the round trip hides
    // it.
    EXPECT_EQ(CheckSongInvariants(Song()), "") << what;
    // The process id in the name keeps parallel test runs from sharing one file.
    const std::string path =
        ::testing::TempDir() + "lyric-edit-" + std::to_string(getpid()) + ".vx3";
    ASSERT_GT(Song().SaveByKind(path, core::kSaveV350First), 0) << what;
    core::CSongData again;
    ASSERT_EQ(again.LoadByExtension(path), 1) << what;
    EXPECT_EQ(DescribeLyrics(again), DescribeLyrics(Song())) << what;
    // The read-back song must hold both the same lyric and the song invariants.
    EXPECT_EQ(CheckSongInvariants(again, true), "") << what;
    std::filesystem::remove(path);
  }
  // The song's bytes as saved.
  std::string SavedBytes() {
    // Comparing these bytes before and after also covers fields that Snapshot leaves out.
    const std::string path =
        ::testing::TempDir() + "lyric-bytes-" + std::to_string(getpid()) + ".vx3";
    EXPECT_GT(Song().SaveByKind(path, core::kSaveV350First), 0);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
  }
  std::vector<gdi::Colour> Pixels() {
    // Invalidating the whole client area and then calling UpdateWindow paints it synchronously, so
    // the DC's target holds the new picture. No DC gives an empty vector, which the callers' size
    // assertions catch.
    ui::InvalidateRect(edit->GetHwnd(), nullptr, true);
    ui::UpdateWindow(edit->GetHwnd());
    auto dc = ui::GetDc(edit->GetHwnd());
    return dc ? dc->Target()->CopyPixels() : std::vector<gdi::Colour>{};
  }

  std::unique_ptr<Parent> parent;
  CLyricEdit* edit = nullptr;
  std::shared_ptr<ui::ScriptedDialogs> dialogs;
  // Optional so that TearDown can remove the backend at a chosen moment and SetUp can put in a new
  // one.
  std::optional<ui::ScopedDialogBackend> scopedDialogs;
  std::shared_ptr<ui::ScriptedPopupMenu> menus;
  std::optional<ui::ScopedPopupMenuBackend> scopedMenus;
};

TEST_F(LyricEditTest, TicksAndPixelsFollowTheMeasure) {
  EXPECT_TRUE(win::IsClassRegistered("CLyricEdit"));
  EXPECT_EQ(edit->GetMeasureLen(), 240);
  EXPECT_EQ(edit->GetStartTick(), 0);
  EXPECT_EQ(edit->GetEndTick(), 960);
  // At two ticks a pixel from start tick 0, tick 200 is x 100 and x 100 is tick 200. After
  // SetStartTick(100), tick 200 is (200 − 100) / 2 = 50, and the end is 100 + 960.
  EXPECT_EQ(edit->XOfTick(200), 100);
  EXPECT_EQ(edit->TickOfX(100), 200);
  EXPECT_EQ(edit->Track(), 2);
  EXPECT_EQ(edit->MelodyTrack(), 1);
  edit->SetStartTick(100);
  EXPECT_EQ(edit->GetEndTick(), 1060);
  EXPECT_EQ(edit->XOfTick(200), 50);
  // At 120 pixels a measure a pixel covers four ticks, so 480 pixels span 1920 ticks from the
  // start.
  edit->SetMeasureLen(120);
  EXPECT_EQ(edit->GetEndTick(), 100 + 1920);
  // Only the syllable that ends past the start and those before the end.
  edit->SetMeasureLen(240);
  // From tick 150, a (ends at 2) and b (ends at 108) lie wholly before the view, so the first
  // event shown is c at 200.
  edit->SetStartTick(150);
  const auto& events = Song().tracks[2].events;
  EXPECT_EQ(events[edit->FirstEvent()].tick, 200u);
}

TEST_F(LyricEditTest, HitCodesForBoxesOfOneFourAndThirtyPixelsAndMarks) {
  const auto index = [&](int32_t tick, uint8_t kind) {
    const auto& events = Song().tracks[2].events;
    for (size_t i = 0; i < events.size(); ++i)
      if (static_cast<int32_t>(events[i].tick) == tick && events[i].kind == kind)
        return static_cast<int32_t>(i);
    return -1;
  };
  // Indices of the three syllables and of the two marks at tick 0; -1 in the table means no hit.
  const int32_t a = index(0, 16), b = index(100, 16), c = index(200, 16);
  const int32_t lineBreak = index(0, 17), nextLine = index(0, 18);
  // The marks at x 0: the line break on the top row (centre 36), the
  // next-line mark one diameter below it.
  struct Row {
    const char* what;
    int32_t x, y;
    bool control;
    int code;
    int32_t index;
  } rows[] = {
      {"1 px: its left", 0, 10, false, 2, a},
      {"1 px: right of it", 1, 10, false, 3, a},
      {"4 px: left of the middle", 51, 10, false, 2, b},
      {"4 px: the middle", 52, 10, false, 1, b},
      {"4 px: the middle with Ctrl", 52, 10, true, 4, b},
      {"4 px: right of the middle", 53, 10, false, 3, b},
      {"30 px: left end", 101, 10, false, 2, c},
      {"30 px: inside", 102, 24, false, 1, c},
      {"30 px: inside with Ctrl", 115, 4, true, 4, c},
      {"30 px: right end", 129, 10, false, 3, c},
      {"30 px: its right", 130, 10, false, 3, c},
      {"past the box", 131, 10, false, 0, -1},
      {"below the box", 115, 30, false, 0, -1},
      {"the line break", 2, 36, false, 10, lineBreak},
      {"the next-line mark", -2, 47, false, 10, nextLine},
      {"beside the marks", 8, 36, false, 0, -1},
  };
  // Codes in the table: 2 on a box's left end, 3 on its right end and one pixel past it, 1 inside,
  // 4 inside with Ctrl, 10 on a mark, 0 elsewhere. The 1-pixel box has no inside; the 4-pixel
  // box's inside is its middle pixel x 52.
  for (const Row& r : rows) {
    const auto hit = edit->HitTest(r.x, r.y, r.control);
    EXPECT_EQ(hit.code, r.code) << r.what;
    EXPECT_EQ(hit.index, r.index) << r.what;
  }
}

// Each pixel dragged is two ticks. Moving c right by 20 px gives +40 ticks (200 to 240); dragging
// to −100 would go −430 ticks and stops at 0. The left edge +70 px would put the start at 340,
// past the end at 260, so the start becomes 260 with length 0. The line break moves 100 ticks and
// ends up between a and b.
TEST_F(LyricEditTest, DragsMoveResizeAndShiftWithTheirClamps) {
  struct Row {
    const char* what;
    int32_t x, y, toX;
    ui::WParam keys;
    std::string lyric;
  } rows[] = {
      {"move right", 115, 10, 135, 0, "/ a@0+2 b@100+8 c@240+60"},
      {"move before tick 0 stops at 0", 115, 10, -100, 0, "/ a@0+2 c@0+60 b@100+8"},
      {"left edge past the right: length 0, end kept", 100, 10, 170, 0, "/ a@0+2 b@100+8 c@260+0"},
      {"left edge to the left", 100, 10, 90, 0, "/ a@0+2 b@100+8 c@180+80"},
      {"right edge", 130, 10, 140, 0, "/ a@0+2 b@100+8 c@200+80"},
      {"right edge past the left: length 0", 130, 10, 50, 0, "/ a@0+2 b@100+8 c@200+0"},
      {"Ctrl shifts every later event", 52, 10, 62, ui::MK_CONTROL, "/ a@0+2 b@120+8 c@220+60"},
      {"the line break moves", 0, 36, 50, 0, "a@0+2 / b@100+8 c@200+60"},
  };
  for (const Row& r : rows) {
    // A fresh song and control for each row, since each drag changes the song.
    TearDown();
    SetUp();
    Drag(r.x, r.y, r.toX, r.keys);
    EXPECT_EQ(DescribeLyrics(Song()), r.lyric) << r.what;
    // Exactly one notice per drag, and no press left pending after the release.
    EXPECT_EQ(Edits(), 1) << r.what;
    EXPECT_EQ(Song().unchanged, 0) << r.what;
    EXPECT_EQ(edit->PressedCode(), 0) << r.what;
    ExpectSavedAndReloaded(r.what);
  }
}

TEST_F(LyricEditTest, AClickOrACancelledDoubleClickChangesNothing) {
  const std::string before = Snapshot(Song());
  const std::string bytes = SavedBytes();
  ASSERT_FALSE(bytes.empty());
  // Presses without moves on c's inside, both of its ends, b's middle and empty space must not
  // move or resize anything.
  for (int32_t x : {115, 100, 130, 52, 300}) {
    Mouse(win::WM_LBUTTONDOWN, x, 10, ui::MK_LBUTTON);
    Mouse(win::WM_LBUTTONUP, x, 10);
  }
  // Expect queues the steps for the next dialog run only. The double click opens the dialog with
  // c's text, and the cancel leaves it unchanged.
  dialogs->Expect({Step::ClickOn(ui::IDCANCEL)});
  Mouse(win::WM_LBUTTONDOWN, 115, 10, ui::MK_LBUTTON);
  Mouse(win::WM_LBUTTONUP, 115, 10);
  Mouse(win::WM_LBUTTONDBLCLK, 115, 10, ui::MK_LBUTTON);
  Mouse(win::WM_LBUTTONUP, 115, 10);
  ASSERT_EQ(dialogs->Runs().size(), 1u);
  EXPECT_EQ(dialogs->Runs()[0].states.front().Text(editor::kLyricTextEdit), "c");
  // On empty space too.
  dialogs->Expect({Step::PressEscape()});
  // Runs with Escape on empty space (x 300, tick 600) so that no syllable is inserted.
  Mouse(win::WM_LBUTTONDBLCLK, 300, 10, ui::MK_LBUTTON);
  EXPECT_EQ(Snapshot(Song()), before);
  // Even the saved bytes are unchanged, so neither the clicks nor the cancelled dialogs touched
  // any saved state.
  EXPECT_EQ(SavedBytes(), bytes);
  EXPECT_EQ(Song().unchanged, 1);
  EXPECT_EQ(Edits(), 0);
  // The control keeps its presses to itself.
  EXPECT_EQ(parent->presses, 0);
}

// Delete pressed while holding c's inside deletes c and clears the press. The following move and
// release then have nothing to act on, so b is not dragged.
TEST_F(LyricEditTest, DeleteDuringAPressDeletesAndTheReleaseChangesNothing) {
  Mouse(win::WM_LBUTTONDOWN, 115, 10, ui::MK_LBUTTON);
  Key(ui::VK_DELETE);
  EXPECT_EQ(DescribeLyrics(Song()), "/ a@0+2 b@100+8");
  EXPECT_EQ(edit->PressedCode(), 0);
  Mouse(win::WM_MOUSEMOVE, 60, 10, ui::MK_LBUTTON);
  Mouse(win::WM_LBUTTONUP, 60, 10);
  EXPECT_EQ(DescribeLyrics(Song()), "/ a@0+2 b@100+8");
  EXPECT_EQ(Edits(), 1);
  ExpectSavedAndReloaded("syllable deleted");
  // A mark held; then Delete with nothing held, and over an edge.
  Mouse(win::WM_LBUTTONDOWN, 0, 36, ui::MK_LBUTTON);
  // Delete while holding the line-break mark removes that mark.
  Key(ui::VK_DELETE);
  Mouse(win::WM_LBUTTONUP, 0, 36);
  EXPECT_EQ(At(0, core::kKindLineBreak), nullptr);
  EXPECT_EQ(Edits(), 2);
  // From here, Delete with no press, and Delete while holding b's edge, both leave the song and
  // the notice count as they are.
  const std::string before = Snapshot(Song());
  Key(ui::VK_DELETE);
  Mouse(win::WM_LBUTTONDOWN, 50, 10, ui::MK_LBUTTON);
  Key(ui::VK_DELETE);
  Mouse(win::WM_LBUTTONUP, 50, 10);
  EXPECT_EQ(Snapshot(Song()), before);
  EXPECT_EQ(Edits(), 2);
  EXPECT_EQ(CheckSongInvariants(Song()), "");
}

// Every route into an edit is tried under each refusal: drag, Delete, double clicks on a box and
// on empty space, the pop-up, the fit on a right press, and AutoSync.
TEST_F(LyricEditTest, NothingIsEditedWhilePlayingOrWhenNotEditable) {
  for (const char* state : {"playing", "not editable"}) {
    TearDown();
    SetUp();
    const std::string before = Snapshot(Song());
    if (std::string(state) == "playing")
      gPlaying = 1;
    else
      edit->SetEditable(0, 1);
    Drag(115, 10, 150);
    Mouse(win::WM_LBUTTONDOWN, 115, 10, ui::MK_LBUTTON);
    Key(ui::VK_DELETE);
    Mouse(win::WM_LBUTTONUP, 115, 10);
    // These steps would type and accept if a dialog opened; an empty Runs() shows that none did.
    dialogs->Expect(
        {Step::TypeInto(editor::kLyricTextEdit, "x"), Step::ClickOn(editor::kLyricTextOne)});
    Mouse(win::WM_LBUTTONDBLCLK, 115, 10, ui::MK_LBUTTON);
    Mouse(win::WM_LBUTTONDBLCLK, 300, 10, ui::MK_LBUTTON);
    menus->Choose(editor::ID_LYRIC_LINE_BREAK);
    Mouse(win::WM_RBUTTONDOWN, 300, 40);
    Mouse(win::WM_RBUTTONDOWN, 102, 10);
    edit->AutoSync();
    // Dialogs, pop-ups, song and notices are all untouched.
    EXPECT_TRUE(dialogs->Runs().empty()) << state;
    EXPECT_TRUE(menus->Shown().empty()) << state;
    EXPECT_EQ(Snapshot(Song()), before) << state;
    EXPECT_EQ(Edits(), 0) << state;
    // A press the control does not take goes on to the parent.
    EXPECT_EQ(parent->presses, 2) << state;
  }
}

// The double click's x picks the tick: x 75 is tick 150, x 150 is tick 300, x 300 is tick 600. The
// text x/y gives the two syllables x and y.
TEST_F(LyricEditTest, TheTextDialogInsertsSpreadsAndReplaces) {
  struct Row {
    const char* what;
    int32_t x;
    int button;
    std::string text, lyric;
  } rows[] = {
      {"one syllable on empty space", 150, editor::kLyricTextOne, "new",
       "/ a@0+2 b@100+8 c@200+60 new@300+60"},
      {"spread from the tick to the next syllable", 75, editor::kLyricTextSpread, "x/y",
       "/ a@0+2 b@100+8 x@150+20 y@175+20 c@200+60"},
      {"a syllable's new text", 115, editor::kLyricTextOne, "sea", "/ a@0+2 b@100+8 sea@200+60"},
      {"a syllable spread over its span", 115, editor::kLyricTextSpread, "x/y",
       "/ a@0+2 b@100+8 x@200+25 y@230+25"},
      {"past the last syllable, a quarter a syllable at most", 300, editor::kLyricTextSpread, "x/y",
       "/ a@0+2 b@100+8 c@200+60 x@600+100 y@720+100"},
  };
  // Rows traced: from 150 to the next syllable at 200, the two syllables start 25 ticks apart.
  // Over c's span 200 to 260 they start 30 apart. Past the last syllable they start at 600 and
  // 720, a quarter of 120 ticks apart.
  for (const Row& r : rows) {
    TearDown();
    SetUp();
    dialogs->Expect({Step::TypeInto(editor::kLyricTextEdit, r.text), Step::ClickOn(r.button)});
    Mouse(win::WM_LBUTTONDBLCLK, r.x, 10, ui::MK_LBUTTON);
    Mouse(win::WM_LBUTTONUP, r.x, 10);
    ASSERT_EQ(dialogs->Runs().size(), 1u) << r.what;
    EXPECT_EQ(Edits(), 1) << r.what;
    EXPECT_EQ(DescribeLyrics(Song()), r.lyric) << r.what;
    EXPECT_EQ(edit->PressedCode(), 0) << r.what;
    ExpectSavedAndReloaded(r.what);
  }
}

TEST_F(LyricEditTest, WithoutLyricsANewLastTrackBecomesTheLyricTrack) {
  // Builds a song whose lyric track 0 holds no lyrics, with a note and the syllable z on track 1,
  // giving two tracks in all.
  const auto noLyrics = [&] {
    Song().FreeAll();
    ASSERT_EQ(Song().NewSong("plain.vx3"), 1);
    // Track 0 as lyric track: the song has no lyrics.
    ASSERT_EQ(Song().SetLyricTrack(0), 1);
    ASSERT_EQ(Song().lyricsPresent, 0);
    ASSERT_GT(Song().AddEvent(1, 240, 120, 0, 0x90u | 60u << 8 | 100u << 16, core::kKindChannel),
              0);
    // A syllable on a track that is not the lyric track.
    ASSERT_EQ(Song().InsertLyric(1, 200, 60, "z"), 1);
    Song().unchanged = 1;
  };
  // The first lyric edit appends track 2, makes it the lyric track with lyricsPresent set, and the
  // control follows it.
  const auto expectNewTrack = [&](const char* what, const std::string& lyric) {
    EXPECT_EQ(Song().TrackCount(), 3) << what;
    EXPECT_EQ(Song().lyricTrack, 2) << what;
    EXPECT_EQ(Song().lyricsPresent, 1) << what;
    EXPECT_EQ(edit->Track(), 2) << what;
    EXPECT_EQ(DescribeLyrics(Song()), lyric) << what;
    EXPECT_EQ(Edits(), 1) << what;
    ExpectSavedAndReloaded(what);
  };
  // A cancelled dialog makes no track.
  noLyrics();
  // With kSongsTrack the control takes the song's lyric track, here 0.
  edit->SetTrackAndTick(editor::kSongsTrack, editor::kSongsTrack, 0);
  EXPECT_EQ(edit->Track(), 0);
  // A cancelled dialog on empty space leaves the track count at 2 and the song unchanged.
  dialogs->Expect({Step::ClickOn(ui::IDCANCEL)});
  Mouse(win::WM_LBUTTONDBLCLK, 150, 10, ui::MK_LBUTTON);
  EXPECT_EQ(Song().TrackCount(), 2);
  EXPECT_EQ(Song().unchanged, 1);

  dialogs->Expect(
      {Step::TypeInto(editor::kLyricTextEdit, "new"), Step::ClickOn(editor::kLyricTextOne)});
  // x 150 is tick 300, where the new syllable is placed on the new track.
  Mouse(win::WM_LBUTTONDBLCLK, 150, 10, ui::MK_LBUTTON);
  expectNewTrack("a syllable typed", "new@300+60");

  TearDown();
  SetUp();
  noLyrics();
  edit->SetTrackAndTick(editor::kSongsTrack, editor::kSongsTrack, 0);
  menus->Choose(editor::ID_LYRIC_LINE_BREAK);
  // A right press at x 300, below the boxes, shows the pop-up and puts the line break at tick 600
  // on the new track.
  Mouse(win::WM_RBUTTONDOWN, 300, 40);
  expectNewTrack("a line break", "/");
  EXPECT_NE(At(600, core::kKindLineBreak), nullptr);

  // A drag on the other track's syllable: the index taken there is not
  // applied to the new track.
  TearDown();
  SetUp();
  noLyrics();
  // Shows track 1 as the lyric track, so the press at x 115 lands inside z's box (ticks 200 to
  // 260).
  edit->SetTrackAndTick(1, 1, 0);
  Drag(115, 10, 135);
  expectNewTrack("a drag", "");
  // z stays at tick 200 on track 1, and the new lyric track stays empty.
  const auto& other = Song().tracks[1].events;
  const auto z = std::find_if(other.begin(), other.end(), [](const core::SongEvent& e) {
    return e.kind == core::kKindSyllable;
  });
  ASSERT_NE(z, other.end());
  EXPECT_EQ(z->tick, 200u);
}

// A right press on a syllable fits it to the melody note under the pressed tick. For example, x
// 125 is tick 250, inside the note from 240 to 360, so c becomes 240+120. x 52 (tick 104) lies on
// the note at 0, but b starts at 2, after a's end. a's note length of 120 is cut to 100, where b
// starts.
TEST_F(LyricEditTest, FitToTheMelodyNote) {
  struct Row {
    const char* what;
    int32_t x;
    std::string lyric;
    int edits;
  } rows[] = {
      {"the note's start and length", 125, "/ a@0+2 b@100+8 c@240+120", 1},
      {"after the previous syllable's end", 52, "/ a@0+2 b@2+120 c@200+60", 1},
      {"cut at the next syllable", 0, "/ a@0+100 b@100+8 c@200+60", 1},
      {"no note at the tick: nothing", 115, "/ a@0+2 b@100+8 c@200+60", 0},
  };
  for (const Row& r : rows) {
    TearDown();
    SetUp();
    // x 115 is tick 230, in the gap between the notes ending at 120 and starting at 240, so
    // nothing is fitted and no menu is shown.
    Mouse(win::WM_RBUTTONDOWN, r.x, 10);
    EXPECT_EQ(DescribeLyrics(Song()), r.lyric) << r.what;
    EXPECT_EQ(Edits(), r.edits) << r.what;
    EXPECT_EQ(Song().unchanged, r.edits ? 0 : 1) << r.what;
    EXPECT_TRUE(menus->Shown().empty()) << r.what;
    ExpectSavedAndReloaded(r.what);
  }
  // A note there, but the free range ends before it could begin: only the
  // parent hears of it.
  TearDown();
  SetUp();
  // Adds a note from 380 to 580 on the melody track, with syllables x from 300 to 500, y at 400
  // and z at 450.
  ASSERT_GT(Song().AddEvent(1, 380, 200, 0, 0x90u | 62u << 8 | 100u << 16, core::kKindChannel), 0);
  ASSERT_EQ(Song().InsertLyric(2, 300, 200, "x"), 1);
  ASSERT_EQ(Song().InsertLyric(2, 400, 10, "y"), 1);
  ASSERT_EQ(Song().InsertLyric(2, 450, 10, "z"), 1);
  const std::string before = DescribeLyrics(Song());
  edit->SetStartTick(0);
  // x 202 is tick 404, inside y's box and on the added note. The range left free between x's end
  // at 500 and z at 450 is empty, so y cannot be placed.
  Mouse(win::WM_RBUTTONDOWN, 202, 10);
  EXPECT_EQ(DescribeLyrics(Song()), before);
  // Even so, one notice is sent, and the lyric is unchanged.
  EXPECT_EQ(Edits(), 1);
}

// A right press below the boxes at x 300 (tick 600) shows a pop-up of four items with consecutive
// ids from ID_LYRIC_EMPTY_LINE. The empty-line command inserts two line breaks at the tick; each
// of the others inserts one mark of its kind.
TEST_F(LyricEditTest, ThePopUpInsertsMarksAtTheTickOfTheClick) {
  struct Row {
    uint16_t command;
    uint8_t kind;
    int count;
  } rows[] = {{editor::ID_LYRIC_EMPTY_LINE, core::kKindLineBreak, 2},
              {editor::ID_LYRIC_LINE_BREAK, core::kKindLineBreak, 1},
              {editor::ID_LYRIC_NEXT_LINE, core::kKindNextLine, 1},
              {editor::ID_LYRIC_DISPLAY_MARK, core::kKindImage, 1}};
  for (const Row& r : rows) {
    TearDown();
    SetUp();
    // Queues the answer for the next pop-up shown.
    menus->Choose(r.command);
    Mouse(win::WM_RBUTTONDOWN, 300, 40);
    const auto shown = menus->Shown();
    ASSERT_EQ(shown.size(), 1u) << r.command;
    const auto& items = shown[0].menu.items;
    ASSERT_EQ(items.size(), 4u);
    for (size_t i = 0; i < items.size(); ++i)
      EXPECT_EQ(items[i].id, editor::ID_LYRIC_EMPTY_LINE + i);
    int count = 0;
    for (const auto& e : Song().tracks[2].events)
      count += e.tick == 600 && e.kind == r.kind;
    EXPECT_EQ(count, r.count) << r.command;
    EXPECT_EQ(Edits(), 1) << r.command;
    ExpectSavedAndReloaded(std::to_string(r.command));
  }
  // Nothing chosen: nothing changes.
  TearDown();
  SetUp();
  const std::string before = Snapshot(Song());
  // With no command chosen, the pop-up still shows, but nothing is inserted.
  Mouse(win::WM_RBUTTONDOWN, 300, 40);
  EXPECT_EQ(menus->Shown().size(), 1u);
  EXPECT_EQ(Snapshot(Song()), before);
  EXPECT_EQ(Edits(), 0);
}

TEST_F(LyricEditTest, AutoSyncTimesTheLyricToTheMelody) {
  edit->AutoSync();
  // Each syllable takes in turn the start and length of the next melody note. The fourth note, at
  // 720, is left unused because there are only three syllables.
  EXPECT_EQ(DescribeLyrics(Song()), "/ a@0+120 b@240+120 c@480+120");
  EXPECT_EQ(Edits(), 1);
  ExpectSavedAndReloaded("synchronised");
}

TEST_F(LyricEditTest, MarksThreePixelsApartAreDrawnOneAboveTheOther) {
  // The line break at 300 is x 150 and the next-line mark at 306 is x 153, three pixels apart.
  ASSERT_GT(Song().AddEvent(2, 300, 0, 0, 0, core::kKindLineBreak), 0);
  ASSERT_GT(Song().AddEvent(2, 306, 0, 0, 0, core::kKindNextLine), 0);
  // Entries 0 and 1 are the two marks at tick 0, at (0, 36) and (1, 44); the new pair repeats that
  // stacking.
  const auto places = edit->MarkPlaces();
  ASSERT_EQ(places.size(), 4u);
  EXPECT_EQ(places[2].x, 150);
  EXPECT_EQ(places[2].y, 36);
  EXPECT_EQ(places[3].x, 153);
  EXPECT_EQ(places[3].y, 44);
  auto image = Pixels();
  ASSERT_EQ(image.size(), 480u * 80u);
  const auto at = [&](int32_t x, int32_t y) { return image[static_cast<size_t>(y) * 480 + x]; };
  EXPECT_EQ(at(150, 36), editor::kLineBreakColour);
  EXPECT_EQ(at(153, 44), editor::kNextLineColour);
  EXPECT_EQ(at(0, 36), editor::kLineBreakColour);
  EXPECT_EQ(at(1, 44), editor::kNextLineColour);
  // The syllable's text inside its box; the outline only with the flag.
  int ink = 0;
  // Rows 5 to 23 and columns 101 to 128 lie inside c's box; more than three pixels off the
  // background show that text is drawn there.
  for (int32_t y = 5; y < 24; ++y)
    for (int32_t x = 101; x < 129; ++x)
      ink += at(x, y) != editor::kLyricBackground;
  EXPECT_GT(ink, 3);
  EXPECT_EQ(at(100, 14), editor::kLyricBackground);
  // With the grid flag the box outline and the guide lines above marks are drawn.
  edit->SetGrid(1);
  image = Pixels();
  EXPECT_EQ(at(100, 14), editor::kLyricOutline);
  EXPECT_EQ(at(150, 29), editor::kLyricOutline) << "the guide line above the mark";
  // Not editable: no marks.
  edit->SetEditable(0, 1);
  // After SetEditable(0, 1) the mark at x 150 is no longer drawn.
  image = Pixels();
  EXPECT_EQ(at(150, 36), editor::kLyricBackground);
}

TEST_F(LyricEditTest, TheCursorFollowsTheHitCode) {
  const auto& cursors = editor::TheEditor().cursors;
  // at() throws if an id has no cursor in the editor's table, which fails the test.
  const auto cursor = [&](uint32_t id) { return cursors.at(id); };
  Mouse(win::WM_MOUSEMOVE, 100, 10);
  EXPECT_EQ(ui::GetCursor(), cursor(editor::kLeftCursor));
  Mouse(win::WM_MOUSEMOVE, 130, 10);
  EXPECT_EQ(ui::GetCursor(), cursor(editor::kRightCursor));
  Mouse(win::WM_MOUSEMOVE, 115, 10);
  // Merely hovering inside a box keeps the arrow. The move, shift and mark cursors appear only
  // while pressing, as the rows below check.
  EXPECT_EQ(ui::GetCursor(), ui::LoadCursor(ui::IDC_ARROW));
  struct Row {
    int32_t x, y;
    ui::WParam keys;
    uint32_t id;
  } rows[] = {{115, 10, 0, editor::kMoveCursor},
              {115, 10, ui::MK_CONTROL, editor::kShiftCursor},
              {0, 36, 0, editor::kMarkCursor}};
  for (const Row& r : rows) {
    Mouse(win::WM_LBUTTONDOWN, r.x, r.y, r.keys | ui::MK_LBUTTON);
    EXPECT_EQ(ui::GetCursor(), cursor(r.id)) << r.id;
    Mouse(win::WM_LBUTTONUP, r.x, r.y, r.keys);
  }
}

// Each edit appends the new text to the track's pool; the pool's own test
// runs twenty thousand of them, this one the dialog's way in.
TEST_F(LyricEditTest, ASyllablesTextEditedOverAndOverThroughTheDialog) {
  const int kEdits = 100;
  // Each round edits c through the dialog. c stays the last event of track 2, so its index is size
  // − 1 and its text must be the one just typed.
  for (int i = 0; i < kEdits; ++i) {
    dialogs->Expect({Step::TypeInto(editor::kLyricTextEdit, "text " + std::to_string(i)),
                     Step::ClickOn(editor::kLyricTextOne)});
    Mouse(win::WM_LBUTTONDBLCLK, 115, 10, ui::MK_LBUTTON);
    std::string text;
    ASSERT_GT(
        Song().GetEventText(2, static_cast<int32_t>(Song().tracks[2].events.size() - 1), text), 0);
    ASSERT_EQ(text, "text " + std::to_string(i));
  }
  EXPECT_EQ(Edits(), kEdits);
  ExpectSavedAndReloaded("edited over and over");
}

// The lyric of a corpus karaoke song under the editor, kept as an artefact
// of the test run.
TEST_F(LyricEditTest, DrawsTheLyricOfAKaraokeSong) {
  const std::string corpus = VEXO_CORPUS_DIR "/midi/hey-jude.kar";
  // The corpus path is fixed at build time. The test is skipped rather than failed when the file
  // is absent.
  if (!std::filesystem::exists(corpus))
    GTEST_SKIP() << corpus << " is missing";
  Song().FreeAll();
  ASSERT_GT(Song().LoadByExtension(corpus), 0);
  ASSERT_EQ(Song().lyricsPresent, 1);
  // The fixture's 480 x 80 control is replaced by a 960 x 64 one, made directly from the class.
  win::DestroyWindow(edit->GetHwnd());
  win::CreateParams p;
  p.className = editor::kLyricEditClass;
  p.style = win::WS_CHILD | win::WS_VISIBLE;
  p.parent = parent->GetHwnd();
  p.width = 960;
  p.height = 64;
  const win::Hwnd hwnd = win::CreateWindow(p);
  ASSERT_NE(hwnd, 0u);
  controls::CControlBase* object = nullptr;
  // The control answers kQueryControlObject by writing its object pointer through lParam.
  // dynamic_cast then checks that the object is a CLyricEdit.
  win::SendMessage(hwnd, win::WM_COMMAND, controls::kQueryControlObject,
                   reinterpret_cast<win::LParam>(&object));
  edit = dynamic_cast<CLyricEdit*>(object);
  ASSERT_NE(edit, nullptr);
  const auto& events = Song().tracks[Song().lyricTrack].events;
  const auto first = std::find_if(events.begin(), events.end(), [](const core::SongEvent& e) {
    return e.kind == core::kKindSyllable;
  });
  ASSERT_NE(first, events.end());
  // Starts the view at the first syllable's tick, so the picture begins with lyric rather than an
  // empty lead-in.
  edit->SetTrackAndTick(editor::kSongsTrack, editor::kSongsTrack, first->tick);
  edit->SetMeasureLen(160);
  edit->SetGrid(1);
  edit->SetEditable(1, 1);
  const auto image = Pixels();
  ASSERT_EQ(image.size(), 960u * 64u);
  QImage out(960, 64, QImage::Format_RGB32);
  int64_t outline = 0, ink = 0;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 960; ++x) {
      const gdi::Colour c = image[static_cast<size_t>(y) * 960 + x];
      outline += c == editor::kLyricOutline;
      ink += c == gdi::Rgb(0, 0, 0);
      // Each pixel is copied colour by colour into the RGB32 image that is saved as the artefact.
      out.setPixel(x, y, qRgb(gdi::RedOf(c), gdi::GreenOf(c), gdi::BlueOf(c)));
    }
  EXPECT_GT(outline, 100) << "boxes of syllables";
  EXPECT_GT(ink, 50) << "their texts";
  EXPECT_TRUE(editortest::SaveArtefact(out, "lyric-editor.png"));
}

} // namespace
