// "CPianoRoll": an exported control that draws one track's notes as green
// bars on a grid of note rows beside a keyboard, with an inverted
// play-position mark, and sounds a note while a key of its keyboard is held.
// It only reads the song; a host makes it by class name and reaches the
// object through the QueryControlObject command. Owner's thread only.
#pragma once

#include "editor/play_mark.h"
#include "platform/gdi/dc.h"
#include "score/controls/control_base.h"

#include <cstdint>

namespace res {
class Bundle;
}

// The control's members are exported from the library (its version script
// picks them).
#define TAMBLO_CONTROL __attribute__((visibility("default")))

namespace editor {

inline constexpr const char* kPianoRollClass = "CPianoRoll";
// The preview's timer: the sounding note followed, rows scrolled under a
// mouse held above or below them.
inline constexpr uint32_t kPreviewTimer = 100;
inline constexpr uint32_t kPreviewMs = 50;
// The keyboard cursor of the library's bundle.
inline constexpr uint32_t kKeyboardCursor = 151;
// SetTrackAndTick's track for the song's melody track.
inline constexpr short kMelodyTrack = -1; // 65535 as an unsigned short
inline constexpr uint8_t kNoNote = 255;
inline constexpr gdi::Colour kRollGridColour = gdi::Rgb(192, 192, 192);
inline constexpr gdi::Colour kRollNoteColour = gdi::Rgb(0, 128, 0);
inline constexpr gdi::Colour kRollBackground = gdi::Rgb(255, 255, 255);

class TAMBLO_CONTROL CPRoll : public controls::CControlBase {
public:
  CPRoll();
  ~CPRoll() override;

  // The base's resource loading.
  void LoadResources(const res::Bundle* module, int32_t id);
  // Recomputes the visible rows and clamps the track to the song's tracks;
  // note -1 centres notes 0 to 127 on the rows, any other note (clamped to
  // 0-127) becomes the top row.
  void InitPRoll(int note);
  // Track 65535 is the song's melody track; tick -1 keeps the start tick.
  void SetTrackAndTick(short track, long tick);
  void SetStartTick(long tick);
  long GetStartTick() const;
  // The tick at the right edge.
  long GetEndTick() const;
  // Pixels per measure (at least 1).
  void SetMeasureLen(short pixels);
  short GetMeasureLen() const;
  // With a tick: the mark is placed there and drawn; with -1 the mark last
  // drawn is drawn again, which takes it away (inverting).
  void DrawPPosMark(long tick);
  void DrawPPosMark(gdi::Dc& dc, long tick);

  // One row up (top note + 1) or down, moving the rows' pixels.
  void ScrollRowUp();
  void ScrollRowDown();
  // The start tick moved by ticks (within 0 and the song's last tick),
  // moving the pixels right of the keyboard and the mark with them.
  void ScrollTicks(long ticks);

  // The layout's formulas: x of a tick in 64 bits, y of a note row's top.
  int64_t XOfTick(int64_t tick) const;
  int32_t YOfNote(int note) const;
  // The note under a y inside the client area, clamped to 0-127.
  int NoteAtY(int32_t y) const;
  int16_t TopNote() const { return topNote_; }
  int16_t VisibleRows() const { return visibleRows_; }
  int16_t KeyboardWidth() const { return keyboardWidth_; }
  int16_t RowHeight() const { return rowHeight_; }
  int16_t TopMargin() const { return topMargin_; }
  int16_t Track() const { return track_; }
  uint8_t SoundingNote() const { return soundingNote_; }
  int32_t PlayMarkX() const { return mark_.X(); }
  bool PlayMarkShown() const { return mark_.Shown(); }
  // The measure length the x formula divides by (never 0).
  int32_t MeasureTicks() const;

  // Paints the whole client area into dc.
  void Draw(gdi::Dc& dc);

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;

private:
  void RecountRows();
  void RepaintNotes();
  void DrawMarkLine(gdi::Dc& dc);
  bool CanPreview() const;
  void StartPreview(int32_t y);
  void FollowPreview();
  void EndPreview();
  void Sound(int note);
  void Silence();
  int32_t ClientWidth() const;
  int32_t ClientHeight() const;

  int16_t topMargin_ = 0;
  int16_t keyboardWidth_ = 40;
  int16_t rowHeight_ = 8;
  int16_t pixelsPerMeasure_ = 240;
  int16_t visibleRows_ = 0;
  int16_t topNote_ = 127;
  uint8_t soundingNote_ = kNoNote;
  int32_t startTick_ = 0;
  int16_t track_ = 0;
  PlayMark mark_;
  // The preview: the mouse's last y while captured.
  bool previewing_ = false;
  int32_t mouseY_ = 0;
};

// The class, registered while the editor is started; false when it cannot be.
bool RegisterPianoRollClass();
void UnregisterPianoRollClass();

} // namespace editor
