// The piano-roll view opened by the editor's frame on a song of this
// program's own player core: its controls made by class name and laid out
// on every size, the track selector with its label and the document's
// field, scrolling by ticks (lines, pages, a 32-bit thumb drag) and zoom
// within their bounds, the keys, play-following on the frame's timer, and
// a child's song-changed report reaching the other views.
#include "core/player/tambloapp.h"
#include "core/songdata.h"
#include "core/tests/support/song_edit_support.h"
#include "editor/editor.h"
#include "editor/piano_roll_view.h"
#include "editor/tests/support/editor_session.h"
#include "editor/tests/support/notes_view_fixture.h"
#include "editor/tests/support/sung_track.h"
#include "editor/tests/support/test_windows.h"
#include "platform/ui/docview/doc_template.h"
#include "platform/ui/docview/document.h"
#include "platform/ui/frame/mdi_frame_wnd.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/scroll_bar.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

using editor::CPRollView;

using editortest::Pump;

using editortest::ProbeView;

class PianoRollViewTest : public editortest::NotesViewFixture {
protected:
  static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(editortest::StartEditorSession()); }
  void SetUp() override {
    // 120 ticks a quarter, 4/4: a measure is 480 ticks; notes for 200
    // measures on track 1.
    std::vector<core::testing::NoteAt> melody;
    for (int32_t m = 0; m < 200; ++m)
      melody.push_back({m * 480, 240, static_cast<uint8_t>(48 + m % 24), 100});
    ASSERT_NO_FATAL_FAILURE(OpenEditorOn(melody));
    win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, editor::ID_VIEW_PIANOROLL, 0);
    Pump();
    child = frame->MDIGetActive();
    ASSERT_NE(child, nullptr);
    view = dynamic_cast<CPRollView*>(child->ActiveView());
    ASSERT_NE(view, nullptr);
    hwnd = view->GetHwnd();
    ASSERT_NE(view->Roll(), nullptr);
  }

  CPRollView* view = nullptr;
};

TEST_F(PianoRollViewTest, MakesItsControlsByClassNameAndLaysThemOutOnEverySize) {
  const win::Hwnd roll = ChildWithId(editor::kRollControlId);
  ASSERT_EQ(roll, view->RollWindow());
  EXPECT_EQ(win::GetClassName(roll).value_or(""), editor::kPianoRollClass);
  EXPECT_EQ(win::GetWindowStyle(roll) & editor::kRollChildStyle, editor::kRollChildStyle);
  const int32_t kb = view->Roll()->KeyboardWidth();
  EXPECT_EQ(kb, 40);
  // The strip: the selector over the keyboard's width + 1, the label right
  // of it.
  EXPECT_EQ(PlaceOf(ChildWithId(editor::kTrackSelectorId)), gdi::MakeRect(0, 0, kb + 1, 21));
  EXPECT_EQ(PlaceOf(ChildWithId(editor::kTrackLabelId)),
            gdi::MakeRect(kb + 1, 0, editor::kTrackLabelWidth, 21));
  // Both bars, the roll between the strip and the bottom (no lyric editor
  // class here: it takes the lyric editor's room).
  EXPECT_EQ(ui::ScrollBarsOf(hwnd), ui::WS_HSCROLL | ui::WS_VSCROLL);
  for (auto [width, height] : {std::pair{600, 400}, std::pair{900, 300}, std::pair{300, 700}}) {
    Resize(width, height);
    const gdi::Rect client = ui::ScrollClientRect(hwnd);
    ASSERT_GT(client.Height(), 100);
    const gdi::Rect expected = view->LyricWindow()
                                   ? gdi::Rect{0, 20, client.right, client.bottom - 50}
                                   : gdi::Rect{0, 20, client.right, client.bottom};
    EXPECT_EQ(PlaceOf(roll), expected) << width << "x" << height;
    EXPECT_EQ(view->Roll()->VisibleRows(), (expected.Height() - 0) / 8) << "rows recounted";
  }
}

