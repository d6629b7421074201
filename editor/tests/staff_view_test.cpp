// The staff view opened by the editor's frame on a song of this program's
// own player core: the staff made by class name with its grid on, a pixel
// below the strip, the lyric editor at the staff's notes start however the
// key changes, the track selector with its label and the document's field,
// scrolling, zoom and keys, page-wise following, and the view pictured over
// the melody of a corpus karaoke song.
#include "core/player/musicfont.h"
#include "core/player/tambloapp.h"
#include "core/songdata.h"
#include "core/tests/support/song_edit_support.h"
#include "editor/editor.h"
#include "editor/staff_view.h"
#include "editor/tests/support/editor_session.h"
#include "editor/tests/support/notes_view_fixture.h"
#include "editor/tests/support/song_notes.h"
#include "editor/tests/support/sung_track.h"
#include "editor/tests/support/test_windows.h"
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

using editor::CStaffView;

using editortest::Pump;

class StaffViewTest : public editortest::NotesViewFixture {
protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(editortest::StartEditorSession());
    ASSERT_TRUE(core::EnsureMusicFont(VEXO_BIN_DIR)) << "the music font in " << VEXO_BIN_DIR;
  }
  void SetUp() override {
    // 120 ticks a quarter, 4/4: a measure is 480 ticks; a note a measure
    // for 200 measures on track 1.
    std::vector<core::testing::NoteAt> melody;
    for (int32_t m = 0; m < 200; ++m)
      melody.push_back({m * 480, 240, static_cast<uint8_t>(60 + m % 12), 100});
    ASSERT_NO_FATAL_FAILURE(OpenEditorOn(melody));
    Open();
  }
  void Open() {
    win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, editor::ID_VIEW_STAFF, 0);
    Pump();
    child = frame->MDIGetActive();
    ASSERT_NE(child, nullptr);
    view = dynamic_cast<CStaffView*>(child->ActiveView());
    ASSERT_NE(view, nullptr);
    hwnd = view->GetHwnd();
    ASSERT_NE(view->Staff(), nullptr);
  }
  // Track 0's signature event of kind gets data.
  void SetSignature(uint8_t kind, uint32_t data) { editortest::SetSignature(Song(), kind, data); }

  CStaffView* view = nullptr;
};

TEST_F(StaffViewTest, TheStaffWithItsGridBelowTheStripAndTheLyricEditorAtItsNotesStart) {
  const win::Hwnd staff = ChildWithId(editor::kNotesControlId);
  ASSERT_EQ(staff, view->StaffWindow());
  EXPECT_EQ(win::GetClassName(staff).value_or(""), "CStaff");
  EXPECT_EQ(win::GetWindowStyle(staff) & editor::kNotesChildStyle, editor::kNotesChildStyle);
  EXPECT_TRUE(view->Staff()->Grid());
  EXPECT_EQ(PlaceOf(ChildWithId(editor::kTrackSelectorId)), gdi::MakeRect(0, 0, 41, 21));
  EXPECT_EQ(PlaceOf(ChildWithId(editor::kTrackLabelId)),
            gdi::MakeRect(41, 0, editor::kTrackLabelWidth, 21));
  EXPECT_EQ(win::GetWindowText(view->TrackLabel().GetHwnd()).value_or(""), "Trk: 1");
  EXPECT_EQ(ui::ScrollBarsOf(hwnd), ui::WS_HSCROLL | ui::WS_VSCROLL);
  const win::Hwnd lyric = view->LyricWindow();
  for (auto [width, height] : {std::pair{600, 400}, std::pair{900, 300}, std::pair{300, 700}}) {
    Resize(width, height);
    const gdi::Rect client = ui::ScrollClientRect(hwnd);
    const int32_t bottom = lyric ? client.bottom - 50 : client.bottom;
    EXPECT_EQ(PlaceOf(staff), (gdi::Rect{0, 21, client.right, bottom})) << width << "x" << height;
    if (lyric)
      EXPECT_EQ(PlaceOf(lyric),
                (gdi::Rect{view->Staff()->NotesStart(), bottom, client.right, client.bottom}));
  }
  if (!lyric)
    GTEST_SKIP() << "no lyric editor class";
  // A key of three flats and a meter of 12/8 widen the head: the lyric
  // editor moves with the notes start at the update, before any paint.
  const int32_t plain = view->Staff()->NotesStart();
  ASSERT_GT(plain, 0);
  EXPECT_EQ(PlaceOf(lyric).left, plain);
  SetSignature(core::kKindKeySignature, static_cast<uint8_t>(int8_t{-3}));
  view->GetDocument()->UpdateAllViews(nullptr, editor::kHintEdited);
  const int32_t flats = view->Staff()->NotesStart();
  EXPECT_EQ(flats, plain + 3 * view->Staff()->Widths()['b']);
  EXPECT_EQ(PlaceOf(lyric).left, flats);
  SetSignature(core::kKindTimeSignature, 12u | 3u << 8);
  view->GetDocument()->UpdateAllViews(nullptr, editor::kHintEdited);
  EXPECT_EQ(view->Staff()->NotesStart(), flats + view->Staff()->Widths()['1']);
  EXPECT_EQ(PlaceOf(lyric).left, view->Staff()->NotesStart());
  // A tick on the staff and on the lyric editor lies at the same x.
  const gdi::Rect s = PlaceOf(staff), l = PlaceOf(lyric);
  EXPECT_EQ(s.left + view->Staff()->XOfTick(960), l.left + view->LyricEdit()->XOfTick(960));
}

