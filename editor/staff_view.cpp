#include "editor/staff_view.h"

namespace editor {

void CStaffView::Configure() {
  Staff()->SetGrid(1);
}

int32_t CStaffView::LyricLeft() const {
  // From the key and time signatures at the start tick and the font, not
  // from the last paint: a new track, key or meter moves it at once.
  return Staff()->NotesStart();
}

bool CStaffView::TurnsPage(long tick, long start, long end) const {
  return tick <= start || tick > end;
}

int64_t CStaffView::MeasureTicks() const {
  return Staff()->TicksPerMeasure();
}

} // namespace editor