TEST_F(PianoRollViewTest, TheTrackSelectorMovesTheTrackItsLabelAndTheDocumentsField) {
  auto* doc = dynamic_cast<editor::CTambloDoc*>(view->GetDocument());
  ASSERT_NE(doc, nullptr);
  ui::SpinButton& selector = view->TrackSelector();
  EXPECT_EQ(view->Track(), 1) << "the document's roll track";
  EXPECT_EQ(selector.Lower(), 0);
  EXPECT_EQ(selector.Upper(), Song().TrackCount() - 1);
  EXPECT_EQ(selector.Position(), 1);
  EXPECT_EQ(win::GetWindowText(view->TrackLabel().GetHwnd()).value_or(""), "Trk: 1");
  const win::Hwnd arrows = selector.GetHwnd();
  auto click = [&](int32_t x) {
    win::SendMessage(arrows, win::WM_LBUTTONDOWN, 0, ui::MakeLParam(x, 10));
    win::SendMessage(arrows, win::WM_LBUTTONUP, 0, ui::MakeLParam(x, 10));
  };
  const long start = 960;
  view->Roll()->SetStartTick(start);
  struct Row {
    int32_t x;
    int track;
  } rows[] = {{35, 2}, {35, 2}, {5, 1}, {5, 0}, {5, 0}, {35, 1}};
  for (const Row& row : rows) {
    click(row.x);
    EXPECT_EQ(view->Track(), row.track) << row.x;
    EXPECT_EQ(view->Roll()->Track(), row.track);
    EXPECT_EQ(doc->rollTrack, row.track);
    EXPECT_EQ(win::GetWindowText(view->TrackLabel().GetHwnd()).value_or(""),
              "Trk: " + std::to_string(row.track));
    EXPECT_EQ(view->Roll()->GetStartTick(), start) << "the start tick kept";
  }
  // A new view starts on the document's field, clamped to the tracks.
  doc->rollTrack = 40;
  win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, editor::ID_VIEW_PIANOROLL, 0);
  Pump();
  auto* second = dynamic_cast<CPRollView*>(frame->MDIGetActive()->ActiveView());
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, view);
  EXPECT_EQ(second->Track(), Song().TrackCount() - 1);
  EXPECT_EQ(doc->rollTrack, Song().TrackCount() - 1);
}

TEST_F(PianoRollViewTest, ScrollsByTicksAndZoomsWithinTheirBounds) {
  Resize(600, 400);
  editor::CPRoll& roll = *view->Roll();
  const int32_t last = Song().endTick;
  ASSERT_EQ(last, 199 * 480 + 240);
  EXPECT_EQ(ui::GetScrollInfo(hwnd, ui::SB_HORZ)->max, last);
  EXPECT_EQ(roll.GetStartTick(), 0);
  EXPECT_EQ(roll.GetMeasureLen(), 240);
  EXPECT_EQ(ui::GetScrollPos(hwnd, ui::SB_VERT), 240);
  const long span = roll.GetEndTick() - roll.GetStartTick();
  struct Row {
    uint32_t code;
    long start;
  } rows[] = {
      {ui::SB_LINEDOWN, 15}, // a 32nd of the 480-tick measure
      {ui::SB_LINEDOWN, 30},   {ui::SB_LINEUP, 15},     {ui::SB_LINEUP, 0},
      {ui::SB_LINEUP, 0},      {ui::SB_PAGEDOWN, span}, {ui::SB_PAGEDOWN, 2 * span},
      {ui::SB_PAGEUP, span},   {ui::SB_BOTTOM, last},   {ui::SB_LINEDOWN, last},
      {ui::SB_PAGEDOWN, last}, {ui::SB_TOP, 0},
  };
  for (const Row& row : rows) {
    Scroll(ui::WM_HSCROLL, row.code);
    EXPECT_EQ(roll.GetStartTick(), row.start) << row.code;
    EXPECT_EQ(ui::GetScrollPos(hwnd, ui::SB_HORZ), row.start);
  }
  // The thumb dragged to the end: ticks past 16 bits.
  ASSERT_GT(last, 65535);
  const win::Hwnd bar = ui::ScrollBarWindow(hwnd, ui::SB_HORZ);
  ASSERT_NE(bar, 0u);
  win::SendMessage(bar, win::WM_LBUTTONDOWN, 0, ui::MakeLParam(ui::kScrollBarSize + 2, 5));
  win::SendMessage(bar, win::WM_MOUSEMOVE, 0, ui::MakeLParam(5000, 5));
  win::SendMessage(bar, win::WM_LBUTTONUP, 0, ui::MakeLParam(5000, 5));
  EXPECT_EQ(roll.GetStartTick(), last);
  // Left and Right: 100 ticks, bounded.
  Key(ui::VK_LEFT);
  EXPECT_EQ(roll.GetStartTick(), last - 100);
  EXPECT_EQ(ui::GetScrollPos(hwnd, ui::SB_HORZ), last - 100);
  Key(ui::VK_RIGHT);
  Key(ui::VK_RIGHT);
  EXPECT_EQ(roll.GetStartTick(), last);
  // Up and Down: a row.
  const int16_t top = roll.TopNote();
  Key(ui::VK_UP);
  EXPECT_EQ(roll.TopNote(), top + 1);
  Key(ui::VK_DOWN);
  Key(ui::VK_DOWN);
  EXPECT_EQ(roll.TopNote(), top - 1);

  // The zoom: lines 1, pages 48, stopping at 8 and 960.
  struct Zoom {
    uint32_t code;
    short pixels;
  } zooms[] = {{ui::SB_LINEDOWN, 241}, {ui::SB_LINEUP, 240}, {ui::SB_PAGEDOWN, 288},
               {ui::SB_PAGEUP, 240},   {ui::SB_PAGEUP, 192}, {ui::SB_PAGEUP, 144},
               {ui::SB_PAGEUP, 96},    {ui::SB_PAGEUP, 48},  {ui::SB_PAGEUP, 8},
               {ui::SB_LINEUP, 8},     {ui::SB_LINEDOWN, 9}};
  for (const Zoom& z : zooms) {
    Scroll(ui::WM_VSCROLL, z.code);
    EXPECT_EQ(roll.GetMeasureLen(), z.pixels) << z.code;
    EXPECT_EQ(view->PixelsPerMeasure(), z.pixels);
    EXPECT_EQ(ui::GetScrollPos(hwnd, ui::SB_VERT), z.pixels);
  }
  for (int i = 0; i < 30; ++i)
    Scroll(ui::WM_VSCROLL, ui::SB_PAGEDOWN);
  EXPECT_EQ(roll.GetMeasureLen(), 960);
  Scroll(ui::WM_VSCROLL, ui::SB_LINEDOWN);
  EXPECT_EQ(roll.GetMeasureLen(), 960);
}

