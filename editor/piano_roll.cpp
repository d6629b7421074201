/*
 * Implements the piano-roll notes control: a keyboard keyboardWidth_ wide at the left and, below
 * topMargin_, one row of rowHeight_ per note from topNote_ downward, with the chosen track's notes
 * drawn as bars from startTick_ at pixelsPerMeasure_ pixels per measure. XOfTick, YOfNote and
 * NoteAtY convert between ticks, notes and pixels, and every scroll and paint goes through them.
 * Pressing the mouse on the keyboard starts a preview: the control captures the mouse, sends a
 * program change and a note-on through the link table, and follows the pointer on mouse moves and
 * on a timer that also scrolls rows. The preview ends on button up, lost capture, focus loss or
 * destruction, always sending the note-off.
 */
#include "editor/piano_roll.h"

#include "core/player/tambloapp.h"
#include "core/songdata.h"
#include "editor/control_class.h"
#include "editor/editor.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/scroll_bar.h"
#include "platform/win/timer.h"
#include "platform/win/window.h"

#include <algorithm>

namespace editor {
namespace {

const wendra::MplayTable& Link() {
  return core::TheApp().linkTable;
}

bool IsBlackKey(int note) {
  // With C at 0, the black keys are at 1, 3, 6, 8 and 10.
  switch (note % 12) {
  case 1:
  case 3:
  case 6:
  case 8:
  case 10:
    return true;
  default:
    return false;
  }
}

void HLine(gdi::Dc& dc, int32_t x0, int32_t x1, int32_t y) {
  dc.MoveTo(x0, y);
  dc.LineTo(x1, y);
}

void VLine(gdi::Dc& dc, int32_t x, int32_t y0, int32_t y1) {
  dc.MoveTo(x, y0);
  dc.LineTo(x, y1);
}

} // namespace

CPRoll::CPRoll() = default;

CPRoll::~CPRoll() = default;

void CPRoll::LoadResources(const res::Bundle* module, int32_t id) {
  LoadResourceString(module, id);
}

int32_t CPRoll::ClientWidth() const {
  auto r = ui::GetClientRect(GetHwnd());
  return r ? r->Width() : 0;
}

int32_t CPRoll::ClientHeight() const {
  auto r = ui::GetClientRect(GetHwnd());
  return r ? r->Height() : 0;
}

void CPRoll::RecountRows() {
  // Only whole rows below the top margin count. For example, height 400, margin 16 and rows of 8
  // give 48 rows.
  visibleRows_ = static_cast<int16_t>(std::max(0, (ClientHeight() - topMargin_) / rowHeight_));
}

void CPRoll::InitPRoll(int note) {
  RecountRows();
  const int16_t tracks = core::TheSong().TrackCount();
  // The song may have fewer tracks than the stored one, so the track drops to the last one, or 0.
  if (track_ >= tracks)
    track_ = static_cast<int16_t>(std::max(0, tracks - 1));
  if (note == -1)
    topNote_ = static_cast<int16_t>(std::min((visibleRows_ - 128) / 2 + 127, 127));
  else
    topNote_ = static_cast<int16_t>(std::clamp(note, 0, 127));
  RepaintNotes();
}

void CPRoll::RepaintNotes() {
  if (!GetHwnd())
    return;
  // Right of the keyboard: the keyboard itself never changes with the data.
  const gdi::Rect r{keyboardWidth_ + 1, 0, std::max(ClientWidth(), keyboardWidth_ + 1),
                    ClientHeight()};
  ui::InvalidateRect(GetHwnd(), &r, false);
}

void CPRoll::SetTrackAndTick(short track, long tick) {
  // kMelodyTrack is replaced by the song's melody track; tick -1 keeps the start tick, and a
  // negative tick becomes 0.
  track_ = track == kMelodyTrack ? static_cast<int16_t>(core::TheSong().melodyTrack) : track;
  if (tick != -1)
    startTick_ = static_cast<int32_t>(std::max(0L, tick));
  RepaintNotes();
}

void CPRoll::SetStartTick(long tick) {
  // The tick is clamped to [0, INT32_MAX]; an unchanged start tick causes no repaint.
  const int32_t t = static_cast<int32_t>(std::clamp<long>(tick, 0, INT32_MAX));
  if (t == startTick_)
    return;
  startTick_ = t;
  RepaintNotes();
}

long CPRoll::GetStartTick() const {
  return startTick_;
}

int32_t CPRoll::MeasureTicks() const {
  const core::CSongData& song = core::TheSong();
  const int32_t len = song.MeasureLenAt(startTick_);
  if (len > 0)
    return len;
  // A song without a meter yet: a 4/4 measure, never a division by zero.
  return std::max(1, 4 * static_cast<int32_t>(song.ticksPerQuarter));
}

long CPRoll::GetEndTick() const {
  // Visible ticks are the pixels right of the keyboard times the ticks per measure, divided by the
  // pixels per measure, in 64 bits. For example, 640 px with a 40 px keyboard, 1920 ticks and 240
  // px give 4800 ticks past the start, capped at INT32_MAX.
  const int64_t span = int64_t{std::max(0, ClientWidth() - keyboardWidth_)} * MeasureTicks() /
                       std::max<int16_t>(pixelsPerMeasure_, 1);
  return static_cast<long>(std::min<int64_t>(startTick_ + span, INT32_MAX));
}

void CPRoll::SetMeasureLen(short pixels) {
  // Kept at least 1 pixel, so the zoom never collapses to zero.
  pixelsPerMeasure_ = std::max<short>(pixels, 1);
  RepaintNotes();
}

short CPRoll::GetMeasureLen() const {
  return pixelsPerMeasure_;
}

int64_t CPRoll::XOfTick(int64_t tick) const {
  // Every tick is scaled with the measure length at the start tick. For example, start 1000, tick
  // 1960, 240 px and 1920 ticks give keyboardWidth_ + 120; ticks before the start fall left of the
  // keyboard.
  return keyboardWidth_ + (tick - startTick_) * pixelsPerMeasure_ / MeasureTicks();
}

int32_t CPRoll::YOfNote(int note) const {
  // The top edge of the note's row; notes above topNote_ lie above the margin.
  return topMargin_ + (topNote_ - note) * rowHeight_;
}

int CPRoll::NoteAtY(int32_t y) const {
  // Inverse of YOfNote using integer division toward zero. For example, margin 16, rows of 8 and
  // top 87: y 20 gives 87 and y 24 gives 86. The result is clamped to 0..127.
  return std::clamp(topNote_ + (topMargin_ - y) / rowHeight_, 0, 127);
}

void CPRoll::DrawMarkLine(gdi::Dc& dc) {
  mark_.Invert(dc, keyboardWidth_, topMargin_, ClientHeight());
}

void CPRoll::DrawPPosMark(gdi::Dc& dc, long tick) {
  // The line is drawn only when the mark reports it needs drawing for the new tick.
  if (mark_.Aim(tick, [this](int64_t t) { return XOfTick(t); }))
    DrawMarkLine(dc);
}

void CPRoll::DrawPPosMark(long tick) {
  // Outside WM_PAINT the mark is drawn on a fresh DC; when none can be had, nothing is drawn.
  if (auto dc = ui::GetDc(GetHwnd()))
    DrawPPosMark(*dc, tick);
}

void CPRoll::Draw(gdi::Dc& dc) {
  const int32_t width = ClientWidth(), height = ClientHeight();
  const int32_t kb = keyboardWidth_;
  // Everything is painted here, since WM_ERASEBKGND skips erasing.
  dc.FillRect(gdi::Rect{0, 0, width, height}, kRollBackground);
  const gdi::Pen grey{gdi::kPsSolid, 1, kRollGridColour};
  const gdi::Pen black{gdi::kPsSolid, 1, gdi::Rgb(0, 0, 0)};
  const core::CSongData& song = core::TheSong();

  // The rows: a grey line between two rows, none above a C.
  gdi::Pen old = dc.SelectPen(grey);
  // Line i is the top of row i, which is note topNote_ − i; drawing stops when the notes run out
  // below 0.
  for (int i = 1; topMargin_ + i * rowHeight_ < height; ++i) {
    const int note = topNote_ - i; // the row whose top this line is
    if (note < 0)
      break;
    if (note % 12 != 0)
      HLine(dc, kb + 1, width, topMargin_ + i * rowHeight_);
  }
  // Measure lines from the first boundary after the start tick.
  const int32_t len = MeasureTicks();
  // Starts at the first measure boundary after the start tick.
  int32_t measure = song.TickToMeasure(startTick_) + 1;
  int32_t tick = song.MeasureToTick(measure);
  while (true) {
    const int64_t x = XOfTick(tick);
    if (x >= width)
      break;
    // Lines at or left of the keyboard edge are not drawn.
    if (x > kb)
      VLine(dc, static_cast<int32_t>(x), topMargin_, height);
    const int32_t next = song.MeasureToTick(++measure);
    // When the next boundary does not advance, the loop steps by the measure length and stops
    // before tick + len could pass INT32_MAX.
    if (next <= tick && tick > INT32_MAX - len)
      break;
    tick = next > tick ? next : tick + len;
  }

  // The keyboard.
  dc.SelectPen(black);
  // Every row that shows, the cut one at the bottom too.
  for (int i = 0; topMargin_ + i * rowHeight_ < height; ++i) {
    const int note = topNote_ - i;
    if (note < 0)
      break;
    const int32_t y = topMargin_ + i * rowHeight_;
    if (IsBlackKey(note)) {
      // A black key covers the left half of the keyboard.
      dc.FillRect(gdi::Rect{0, y, kb / 2, y + rowHeight_}, gdi::Rgb(0, 0, 0));
      // The white keys beside it meet at its middle.
      HLine(dc, kb / 2, kb, y + rowHeight_ / 2);
    } else if (note % 12 == 4 || note % 12 == 11) {
      // E-F and B-C meet without a black key between them.
      HLine(dc, 0, kb, y);
    }
    // Note 60 gets a dot of diameter rowHeight_ − 2 (at least 2) just left of the keyboard edge.
    if (note == 60) {
      const int32_t d = std::max(2, rowHeight_ - 2);
      const int32_t left = kb - 2 - d;
      dc.SelectBrush(gdi::SolidBrush(gdi::Rgb(0, 0, 0)));
      dc.Ellipse(left, y + 1, left + d, y + 1 + d);
    }
  }
  // The frame: top, bottom and the keyboard's edge.
  HLine(dc, 0, width, topMargin_);
  HLine(dc, 0, width, height - 1);
  VLine(dc, kb, topMargin_, height);
  dc.SelectPen(old);

  // The notes of the track from the first that may still sound at the
  // start tick to the first that begins past the right edge.
  if (song.loaded && song.HasTrack(track_)) {
    const auto& events = song.tracks[track_].events;
    // The longest sounding note sets how far before the start to search. For example, start 5000
    // and longest 1920 search from 3080, catching notes still held at the start.
    uint32_t longest = 0;
    for (const auto& e : events)
      if (e.IsSoundingNoteOn())
        longest = std::max(longest, e.duration);
    const int64_t from = std::max<int64_t>(0, int64_t{startTick_} - longest);
    const int64_t end = GetEndTick();
    dc.Save();
    // The clip keeps bars off the keyboard and the frame lines; Restore below undoes it.
    dc.IntersectClipRect(gdi::Rect{kb + 1, topMargin_ + 1, width, height - 1});
    for (size_t i = static_cast<size_t>(
             song.FindInsertIndex(track_, static_cast<int32_t>(from), core::kKindLineBreak));
         i < events.size(); ++i) {
      const core::SongEvent& e = events[i];
      // The early break relies on the track's events being in tick order.
      if (e.tick > end)
        break;
      // Notes above the top row are skipped here; notes below the window are skipped by the y
      // test.
      if (!e.IsSoundingNoteOn() || e.Data1() > topNote_)
        continue;
      const int64_t last = int64_t{e.tick} + e.duration;
      // Notes that end before the start tick are not drawn.
      if (last < startTick_)
        continue;
      const int64_t xs = XOfTick(e.tick), xe = XOfTick(last);
      const int32_t y = YOfNote(e.Data1());
      if (y >= height)
        continue;
      const int32_t left = static_cast<int32_t>(std::clamp<int64_t>(xs, kb + 1, width));
      // The right edge is at least one pixel past the left, so even a very short note shows, and
      // at most one past the width.
      const int32_t right = static_cast<int32_t>(std::clamp<int64_t>(xe, left + 1, width + 1));
      dc.FillRect(gdi::Rect{left, y + 1, right, y + rowHeight_}, kRollNoteColour);
      // The black ends where the note really begins and ends.
      if (xs >= kb + 1)
        dc.FillRect(gdi::Rect{left, y + 1, left + 1, y + rowHeight_}, gdi::Rgb(0, 0, 0));
      if (xe <= width)
        dc.FillRect(gdi::Rect{right - 1, y + 1, right, y + rowHeight_}, gdi::Rgb(0, 0, 0));
    }
    dc.Restore(-1);
  }

  // The mark where its tick now lies.
  if (mark_.Wiped([this](int64_t t) { return XOfTick(t); }))
    DrawMarkLine(dc);
}

void CPRoll::ScrollRowUp() {
  if (topNote_ >= 127)
    return;
  ++topNote_;
  // Rows move by one row height between the margin line and the bottom frame; UpdateWindow paints
  // the uncovered row at once.
  const gdi::Rect rows{0, topMargin_ + 1, ClientWidth(), ClientHeight() - 1};
  ui::ScrollWindow(GetHwnd(), 0, rowHeight_, &rows);
  ui::UpdateWindow(GetHwnd());
}

void CPRoll::ScrollRowDown() {
  if (topNote_ <= 0)
    return;
  --topNote_;
  const gdi::Rect rows{0, topMargin_ + 1, ClientWidth(), ClientHeight() - 1};
  ui::ScrollWindow(GetHwnd(), 0, -rowHeight_, &rows);
  ui::UpdateWindow(GetHwnd());
}

void CPRoll::ScrollTicks(long ticks) {
  const core::CSongData& song = core::TheSong();
  // The new start is clamped to [0, song end]; no change means no scroll.
  const int64_t last = std::max<int32_t>(song.endTick, 0);
  const int32_t target =
      static_cast<int32_t>(std::clamp<int64_t>(int64_t{startTick_} + ticks, 0, last));
  if (target == startTick_)
    return;
  const bool shown = mark_.Shown();
  // The mark is taken off before the pixels move and drawn again at its tick afterwards, so no
  // copy of it is scrolled along.
  if (shown)
    DrawPPosMark(-1);
  // The shift in pixels uses the same scale as XOfTick.
  const int64_t dx = int64_t{target - startTick_} * pixelsPerMeasure_ / MeasureTicks();
  const int32_t width = ClientWidth();
  startTick_ = target;
  const gdi::Rect area{keyboardWidth_ + 1, 0, width, ClientHeight()};
  // A shift smaller than the window moves the existing pixels; anything larger repaints the whole
  // note area.
  if (dx != 0 && dx < width && dx > -width)
    ui::ScrollWindow(GetHwnd(), static_cast<int32_t>(-dx), 0, &area);
  else
    ui::InvalidateRect(GetHwnd(), &area, false);
  ui::UpdateWindow(GetHwnd());
  if (shown)
    DrawPPosMark(mark_.Tick());
}

bool CPRoll::CanPreview() const {
  const core::CSongData& song = core::TheSong();
  return song.loaded && song.HasTrack(track_);
}

void CPRoll::Sound(int note) {
  const auto& link = Link();
  // Precondition: track_ is a track of the song; the callers check CanPreview first.
  const core::TrackSummary& summary = core::TheSong().tracks[track_].summary;
  const uint32_t channel = summary.channel & 0x0F;
  note = std::clamp(note, 0, 127);
  // The previous note gets a MIDI note-off before the new note-on with velocity 127, so only one
  // note sounds.
  if (soundingNote_ != kNoNote && link.SendMessage)
    link.SendMessage(0x80u | channel | uint32_t{soundingNote_} << 8);
  soundingNote_ = static_cast<uint8_t>(note);
  if (link.SendMessage)
    link.SendMessage(0x90u | channel | uint32_t(note) << 8 | 127u << 16);
}

void CPRoll::Silence() {
  if (soundingNote_ == kNoNote)
    return;
  const auto& link = Link();
  const core::CSongData& song = core::TheSong();
  // With the track gone, the note-off goes to channel 0.
  const uint32_t channel = song.HasTrack(track_) ? song.tracks[track_].summary.channel & 0x0F : 0;
  if (link.SendMessage)
    link.SendMessage(0x80u | channel | uint32_t{soundingNote_} << 8);
  soundingNote_ = kNoNote;
}

void CPRoll::StartPreview(int32_t y) {
  const auto& link = Link();
  previewing_ = true;
  mouseY_ = y;
  // Capture brings the button-up even from outside the window; the timer drives row scrolling and
  // the capture check.
  ui::SetCapture(GetHwnd());
  win::SetTimer(GetHwnd(), kPreviewTimer, kPreviewMs);
  // The MIDI device is opened first if the link reports it closed.
  if (link.CheckMidDevOpened && !link.CheckMidDevOpened() && link.OpenCloseMidDev)
    link.OpenCloseMidDev(1);
  const core::TrackSummary& summary = core::TheSong().tracks[track_].summary;
  const uint32_t channel = summary.channel & 0x0F;
  // A program above 127 is sent as 0 in the program change.
  const uint32_t program = summary.program > 127 ? 0 : summary.program;
  if (link.SendMessage)
    link.SendMessage(0xC0u | channel | program << 8);
  Sound(NoteAtY(y));
}

void CPRoll::FollowPreview() {
  if (!previewing_)
    return;
  // The song or the track may be gone under the held key.
  if (!CanPreview()) {
    EndPreview();
    return;
  }
  const int note = NoteAtY(mouseY_);
  // A new note sounds only when the pointer reaches another row.
  if (note != soundingNote_)
    Sound(note);
}

void CPRoll::EndPreview() {
  if (!previewing_)
    return;
  previewing_ = false;
  win::KillTimer(GetHwnd(), kPreviewTimer);
  Silence();
  // Capture is released only if this window still holds it.
  if (ui::GetCapture() == GetHwnd())
    ui::ReleaseCapture();
}

ui::LResult CPRoll::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  switch (message) {
  case win::WM_PAINT: {
    ui::Paint paint(GetHwnd());
    if (paint.IsValid())
      Draw(paint.Dc());
    return 0;
  }
  case win::WM_ERASEBKGND:
    // Non-zero says the background is done; Draw fills it, which avoids flicker.
    return 1;
  case win::WM_SIZE:
    RecountRows();
    break;
  case win::WM_SETCURSOR: {
    const gdi::Point p = ui::ScreenToClient(GetHwnd(), ui::GetCursorPos());
    // The keyboard cursor shows over the keyboard below the margin; without one in the editor's
    // cursor map, the base sets the cursor.
    if (p.x <= keyboardWidth_ && p.y > topMargin_) {
      const auto& cursors = TheEditor().cursors;
      auto it = cursors.find(kKeyboardCursor);
      if (it != cursors.end()) {
        ui::SetCursor(it->second);
        return 1;
      }
    }
    break;
  }
  case win::WM_LBUTTONDOWN: {
    const int32_t x = ui::XOfLParam(lParam), y = ui::YOfLParam(lParam);
    // A press starts a preview only on the keyboard, below the margin, with a loaded song and a
    // valid track.
    if (!previewing_ && x <= keyboardWidth_ && y > topMargin_ && CanPreview()) {
      StartPreview(y);
      return 0;
    }
    break;
  }
  case win::WM_MOUSEMOVE:
    if (previewing_) {
      mouseY_ = ui::YOfLParam(lParam);
      FollowPreview();
      return 0;
    }
    break;
  case win::WM_LBUTTONUP:
    if (previewing_) {
      EndPreview();
      return 0;
    }
    break;
  case win::WM_TIMER:
    if (wParam == kPreviewTimer) {
      // Another window took the mouse: no note is left sounding.
      if (ui::GetCapture() != GetHwnd()) {
        EndPreview();
        return 0;
      }
      // While held above the rows or below the window, each timer tick scrolls one row before the
      // note is followed.
      if (mouseY_ < topMargin_)
        ScrollRowUp();
      else if (mouseY_ >= ClientHeight())
        ScrollRowDown();
      FollowPreview();
      return 0;
    }
    break;
  case win::WM_KILLFOCUS:
  case win::WM_DESTROY:
    // Ends any preview, then still passes the message to the base.
    EndPreview();
    break;
  default:
    break;
  }
  return CControlBase::OnMessage(message, wParam, lParam);
}

bool RegisterPianoRollClass() {
  // The class is registered with the roll background colour.
  return RegisterControlClass<CPRoll>(kPianoRollClass, kRollBackground);
}

void UnregisterPianoRollClass() {
  win::UnregisterClass(kPianoRollClass);
}

} // namespace editor
