// A static text as a child of any screen window (a view, a frame): its
// window text on one line, vertically centred and aligned left, centred
// (SS_CENTER) or right (SS_RIGHT), on the face colour; WS_EX_CLIENTEDGE
// sinks it into a two-pixel edge. WM_SETTEXT takes UTF-8, as titles do, and
// shows the new text. Owner's thread only.
#pragma once

#include "platform/ui/window/screen.h"

#include <cstdint>
#include <string_view>

namespace ui {

inline constexpr const char* kLabelClass = "VexoLabel";

class Label : public ScreenWindow {
public:
  // A visible child of parent at rect; false when the window could not be
  // made.
  bool Create(Hwnd parent, uint32_t id, gdi::Rect rect, uint32_t style, uint32_t exStyle,
              std::string_view utf8);
  uint32_t Id() const { return id_; }
  void SetText(std::string_view utf8);

  // The area the text is drawn in: the client area inside the edge.
  gdi::Rect TextArea() const;

protected:
  LResult OnMessage(uint32_t message, WParam wParam, LParam lParam) override;

private:
  void Draw(gdi::Dc& dc);

  uint32_t id_ = 0;
  uint32_t style_ = 0, exStyle_ = 0;
};

} // namespace ui