TEST_F(PianoRollViewTest, FollowsPlayPageByPageWithTheMark) {
  Resize(600, 400);
  editor::CPRoll& roll = *view->Roll();
  const long span = roll.GetEndTick() - roll.GetStartTick();
  ASSERT_GT(span, 480);
  playFlag = 1;
  // Ticks on whole 50 ms (12 ticks at 120 a quarter and 120 a minute), so
  // that the player's time gives the tick back exactly.
  auto on12 = [](long t) { return static_cast<int32_t>(t / 12 * 12); };
  const int32_t past = on12(span + 11);
  struct Row {
    int32_t tick;
    bool pages; // the roll starts at the tick after the timer
  } rows[] = {
      {0, true}, // at the start
      {120, false},
      {on12(span - 1), false}, // within the page
      {past, true},            // at or past its end
      {past + 12, false},
      {on12(past / 2), true}, // behind the page: a jump back
      {on12(4 * span), true},
  };
  long start = 0;
  for (const Row& row : rows) {
    playMs = Song().TickToMs(row.tick);
    ASSERT_EQ(Song().MsToTick(playMs), row.tick);
    // The frame hands its timer to the active view while the song plays.
    win::SendMessage(frame->GetHwnd(), win::WM_TIMER, editor::kFollowTimer, 0);
    if (row.pages)
      start = row.tick;
    EXPECT_EQ(roll.GetStartTick(), start) << row.tick;
    EXPECT_EQ(ui::GetScrollPos(hwnd, ui::SB_HORZ), start);
    EXPECT_EQ(roll.PlayMarkShown(), roll.XOfTick(row.tick) > roll.KeyboardWidth()) << row.tick;
    EXPECT_EQ(roll.PlayMarkX(), roll.XOfTick(row.tick));
    ui::UpdateWindow(roll.GetHwnd());
  }
  // Stopped, the frame sends nothing and the view stays.
  playFlag = 0;
  playMs = 0;
  win::SendMessage(frame->GetHwnd(), win::WM_TIMER, editor::kFollowTimer, 0);
  EXPECT_EQ(roll.GetStartTick(), start);
}

TEST_F(PianoRollViewTest, AChildsSongChangedReportUpdatesEveryViewOfTheDocument) {
  ui::DocTemplate probe(305, {}, {nullptr, nullptr, [] { return std::make_unique<ProbeView>(); }});
  ui::MdiChildWnd* other = probe.CreateNewFrame(*view->GetDocument(), *frame);
  ASSERT_NE(other, nullptr);
  probe.InitialUpdateFrame(*other, *view->GetDocument());
  ProbeView::hints.clear();
  win::SendMessage(hwnd, win::WM_COMMAND, editor::kSongChangedCommand,
                   static_cast<win::LParam>(view->RollWindow()));
  EXPECT_EQ(ProbeView::hints, (std::vector<intptr_t>{editor::kHintEdited}));
  // An update of a song with fewer tracks clamps the track shown.
  win::SendMessage(view->TrackSelector().GetHwnd(), win::WM_LBUTTONDOWN, 0, ui::MakeLParam(35, 5));
  ASSERT_EQ(view->Track(), 2);
  ASSERT_EQ(Song().DeleteTrack(2), 1);
  view->GetDocument()->UpdateAllViews(nullptr, editor::kHintEdited);
  EXPECT_EQ(view->Track(), 1);
  EXPECT_EQ(view->TrackSelector().Upper(), 1);
  EXPECT_EQ(win::GetWindowText(view->TrackLabel().GetHwnd()).value_or(""), "Trk: 1");
}

