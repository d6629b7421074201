// The staff view: one "CStaff" with its grid on over one "CLyricEdit", with
// the track selector and its label in a strip above (the shared notes
// view). The staff starts a pixel below the strip and the lyric editor at
// the staff's notes start, so both put a tick at the same x; Up and Down do
// nothing. Owner's thread only.
#pragma once

#include "editor/notes_view.h"
#include "editor/staff.h"

namespace editor {

// The track selector's width; the label starts there.
inline constexpr int32_t kStaffSelectorWidth = 41;

class CStaffView : public CNotesView<CStaff> {
public:
  CStaffView() : CNotesView(kStaffClass, &CTambloDoc::staffTrack) {}

  CStaff* Staff() const { return Notes(); }
  win::Hwnd StaffWindow() const { return NotesWindow(); }

protected:
  void Configure() override;
  int32_t NotesGap() const override { return 1; }
  int32_t LyricLeft() const override;
  int32_t SelectorWidth() const override { return kStaffSelectorWidth; }
  bool TurnsPage(long tick, long start, long end) const override;
  int64_t MeasureTicks() const override;
};

} // namespace editor
