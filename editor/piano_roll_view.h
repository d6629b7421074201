// The piano-roll view: one "CPianoRoll" over one "CLyricEdit", with the
// track selector and its label in a strip above (the shared notes view).
// The lyric editor starts at the keyboard's right edge; Up and Down move
// the rows. Owner's thread only.
#pragma once

#include "editor/notes_view.h"
#include "editor/piano_roll.h"

namespace editor {

inline constexpr uint32_t kRollControlId = kNotesControlId;
inline constexpr uint32_t kRollLyricId = kNotesLyricId;
inline constexpr uint32_t kRollChildStyle = kNotesChildStyle;
inline constexpr int32_t kRollStripHeight = kNotesStripHeight;
inline constexpr int32_t kRollLyricHeight = kNotesLyricHeight;
inline constexpr short kRollInitialZoom = kNotesInitialZoom;
inline constexpr long kRollKeyTicks = kNotesKeyTicks;

class CPRollView : public CNotesView<CPRoll> {
public:
  CPRollView() : CNotesView(kPianoRollClass, &CTambloDoc::rollTrack) {}

  CPRoll* Roll() const { return Notes(); }
  win::Hwnd RollWindow() const { return NotesWindow(); }
  gdi::Rect RollRect() const { return NotesRect(); }

protected:
  int32_t LyricLeft() const override;
  int32_t SelectorWidth() const override;
  void PlaceRows(bool first) override;
  void RowKey(bool up) override;
  bool TurnsPage(long tick, long start, long end) const override;
  int64_t MeasureTicks() const override;
};

} // namespace editor