TEST_F(StaffViewTest, TheTrackSelectorScrollingZoomAndKeys) {
  Resize(600, 400);
  auto* doc = dynamic_cast<editor::CTambloDoc*>(view->GetDocument());
  ASSERT_NE(doc, nullptr);
  editor::CStaff& staff = *view->Staff();
  // The selector: the staff's track, the label and the document's field.
  const win::Hwnd arrows = view->TrackSelector().GetHwnd();
  for (auto [x, track] : {std::pair{35, 2}, std::pair{5, 1}, std::pair{5, 0}}) {
    win::SendMessage(arrows, win::WM_LBUTTONDOWN, 0, ui::MakeLParam(x, 10));
    win::SendMessage(arrows, win::WM_LBUTTONUP, 0, ui::MakeLParam(x, 10));
    EXPECT_EQ(staff.Track(), track);
    EXPECT_EQ(doc->staffTrack, track);
    EXPECT_EQ(win::GetWindowText(view->TrackLabel().GetHwnd()).value_or(""),
              "Trk: " + std::to_string(track));
  }
  EXPECT_EQ(doc->rollTrack, 1) << "the roll's field is its own";

  const int32_t last = Song().endTick;
  EXPECT_EQ(ui::GetScrollInfo(hwnd, ui::SB_HORZ)->max, last);
  const long span = staff.GetEndTick() - staff.GetStartTick();
  ASSERT_GT(span, 480);
  struct Row {
    uint32_t code;
    long start;
  } rows[] = {{ui::SB_LINEDOWN, 15}, {ui::SB_LINEUP, 0},    {ui::SB_PAGEDOWN, span},
              {ui::SB_PAGEUP, 0},    {ui::SB_BOTTOM, last}, {ui::SB_PAGEDOWN, last},
              {ui::SB_TOP, 0}};
  for (const Row& row : rows) {
    Scroll(ui::WM_HSCROLL, row.code);
    EXPECT_EQ(staff.GetStartTick(), row.start) << row.code;
    EXPECT_EQ(ui::GetScrollPos(hwnd, ui::SB_HORZ), row.start);
    if (view->LyricEdit())
      EXPECT_EQ(view->LyricEdit()->GetStartTick(), row.start);
  }
  // Left and Right: 100 ticks on both controls; Up and Down change nothing.
  Key(ui::VK_RIGHT);
  Key(ui::VK_RIGHT);
  Key(ui::VK_LEFT);
  EXPECT_EQ(staff.GetStartTick(), 100);
  EXPECT_EQ(ui::GetScrollPos(hwnd, ui::SB_HORZ), 100);
  if (view->LyricEdit())
    EXPECT_EQ(view->LyricEdit()->GetStartTick(), 100);
  ui::UpdateWindow(view->StaffWindow());
  const auto before = ui::GetDc(view->StaffWindow())->Target()->CopyPixels();
  Key(ui::VK_UP);
  Key(ui::VK_DOWN);
  ui::UpdateWindow(view->StaffWindow());
  EXPECT_EQ(ui::GetDc(view->StaffWindow())->Target()->CopyPixels(), before);
  EXPECT_EQ(staff.GetStartTick(), 100);
  // The zoom stops at 8 and 960 on both controls.
  for (int i = 0; i < 30; ++i)
    Scroll(ui::WM_VSCROLL, ui::SB_PAGEUP);
  EXPECT_EQ(staff.GetMeasureLen(), 8);
  Scroll(ui::WM_VSCROLL, ui::SB_LINEDOWN);
  EXPECT_EQ(staff.GetMeasureLen(), 9);
  for (int i = 0; i < 30; ++i)
    Scroll(ui::WM_VSCROLL, ui::SB_PAGEDOWN);
  EXPECT_EQ(staff.GetMeasureLen(), 960);
  if (view->LyricEdit())
    EXPECT_EQ(view->LyricEdit()->GetMeasureLen(), 960);
}

