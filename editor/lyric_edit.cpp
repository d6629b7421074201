/*
 * Draws the lyric track of the song in memory on a tick axis and turns mouse and key input into
 * edits of that song. Recompute derives the measure length, the visible tick span and the event
 * range from startTick_, the client width and pixelsPerMeasure_, and the setters call it before
 * repainting. XOfTick, TickOfX and BoxOf map ticks to pixels with the same ratio. A left press
 * records the hit in drag_ and captures the mouse, mouse moves invert the dragged box, and the
 * release applies the move, resize or shift. Each edit is followed by a posted kLyricEdited to the
 * parent and a repaint.
 */
#include "editor/lyric_edit.h"

#include "core/player/tambloapp.h"
#include "core/songdata.h"
#include "editor/control_class.h"
#include "editor/editor.h"
#include "editor/lyric_text_dlg.h"
#include "editor/player_state.h"
#include "platform/gdi/font.h"
#include "platform/gdi/muldiv.h"
#include "platform/sys/codepage.h"
#include "platform/ui/modal/menu.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/scroll_bar.h"
#include "platform/win/dispatch.h"
#include "platform/win/window.h"

#include <algorithm>

namespace editor {
namespace {

constexpr int kTextPoints = 9;

// Event kinds from kKindLineBreak through 31 are drawn and hit as marks, not as syllables.
bool IsMarkKind(uint8_t kind) {
  return kind >= core::kKindLineBreak && kind <= 31;
}

gdi::Colour MarkColour(uint8_t kind) {
  switch (kind) {
  case core::kKindLineBreak:
    return kLineBreakColour;
  case core::kKindNextLine:
    return kNextLineColour;
  case core::kKindImage:
    return kImageMarkColour;
  default:
    return kOtherMarkColour;
  }
}

// Pixel coordinates of far-off ticks are clamped into the 16-bit range before they go into a
// rectangle or a drawing call.
int32_t ClampX(int64_t x) {
  return static_cast<int32_t>(std::clamp<int64_t>(x, INT16_MIN, INT16_MAX));
}

} // namespace

CLyricEdit::CLyricEdit() = default;

CLyricEdit::~CLyricEdit() = default;

void CLyricEdit::LoadResources(const res::Bundle* module, int32_t id) {
  LoadResourceString(module, id);
}

int32_t CLyricEdit::ClientWidth() const {
  auto r = ui::GetClientRect(GetHwnd());
  return r ? r->Width() : 0;
}

bool CLyricEdit::HasTrack() const {
  const core::CSongData& song = core::TheSong();
  return song.loaded && song.HasTrack(lyricTrack_);
}

bool CLyricEdit::CanEdit() const {
  return editable_ && !Playing() && core::TheSong().loaded;
}

// Never below 1, so the tick-to-pixel divisions cannot divide by zero.
int32_t CLyricEdit::MeasureTicks() const {
  return std::max(1, ticksPerMeasure_);
}

void CLyricEdit::Recompute() {
  const core::CSongData& song = core::TheSong();
  const int32_t len = song.loaded ? song.MeasureLenAt(startTick_) : 0;
  // A song without a meter yet: a 4/4 measure, never a division by zero.
  ticksPerMeasure_ = len > 0 ? len : std::max(1, 4 * static_cast<int32_t>(song.ticksPerQuarter));
  // Ticks covered by the client width: 480 pixels at 240 pixels per measure and 1920 ticks per
  // measure give 3840, so endTick_ is startTick_ + 3840, capped at INT32_MAX.
  const int64_t span =
      int64_t{std::max(0, ClientWidth())} * MeasureTicks() / std::max(1, pixelsPerMeasure_);
  endTick_ = static_cast<int32_t>(std::min<int64_t>(startTick_ + span, INT32_MAX));
  // firstEvent_ and lastEvent_ serve only the getters; drawing and hit tests call Visible again.
  const Range range = Visible();
  firstEvent_ = range.first;
  lastEvent_ = range.last;
}

CLyricEdit::Range CLyricEdit::Visible() const {
  if (!HasTrack())
    return {0, -1};
  // The song changes under the control: the range is taken afresh.
  const auto& events = core::TheSong().tracks[lyricTrack_].events;
  const int32_t count = static_cast<int32_t>(events.size());
  int32_t first = count;
  // first is the earliest event whose end reaches startTick_, so a syllable that began left of the
  // view but still lasts into it is included; the scan stops at the first such event.
  for (int32_t i = 0; i < count; ++i)
    if (int64_t{events[i].tick} + events[i].duration >= startTick_) {
      first = i;
      break;
    }
  if (first == count)
    return {0, -1};
  int32_t last = count - 1;
  // last is the first event starting after endTick_, which is included as well; when none does, it
  // is the track's last event.
  for (int32_t i = first; i < count; ++i)
    if (events[i].tick > static_cast<uint32_t>(endTick_)) {
      last = i;
      break;
    }
  return {first, last};
}

void CLyricEdit::Repaint() {
  if (GetHwnd())
    ui::InvalidateRect(GetHwnd(), nullptr, true);
}

void CLyricEdit::SetStartTick(long tick) {
  // Negative ticks become 0, and an unchanged tick skips the recompute and repaint.
  const int32_t t = static_cast<int32_t>(std::clamp<long>(tick, 0, INT32_MAX));
  if (t == startTick_)
    return;
  startTick_ = t;
  Recompute();
  Repaint();
}

long CLyricEdit::GetStartTick() const {
  return startTick_;
}

long CLyricEdit::GetEndTick() const {
  return endTick_;
}

void CLyricEdit::SetGrid(int flag) {
  outline_ = flag;
  Repaint();
}

void CLyricEdit::SetEditable(int flag, int repaint) {
  editable_ = flag;
  if (repaint == 1)
    Repaint();
}

void CLyricEdit::SetTrackAndTick(short lyricTrack, short melodyTrack, long tick) {
  const core::CSongData& song = core::TheSong();
  // kSongsTrack picks the song's own lyric track only when lyrics are present, otherwise track 0.
  if (lyricTrack == kSongsTrack)
    lyricTrack_ = song.lyricsPresent ? song.lyricTrack : 0;
  else
    lyricTrack_ = lyricTrack;
  melodyTrack_ = melodyTrack == kSongsTrack ? static_cast<int16_t>(song.melodyTrack) : melodyTrack;
  if (tick != -1)
    startTick_ = static_cast<int32_t>(std::clamp<long>(tick, 0, INT32_MAX));
  Recompute();
  Repaint();
}

void CLyricEdit::SetMeasureLen(short pixels) {
  pixelsPerMeasure_ = std::max<int32_t>(pixels, 1);
  Recompute();
  Repaint();
}

short CLyricEdit::GetMeasureLen() const {
  return static_cast<short>(pixelsPerMeasure_);
}

void CLyricEdit::AutoSync() {
  if (!HasTrack() || Playing() || !editable_)
    return;
  core::TheSong().AutoSyncLyrics(lyricTrack_, melodyTrack_, startTick_, -1);
  Notify();
  Repaint();
}

void CLyricEdit::ScrollTicks(long ticks) {
  const core::CSongData& song = core::TheSong();
  // The target stays between 0 and the song's end tick, and a negative end counts as 0.
  const int64_t last = std::max<int32_t>(song.endTick, 0);
  const int32_t target =
      static_cast<int32_t>(std::clamp<int64_t>(int64_t{startTick_} + ticks, 0, last));
  if (target == startTick_)
    return;
  // Pixels the content moves, taken with the old measure length: 480 ticks at 240 pixels per
  // 1920-tick measure give dx 60, so the window scrolls 60 pixels left and only the uncovered
  // strip repaints. A move of a full width or more repaints everything.
  const int64_t dx = int64_t{target - startTick_} * pixelsPerMeasure_ / MeasureTicks();
  startTick_ = target;
  Recompute();
  const int32_t width = ClientWidth();
  if (dx != 0 && dx < width && dx > -width)
    ui::ScrollWindow(GetHwnd(), static_cast<int32_t>(-dx), 0, nullptr);
  else
    Repaint();
  ui::UpdateWindow(GetHwnd());
}

int64_t CLyricEdit::XOfTick(int64_t tick) const {
  return (tick - startTick_) * pixelsPerMeasure_ / MeasureTicks();
}

int32_t CLyricEdit::TickOfX(int32_t x) const {
  const int64_t t = startTick_ + int64_t{x} * MeasureTicks() / std::max(1, pixelsPerMeasure_);
  return static_cast<int32_t>(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
}

gdi::Rect CLyricEdit::BoxOf(const core::SongEvent& e) const {
  const int64_t x = XOfTick(e.tick);
  // A zero-length event gets width 0; Draw and Press widen such boxes to 1 pixel where they need
  // it.
  const int64_t width = int64_t{e.duration} * pixelsPerMeasure_ / MeasureTicks();
  return gdi::Rect{ClampX(x), bandTop_, ClampX(x + width), bandTop_ + bandHeight_};
}

std::vector<CLyricEdit::MarkPlace> CLyricEdit::MarkPlaces() const {
  std::vector<MarkPlace> places;
  if (!HasTrack())
    return places;
  const auto& events = core::TheSong().tracks[lyricTrack_].events;
  const int32_t diameter = 2 * markRadius_;
  // The top row's centre: the marks' band begins one diameter below the
  // syllables'.
  const int32_t top = bandTop_ + bandHeight_ + diameter + markRadius_;
  const Range range = Visible();
  for (int32_t i = range.first; i <= range.last; ++i) {
    if (!IsMarkKind(events[i].kind))
      continue;
    const int32_t x = ClampX(XOfTick(events[i].tick));
    // With radius 4 the top row's centre is 4 + 20 + 8 + 4 = 36, and marks at x 100, 103 and 106
    // stack at y 36, 44 and 52, since each is compared only with the mark before it.
    int32_t y = top;
    // A mark that would overlap the one before goes below it.
    if (!places.empty() && std::abs(x - places.back().x) <= markRadius_)
      y = places.back().y + diameter;
    places.push_back({i, x, y});
  }
  return places;
}

CLyricEdit::Hit CLyricEdit::HitTest(int32_t x, int32_t y, bool control) const {
  Hit hit;
  if (!HasTrack())
    return hit;
  const auto& events = core::TheSong().tracks[lyricTrack_].events;
  // Points at or above the band's bottom test only syllables, and points below it test only marks.
  if (y <= bandTop_ + bandHeight_) {
    const Range range = Visible();
    for (int32_t i = range.first; i <= range.last; ++i) {
      if (events[i].kind != core::kKindSyllable)
        continue;
      const gdi::Rect box = BoxOf(events[i]);
      if (x < box.left || x > box.right)
        continue;
      const int32_t width = box.Width();
      int code;
      // The edge zones shrink with the box. Under 2 pixels the box is all edge: its left pixel is
      // the left edge and the rest the right. From 2 to 4 pixels one middle pixel moves. From 5
      // pixels the two outer pixels on each side are edges, so in a box 100..110, x 101 is left,
      // 109 right and 105 move.
      if (width < 2) {
        code = x == box.left ? kHitLeft : kHitRight;
      } else if (width < 5) {
        const int32_t middle = box.left + width / 2;
        code = x < middle ? kHitLeft : x == middle ? kHitMove : kHitRight;
      } else {
        code = x < box.left + 2 ? kHitLeft : x > box.right - 2 ? kHitRight : kHitMove;
      }
      if (code == kHitMove && control)
        code = kHitShift;
      // The first syllable whose box spans x wins, so where boxes overlap the earlier event is
      // hit.
      return {code, i};
    }
    return hit;
  }
  for (const MarkPlace& m : MarkPlaces())
    if (std::abs(x - m.x) <= markRadius_ && std::abs(y - m.y) <= markRadius_)
      return {kHitMark, m.index};
  return hit;
}

std::shared_ptr<const gdi::Font> CLyricEdit::TextFont() {
  // The font is made once and cached; Draw selects it on each paint.
  if (font_)
    return font_;
  gdi::LogFont f;
  int dpi = gdi::kLogPixels;
  if (auto dc = ui::GetDc(GetHwnd()))
    dpi = dc->DeviceCaps(gdi::DeviceCap::LogPixelsY);
  // Nine points at the window's vertical DPI, negative for a character height: at 96 DPI MulDiv(9,
  // 96, 72) gives -12. Without a DC the default kLogPixels is used.
  f.height = -gdi::MulDiv(kTextPoints, dpi, 72);
  f.charSet = gdi::CharSetOfCodePage(sys::kDefaultCodePage); // the song's texts
  font_ = gdi::Font::Create(f);
  return font_;
}

void CLyricEdit::Draw(gdi::Dc& dc) {
  auto client = ui::GetClientRect(GetHwnd());
  if (!client)
    return;
  // The background is filled here because WM_ERASEBKGND is swallowed.
  dc.FillRect(*client, kLyricBackground);
  if (!HasTrack())
    return;
  const core::CSongData& song = core::TheSong();
  const auto& events = song.tracks[lyricTrack_].events;
  if (auto font = TextFont())
    dc.SelectFont(font);
  dc.SetBkMode(gdi::kTransparent);
  dc.SetTextColor(gdi::Rgb(0, 0, 0));
  std::string text;
  const Range range = Visible();
  for (int32_t i = range.first; i <= range.last; ++i) {
    const core::SongEvent& e = events[i];
    if (e.kind != core::kKindSyllable)
      continue;
    const gdi::Rect box = BoxOf(e);
    song.CopyEventText(e, text);
    if (!text.empty() && box.Width() > 0)
      dc.ExtTextOut(box.left + 1, box.top + 2, gdi::kEtoClipped, &box, text);
    if (outline_)
      dc.FrameRect(gdi::Rect{box.left, box.top, std::max(box.right, box.left + 1), box.bottom},
                   kLyricOutline);
  }
  if (!editable_)
    return;
  const gdi::Pen guide{gdi::kPsSolid, 1, kLyricOutline};
  const gdi::Pen oldPen = dc.SelectPen(guide);
  // The old pen and brush are kept so they can be restored after the marks; each mark selects a
  // pen and brush of its own colour.
  const gdi::Brush oldBrush = dc.SelectBrush(gdi::SolidBrush(kLyricBackground));
  for (const MarkPlace& m : MarkPlaces()) {
    const gdi::Colour colour = MarkColour(events[m.index].kind);
    if (outline_) {
      dc.SelectPen(guide);
      dc.MoveTo(m.x, m.y - markRadius_ - 3);
      dc.LineTo(m.x, m.y + markRadius_ + 3);
    }
    dc.SelectPen(gdi::Pen{gdi::kPsSolid, 1, colour});
    dc.SelectBrush(gdi::SolidBrush(colour));
    dc.Ellipse(m.x - markRadius_, m.y - markRadius_, m.x + markRadius_, m.y + markRadius_);
  }
  dc.SelectPen(oldPen);
  dc.SelectBrush(oldBrush);
  // A repaint during a drag inverts the box again, so the InvertBand calls that follow still pair
  // up and leave the picture as it was.
  if (!drag_.band.IsEmpty())
    dc.InvertRect(drag_.band);
}

void CLyricEdit::Notify() {
  // Posted, not sent, so the parent handles the change after the current message; lParam carries
  // this control's window.
  if (const win::Hwnd parent = win::GetParent(GetHwnd()))
    win::PostMessage(parent, win::WM_COMMAND, kLyricEdited, static_cast<win::LParam>(GetHwnd()));
}

bool CLyricEdit::EnsureLyricTrack(bool* made) {
  *made = false;
  core::CSongData& song = core::TheSong();
  if (!song.loaded)
    return false;
  // An existing lyric track is used as it is. Otherwise a track is appended and made the lyric
  // track, and it is removed again when that fails.
  if (song.lyricsPresent && song.HasTrack(song.lyricTrack))
    return true;
  if (!song.InsertTrack(-1))
    return false;
  const int16_t track = static_cast<int16_t>(song.TrackCount() - 1);
  if (!song.SetLyricTrack(track)) {
    song.DeleteTrack(track);
    return false;
  }
  lyricTrack_ = track;
  *made = true;
  Recompute();
  return true;
}

void CLyricEdit::InvertBand() {
  // Inverting the same band twice restores its pixels, which is how the drag erases and redraws
  // the box.
  if (drag_.band.IsEmpty())
    return;
  if (auto dc = ui::GetDc(GetHwnd()))
    dc->InvertRect(drag_.band);
}

bool CLyricEdit::SetCursorFor(int code) {
  uint32_t id = 0;
  switch (code) {
  case kHitMove:
    id = kMoveCursor;
    break;
  case kHitLeft:
    id = kLeftCursor;
    break;
  case kHitRight:
    id = kRightCursor;
    break;
  case kHitShift:
    id = kShiftCursor;
    break;
  case kHitMark:
    id = kMarkCursor;
    break;
  default:
    break;
  }
  const auto& cursors = TheEditor().cursors;
  // Codes without a cursor id, and ids missing from the editor's cursor map, get the arrow. The
  // result is always true, so WM_SETCURSOR reports the cursor as set.
  auto it = id ? cursors.find(id) : cursors.end();
  ui::SetCursor(it != cursors.end() ? it->second : ui::LoadCursor(ui::IDC_ARROW));
  return true;
}

void CLyricEdit::Press(int32_t x, int32_t y, bool control) {
  const Hit hit = HitTest(x, y, control);
  // Capture keeps the button-up coming to this control even outside its window, and focus lets
  // Delete reach DeletePressed.
  ui::SetCapture(GetHwnd());
  ui::SetFocus(GetHwnd());
  drag_ = Drag{};
  drag_.code = hit.code;
  drag_.index = hit.index;
  drag_.pressTick = TickOfX(x);
  drag_.last = gdi::Point{x, y};
  // Only moves and shifts show an inverted box; edge drags and marks show only their cursor.
  if (hit.code == kHitMove || hit.code == kHitShift) {
    drag_.band = BoxOf(core::TheSong().tracks[lyricTrack_].events[hit.index]);
    if (drag_.band.Width() < 1)
      drag_.band.right = drag_.band.left + 1;
    InvertBand();
  }
  SetCursorFor(hit.code);
}

void CLyricEdit::Release(int32_t x) {
  if (ui::GetCapture() == GetHwnd())
    ui::ReleaseCapture();
  // drag_ is copied first, and InvertBand runs before the reset because it reads drag_.band to
  // erase the box.
  const Drag drag = drag_;
  InvertBand();
  drag_ = Drag{};
  // The song may have changed during the drag, so the editing rights and the track are checked
  // again.
  if (drag.code == kHitNone || !CanEdit() || !HasTrack())
    return;
  core::CSongData& song = core::TheSong();
  // The event pressed must still be the one of its kind there.
  const core::SongEvent* e = song.Event(lyricTrack_, drag.index);
  if (!e || (drag.code == kHitMark) != IsMarkKind(e->kind) ||
      (drag.code != kHitMark && e->kind != core::kKindSyllable))
    return;
  const int64_t tick = e->tick, length = e->duration;
  // The event never goes before tick 0.
  int64_t delta = std::max<int64_t>(int64_t{TickOfX(x)} - drag.pressTick, -tick);
  // A left-edge drag is capped at the length so the start cannot pass the end. Example: tick 480
  // and length 120 dragged by -600 give delta -480, so the syllable starts at 0 with length 600;
  // dragged by +200 it gives delta 120, length 0 at tick 600.
  if (drag.code == kHitLeft)
    delta = std::min(delta, length);
  // A right-edge drag changes only the length, never below 0, and the tick stays.
  const int64_t newLength = drag.code == kHitRight ? std::max<int64_t>(length + delta, 0) : length;
  // A click without movement is no edit.
  if (delta == 0 || (drag.code == kHitRight && newLength == length)) {
    Repaint();
    return;
  }
  bool made = false;
  if (!EnsureLyricTrack(&made))
    return;
  if (made) {
    // The index was taken on a track that is no longer shown.
    Notify();
    Repaint();
    return;
  }
  const int32_t index = drag.index;
  // For the left edge the length is set before the move, and both steps use the index taken at the
  // press.
  switch (drag.code) {
  case kHitMove:
  case kHitMark:
    song.MoveEvent(lyricTrack_, index, static_cast<int32_t>(tick + delta));
    break;
  case kHitLeft:
    // The end stays where it was.
    song.SetEventLength(lyricTrack_, index, static_cast<int32_t>(length - delta));
    song.MoveEvent(lyricTrack_, index, static_cast<int32_t>(tick + delta));
    break;
  case kHitRight:
    song.SetEventLength(lyricTrack_, index, static_cast<int32_t>(newLength));
    break;
  case kHitShift:
    song.ShiftEvents(lyricTrack_, index, -1, static_cast<int32_t>(delta));
    break;
  default:
    break;
  }
  Recompute();
  Notify();
  Repaint();
}

void CLyricEdit::DeletePressed() {
  // Delete acts only while a move or mark press is held, on the pressed event. The box is erased
  // and the press cleared first, so the release that follows does nothing.
  if (drag_.code != kHitMove && drag_.code != kHitMark)
    return;
  if (!CanEdit() || !HasTrack())
    return;
  const int32_t index = drag_.index;
  InvertBand();
  drag_.code = kHitNone;
  drag_.band = gdi::Rect{};
  if (!core::TheSong().DeleteEvent(lyricTrack_, index))
    return;
  Recompute();
  Notify();
  Repaint();
}

void CLyricEdit::DoubleClick(int32_t x, int32_t y, bool control) {
  drag_ = Drag{};
  core::CSongData& song = core::TheSong();
  if (!CanEdit())
    return;
  const Hit hit = HitTest(x, y, control);
  const int32_t tick = std::max(0, TickOfX(x));
  // Codes 1 to 4 all lie on a syllable's box; a mark counts as empty space here.
  const bool onSyllable = hit.code >= kHitMove && hit.code <= kHitShift;
  std::string text;
  if (onSyllable)
    song.GetEventText(lyricTrack_, hit.index, text);
  // The syllable's text is offered for editing, and any result other than the two insert choices
  // cancels.
  const int result = RunLyricTextDialog(text, GetHwnd());
  if (result != kLyricTextSpreadResult && result != kLyricTextOneResult)
    return;
  // The dialog ran the host's messages: the song may have changed meanwhile.
  if (!CanEdit())
    return;
  bool made = false;
  if (!EnsureLyricTrack(&made))
    return;
  // A new track voids the pressed index, so the text goes in as new at the clicked tick.
  const core::SongEvent* e = onSyllable && !made ? song.Event(lyricTrack_, hit.index) : nullptr;
  if (e && e->kind != core::kKindSyllable)
    e = nullptr;
  int done = 0;
  if (e && result == kLyricTextOneResult) {
    done = song.SetEventText(lyricTrack_, hit.index, text);
  } else if (e) {
    // The syllable's span takes the new ones; when they cannot go in, the
    // old one comes back.
    const int32_t from = static_cast<int32_t>(e->tick);
    const int32_t duration = static_cast<int32_t>(std::min<uint32_t>(e->duration, INT32_MAX));
    std::string old;
    song.GetEventText(lyricTrack_, hit.index, old);
    // An empty text leaves the syllable untouched. Example: a syllable at 960 lasting 240 is
    // deleted and the text spread over 960 to 1200; if that fails, the old text goes back at 960
    // with length 240.
    if (!text.empty() && song.DeleteEvent(lyricTrack_, hit.index)) {
      done = song.InsertLyricRange(
          lyricTrack_, from,
          static_cast<int32_t>(std::min<int64_t>(int64_t{from} + duration, INT32_MAX - 1)), text);
      if (!done)
        done = song.InsertLyric(lyricTrack_, from, duration, old);
    }
  } else if (!text.empty()) {
    if (result == kLyricTextOneResult) {
      // A single syllable put at empty space lasts half a quarter note.
      done = song.InsertLyric(lyricTrack_, tick, song.ticksPerQuarter / 2, text);
    } else {
      int32_t next = INT32_MAX;
      // Spreading at empty space fills from the tick up to the position FindEventAt reports in
      // next, or to INT32_MAX when it reports -1.
      song.FindEventAt(lyricTrack_, tick, 1 | 4, nullptr, &next);
      done = song.InsertLyricRange(lyricTrack_, tick, next == -1 ? INT32_MAX : next, text);
    }
  }
  Recompute();
  // A newly made track is reported even when nothing was inserted.
  if (done || made)
    Notify();
  Repaint();
}

void CLyricEdit::InsertMarks(uint16_t command) {
  if (!CanEdit())
    return;
  bool made = false;
  if (!EnsureLyricTrack(&made))
    return;
  core::CSongData& song = core::TheSong();
  // The tick comes from the last right click below the band and is never negative.
  const int32_t tick = std::max(0, pendingMarkTick_);
  switch (command) {
  case ID_LYRIC_EMPTY_LINE:
    // An empty line is two line breaks at the same tick.
    song.AddEvent(lyricTrack_, tick, 0, 0, 0, core::kKindLineBreak);
    song.AddEvent(lyricTrack_, tick, 0, 0, 0, core::kKindLineBreak);
    break;
  case ID_LYRIC_LINE_BREAK:
    song.AddEvent(lyricTrack_, tick, 0, 0, 0, core::kKindLineBreak);
    break;
  case ID_LYRIC_NEXT_LINE:
    song.AddEvent(lyricTrack_, tick, 0, 0, 0, core::kKindNextLine);
    break;
  case ID_LYRIC_DISPLAY_MARK: {
    // The request text is empty: the mark's action says what to show.
    const char empty = '\0';
    song.InsertEvent(lyricTrack_, tick, 0, 1, &empty, core::kKindImage);
    break;
  }
  default:
    return;
  }
  Recompute();
  Notify();
  Repaint();
}

void CLyricEdit::FitToMelody(int32_t tick) {
  core::CSongData& song = core::TheSong();
  if (!song.HasTrack(melodyTrack_))
    return;
  int32_t rangeStart = 0, rangeEnd = INT32_MAX;
  const int32_t syllable = song.FindEventAt(lyricTrack_, tick, 1 | 4, &rangeStart, &rangeEnd);
  const int32_t note = song.FindEventAt(melodyTrack_, tick, 0);
  if (syllable < 0 || note < 0)
    return;
  const core::SongEvent& n = *song.Event(melodyTrack_, note);
  const int64_t noteEnd = int64_t{n.tick} + n.duration;
  // The tick must fall inside the note found, its end excluded.
  if (tick < static_cast<int64_t>(n.tick) || tick >= noteEnd)
    return;
  // Example: a note at 960 lasting 480 with rangeStart 900 and rangeEnd 1200 gives start 960 and
  // length min(480, 240) = 240.
  const int64_t start = std::max<int64_t>(rangeStart, n.tick);
  const int64_t length = std::min<int64_t>(n.duration, int64_t{rangeEnd} - start);
  if (length > 0) {
    song.SetEventLength(lyricTrack_, syllable, static_cast<int32_t>(length));
    song.MoveEvent(lyricTrack_, syllable, static_cast<int32_t>(start));
    Recompute();
  }
  // The parent is told even when no length could be set.
  Notify();
  Repaint();
}

void CLyricEdit::RightClick(int32_t x, int32_t y) {
  if (!CanEdit())
    return;
  // Below the band a right click opens the mark menu for the tick under the pointer; on a syllable
  // it fits that syllable to the melody.
  if (y > bandTop_ + bandHeight_) {
    pendingMarkTick_ = TickOfX(x);
    const EditorApp& app = TheEditor();
    if (!app.popupMenu || app.popupMenu->items.empty())
      return;
    const gdi::Point at = ui::ClientToScreen(GetHwnd(), gdi::Point{x, y});
    // TPM_RETURNCMD makes the menu return the chosen command, 0 for none, so only a real choice
    // reaches InsertMarks.
    const int command = ui::TrackPopupMenu(
        app.popupMenu->SubMenu(0), ui::TPM_RETURNCMD | ui::TPM_RIGHTBUTTON, at.x, at.y, GetHwnd());
    if (command > 0)
      InsertMarks(static_cast<uint16_t>(command));
    return;
  }
  const Hit hit = HitTest(x, y, false);
  if (hit.code >= kHitMove && hit.code <= kHitShift)
    FitToMelody(std::max(0, TickOfX(x)));
}

ui::LResult CLyricEdit::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  // Coordinates are read for every message but used only by the mouse ones.
  const int32_t x = ui::XOfLParam(lParam), y = ui::YOfLParam(lParam);
  switch (message) {
  case win::WM_CREATE:
    Recompute();
    break;
  case win::WM_PAINT: {
    ui::Paint paint(GetHwnd());
    if (paint.IsValid())
      Draw(paint.Dc());
    return 0;
  }
  case win::WM_ERASEBKGND:
    // Nonzero reports the background as erased; Draw fills the whole area itself.
    return 1;
  case win::WM_SIZE:
    Recompute();
    break;
  case win::WM_SETCURSOR: {
    // WM_SETCURSOR carries no position, so the last mouse position stored by WM_MOUSEMOVE is
    // tested.
    const int code =
        drag_.code != kHitNone ? drag_.code : HitTest(drag_.last.x, drag_.last.y, false).code;
    // At rest only the edges show a cursor of their own.
    if (drag_.code != kHitNone || code == kHitLeft || code == kHitRight)
      return SetCursorFor(code) ? 1 : 0;
    break;
  }
  case win::WM_LBUTTONDOWN:
    // The control handles its own press: the parent does not see it.
    if (editable_ && !Playing()) {
      Press(x, y, (wParam & ui::MK_CONTROL) != 0);
      return 0;
    }
    break;
  case win::WM_MOUSEMOVE:
    // Only a move drag's box follows the mouse; a shift's box stays where it was pressed.
    if (drag_.code == kHitMove && !drag_.band.IsEmpty()) {
      InvertBand();
      const int32_t dx = x - drag_.last.x;
      drag_.band.left += dx;
      drag_.band.right += dx;
      InvertBand();
    }
    drag_.last = gdi::Point{x, y};
    if (drag_.code != kHitNone) {
      SetCursorFor(drag_.code);
    } else {
      const int code = HitTest(x, y, false).code;
      SetCursorFor(code == kHitLeft || code == kHitRight ? code : kHitNone);
    }
    break;
  case win::WM_LBUTTONUP:
    // A button-up with capture but no press code still goes to Release, so the capture is let go.
    if (drag_.code != kHitNone || ui::GetCapture() == GetHwnd()) {
      Release(x);
      return 0;
    }
    break;
  case win::WM_LBUTTONDBLCLK:
    DoubleClick(x, y, (wParam & ui::MK_CONTROL) != 0);
    return 0;
  case win::WM_RBUTTONDOWN:
    RightClick(x, y);
    return 0;
  case win::WM_KEYDOWN:
    if (wParam == ui::VK_DELETE) {
      DeletePressed();
      return 0;
    }
    break;
  case win::WM_COMMAND:
    // Mark commands may also come from outside the pop-up; they use the tick of the last right
    // click.
    if (wParam >= ID_LYRIC_EMPTY_LINE && wParam <= ID_LYRIC_DISPLAY_MARK) {
      InsertMarks(static_cast<uint16_t>(wParam));
      return 0;
    }
    break;
  default:
    break;
  }
  return CControlBase::OnMessage(message, wParam, lParam);
}

bool RegisterLyricEditClass() {
  return RegisterControlClass<CLyricEdit>(kLyricEditClass, kLyricBackground);
}

void UnregisterLyricEditClass() {
  win::UnregisterClass(kLyricEditClass);
}

} // namespace editor
