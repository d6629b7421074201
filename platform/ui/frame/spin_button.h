// The up-down control as a child of any screen window (a view, a frame):
// two arrows, up and down or (UDS_HORZ) left and right, that move a
// position within a range one step per click, wrapping round with UDS_WRAP,
// and tell the parent as the dialogs' up-down control does: WM_VSCROLL
// (WM_HSCROLL when horizontal) with SB_THUMBPOSITION and the position in
// the high word of wParam, then SB_ENDSCROLL, the control's window in
// lParam. The UDM_ range and position messages of up_down.h work on it.
// Owner's thread only.
#pragma once

#include "platform/ui/window/screen.h"

#include <cstdint>

namespace ui {

inline constexpr const char* kSpinButtonClass = "VexoSpinButton";

class SpinButton : public ScreenWindow {
public:
  // A visible child of parent at rect with UDS_* style bits; false when the
  // window could not be made.
  bool Create(Hwnd parent, uint32_t id, gdi::Rect rect, uint32_t style, int lower = 100,
              int upper = 0, int position = 0);
  uint32_t Id() const { return id_; }
  bool Horizontal() const;

  // The range from lower (the left or down arrow's end) to upper; upper may
  // lie below lower. The position is kept inside it.
  void SetRange(int lower, int upper);
  int Lower() const { return lower_; }
  int Upper() const { return upper_; }
  int Position() const { return position_; }
  // Returns the previous position.
  int SetPosition(int position);
  // A person's click: +1 on the up (right) arrow, -1 on the down (left)
  // one; false when the position stays (at an end without UDS_WRAP).
  bool Step(int direction);

protected:
  LResult OnMessage(uint32_t message, WParam wParam, LParam lParam) override;

private:
  void Draw(gdi::Dc& dc);
  // +1 or -1 for the arrow under a client point.
  int ArrowAt(gdi::Point p) const;

  uint32_t id_ = 0;
  uint32_t style_ = 0;
  int lower_ = 100, upper_ = 0, position_ = 0;
  // The arrow held down (0: none), drawn pressed.
  int pressed_ = 0;
};

} // namespace ui
