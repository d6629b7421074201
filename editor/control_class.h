// The window class of one of the editor's controls: made by class name, the
// control's object built by its default constructor. Owner's thread only.
#pragma once

#include "platform/gdi/types.h"
#include "platform/ui/window/screen.h"
#include "platform/win/window.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace editor {

// Redrawn whole on a resize, with double clicks.
inline constexpr uint32_t kControlClassStyle = ui::CS_HREDRAW | ui::CS_VREDRAW | ui::CS_DBLCLKS;

// Registers name for Control once; true when it is registered. Without a
// background the control paints all of its area itself.
template <class Control>
bool RegisterControlClass(const char* name, std::optional<gdi::Colour> background,
                          uint32_t style = kControlClassStyle) {
  if (win::IsClassRegistered(name))
    return true;
  ui::ScreenClass c;
  c.name = name;
  c.style = style;
  c.factory = [] { return std::unique_ptr<ui::ScreenWindow>(new Control); };
  c.background = background;
  return ui::RegisterScreenClass(c);
}

} // namespace editor
