// A top-level window of the host holding a library's controls, made by
// their class names and filled through QueryControlObject and their
// exported LoadResources. `vexo3 play --panel` shows the score panel and the
// player's strip this way.
#pragma once

#include "platform/sys/library.h"
#include "platform/win/messages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace host {

// A control: its class, where it goes, the number of its configuration
// string (0: none) and the mangled name of its class's
// LoadResources(const res::Bundle*, int) (nullptr: none).
struct ControlSlot {
  const char* className;
  int32_t x, y, width, height;
  int32_t string;
  const char* loadResources;
  uint32_t exStyle = 0;
};

class ControlWindow {
public:
  // The window (of its own class, black, with a caption and a close box),
  // not shown yet; nullptr with the reason when it cannot be made. onClose
  // runs when the user closes it; the window stays until this object goes.
  static std::unique_ptr<ControlWindow> Make(const char* className, const char* title,
                                             int32_t width, int32_t height,
                                             std::function<void()> onClose, std::string* error);
  ~ControlWindow();
  ControlWindow(const ControlWindow&) = delete;
  ControlWindow& operator=(const ControlWindow&) = delete;

  win::Hwnd Hwnd() const;
  // Makes the controls, each loading the string its window text names from
  // the library's own bundle; false with the reason when a class or a
  // member is missing. `owner` names the library in the reason.
  bool MakeControls(std::span<const ControlSlot> slots, sys::ModuleHandle library,
                    const std::string& owner, std::string* error);
  void Show();
  // A PNG of the window with its controls.
  bool Save(const std::string& path) const;

private:
  ControlWindow() = default;
  class Window;
  std::unique_ptr<Window> window_;
};

} // namespace host
