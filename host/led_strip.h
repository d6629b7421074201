// The player's read-outs on screen for `vexo3 play --panel`: a strip window
// of the host holding the player core's tempo, key and song LEDs, made by
// their class names and filled through QueryControlObject and their
// exported LoadResources from the core's own strings.
#pragma once

#include "host/control_window.h"
#include "platform/sys/library.h"
#include "platform/win/messages.h"

#include <functional>
#include <memory>
#include <string>

namespace host {

class LedStrip {
public:
  // The window with its controls, shown; nullptr with the reason when a
  // class or a member of the player core is missing. onClose runs when the
  // user closes it.
  static std::unique_ptr<LedStrip> Open(sys::ModuleHandle tamblo, std::function<void()> onClose,
                                        std::string* error);
  ~LedStrip();
  LedStrip(const LedStrip&) = delete;
  LedStrip& operator=(const LedStrip&) = delete;

  win::Hwnd Hwnd() const;
  bool Save(const std::string& path) const;

private:
  LedStrip() = default;
  std::unique_ptr<ControlWindow> window_;
};

} // namespace host
