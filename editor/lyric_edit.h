// "CLyricEdit": an exported control that shows the lyric track along a tick
// axis, a box per syllable in a band at the top and the line and display
// marks as small coloured circles below it, and lets the user move, resize
// and re-text syllables, shift the rest of the track, insert marks, fit a
// syllable to the melody note and synchronise the lyric to the melody. It
// works on the one song in memory through its editing operations and tells
// its parent of every change with WM_COMMAND 0x1100. Owner's thread only.
#pragma once

#include "core/songevent.h"
#include "platform/gdi/dc.h"
#include "score/controls/control_base.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace res {
class Bundle;
}

// The control's members are exported from the library (its version script
// picks them).
#define TAMBLO_CONTROL __attribute__((visibility("default")))

namespace editor {

inline constexpr const char* kLyricEditClass = "CLyricEdit";
// WM_COMMAND's wParam posted to the parent after each edit of the song.
inline constexpr ui::WParam kLyricEdited = 0x1100;
// Hit codes: nothing, a syllable's middle (move), its left and right
// edges, the middle with Ctrl (shift the rest of the track), a mark.
inline constexpr int kHitNone = 0, kHitMove = 1, kHitLeft = 2, kHitRight = 3, kHitShift = 4,
                     kHitMark = 10;
// The library's cursors for the hit codes.
inline constexpr uint32_t kShiftCursor = 156, kLeftCursor = 157, kRightCursor = 158,
                          kMoveCursor = 159, kMarkCursor = 160;
// The pop-up's commands: an empty line, a line break, a next-line mark and
// a display mark at the tick of the right click.
inline constexpr uint16_t ID_LYRIC_EMPTY_LINE = 32810;
inline constexpr uint16_t ID_LYRIC_LINE_BREAK = 32811;
inline constexpr uint16_t ID_LYRIC_NEXT_LINE = 32812;
inline constexpr uint16_t ID_LYRIC_DISPLAY_MARK = 32813;
// SetTrackAndTick's track for the song's own lyric or melody track.
inline constexpr short kSongsTrack = -1; // 65535 as an unsigned short
inline constexpr gdi::Colour kLyricBackground = gdi::Rgb(255, 255, 255);
inline constexpr gdi::Colour kLyricOutline = gdi::Rgb(192, 192, 192);
inline constexpr gdi::Colour kLineBreakColour = gdi::Rgb(128, 0, 0);
inline constexpr gdi::Colour kNextLineColour = gdi::Rgb(0, 0, 128);
inline constexpr gdi::Colour kImageMarkColour = gdi::Rgb(0, 128, 0);
inline constexpr gdi::Colour kOtherMarkColour = gdi::Rgb(128, 128, 0);

class TAMBLO_CONTROL CLyricEdit : public controls::CControlBase {
public:
  CLyricEdit();
  ~CLyricEdit() override;

  // The base's resource loading.
  void LoadResources(const res::Bundle* module, int32_t id);
  void SetStartTick(long tick);
  long GetStartTick() const;
  long GetEndTick() const;
  void SetGrid(int flag);
  // Repaints only when repaint is 1.
  void SetEditable(int flag, int repaint);
  // Lyric track 65535: the song's lyric track when it has lyrics, else 0;
  // melody 65535: the song's melody track; tick -1 keeps the start tick.
  void SetTrackAndTick(short lyricTrack, short melodyTrack, long tick);
  // Pixels per measure (at least 1).
  void SetMeasureLen(short pixels);
  short GetMeasureLen() const;
  // The lyric timed to the melody's notes from the start tick.
  void AutoSync();

  // The start tick moved by ticks (within 0 and the song's last tick),
  // moving the pixels with it.
  void ScrollTicks(long ticks);

  // What lies under a client point: a hit code and the event's index (-1
  // for nothing).
  struct Hit {
    int code = kHitNone;
    int32_t index = -1;
  };
  Hit HitTest(int32_t x, int32_t y, bool control) const;
  // The layout's formulas.
  int64_t XOfTick(int64_t tick) const;
  int32_t TickOfX(int32_t x) const;
  // Where a mark is drawn: its index and circle centre.
  struct MarkPlace {
    int32_t index;
    int32_t x, y;
  };
  std::vector<MarkPlace> MarkPlaces() const;
  int16_t Track() const { return lyricTrack_; }
  int16_t MelodyTrack() const { return melodyTrack_; }
  int32_t FirstEvent() const { return firstEvent_; }
  int32_t LastEvent() const { return lastEvent_; }
  int PressedCode() const { return drag_.code; }
  int16_t BandTop() const { return bandTop_; }
  int16_t BandHeight() const { return bandHeight_; }
  int16_t MarkRadius() const { return markRadius_; }
  bool Editable() const { return editable_ != 0; }

  // Paints the whole client area into dc.
  void Draw(gdi::Dc& dc);

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;

private:
  struct Drag {
    int code = kHitNone;
    int32_t index = -1;
    int32_t pressTick = 0;
    gdi::Rect band{};  // the inverted box, empty when none is shown
    gdi::Point last{}; // the mouse's last position
  };

  struct Range {
    int32_t first, last; // last < first: none
  };
  void Recompute();
  // The events that can be visible, from the song as it is now.
  Range Visible() const;
  void Repaint();
  int32_t MeasureTicks() const;
  int32_t ClientWidth() const;
  bool CanEdit() const;
  bool HasTrack() const;
  // The box of a syllable in client coordinates.
  gdi::Rect BoxOf(const core::SongEvent& e) const;
  // The song's lyric track exists, made when the song has none; false when
  // no song is loaded or none can be made. *made tells whether it is new.
  bool EnsureLyricTrack(bool* made);
  void Notify();
  void InvertBand();
  void Press(int32_t x, int32_t y, bool control);
  void Release(int32_t x);
  void DoubleClick(int32_t x, int32_t y, bool control);
  void RightClick(int32_t x, int32_t y);
  void InsertMarks(uint16_t command);
  void FitToMelody(int32_t tick);
  void DeletePressed();
  bool SetCursorFor(int code);
  std::shared_ptr<const gdi::Font> TextFont();

  int16_t bandTop_ = 4;
  int16_t bandHeight_ = 20;
  int32_t pixelsPerMeasure_ = 240;
  int32_t outline_ = 0;
  int32_t editable_ = 0;
  int16_t markRadius_ = 4;
  int16_t lyricTrack_ = 0;
  int16_t melodyTrack_ = 0;
  int32_t ticksPerMeasure_ = 240;
  int32_t startTick_ = 0;
  int32_t endTick_ = 0;
  int32_t firstEvent_ = 0, lastEvent_ = -1;
  int32_t pendingMarkTick_ = 0;
  Drag drag_;
  std::shared_ptr<const gdi::Font> font_;
};

// The class, registered while the editor is started; false when it cannot be.
bool RegisterLyricEditClass();
void UnregisterLyricEditClass();

} // namespace editor