// The staff turns its page when play is not after its start or beyond its
// end (at the end itself it stays, where the piano roll turns).
TEST_F(StaffViewTest, FollowsPlayPageByPageWithTheMark) {
  Resize(600, 400);
  editor::CStaff& staff = *view->Staff();
  playFlag = 1;
  // The player's time of a tick: a millisecond that gives the tick back.
  auto follow = [&](int32_t tick) {
    const int32_t near = Song().TickToMs(tick);
    playMs = -1;
    for (int32_t ms = std::max(0, near - 10); ms <= near + 10 && playMs < 0; ++ms)
      if (Song().MsToTick(ms) == tick)
        playMs = ms;
    ASSERT_GE(playMs, 0) << tick;
    win::SendMessage(frame->GetHwnd(), win::WM_TIMER, editor::kFollowTimer, 0);
  };
  const int32_t end = static_cast<int32_t>(staff.GetEndTick());
  ASSERT_GT(end, 480);
  struct Row {
    int32_t tick;
    long start;
  } rows[] = {{0, 0}, {120, 0}, {end, 0}, {end + 1, end + 1}, {end + 1, end + 1}, {12, 12}};
  for (const Row& row : rows) {
    ASSERT_NO_FATAL_FAILURE(follow(row.tick));
    EXPECT_EQ(staff.GetStartTick(), row.start) << row.tick;
    EXPECT_EQ(ui::GetScrollPos(hwnd, ui::SB_HORZ), row.start);
    EXPECT_EQ(staff.PlayMarkShown(), staff.XOfTick(row.tick) > staff.NotesStart()) << row.tick;
    ui::UpdateWindow(staff.GetHwnd());
  }
}

// The view over the melody of a corpus karaoke song, kept as an artefact of
// the test run.
TEST_F(StaffViewTest, IsPicturedOverTheMelodyOfAKaraokeSong) {
  const std::string corpus = VEXO_CORPUS_DIR "/midi/hey-jude.kar";
  if (!std::filesystem::exists(corpus))
    GTEST_SKIP() << corpus << " is missing";
  ASSERT_GT(Song().LoadByExtension(corpus), 0);
  auto* doc = dynamic_cast<editor::CTambloDoc*>(view->GetDocument());
  ASSERT_NE(doc, nullptr);
  const int shown = editortest::SungTrack(Song());
  doc->staffTrack = static_cast<uint16_t>(shown);
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(view->Track(), shown);
  Resize(960, 400);
  const auto& events = Song().tracks[view->Track()].events;
  const auto first = std::find_if(events.begin(), events.end(),
                                  [](const core::SongEvent& e) { return e.IsSoundingNoteOn(); });
  ASSERT_NE(first, events.end());
  // From the bar line before the first sung note.
  const int32_t measure = view->Staff()->TicksPerMeasure();
  const long bar = static_cast<long>(first->tick) / measure * measure;
  view->Staff()->SetStartTick(bar);
  if (view->LyricEdit())
    view->LyricEdit()->SetStartTick(bar);
  EXPECT_GT(view->Staff()->LastItem(), view->Staff()->FirstItem());
  Pump();
  QWidget* widget = ui::GetWidget(child->GetHwnd());
  ASSERT_NE(widget, nullptr);
  const QImage image = widget->grab().toImage();
  ASSERT_GT(image.width(), 900);
  EXPECT_TRUE(editortest::SaveArtefact(image, "staff-view.png"));
}

} // namespace
