/*
 * Implements the view shared by the piano roll and the staff: WM_CREATE makes the children, and
 * Layout splits the client area into a top strip (strip height plus the subclass gap), the notes
 * control, and a lyric strip of lyricHeight_ starting at LyricLeft. The shown track lives in
 * track_, is always clamped to the song's track count, and is mirrored into the document member
 * field_ and into both controls. The horizontal bar and the Left and Right keys move the start
 * tick of both controls together, the vertical bar sets pixels per measure, and the follow timer
 * scrolls the page while the song plays. The explicit instantiations at the end build the template
 * for CPRoll and CStaff.
 */
#include "editor/notes_view.h"

#include "core/player/tambloapp.h"
#include "core/player/transport_exports.h"
#include "core/songdata.h"
#include "editor/piano_roll.h"
#include "editor/player_state.h"
#include "editor/staff.h"
#include "platform/ui/controls/up_down.h"
#include "platform/ui/docview/document.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/scroll_bar.h"
#include "platform/win/dispatch.h"

#include <algorithm>
#include <cstdio>

namespace editor {
namespace {

constexpr gdi::Colour kFace = gdi::Rgb(192, 192, 192);

const wendra::MplayTable& Link() {
  return core::TheApp().linkTable;
}

// A negative end tick counts as 0, so the clamps and scroll ranges that use it always have min ≤
// max.
int32_t LastTick() {
  return std::max<int32_t>(core::TheSong().endTick, 0);
}

// Makes a control window by class name and asks it for its object; 0 and
// null when the class is not there.
win::Hwnd MakeControl(win::Hwnd parent, const char* className, uint32_t id,
                      controls::CControlBase** object) {
  win::CreateParams p;
  p.className = className;
  p.style = kNotesChildStyle;
  p.parent = parent;
  p.id = id;
  // The 1×1 size is only a start; Layout gives the real rectangle later.
  p.width = 1;
  p.height = 1;
  const win::Hwnd hwnd = win::CreateWindow(p);
  *object = nullptr;
  if (hwnd)
    win::SendMessage(hwnd, win::WM_COMMAND, controls::kQueryControlObject,
                     reinterpret_cast<win::LParam>(object));
  return hwnd;
}

} // namespace

template <class Control> CNotesView<Control>::~CNotesView() = default;

template <class Control> bool CNotesView<Control>::MakeChildren() {
  controls::CControlBase* notes = nullptr;
  notesHwnd_ = MakeControl(GetHwnd(), className_, kNotesControlId, &notes);
  // The cast rejects a control of another class; a null result makes WM_CREATE fail with -1.
  notes_ = dynamic_cast<Control*>(notes);
  if (!notes_)
    return false;
  Configure();
  // The lyric editor comes with its own class; without it the notes take
  // its room.
  controls::CControlBase* lyric = nullptr;
  lyricHwnd_ = MakeControl(GetHwnd(), kLyricEditClass, kNotesLyricId, &lyric);
  lyric_ = dynamic_cast<CLyricEdit*>(lyric);
  // With no lyric object, lyricHeight_ 0 lets NotesRect reach the bottom and makes OnDraw skip the
  // lyric corner.
  if (!lyric_) {
    if (lyricHwnd_)
      win::DestroyWindow(lyricHwnd_);
    lyricHwnd_ = 0;
    lyricHeight_ = 0;
  } else {
    lyric_->SetEditable(1, 0);
    lyric_->SetGrid(1);
  }
  const int32_t width = SelectorWidth();
  // The selector sits at the left of the strip and the label starts at its right edge; either
  // failing makes creation fail.
  if (!selector_.Create(GetHwnd(), kTrackSelectorId,
                        gdi::MakeRect(0, 0, width, kTrackSelectorHeight), ui::UDS_HORZ, 0, 0, 0))
    return false;
  return label_.Create(GetHwnd(), kTrackLabelId,
                       gdi::MakeRect(width, 0, kTrackLabelWidth, kTrackSelectorHeight),
                       ui::SS_CENTER, ui::WS_EX_CLIENTEDGE, "Trk: 0");
}

template <class Control> gdi::Rect CNotesView<Control>::NotesRect() const {
  const gdi::Rect c = ui::ScrollClientRect(GetHwnd());
  // Clamped to the bottom, so a client shorter than the strip gives an empty notes rectangle; the
  // bottom's max keeps its height never negative.
  const int32_t top = std::min(c.top + stripHeight_ + NotesGap(), c.bottom);
  return gdi::Rect{c.left, top, c.right, std::max(top, c.bottom - lyricHeight_)};
}

template <class Control> gdi::Rect CNotesView<Control>::LyricRect() const {
  const gdi::Rect c = ui::ScrollClientRect(GetHwnd());
  // LyricLeft is asked only once the notes control exists; a negative value counts as 0, and the
  // left edge never passes the right.
  const int32_t left = notes_ ? std::max(0, LyricLeft()) : 0;
  const gdi::Rect notes = NotesRect();
  return gdi::Rect{std::min(c.left + left, c.right), notes.bottom, c.right, c.bottom};
}

template <class Control> void CNotesView<Control>::Layout() {
  // Nothing to place before the window exists or when the notes control could not be made.
  if (!GetHwnd() || !notes_)
    return;
  ui::LayoutScrollBars(GetHwnd());
  const gdi::Rect notes = NotesRect();
  ui::MoveWindow(notesHwnd_, notes.left, notes.top, notes.Width(), notes.Height());
  if (lyricHwnd_) {
    const gdi::Rect lyric = LyricRect();
    ui::MoveWindow(lyricHwnd_, lyric.left, lyric.top, lyric.Width(), lyric.Height());
  }
  // The whole view is invalidated without erasing, so OnDraw repaints the strip and corner the
  // children leave.
  ui::InvalidateRect(GetHwnd(), nullptr, false);
}

template <class Control> void CNotesView<Control>::PlaceLyric() {
  if (!lyricHwnd_ || !GetHwnd())
    return;
  const auto now = ui::GetWindowRect(lyricHwnd_);
  if (!now)
    return;
  // The lyric window's screen position is turned into client coordinates to compare it with
  // LyricRect.
  const gdi::Point at = ui::ScreenToClient(GetHwnd(), {now->left, now->top});
  const gdi::Rect want = LyricRect();
  // No move and no repaint when position and size already match, so frequent calls cost little.
  if (at.x == want.left && at.y == want.top && now->Width() == want.Width() &&
      now->Height() == want.Height())
    return;
  ui::MoveWindow(lyricHwnd_, want.left, want.top, want.Width(), want.Height());
  // The corner left of it is the view's to paint.
  const gdi::Rect c = ui::ScrollClientRect(GetHwnd());
  // The corner rectangle spans the full width from the lyric top down; the lyric window covers its
  // own part of it.
  const gdi::Rect corner{c.left, want.top, c.right, c.bottom};
  ui::InvalidateRect(GetHwnd(), &corner, false);
}

template <class Control> int16_t CNotesView<Control>::ClampedTrack(int track) const {
  const int tracks = core::TheSong().TrackCount();
  // With 5 tracks, 9 becomes 4 and -1 becomes 0; with no tracks the range is [0, 0], so the track
  // is 0.
  return static_cast<int16_t>(std::clamp(track, 0, std::max(0, tracks - 1)));
}

template <class Control> void CNotesView<Control>::StoreTrack() {
  // Only a CTambloDoc stores the track; any other document leaves it unstored.
  if (auto* doc = dynamic_cast<CTambloDoc*>(GetDocument()))
    doc->*field_ = static_cast<uint16_t>(track_);
}

template <class Control> void CNotesView<Control>::ShowTrack() {
  const int tracks = core::TheSong().TrackCount();
  // The selector's range follows the song's present track count, never below [0, 0].
  selector_.SetRange(0, std::max(0, tracks - 1));
  selector_.SetPosition(track_);
  char text[32];
  std::snprintf(text, sizeof text, "Trk: %i", static_cast<int>(track_));
  label_.SetText(text);
}

template <class Control> void CNotesView<Control>::OnInitialUpdate() {
  if (!notes_)
    return;
  ui::SetScrollBars(GetHwnd(), ui::WS_HSCROLL | ui::WS_VSCROLL);
  // The vertical bar acts as the zoom slider, from kZoomMin to kZoomMax pixels per measure.
  ui::ScrollInfo zoom;
  zoom.mask = ui::SIF_RANGE | ui::SIF_POS;
  zoom.min = kZoomMin;
  zoom.max = kZoomMax;
  zoom.pos = pixelsPerMeasure_;
  ui::SetScrollInfo(GetHwnd(), ui::SB_VERT, zoom);
  Layout();
  const auto* doc = dynamic_cast<const CTambloDoc*>(GetDocument());
  // The track comes from the document's field when there is a CTambloDoc, else 0, and is clamped
  // to the song.
  track_ = ClampedTrack(doc ? doc->*field_ : 0);
  notes_->SetMeasureLen(pixelsPerMeasure_);
  // Rows are placed for the first time after layout and measure length are set, so the control
  // sizes are final.
  PlaceRows(true);
  notes_->SetTrackAndTick(track_, 0);
  if (lyric_) {
    lyric_->SetMeasureLen(pixelsPerMeasure_);
    lyric_->SetTrackAndTick(kSongsTrack, track_, 0);
  }
  // Fills in the horizontal range, the track selector and the lyric position.
  OnUpdate(nullptr, kHintReloaded);
}

template <class Control> void CNotesView<Control>::OnUpdate(ui::View* sender, intptr_t hint) {
  (void)sender;
  (void)hint;
  if (!notes_)
    return;
  ui::ScrollInfo range;
  range.mask = ui::SIF_RANGE | ui::SIF_POS;
  range.min = 0;
  range.max = LastTick();
  // The position is clamped, so a song made shorter never leaves the thumb past the range's end.
  range.pos = static_cast<int32_t>(std::min<long>(notes_->GetStartTick(), LastTick()));
  ui::SetScrollInfo(GetHwnd(), ui::SB_HORZ, range);
  // The song may have lost tracks since the last update, so the track is clamped and stored again.
  track_ = ClampedTrack(track_);
  StoreTrack();
  ShowTrack();
  PlaceRows(false);
  notes_->SetTrackAndTick(track_, std::min<long>(notes_->GetStartTick(), LastTick()));
  if (lyric_)
    lyric_->SetTrackAndTick(kSongsTrack, track_, notes_->GetStartTick());
  // Comes after the controls are updated, so LyricRect is taken from their new state.
  PlaceLyric();
}

template <class Control> void CNotesView<Control>::OnDraw(gdi::Dc& dc) {
  // What the children leave: the strip right of the label and the corner
  // left of the lyric editor.
  const gdi::Rect c = ui::ScrollClientRect(GetHwnd());
  const gdi::Rect notes = NotesRect();
  // The strip above the notes control, including the part right of the label.
  dc.FillRect(gdi::Rect{c.left, c.top, c.right, notes.top}, kFace);
  if (lyricHeight_ > 0) {
    const gdi::Rect lyric = LyricRect();
    // The corner left of the lyric editor, which exists only when there is a lyric strip.
    dc.FillRect(gdi::Rect{c.left, lyric.top, lyric.left, c.bottom}, kFace);
  }
}

template <class Control> void CNotesView<Control>::SetTrack(int track) {
  track_ = ClampedTrack(track);
  StoreTrack();
  // Tick -1 keeps the control's start tick; CPRoll's SetTrackAndTick shows this.
  if (notes_)
    notes_->SetTrackAndTick(track_, -1);
  if (lyric_)
    lyric_->SetTrackAndTick(kSongsTrack, track_, -1);
  ShowTrack();
  PlaceLyric();
}

template <class Control> void CNotesView<Control>::ScrollTo(int64_t tick) {
  if (!notes_)
    return;
  // Both controls get the same start tick, clamped to [0, LastTick()], and the bar follows it.
  const long to = static_cast<long>(std::clamp<int64_t>(tick, 0, LastTick()));
  notes_->SetStartTick(to);
  if (lyric_)
    lyric_->SetStartTick(to);
  ui::SetScrollPos(GetHwnd(), ui::SB_HORZ, static_cast<int32_t>(to));
  PlaceLyric();
}

template <class Control> void CNotesView<Control>::ScrollBy(long ticks) {
  if (!notes_)
    return;
  // The scroll position is read back from the notes control, so the bar shows where its own
  // clamping left it.
  notes_->ScrollTicks(ticks);
  if (lyric_)
    lyric_->ScrollTicks(ticks);
  ui::SetScrollPos(GetHwnd(), ui::SB_HORZ, static_cast<int32_t>(notes_->GetStartTick()));
  PlaceLyric();
}

template <class Control> void CNotesView<Control>::Zoom(int pixels) {
  // The value is clamped to [kZoomMin, kZoomMax] before it is stored and passed to both controls.
  pixelsPerMeasure_ = static_cast<short>(std::clamp<int>(pixels, kZoomMin, kZoomMax));
  if (notes_)
    notes_->SetMeasureLen(pixelsPerMeasure_);
  if (lyric_)
    lyric_->SetMeasureLen(pixelsPerMeasure_);
  ui::SetScrollPos(GetHwnd(), ui::SB_VERT, pixelsPerMeasure_);
}

template <class Control> void CNotesView<Control>::OnHScroll(uint32_t code, win::Hwnd from) {
  // The track selector reports through WM_HSCROLL with its own window; only a final thumb position
  // changes the track, and other codes from it are ignored.
  if (from && from == selector_.GetHwnd()) {
    if (code == ui::SB_THUMBPOSITION)
      SetTrack(selector_.Position());
    return;
  }
  if (!notes_)
    return;
  const int64_t start = notes_->GetStartTick();
  // One line is 1/32 of the measure at the start tick and one page is the visible span, both at
  // least 1 tick. For example, a 1920-tick measure gives 60-tick lines.
  const int64_t line = std::max<int64_t>(1, MeasureTicks() / 32);
  const int64_t span = std::max<int64_t>(1, notes_->GetEndTick() - start);
  switch (code) {
  case ui::SB_LINEUP:
    ScrollTo(start - line);
    break;
  case ui::SB_LINEDOWN:
    ScrollTo(start + line);
    break;
  case ui::SB_PAGEUP:
    ScrollTo(start - span);
    break;
  case ui::SB_PAGEDOWN:
    ScrollTo(start + span);
    break;
  case ui::SB_THUMBTRACK:
  case ui::SB_THUMBPOSITION:
    // Ticks pass 16 bits: the 32-bit position of the drag.
    if (auto info = ui::GetScrollInfo(GetHwnd(), ui::SB_HORZ))
      ScrollTo(info->trackPos);
    break;
  case ui::SB_TOP:
    ScrollTo(0);
    break;
  case ui::SB_BOTTOM:
    // The start tick goes to the song's last tick.
    ScrollTo(LastTick());
    break;
  default:
    break;
  }
}

template <class Control> void CNotesView<Control>::OnVScroll(uint32_t code) {
  switch (code) {
  case ui::SB_LINEUP:
    // Line steps change the zoom by one pixel per measure and page steps by kZoomPage; Zoom clamps
    // both.
    Zoom(pixelsPerMeasure_ - 1);
    break;
  case ui::SB_LINEDOWN:
    Zoom(pixelsPerMeasure_ + 1);
    break;
  case ui::SB_PAGEUP:
    Zoom(pixelsPerMeasure_ - kZoomPage);
    break;
  case ui::SB_PAGEDOWN:
    Zoom(pixelsPerMeasure_ + kZoomPage);
    break;
  case ui::SB_THUMBTRACK:
  case ui::SB_THUMBPOSITION:
    if (auto info = ui::GetScrollInfo(GetHwnd(), ui::SB_VERT))
      Zoom(info->trackPos);
    break;
  default:
    break;
  }
}

template <class Control> void CNotesView<Control>::Follow() {
  // With no notes control or no GetCurTime in the link table, there is nothing to follow.
  if (!notes_ || !Link().GetCurTime)
    return;
  const core::CSongData& song = core::TheSong();
  if (!song.loaded)
    return;
  // A negative play time counts as 0 before it becomes a tick.
  const long tick = song.MsToTick(std::max<int32_t>(0, Link().GetCurTime()));
  // The subclass decides when the page turns; the mark is then drawn with -1 and afterwards with
  // the tick, the same -1 call ScrollTicks uses before it moves the view.
  if (TurnsPage(tick, notes_->GetStartTick(), notes_->GetEndTick()))
    ScrollTo(tick);
  notes_->DrawPPosMark(-1);
  notes_->DrawPPosMark(tick);
}

template <class Control> void CNotesView<Control>::PlayOrStopHere() {
  // Stops when playing; otherwise plays and, only if tamblo_Play returns 1 and JumpToPosition
  // exists, jumps to the notes control's start tick in ms.
  if (Playing()) {
    tamblo_Stop();
  } else if (notes_) {
    const int32_t ms = core::TheSong().TickToMs(static_cast<int32_t>(notes_->GetStartTick()));
    if (tamblo_Play() == 1 && Link().JumpToPosition)
      Link().JumpToPosition(static_cast<uint32_t>(std::max<int32_t>(0, ms)));
  }
  // The position change is posted whichever way the key went.
  PostPositionChanged();
}

template <class Control>
ui::LResult CNotesView<Control>::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  switch (message) {
  case win::WM_CREATE: {
    // The base handles creation first; its -1 or a child that cannot be made aborts the window.
    const ui::LResult r = ui::View::OnMessage(message, wParam, lParam);
    if (r == -1 || !MakeChildren())
      return -1;
    return r;
  }
  case win::WM_SIZE: {
    const ui::LResult r = ui::View::OnMessage(message, wParam, lParam);
    // Every new size lays the children out again.
    Layout();
    return r;
  }
  case ui::WM_HSCROLL:
    // lParam holds the sending scroll control's window, or 0 for the view's own bar.
    OnHScroll(ui::LowWord(wParam), static_cast<win::Hwnd>(lParam));
    return 0;
  case ui::WM_VSCROLL:
    OnVScroll(ui::LowWord(wParam));
    return 0;
  case win::WM_TIMER:
    if (wParam == kFollowTimer) {
      Follow();
      return 0;
    }
    break;
  case win::WM_COMMAND:
    // A child's change report refreshes every view of the document with kHintEdited.
    if (wParam == kSongChangedCommand) {
      if (ui::Document* doc = GetDocument())
        doc->UpdateAllViews(nullptr, kHintEdited);
      return 0;
    }
    if (wParam == ID_AUTOSYNC) {
      // The auto-sync command goes to the lyric editor when there is one.
      if (lyric_)
        lyric_->AutoSync();
      return 0;
    }
    break;
  case win::WM_KEYDOWN:
    switch (wParam) {
    case ui::VK_SPACE:
      PlayOrStopHere();
      return 0;
    case ui::VK_LEFT:
      ScrollBy(-kNotesKeyTicks);
      return 0;
    case ui::VK_RIGHT:
      ScrollBy(kNotesKeyTicks);
      return 0;
    case ui::VK_UP:
    case ui::VK_DOWN:
      // RowKey gets true for Up and false for Down.
      RowKey(wParam == ui::VK_UP);
      return 0;
    case ui::VK_DELETE:
      // Delete is forwarded to the lyric editor even when focus is elsewhere; it is handled here
      // even when there is no lyric window.
      if (lyricHwnd_)
        win::SendMessage(lyricHwnd_, win::WM_KEYDOWN, wParam, lParam);
      return 0;
    default:
      break;
    }
    break;
  default:
    break;
  }
  return ui::View::OnMessage(message, wParam, lParam);
}

// Explicit instantiation, so the member definitions in this file link for both views.
template class CNotesView<CPRoll>;
template class CNotesView<CStaff>;

} // namespace editor