// The lyric editor below the roll: editable, on the song's lyric track
// with the roll's track as its melody, at the roll's start tick and zoom
// whatever moves them; the frame's AutoSync command times its syllables to
// that melody and every view hears of the change.
TEST_F(PianoRollViewTest, TheLyricEditorBelowFollowsTheRollAndTheFramesAutoSyncTimesIt) {
  editor::CLyricEdit* lyric = view->LyricEdit();
  ASSERT_NE(lyric, nullptr);
  ASSERT_EQ(view->LyricWindow(), ChildWithId(editor::kRollLyricId));
  Resize(600, 400);
  EXPECT_EQ(PlaceOf(view->LyricWindow()).left, view->Roll()->KeyboardWidth());
  EXPECT_EQ(PlaceOf(view->LyricWindow()).Height(), editor::kRollLyricHeight);
  EXPECT_TRUE(lyric->Editable());
  core::testing::AddLyricLines(Song(), {{{10, 30, "a"}, {500, 30, "b"}, {1500, 30, "c"}}});
  view->GetDocument()->UpdateAllViews(nullptr, editor::kHintEdited);
  EXPECT_EQ(lyric->Track(), 2);
  EXPECT_EQ(lyric->MelodyTrack(), 1);
  Scroll(ui::WM_HSCROLL, ui::SB_PAGEDOWN);
  EXPECT_EQ(lyric->GetStartTick(), view->Roll()->GetStartTick());
  Key(ui::VK_RIGHT);
  EXPECT_EQ(lyric->GetStartTick(), view->Roll()->GetStartTick());
  Scroll(ui::WM_VSCROLL, ui::SB_PAGEUP);
  EXPECT_EQ(lyric->GetMeasureLen(), view->Roll()->GetMeasureLen());
  Scroll(ui::WM_HSCROLL, ui::SB_TOP);
  EXPECT_EQ(lyric->GetStartTick(), 0);

  ui::DocTemplate probe(305, {}, {nullptr, nullptr, [] { return std::make_unique<ProbeView>(); }});
  ui::MdiChildWnd* other = probe.CreateNewFrame(*view->GetDocument(), *frame);
  ASSERT_NE(other, nullptr);
  probe.InitialUpdateFrame(*other, *view->GetDocument());
  ui::MdiChildWnd* rollChild = child;
  frame->MDIActivate(rollChild);
  ASSERT_EQ(frame->MDIGetActive()->ActiveView(), view);
  ProbeView::hints.clear();
  win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, editor::ID_AUTOSYNC, 0);
  Pump();
  // The melody's notes are a half measure long at every measure.
  EXPECT_EQ(core::testing::DescribeLyrics(Song()), "/ a@0+240 b@480+240 c@960+240");
  EXPECT_FALSE(ProbeView::hints.empty()) << "the other view updated";
}

// The view over the melody of a corpus karaoke song, kept as an artefact of
// the test run: the strip, the roll with its bars, the bars.
TEST_F(PianoRollViewTest, IsPicturedOverTheMelodyOfAKaraokeSong) {
  const std::string corpus = VEXO_CORPUS_DIR "/midi/hey-jude.kar";
  if (!std::filesystem::exists(corpus))
    GTEST_SKIP() << corpus << " is missing";
  ASSERT_GT(Song().LoadByExtension(corpus), 0);
  auto* doc = dynamic_cast<editor::CTambloDoc*>(view->GetDocument());
  ASSERT_NE(doc, nullptr);
  const int shown = editortest::SungTrack(Song());
  doc->rollTrack = static_cast<uint16_t>(shown);
  win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, editor::ID_VIEW_PIANOROLL, 0);
  Pump();
  child = frame->MDIGetActive();
  view = dynamic_cast<CPRollView*>(child->ActiveView());
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->Track(), shown);
  Resize(960, 540);
  const auto& events = Song().tracks[view->Track()].events;
  const auto first = std::find_if(events.begin(), events.end(),
                                  [](const core::SongEvent& e) { return e.IsSoundingNoteOn(); });
  ASSERT_NE(first, events.end());
  view->Roll()->SetStartTick(first->tick);
  view->Roll()->InitPRoll(std::min(127, first->Data1() + view->Roll()->VisibleRows() / 2));
  ui::UpdateWindow(view->RollWindow());
  Pump();
  QWidget* widget = ui::GetWidget(child->GetHwnd());
  ASSERT_NE(widget, nullptr);
  const QImage image = widget->grab().toImage();
  ASSERT_GT(image.width(), 900);
  EXPECT_TRUE(editortest::SaveArtefact(image, "piano-roll-view.png"));
}

} // namespace
