/*
 * Keeps two lyric lines on screen, sizes each to fit the view's width, and maintains the wipe
 * bitmap that the colour wipe inverts onto the view's surface. LayOut and FitSlot set each slot's
 * font, position and width. PlaceLine and ClearSlots store text, refit the slot, redraw its band
 * of the wipe bitmap through PrepareSlot and invalidate that band. OnPaint draws the unsung text,
 * then re-inverts what the wipe has already sung. InvertColumns is the wipe's drawing call.
 * Anything that changes what the wipe reads runs with gate_ closed and restores it afterwards.
 */
#include "display/lyric/lyric_lines.h"

#include "display/lyric/lyric_geometry.h"

#include <algorithm>
#include <climits>

namespace display {

namespace {

// Masks the result to the low 24 bits, so only the three colour channels take part in the XOR.
gdi::Colour XorColour(gdi::Colour a, gdi::Colour b) {
  return (a ^ b) & 0x00FFFFFFu;
}

} // namespace

// State 1 (nothing placed yet) and state 2 both sing slot A, and state 3 sings slot B; any other
// state has no current slot.
int CurrentSlotOf(int32_t slotState) {
  switch (slotState) {
  case 1:
  case 2:
    return kSlotA;
  case 3:
    return kSlotB;
  default:
    return -1;
  }
}

// In states 1 and 3 the next line goes to slot A, and in state 2 it goes to slot B. So in state 2
// slot A is sung while slot B is refilled, and in state 3 the roles swap.
int PlacementSlotOf(int32_t slotState) {
  switch (slotState) {
  case 1:
  case 3:
    return kSlotA;
  case 2:
    return kSlotB;
  default:
    return -1;
  }
}

SyllableSpan WipeSpanOf(SyllableSpan measured, int32_t blankWidth, bool beginsWithBlank) {
  SyllableSpan s = measured;
  s.start += blankWidth / 5;
  s.width += blankWidth / -5;
  // A leading blank is skipped whole. With blankWidth 10, the start moves a further 10 pixels and
  // the width shrinks by 10.
  if (beginsWithBlank) {
    s.start += blankWidth;
    s.width -= blankWidth;
  }
  return s;
}

LyricLines::LyricLines(const LyricStyleTable& styles, LyricFrameState& frame)
    : styles_(styles), frame_(frame), measureDc_(gdi::Dc::CreateMemory()) {}

void LyricLines::SetCodePage(int codePage) {
  codePage_ = codePage;
  WarmFaces();
}

void LyricLines::WarmFaces() {
  // Before the first LayOut there is no line size to load the faces in, so nothing is warmed.
  if (fontHeight_ <= 0)
    return;
  // A script's characters mostly come from a face other than the style's:
  // loading it at the first line of the song would cost that line a few
  // milliseconds. One character of the script, measured now in the size
  // the lines take, loads it; the font is kept so that it stays loaded.
  const char* sample = nullptr;
  switch (codePage_) {
  case 949:
    sample = "\xEA\xB0\x80"; // a Hangul syllable
    break;
  case 932:
    sample = "\xE3\x81\x82"; // a hiragana
    break;
  case 936:
  case 950:
    sample = "\xE4\xB8\xAD"; // a Han character
    break;
  default:
    sample = "a";
    break;
  }
  // Fonts made before are kept, so a warm one costs nothing again.
  for (int slot : {kSlotA, kSlotB}) {
    // The fonts are stored in warmFonts_ so they stay alive and their faces stay loaded after this
    // call returns.
    warmFonts_[slot] = gdi::Font::Create(FontFor(slots_[slot], 0), codePage_);
    Extent(warmFonts_[slot], sys::FromUtf8Lossy(sample, codePage_));
  }
}

void LyricLines::SetPad(int16_t pad) {
  const bool was = gate_.Close();
  // The pad is the outline offset and the margin around the text. Any value outside 1..2 is held
  // to the nearer end.
  pad_ = std::clamp<int16_t>(pad, 1, 2);
  gate_.Restore(was);
}

void LyricLines::SetInvalidate(AreaCallback invalidate) {
  invalidate_ = std::move(invalidate);
}

void LyricLines::SetSurface(std::shared_ptr<gdi::Surface> surface) {
  const bool was = gate_.Close();
  surface_ = std::move(surface);
  gate_.Restore(was);
}

void LyricLines::SetUpdate(AreaCallback update) {
  const bool was = gate_.Close();
  update_ = std::move(update);
  gate_.Restore(was);
}

bool LyricLines::Covers(int which, int slot) {
  if (which == kBothSlots)
    return true;
  // kOnlySlotA and 3 both select slot A; only kOnlySlotB selects slot B.
  return slot == (which == kOnlySlotB ? kSlotB : kSlotA);
}

void LyricLines::StoreText(LineSlot& s, std::string_view text) {
  // The text is cut before the blank substitution, so a text that cuts to nothing still becomes
  // one blank. This keeps length at 1 or more.
  text = sys::CutBytes(text, kMaxLineBytes, codePage_);
  s.text = text.empty() ? std::string(" ") : std::string(text);
  s.length = static_cast<int32_t>(s.text.size());
}

gdi::LogFont LyricLines::FontFor(const LineSlot& s, int32_t charWidth) const {
  gdi::LogFont lf = styles_.Font(s.colourGroup);
  // Every slot uses the view's current font height, held to at least 1. A charWidth of 0 leaves
  // the face's own width.
  lf.height = std::clamp(fontHeight_, 1, gdi::kMaxFontHeight);
  lf.width = std::clamp(charWidth, 0, gdi::kMaxFontHeight);
  return lf;
}

int32_t LyricLines::Extent(const std::shared_ptr<const gdi::Font>& font, std::string_view text) {
  // A missing font or an empty text measures 0, which callers use as a zero width.
  if (!font || text.empty())
    return 0;
  measureDc_.SelectFont(font);
  return measureDc_.TextExtent(text).cx;
}

void LyricLines::FitSlot(int slot) {
  LineSlot& s = slots_[slot];
  // Every trial width is a new font to make and measure in: the search
  // starts from the face's own width scaled to the line, the fonts are kept
  // for reuse.
  const std::shared_ptr<const gdi::Font> own = gdi::Font::Create(FontFor(s, 0), codePage_);
  // The bisecting search only receives trial widths. Width 0 reuses the already made face-width
  // font, and the face's average character width is the starting guess.
  const LineFit fit = FitLineBisecting(
      UsableWidth(layout_), s.length,
      [&](int32_t charWidth) {
        return Extent(charWidth == 0 ? own : gdi::Font::Create(FontFor(s, charWidth), codePage_),
                      s.text);
      },
      own ? own->Metrics().aveCharWidth : 0);
  const std::shared_ptr<const gdi::Font> font =
      gdi::Font::Create(FontFor(s, fit.charWidth), codePage_);
  fonts_[slot] = font;
  s.charWidth = fit.charWidth;
  s.textWidth = fit.textWidth;
  s.fontHeight = fontHeight_;
  s.margin = CentringMargin(layout_, s.textWidth);
  // A zero margin means the text does not centre, so it starts at the layout's left edge.
  s.x = s.margin != 0 ? s.margin : layout_.left;
  // blankWidth feeds WipeSpanOf when a syllable is measured.
  s.blankWidth = Extent(font, " ");
}

void LyricLines::PositionSlots() {
  const SlotTops tops = SlotTopsFor(layout_.Height(), fontHeight_);
  slots_[kSlotA].y = tops.a;
  slots_[kSlotB].y = tops.b;
}

void LyricLines::LayOut(const gdi::Rect& r, std::optional<uint32_t> syllableOffset) {
  const bool was = gate_.Close();
  // The new layout must be in place before the font height, slot tops and fits are derived from
  // it, so the order of these steps matters.
  layout_ = gdi::ClampRect(r);
  fontHeight_ = LyricFontHeight(layout_);
  WarmFaces();
  PositionSlots();
  FitSlot(kSlotA);
  FitSlot(kSlotB);
  if (syllableOffset) {
    // MeasureSyllable also stores the offset again as syllableOffset_.
    if (std::optional<SyllableSpan> m = MeasureSyllable(*syllableOffset)) {
      const int current = CurrentSlotOf(frame_.slotState.load());
      const LineSlot& s = slots_[ClampSlot(current)];
      SyllableSpan span = WipeSpanOf(*m, s.blankWidth, !syllable_.empty() && syllable_[0] == ' ');
      // The span is held inside the text. With textWidth 300, start 290 and width 30, the width
      // becomes 10 and wipeEnd becomes 300.
      span.start = std::clamp(span.start, 0, s.textWidth);
      span.width = std::clamp(span.width, 0, s.textWidth - span.start);
      frame_.syllableStart.store(span.start);
      frame_.syllableWidth.store(span.width);
      wipe_.wipeEnd.store(span.start + span.width);
    }
  }
  gate_.Restore(was);
}

void LyricLines::Resize(int32_t width, int32_t height) {
  const bool was = gate_.Close();
  // Passing syllableOffset_ re-measures the syllable being sung in the new fonts, so the wipe's
  // span matches the resized text.
  LayOut(gdi::Rect{0, 0, std::max(width, 0), std::max(height, 0)}, syllableOffset_);
  RecreateWipeBitmap();
  repaintNeedsBitmap_ = true;
  InvalidateForRepaint(gdi::Rect{0, 0, layout_.right, layout_.bottom}, kBothSlots);
  gate_.Restore(was);
}

bool LyricLines::RecreateWipeBitmap() {
  const bool was = gate_.Close();
  // The new bitmap starts black. Slot A's wipeRect covers the upper half so that the first
  // PrepareSlot clears that area as old text; slot B starts with an empty rectangle.
  bitmap_ = gdi::CreateBitmap(layout_.right, layout_.bottom, 0);
  slots_[kSlotA].wipeRect = gdi::Rect{0, 0, layout_.right, layout_.bottom / 2};
  slots_[kSlotB].wipeRect = gdi::Rect{};
  // Resetting preparedBand_ forces the next preparation to fill each band whole, since the partial
  // fill relies on the band's earlier contents.
  preparedBand_ = {};
  gate_.Restore(was);
  return bitmap_ != nullptr;
}

void LyricLines::ClearWipeBitmap() {
  const bool was = gate_.Close();
  if (bitmap_) {
    gdi::Dc dc(bitmap_);
    dc.FillRect(gdi::Rect{0, 0, bitmap_->Width(), bitmap_->Height()}, 0);
  }
  slots_[kSlotA].wipeRect = gdi::Rect{};
  slots_[kSlotB].wipeRect = gdi::Rect{};
  preparedBand_ = {};
  // The next OnPaint redraws both slots into the now black bitmap before it paints.
  repaintNeedsBitmap_ = true;
  gate_.Restore(was);
}

void LyricLines::DiscardWipeBitmap() {
  const bool was = gate_.Close();
  bitmap_.reset();
  gate_.Restore(was);
}

gdi::Rect LyricLines::Band(int slot) const {
  const int32_t pad = pad_;
  // With pad 2, A's top at 10 and B's top at 60 in a view 400 wide, A's band is {0, 8, 400, 56}
  // and B's band runs from 58 to the bottom.
  if (ClampSlot(slot) == kSlotA)
    return gdi::Rect{0, slots_[kSlotA].y - pad, layout_.right, slots_[kSlotB].y - 2 * pad};
  return gdi::Rect{0, slots_[kSlotB].y - pad, layout_.right, layout_.bottom};
}

gdi::Rect LyricLines::TextRect(int slot) const {
  const LineSlot& s = slots_[ClampSlot(slot)];
  const std::shared_ptr<const gdi::Font>& font = fonts_[ClampSlot(slot)];
  const int32_t pad = pad_;
  // Without a font, the slot's stored font height stands in for the text height.
  const int32_t textHeight = font ? font->Metrics().height : s.fontHeight;
  // A centred line gets its measured width plus the pad on both sides. Otherwise the rectangle is
  // the usable width plus a fortieth of the view's width, so text that overhangs is not cut off.
  const int32_t right = s.margin != 0 ? s.x + s.textWidth + 2 * pad
                                      : s.x + 2 * pad + UsableWidth(layout_) + layout_.right / 40;
  return gdi::Rect{s.x, s.y, right, s.y + 2 * pad + textHeight};
}

bool LyricLines::InvalidateForRepaint(const gdi::Rect& area, int which) {
  // When lyrics are hidden nothing is invalidated, and no slot is marked as awaiting its paint.
  if (!invalidate_ || !frame_.lyricsShown.load())
    return false;
  invalidate_(area);
  for (int slot : {kSlotA, kSlotB})
    if (Covers(which, slot))
      awaitingPaint_[slot] = true;
  return true;
}

void LyricLines::PlaceLine(int slot, std::string_view text, int32_t blockOffset,
                           int32_t lineIndex) {
  slot = ClampSlot(slot);
  // The wipe reads only the slot being sung. A line placed in the other one
  // (the next line shown ahead of its singing, at every line event) is
  // fitted and drawn into that slot's band of the wipe bitmap while the wipe
  // goes on; the slot being sung changes only with the wipe held.
  const bool aside = slot != CurrentSlotOf(frame_.slotState.load());
  // The gate is closed only when the line goes into the slot being sung. A line placed ahead into
  // the other slot lets the wipe keep drawing in the sung slot.
  const bool was = aside ? false : gate_.Close();
  LineSlot& s = slots_[slot];
  StoreText(s, text);
  s.blockOffset = blockOffset;
  s.lineIndex = lineIndex;
  FitSlot(slot);
  // PrepareSlots is used rather than PrepareWipeBitmap because the gate is already closed here
  // when it is needed.
  PrepareSlots(slot == kSlotA ? kOnlySlotA : kOnlySlotB);
  InvalidateForRepaint(Band(slot), slot == kSlotA ? kOnlySlotA : kOnlySlotB);
  gate_.Restore(was);
}

bool LyricLines::PlaceLineForState(int32_t slotState, std::string_view text, int32_t blockOffset,
                                   int32_t lineIndex) {
  const int slot = PlacementSlotOf(slotState);
  if (slot < 0)
    return false;
  const LineSlot& s = slots_[slot];
  // This repeats StoreText's cut and blank substitution, so the comparison is against exactly what
  // the slot would store.
  const std::string_view stored = sys::CutBytes(text, kMaxLineBytes, codePage_);
  const std::string_view shown = stored.empty() ? std::string_view(" ") : stored;
  // The line index is compared as well as the text, so a repeated lyric on a new line is still
  // placed.
  if (shown == s.text && lineIndex == s.lineIndex)
    return false;
  PlaceLine(slot, text, blockOffset, lineIndex);
  return true;
}

void LyricLines::ClearSlots(std::string_view text) {
  const bool was = gate_.Close();
  for (int slot : {kSlotA, kSlotB}) {
    StoreText(slots_[slot], text);
    slots_[slot].lineIndex = -1;
    slots_[slot].blockOffset = 0;
    FitSlot(slot);
  }
  PrepareWipeBitmap(kBothSlots);
  InvalidateForRepaint(gdi::Rect{0, 0, layout_.right, layout_.bottom}, kBothSlots);
  gate_.Restore(was);
}

void LyricLines::SetColourGroup(int slot, int group) {
  slot = ClampSlot(slot);
  // The group is held to 0..2. An unchanged group returns before the gate is touched.
  group = std::clamp(group, 0, 2);
  if (slots_[slot].colourGroup == group)
    return;
  const bool was = gate_.Close();
  slots_[slot].colourGroup = group;
  FitSlot(slot);
  PrepareWipeBitmap(slot == kSlotA ? kOnlySlotA : kOnlySlotB);
  InvalidateForRepaint(Band(slot), slot == kSlotA ? kOnlySlotA : kOnlySlotB);
  gate_.Restore(was);
}

const gdi::InkRuns* LyricLines::InkOf(int slot) {
  const std::shared_ptr<const gdi::Font>& font = fonts_[slot];
  if (!font)
    return nullptr;
  const LineSlot& s = slots_[slot];
  const gdi::Rect rect = TextRect(slot);
  std::optional<RenderedInk>& kept = ink_[slot];
  // The cached ink is reused only for the same font object, the same text and the same rectangle
  // size. Any change renders the ink again.
  if (kept && kept->font == font && kept->text == s.text && kept->width == rect.Width() &&
      kept->height == rect.Height())
    return &kept->ink;
  kept.reset();
  if (rect.IsEmpty())
    return nullptr;
  // The text as it draws in its rectangle, clipped to it.
  kept = RenderedInk{font, s.text, rect.Width(), rect.Height(),
                     gdi::InkRuns::OfText(font, s.text + std::string(kTrailingBlanks), rect.Width(),
                                          rect.Height())};
  return &kept->ink;
}

std::vector<gdi::InkPlacement> LyricLines::InkPlacements(int slot, gdi::Colour outline,
                                                         gdi::Colour centre) {
  std::vector<gdi::InkPlacement> placed;
  const gdi::InkRuns* ink = InkOf(slot);
  if (!ink)
    return placed;
  const gdi::Rect rect = TextRect(slot);
  if (styles_.Outline(slots_[slot].colourGroup)) {
    const int32_t pad = pad_;
    // Outline copies are offset by the pad in four directions and added first, so the centre
    // placement added last is drawn on top of them.
    const gdi::Point offsets[] = {{0, -pad}, {0, pad}, {-pad, 0}, {pad, 0}};
    for (const gdi::Point& o : offsets)
      placed.push_back(gdi::InkPlacement{ink, rect.left + o.x, rect.top + o.y, outline});
  }
  placed.push_back(gdi::InkPlacement{ink, rect.left, rect.top, centre});
  return placed;
}

void LyricLines::DrawText(gdi::Dc& dc, int slot, gdi::Colour outline, gdi::Colour centre) {
  const std::vector<gdi::InkPlacement> placed = InkPlacements(slot, outline, centre);
  if (placed.empty())
    return;
  const int saved = dc.Save();
  // Clipping to the slot's band keeps outline and overhanging ink from spilling into the other
  // slot. The saved clip is restored afterwards.
  dc.IntersectClipRect(Band(slot));
  dc.FillInks(placed);
  dc.Restore(saved);
}

int32_t LyricLines::SungColumn(int slot, int32_t edge) const {
  const LineSlot& s = slots_[ClampSlot(slot)];
  if (edge <= 0)
    return std::min<int32_t>(-pad_, s.inkLeft);
  if (edge >= s.textWidth)
    return std::max<int32_t>(s.textWidth + pad_, s.inkRight);
  return edge;
}

void LyricLines::InvertOn(gdi::Dc& dc, int slot, int32_t from, int32_t to) {
  // An empty or reversed column range, or having no bitmap, draws nothing.
  if (!bitmap_ || to <= from)
    return;
  const gdi::Rect r = SungColumns(slot, from, to);
  dc.BitBlt(r.left, r.top, r.Width(), r.Height(), *bitmap_, r.left, r.top, gdi::kSrcInvert);
}

void LyricLines::Paint(gdi::Dc& dc, int which, int32_t slotState) {
  const int current = CurrentSlotOf(slotState);
  const int32_t currentLine = frame_.currentLine.load();
  const int32_t drawn = wipe_.drawnEdge.load();
  for (int slot : {kSlotA, kSlotB}) {
    if (!Covers(which, slot))
      continue;
    const LineSlot& s = slots_[slot];
    const int g = s.colourGroup;
    // Colour index 2 is the outline colour and index 1 is the centre colour, which are the unsung
    // colours the wipe bitmap is XORed against.
    DrawText(dc, slot, styles_.Colour(g, 2), styles_.Colour(g, 1));
    if (slot == current) {
      if (drawn > 0)
        InvertOn(dc, slot, SungColumn(slot, 0), SungColumn(slot, drawn));
    } else if (slotState != 0 && s.lineIndex < currentLine) {
      InvertOn(dc, slot, SungColumn(slot, 0), SungColumn(slot, s.textWidth));
    }
    // Each paint measures blankWidth again in the slot's current font.
    slots_[slot].blankWidth = Extent(fonts_[slot], " ");
  }
}

void LyricLines::OnPaint(gdi::Dc& dc) {
  const int32_t slotState = frame_.slotState.load();
  const int current = CurrentSlotOf(slotState);
  // The fast path applies only when a slot is being sung, the bitmap needs no preparation, that
  // slot is not awaiting a paint, and the clip misses its wipe rows.
  if (current >= 0 && !repaintNeedsBitmap_ && !awaitingPaint_[current].load() &&
      gdi::Intersect(dc.ClipBox(), WipeRows(current)).IsEmpty()) {
    // No pixel of this paint is one the wipe draws, and nothing the wipe
    // reads changes: it goes on meanwhile.
    Paint(dc, kBothSlots, slotState);
    // Only the other slot's flag is cleared, because the current slot's band was outside this
    // paint.
    awaitingPaint_[current == kSlotA ? kSlotB : kSlotA].store(false);
    return;
  }
  // This path holds the wipe for the whole paint, so the bitmap, the slots and the awaiting flags
  // change together.
  gate_.Close();
  if (repaintNeedsBitmap_) {
    PrepareWipeBitmap(kBothSlots);
    repaintNeedsBitmap_ = false;
  }
  Paint(dc, kBothSlots, slotState);
  for (std::atomic<bool>& awaiting : awaitingPaint_)
    awaiting.store(false);
  gate_.Open();
}

gdi::Rect LyricLines::WipeRows(int slot) const {
  const LineSlot& s = slots_[ClampSlot(slot)];
  // The rows span the full width (up to INT32_MAX) and the text height plus the pad above and
  // below. Callers intersect them with real bounds.
  return gdi::Rect{0, s.y - pad_, INT32_MAX, s.y + s.fontHeight + pad_};
}

gdi::Rect LyricLines::SungColumns(int slot, int32_t from, int32_t to) const {
  const int32_t x = slots_[ClampSlot(slot)].x;
  const gdi::Rect rows = WipeRows(slot);
  return gdi::Rect{x + from, rows.top, x + to, rows.bottom};
}

void LyricLines::PrepareSlot(gdi::Dc& bitmapDc, int slot) {
  LineSlot& s = slots_[slot];
  const gdi::Rect band = Band(slot);
  // The old text may have stood elsewhere (a new layout); never into the
  // other slot's band.
  const gdi::Rect other = Band(slot == kSlotA ? kSlotB : kSlotA);
  // The old rectangle is cleared only when it is not already this band and does not touch the
  // other slot's band, so the other slot's prepared ink is never erased.
  if (s.wipeRect != band && gdi::Intersect(s.wipeRect, other).IsEmpty())
    bitmapDc.FillRect(s.wipeRect, 0);
  const int g = s.colourGroup;
  // Each bitmap pixel gets unsung XOR sung colour: outline colour 2 with 4, and centre colour 1
  // with 3. Inverting the view with it swaps the unsung colours for the sung ones.
  const std::vector<gdi::InkPlacement> placed =
      InkPlacements(slot, XorColour(styles_.Colour(g, 2), styles_.Colour(g, 4)),
                    XorColour(styles_.Colour(g, 1), styles_.Colour(g, 3)));
  gdi::Rect inked;
  for (const gdi::InkPlacement& p : placed)
    inked = gdi::Union(inked, gdi::Offset(p.ink->Bounds(), p.x, p.y));
  inked = gdi::Intersect(inked, band);
  // Where the band is known to be black but for the last line's ink, only
  // that ink and the new line's need filling: a line is placed without
  // clearing half the screen.
  const gdi::Rect fill = preparedBand_[slot] == band && !band.IsEmpty()
                             ? gdi::Intersect(gdi::Union(inkedArea_[slot], inked), band)
                             : band;
  bitmapDc.FillRectWithInks(fill, 0, placed);
  preparedBand_[slot] = band;
  inkedArea_[slot] = inked;
  s.wipeRect = band;
  // Where the ink went, over the rows the wipe transfers.
  const gdi::Rect rows = gdi::Intersect(gdi::Intersect(band, WipeRows(slot)),
                                        gdi::Rect{0, 0, bitmap_->Width(), bitmap_->Height()});
  s.inkLeft = 0;
  s.inkRight = 0;
  if (rows.IsEmpty())
    return;
  const gdi::Colour outlineXor = XorColour(styles_.Colour(g, 2), styles_.Colour(g, 4));
  const gdi::Colour centreXor = XorColour(styles_.Colour(g, 1), styles_.Colour(g, 3));
  const gdi::InkRuns* ink = InkOf(slot);
  int32_t left = INT32_MAX, right = INT32_MIN;
  // If every placement's XOR colour is non-zero, every inked pixel is non-black and the ink runs
  // give the extent directly. If some XOR colour is 0, that ink is black in the bitmap, so the
  // pixels themselves are scanned.
  if (ink && centreXor != 0 && (outlineXor != 0 || !styles_.Outline(g))) {
    // Every pixel inked is non-black in the bitmap: the runs tell where.
    const gdi::Rect rect = TextRect(slot);
    std::vector<gdi::Point> offsets{{0, 0}};
    if (styles_.Outline(g))
      offsets.insert(offsets.end(), {{0, -pad_}, {0, pad_}, {-pad_, 0}, {pad_, 0}});
    for (const gdi::Point& o : offsets) {
      const int32_t dx = rect.left + o.x, dy = rect.top + o.y;
      if (gdi::Intersect(gdi::Offset(ink->Bounds(), dx, dy), rows).IsEmpty())
        continue;
      for (const gdi::InkRun& run : ink->Runs()) {
        const int32_t y = run.y + dy;
        if (y < rows.top || y >= rows.bottom)
          continue;
        // Each run is clipped to the rows' columns before it widens the range.
        const int32_t l = std::max(run.left + dx, rows.left);
        const int32_t r = std::min(run.right + dx, rows.right);
        if (l < r) {
          left = std::min(left, l);
          right = std::max(right, r);
        }
      }
    }
  } else {
    const std::vector<gdi::Colour> px = bitmap_->CopyPixels(rows);
    const int32_t width = rows.Width();
    for (int32_t y = 0; y < rows.Height(); ++y) {
      const gdi::Colour* row = px.data() + static_cast<size_t>(y) * width;
      for (int32_t x = 0; x < width; ++x)
        if (row[x] != 0) {
          left = std::min(left, rows.left + x);
          // right is exclusive. A single non-black pixel at column 120 gives left 120 and right
          // 121.
          right = std::max(right, rows.left + x + 1);
        }
    }
  }
  // When no ink was found, inkLeft and inkRight stay 0.
  if (right > left) {
    s.inkLeft = left - s.x;
    s.inkRight = right - s.x;
  }
}

void LyricLines::PrepareWipeBitmap(int which) {
  const bool was = gate_.Close();
  PrepareSlots(which);
  gate_.Restore(was);
}

void LyricLines::PrepareSlots(int which) {
  // Without a bitmap there is nothing to prepare, and the ink extents keep their earlier values.
  if (!bitmap_)
    return;
  gdi::Dc dc(bitmap_);
  for (int slot : {kSlotA, kSlotB})
    if (Covers(which, slot))
      PrepareSlot(dc, slot);
}

void LyricLines::SetCurrentSyllable(std::string_view text) {
  syllable_ = std::string(sys::CutBytes(text, kMaxSyllableBytes, codePage_));
}

std::optional<SyllableSpan> LyricLines::MeasureSyllable(uint32_t blockOffset) {
  syllableOffset_ = blockOffset;
  const int current = CurrentSlotOf(frame_.slotState.load());
  if (current < 0)
    return std::nullopt;
  const LineSlot& s = slots_[current];
  // The signed 64-bit difference cannot overflow. With block offsets 110 and 100, into is 10, and
  // anything from 0 to 255 is measured.
  const int64_t into = static_cast<int64_t>(blockOffset) - s.blockOffset;
  if (into < 0 || into > kMaxSyllableReach)
    return std::nullopt;
  const std::shared_ptr<const gdi::Font>& font = fonts_[current];
  const std::string_view syllable = syllable_.empty() ? std::string_view(" ") : syllable_;
  // The prefix length comes from cutting the text at into bytes in the code page, so the start is
  // the width of the text before the syllable.
  const size_t prefix = sys::CutLength(s.text, static_cast<size_t>(into), codePage_);
  SyllableSpan span;
  span.width = Extent(font, syllable);
  // An empty prefix measures 0 without calling the font.
  span.start = prefix == 0 ? 0 : Extent(font, std::string_view(s.text).substr(0, prefix));
  return span;
}

bool LyricLines::InvertColumns(int slot, int32_t from, int32_t to) {
  if (!surface_ || !bitmap_)
    return false;
  slot = ClampSlot(slot);
  // An empty range succeeds without drawing, while a missing surface or bitmap reports false.
  if (to <= from)
    return true;
  const gdi::Rect r = SungColumns(slot, from, to);
  gdi::Dc dc(surface_);
  if (!dc.BitBlt(r.left, r.top, r.Width(), r.Height(), *bitmap_, r.left, r.top, gdi::kSrcInvert))
    return false;
  // Only the inverted rectangle is passed to the update callback.
  if (update_)
    update_(r);
  return true;
}

} // namespace display
