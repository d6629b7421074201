/*
 * Draws one track of the song as notes on a five-line staff in a symbol font, with a clef, key and
 * meter head on the left. Rebuild turns the track's events into layout_ items and a measure
 * length; RecountRange turns the start tick, width and zoom into the visible tick and item range.
 * Paint draws through the StaffCanvas interface, which DcStaffCanvas maps onto a DC. Setters
 * update these cached values and invalidate, while ScrollTicks moves the pixels it can keep. The
 * play mark is an inverted line, so repaint and scroll paths take it off or redraw it.
 */
#include "editor/staff.h"

#include "core/player/tambloapp.h"
#include "core/songdata.h"
#include "editor/control_class.h"
#include "editor/staff_pitch.h"
#include "platform/gdi/muldiv.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/scroll_bar.h"
#include "platform/win/window.h"

#include <algorithm>

namespace editor {
namespace {

// The entry of a signature list in force at tick, or nullptr before the
// first.
const core::SignatureEntry* EntryAt(const std::vector<core::SignatureEntry>& list, int32_t tick) {
  const core::SignatureEntry* found = nullptr;
  for (const core::SignatureEntry& e : list) {
    // The loop stops at the first entry later than tick, so it takes the list as sorted by tick;
    // an entry exactly at tick counts.
    if (e.tick > tick)
      break;
    found = &e;
  }
  return found;
}

int32_t Clamp16(int64_t x) {
  // Ticks far off screen map to very large x; this keeps the coordinates sent to drawing calls
  // within 16 bits.
  return static_cast<int32_t>(std::clamp<int64_t>(x, INT16_MIN, INT16_MAX));
}

} // namespace

void DcStaffCanvas::Glyph(uint8_t code, int32_t x, int32_t y) {
  // Each glyph is one byte code of the symbol font, drawn as a one-character string.
  const char byte = static_cast<char>(code);
  dc_.TextOut(x, y, std::string_view(&byte, 1));
}

void DcStaffCanvas::VLine(int32_t x, int32_t top, int32_t bottom, gdi::Colour colour) {
  // A one-pixel-wide filled rectangle: top is included, bottom is not.
  dc_.FillRect(gdi::Rect{x, top, x + 1, bottom}, colour);
}

void DcStaffCanvas::TieArc(const gdi::Rect& box) {
  const int32_t cy = (box.top + box.bottom) / 2;
  const gdi::Pen old = dc_.SelectPen(gdi::Pen{gdi::kPsSolid, 1, kStaffInk});
  // Counter-clockwise from the left end through the bottom to the right.
  dc_.Arc(box.left, box.top, box.right, box.bottom, box.left, cy, box.right, cy);
  dc_.SelectPen(old);
}

void DcStaffCanvas::ClipRightOf(int32_t x) {
  const gdi::Rect all = dc_.ClipBox();
  // The max keeps the rectangle from turning inside out when x lies right of the clip box.
  dc_.IntersectClipRect(gdi::Rect{x, all.top, std::max(x, all.right), all.bottom});
}

CStaff::CStaff() = default;

CStaff::~CStaff() = default;

void CStaff::LoadResources(const res::Bundle*, int32_t) {}

int32_t CStaff::ClientWidth() const {
  auto r = ui::GetClientRect(GetHwnd());
  return r ? r->Width() : 0;
}

int32_t CStaff::ClientHeight() const {
  auto r = ui::GetClientRect(GetHwnd());
  return r ? r->Height() : 0;
}

void CStaff::MakeFont() {
  gdi::LogFont lf;
  // A negative height asks for a character height in pixels, converted from points at kLogPixels
  // per inch.
  lf.height = -gdi::MulDiv(kStaffFontPoints, gdi::kLogPixels, 72);
  lf.charSet = gdi::kSymbolCharSet;
  // Whole pixels: the staff's lines join seamlessly however far they scroll.
  lf.quality = gdi::kNonAntialiasedQuality;
  lf.SetFaceName(kStaffFontFace);
  font_ = gdi::Font::Create(lf);
  // Zeroed first, so a failed font leaves every glyph offset at 0 rather than stale widths.
  widths_.fill(0);
  if (!font_)
    return;
  gdi::Dc dc = gdi::Dc::CreateMemory();
  dc.SelectFont(font_);
  // A memory DC is enough to measure all 256 codes; the head layout and PaintItem place dots,
  // accidentals and ties by these widths.
  dc.GetCharWidth(0, 255, widths_.data());
}

int CStaff::Key() const {
  const core::CSongData& song = core::TheSong();
  if (!song.loaded)
    return 0;
  const core::SignatureEntry* e = EntryAt(song.keySignatures, startTick_);
  // The low byte is read as signed before ClampStaffKey; with no entry at or before the start tick
  // the key is 0.
  return e ? ClampStaffKey(static_cast<int8_t>(e->data & 0xFF)) : 0;
}

void CStaff::Meter(int& numerator, int& power) const {
  // These defaults hold when no song is loaded or no time signature starts at or before the start
  // tick.
  numerator = 4;
  power = 2;
  const core::CSongData& song = core::TheSong();
  if (!song.loaded)
    return;
  if (const core::SignatureEntry* e = EntryAt(song.timeSignatures, startTick_)) {
    numerator = static_cast<int>(e->data & 0xFF);
    // The low byte gives the numerator and the next byte the power, capped at kStaffMaxExponent.
    power = std::min(static_cast<int>((e->data >> 8) & 0xFF), kStaffMaxExponent);
  }
}

StaffMetrics CStaff::Metrics() const {
  // Without a font the metrics are all zero.
  const gdi::TextMetrics tm = font_ ? font_->Metrics() : gdi::TextMetrics{};
  return StaffMetrics::Of(tm.height, tm.internalLeading, ClientHeight());
}

StaffHeader CStaff::Header() const {
  int numerator = 4, power = 2;
  Meter(numerator, power);
  return LayOutStaffHeader(Metrics(), widths_, Key(), numerator, power);
}

int32_t CStaff::NotesStart() const {
  return Header().notesStart;
}

int64_t CStaff::XOfTick(int64_t tick) const {
  // With notesStart_ 60, start 0, 240 pixels and 1920 ticks per measure, tick 960 lands at x 180.
  return notesStart_ + (tick - startTick_) * pixelsPerMeasure_ / std::max(1, ticksPerMeasure_);
}

void CStaff::Rebuild() {
  const core::CSongData& song = core::TheSong();
  const int32_t len = song.loaded ? song.MeasureLenAt(startTick_) : 0;
  // A song without a meter yet: a 4/4 measure, never a division by zero.
  ticksPerMeasure_ = len > 0 ? len : std::max(1, 4 * static_cast<int32_t>(song.ticksPerQuarter));
  static const std::vector<core::SongEvent> kNone;
  const bool shown = song.loaded && song.HasTrack(track_);
  // A track that is not shown builds from the empty static list with end 0, leaving layout_
  // without items.
  layout_.Build(shown ? song.tracks[track_].events : kNone, song.ticksPerQuarter, ticksPerMeasure_,
                shown ? song.endTick : 0);
  notesStart_ = static_cast<int16_t>(std::clamp(NotesStart(), 0, int32_t{INT16_MAX}));
  RecountRange();
}

void CStaff::RecountRange() {
  const int64_t span =
      int64_t{ClientWidth()} * ticksPerMeasure_ / std::max<int16_t>(pixelsPerMeasure_, 1);
  endTick_ = static_cast<int32_t>(std::min<int64_t>(startTick_ + span, INT32_MAX));
  firstItem_ = lastItem_ = 0;
  layout_.VisibleRange(startTick_, endTick_, firstItem_, lastItem_);
}

void CStaff::Repaint() {
  // Invalidates without erasing, because Draw fills the background itself.
  if (GetHwnd())
    ui::InvalidateRect(GetHwnd(), nullptr, false);
}

void CStaff::SetTrackAndTick(short track, long tick) {
  const core::CSongData& song = core::TheSong();
  const int tracks = song.loaded ? song.TrackCount() : 0;
  if (track == kMelodyTrack)
    track_ = song.loaded ? static_cast<int16_t>(song.melodyTrack) : 0;
  else
    track_ = static_cast<int16_t>(track);
  // A song with no tracks, or none loaded, leaves track 0.
  track_ = static_cast<int16_t>(std::clamp<int>(track_, 0, std::max(0, tracks - 1)));
  if (tick != -1)
    startTick_ = static_cast<int32_t>(std::clamp<long>(tick, 0, INT32_MAX));
  // Rebuild comes first because the layout and the measure length depend on the track and start
  // tick.
  Rebuild();
  Repaint();
}

void CStaff::SetGrid(int flag) {
  // Any nonzero flag becomes 1.
  grid_ = static_cast<int16_t>(flag != 0);
  Repaint();
}

void CStaff::SetStartTick(long tick) {
  const int32_t t = static_cast<int32_t>(std::clamp<long>(tick, 0, INT32_MAX));
  // An unchanged start skips the recount and repaint.
  if (t == startTick_)
    return;
  startTick_ = t;
  RecountRange();
  Repaint();
}

long CStaff::GetStartTick() const {
  return startTick_;
}

long CStaff::GetEndTick() const {
  return endTick_;
}

void CStaff::SetMeasureLen(short pixels) {
  // At least 1 pixel, so the x formula and RecountRange never divide by zero.
  pixelsPerMeasure_ = std::max<short>(pixels, 1);
  RecountRange();
  Repaint();
}

short CStaff::GetMeasureLen() const {
  return pixelsPerMeasure_;
}

void CStaff::DrawMarkLine(gdi::Dc& dc) {
  // Invert skips an x at or left of notesStart_, so the mark never covers the head.
  mark_.Invert(dc, notesStart_, topMargin_, ClientHeight());
}

void CStaff::DrawPPosMark(gdi::Dc& dc, long tick) {
  if (mark_.Aim(tick, [this](int64_t t) { return XOfTick(t); }))
    DrawMarkLine(dc);
}

void CStaff::DrawPPosMark(long tick) {
  if (auto dc = ui::GetDc(GetHwnd()))
    DrawPPosMark(*dc, tick);
}

void CStaff::ScrollTicks(long ticks) {
  const core::CSongData& song = core::TheSong();
  // The target stays within 0 and the song's end tick.
  const int64_t last = std::max<int32_t>(song.endTick, 0);
  const int32_t target =
      static_cast<int32_t>(std::clamp<int64_t>(int64_t{startTick_} + ticks, 0, last));
  if (target == startTick_)
    return;
  const bool shown = mark_.Shown();
  // The mark comes off before the pixels move, so its inverted line is not carried along and left
  // as a stray line.
  if (shown)
    DrawPPosMark(-1);
  // The notes move by as much as the first bar line after the old start.
  const int64_t len = std::max(1, ticksPerMeasure_);
  const int64_t bar = (int64_t{startTick_} / len + 1) * len;
  // With 1920-tick measures and 240 pixels, moving from 1000 to 2000: bar 1920 goes from 115 to
  // -10 pixels after notesStart_, so dx is -125.
  const int64_t before = XOfTick(bar);
  startTick_ = target;
  const int64_t dx = XOfTick(bar) - before;
  RecountRange();
  const int32_t width = ClientWidth();
  const int32_t start = NotesStart();
  if (start != notesStart_) {
    // Another key or meter at the new start: the head changes width.
    notesStart_ = static_cast<int16_t>(std::clamp(start, 0, int32_t{INT16_MAX}));
    ui::InvalidateRect(GetHwnd(), nullptr, false);
  } else {
    const gdi::Rect area{notesStart_, 0, std::max<int32_t>(width, notesStart_), ClientHeight()};
    // Pixels are shifted only when the move is less than a whole width; otherwise the area is
    // repainted.
    if (dx != 0 && dx < width && dx > -width)
      ui::ScrollWindow(GetHwnd(), static_cast<int32_t>(dx), 0, &area);
    else
      ui::InvalidateRect(GetHwnd(), &area, false);
  }
  // Paints the exposed strip now; the mark was taken off, so Wiped leaves it alone and it is drawn
  // afterwards at its tick's new x.
  ui::UpdateWindow(GetHwnd());
  if (shown)
    DrawPPosMark(mark_.Tick());
}

void CStaff::PaintItem(StaffCanvas& canvas, const StaffMetrics& m, int key, int32_t i) {
  const CStaffLayout::Item& item = layout_[i];
  const int32_t x = Clamp16(XOfTick(item.tick));
  const bool dotted = StaffSymbolDotted(item.symbol);
  if (item.note == kStaffRest) {
    const uint8_t glyph = StaffRestGlyph(item.symbol);
    canvas.Glyph(glyph, x, m.RestY());
    // The dot sits right of the glyph, offset by that glyph's width.
    if (dotted)
      canvas.Glyph(kStaffDotGlyph, x + widths_[glyph], m.RestY());
    return;
  }
  const StaffPitch pitch = SpellStaffPitch(key, item.note);
  const int32_t y = m.StepY(pitch.step);
  for (int s : StaffLedgerSteps(pitch.step))
    canvas.Glyph(kStaffLedgerGlyph, x, m.StepY(s));
  // An accidental sits left of the head, offset by its own width.
  if (pitch.accidental == StaffAccidental::kSharp)
    canvas.Glyph(kStaffSharpGlyph, x - widths_[kStaffSharpGlyph], y);
  else if (pitch.accidental == StaffAccidental::kNatural)
    canvas.Glyph(kStaffNaturalGlyph, x - widths_[kStaffNaturalGlyph], y);
  const uint8_t glyph = StaffNoteGlyph(item.symbol);
  canvas.Glyph(glyph, x, y);
  if (dotted)
    canvas.Glyph(kStaffDotGlyph, x + widths_[glyph], y);
  if (i == 0)
    return;
  const CStaffLayout::Item& before = layout_[i - 1];
  // A tie is drawn only from an item marked tie to a following item of the same note.
  if (!before.tie || before.note != item.note)
    return;
  // From the middle of one head to the middle of the next, just below them.
  const int32_t ascent = font_ ? font_->Metrics().ascent : 0;
  const int32_t depth = std::max(2, m.h / 8);
  const int32_t left = Clamp16(XOfTick(before.tick)) + widths_[StaffNoteGlyph(before.symbol)] / 2;
  const int32_t right = x + widths_[glyph] / 2;
  // The arc's centre lies just below the head: the glyph's ascent plus an eighth of the metrics'
  // h.
  const int32_t cy = y + ascent + m.h / 8 + 1;
  // Skipped when the heads fall on the same or reversed x, as when both clamp to 32767.
  if (right > left)
    canvas.TieArc(gdi::Rect{left, cy - depth, right, cy + depth});
}

void CStaff::Paint(StaffCanvas& canvas) {
  const int32_t width = ClientWidth(), height = ClientHeight();
  const StaffMetrics m = Metrics();
  const StaffHeader head = Header();
  // The head's three positions, clamped to 16 bits, are kept in members each time the staff is
  // painted.
  afterClef_ = static_cast<int16_t>(std::clamp(head.afterClef, 0, int32_t{INT16_MAX}));
  afterKey_ = static_cast<int16_t>(std::clamp(head.afterKey, 0, int32_t{INT16_MAX}));
  notesStart_ = static_cast<int16_t>(std::clamp(head.notesStart, 0, int32_t{INT16_MAX}));

  // The five lines, one glyph after another across the width.
  const int32_t step = widths_[kStaffLinesGlyph] > 0 ? widths_[kStaffLinesGlyph] : width + 1;
  for (int32_t x = 0; x < width; x += step)
    canvas.Glyph(kStaffLinesGlyph, x, m.referenceY);
  for (const StaffGlyph& g : head.glyphs)
    canvas.Glyph(g.code, g.x, g.y);
  // Drawn after the head, so bar lines and notes painted afterwards cannot cover it.
  canvas.ClipRightOf(notesStart_);

  const core::CSongData& song = core::TheSong();
  if (!song.loaded)
    return;
  const int32_t ascent = font_ ? font_->Metrics().ascent : 0;
  // Bar lines run from step 10 to step 2, shifted by the ascent, and bottom + 1 includes the last
  // pixel.
  const int32_t top = m.StepY(10) + ascent, bottom = m.StepY(2) + ascent + 1;
  // Bar lines where the layout cuts the measures.
  const int64_t len = std::max(1, ticksPerMeasure_);
  // Start 1000 with 1920-tick measures draws lines at 1920, 3840 and onward until x reaches the
  // width.
  for (int64_t tick = (startTick_ / len + 1) * len;; tick += len) {
    const int64_t x = XOfTick(tick);
    if (x >= width)
      break;
    canvas.VLine(static_cast<int32_t>(x), top, bottom, kStaffInk);
  }
  if (layout_.Count() == 0)
    return;
  if (grid_)
    for (int32_t i = firstItem_; i <= lastItem_; ++i)
      canvas.VLine(Clamp16(XOfTick(layout_[i].tick)), topMargin_, height, kStaffGridColour);
  const int key = Key();
  for (int32_t i = firstItem_; i <= lastItem_; ++i)
    PaintItem(canvas, m, key, i);
}

void CStaff::Draw(gdi::Dc& dc) {
  // WM_ERASEBKGND returns 1 without erasing, so the whole background is filled here.
  dc.FillRect(gdi::Rect{0, 0, ClientWidth(), ClientHeight()}, kStaffBackground);
  dc.Save();
  if (font_)
    dc.SelectFont(font_);
  dc.SetBkMode(gdi::kTransparent);
  dc.SetTextColor(kStaffInk);
  dc.SetTextAlign(gdi::kTaLeft | gdi::kTaTop);
  DcStaffCanvas canvas(dc);
  Paint(canvas);
  // Restoring drops the font and the clip, so the mark line can then be drawn anywhere right of
  // notesStart_.
  dc.Restore(-1);
  // The fill wiped a shown mark; Wiped moves it to its tick's current x and it is drawn again.
  if (mark_.Wiped([this](int64_t t) { return XOfTick(t); }))
    DrawMarkLine(dc);
}

ui::LResult CStaff::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  switch (message) {
  case win::WM_CREATE:
    // The font comes first: Rebuild measures the head from widths_.
    MakeFont();
    Rebuild();
    break;
  case win::WM_DESTROY:
    font_.reset();
    widths_.fill(0);
    break;
  case win::WM_PAINT: {
    ui::Paint paint(GetHwnd());
    if (paint.IsValid())
      Draw(paint.Dc());
    return 0;
  }
  case win::WM_ERASEBKGND:
    // Claims the erase; Draw paints every pixel, so the window is not blanked first.
    return 1;
  case win::WM_SIZE:
    // The head's width depends on the client height through Metrics, and the visible range on the
    // width.
    notesStart_ = static_cast<int16_t>(std::clamp(NotesStart(), 0, int32_t{INT16_MAX}));
    RecountRange();
    break;
  default:
    break;
  }
  return CControlBase::OnMessage(message, wParam, lParam);
}

bool RegisterStaffClass() {
  return RegisterControlClass<CStaff>(kStaffClass, kStaffBackground);
}

void UnregisterStaffClass() {
  win::UnregisterClass(kStaffClass);
}

} // namespace editor
