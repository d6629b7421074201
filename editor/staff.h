// "CStaff": an exported control that draws one track of the song as notes
// and rests on a treble staff, with the clef, the key and time signatures
// and bar lines, in the music font "Duzuvevi", and an inverted play-position
// mark. It paints through a canvas, so that what it draws can be recorded.
// It only reads the song; a host makes it by class name and reaches the
// object through the QueryControlObject command. Owner's thread only.
#pragma once

#include "editor/piano_roll.h"
#include "editor/play_mark.h"
#include "editor/staff_layout.h"
#include "platform/gdi/dc.h"
#include "score/controls/control_base.h"

#include <array>
#include <cstdint>
#include <memory>

namespace editor {

inline constexpr const char* kStaffClass = "CStaff";
inline constexpr const char* kStaffFontFace = "Duzuvevi";
// 20 points at 96 pixels an inch, as a character height.
inline constexpr int32_t kStaffFontPoints = 20;
inline constexpr gdi::Colour kStaffGridColour = gdi::Rgb(192, 192, 129);
inline constexpr gdi::Colour kStaffBackground = gdi::Rgb(255, 255, 255);
inline constexpr gdi::Colour kStaffInk = gdi::Rgb(0, 0, 0);
// The music font's codes besides the note values'.
inline constexpr uint8_t kStaffLinesGlyph = '=';
inline constexpr uint8_t kStaffClefGlyph = '&';
inline constexpr uint8_t kStaffSharpGlyph = '#';
inline constexpr uint8_t kStaffFlatGlyph = 'b';
inline constexpr uint8_t kStaffNaturalGlyph = 'n';
inline constexpr uint8_t kStaffDotGlyph = '.';
inline constexpr uint8_t kStaffLedgerGlyph = '_';

// What the staff draws on: glyphs of the music font by code with their
// cell's top left at (x, y), one-pixel lines and the tie arcs. ClipRightOf
// keeps later drawing right of x.
class StaffCanvas {
public:
  virtual ~StaffCanvas() = default;
  virtual void Glyph(uint8_t code, int32_t x, int32_t y) = 0;
  virtual void VLine(int32_t x, int32_t top, int32_t bottom, gdi::Colour colour) = 0;
  // An arc below two notes: the lower half of the ellipse in box, from its
  // left end to its right end.
  virtual void TieArc(const gdi::Rect& box) = 0;
  virtual void ClipRightOf(int32_t x) = 0;
};

// The canvas over a device context with the music font selected.
class DcStaffCanvas : public StaffCanvas {
public:
  explicit DcStaffCanvas(gdi::Dc& dc) : dc_(dc) {}
  void Glyph(uint8_t code, int32_t x, int32_t y) override;
  void VLine(int32_t x, int32_t top, int32_t bottom, gdi::Colour colour) override;
  void TieArc(const gdi::Rect& box) override;
  void ClipRightOf(int32_t x) override;

private:
  gdi::Dc& dc_;
};

class TAMBLO_CONTROL CStaff : public controls::CControlBase {
public:
  CStaff();
  ~CStaff() override;

  // Nothing to load: the staff has no configuration.
  void LoadResources(const res::Bundle* module, int32_t id);
  // Track 65535 is the song's melody track (0 without a song); other
  // tracks are clamped to the song's. Tick -1 keeps the start tick. The
  // layout is built anew for the measure at the start tick.
  void SetTrackAndTick(short track, long tick);
  void SetGrid(int flag);
  void SetStartTick(long tick);
  long GetStartTick() const;
  long GetEndTick() const;
  // Pixels per measure (at least 1).
  void SetMeasureLen(short pixels);
  short GetMeasureLen() const;
  // With a tick: the mark is placed there and drawn; with -1 the mark last
  // drawn is drawn again, which takes it away (inverting).
  void DrawPPosMark(long tick);
  void DrawPPosMark(gdi::Dc& dc, long tick);

  // The start tick moved by ticks (within 0 and the song's last tick),
  // moving the notes' pixels and the mark with them.
  void ScrollTicks(long ticks);

  // Where the notes begin, from the key and time signatures at the start
  // tick and the font: the lyric editor below the staff starts there.
  int32_t NotesStart() const;
  // The x of a tick, in 64 bits.
  int64_t XOfTick(int64_t tick) const;
  StaffMetrics Metrics() const;
  // The font's advance widths by code (all 0 without the font).
  const std::array<int32_t, 256>& Widths() const { return widths_; }
  const std::shared_ptr<const gdi::Font>& Font() const { return font_; }
  const CStaffLayout& Layout() const { return layout_; }
  int16_t Track() const { return track_; }
  int32_t TicksPerMeasure() const { return ticksPerMeasure_; }
  int32_t FirstItem() const { return firstItem_; }
  int32_t LastItem() const { return lastItem_; }
  bool Grid() const { return grid_ != 0; }
  int32_t PlayMarkX() const { return mark_.X(); }
  bool PlayMarkShown() const { return mark_.Shown(); }
  // The signed key (flats negative) and the time signature (numerator,
  // power of two of the denominator) at the start tick.
  int Key() const;
  void Meter(int& numerator, int& power) const;

  // Paints the whole client area into dc, or through canvas (the
  // background is the caller's there).
  void Draw(gdi::Dc& dc);
  void Paint(StaffCanvas& canvas);

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;

private:
  void MakeFont();
  void Rebuild();
  void RecountRange();
  void Repaint();
  void DrawMarkLine(gdi::Dc& dc);
  int32_t ClientWidth() const;
  int32_t ClientHeight() const;
  StaffHeader Header() const;
  void PaintItem(StaffCanvas& canvas, const StaffMetrics& m, int key, int32_t i);

  int16_t topMargin_ = 0;
  int16_t pixelsPerMeasure_ = 240;
  int16_t afterClef_ = 0, afterKey_ = 0, notesStart_ = 0;
  int16_t grid_ = 0;
  int16_t track_ = 0;
  int32_t ticksPerMeasure_ = 240;
  int32_t startTick_ = 0, endTick_ = 0;
  int32_t firstItem_ = 0, lastItem_ = 0;
  PlayMark mark_;
  std::shared_ptr<const gdi::Font> font_;
  std::array<int32_t, 256> widths_{};
  CStaffLayout layout_;
};

// The class, registered while the editor is started; false when it cannot be.
bool RegisterStaffClass();
void UnregisterStaffClass();

} // namespace editor
