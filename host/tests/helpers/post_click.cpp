// Posts a left click (button down, then up) at a point of a window of
// another process of the session (VEXO_RUNTIME_DIR), as a person's click on
// it would arrive; the window is WINDOW itself, or its child of class CLASS.
// Exits 0 when both were posted.
//
// post_click WINDOW CLASS|- X Y
#include "platform/win/dispatch.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: post_click WINDOW CLASS|- X Y\n");
    return 2;
  }
  auto window = static_cast<win::Hwnd>(std::strtoul(argv[1], nullptr, 10));
  const std::string className = argv[2];
  if (className != "-")
    window = win::FindWindowEx(window, className, std::nullopt);
  if (!window) {
    std::fprintf(stderr, "post_click: %s has no child of class %s\n", argv[1], argv[2]);
    return 1;
  }
  const auto x = static_cast<uint32_t>(std::atoi(argv[3])) & 0xffff;
  const auto y = static_cast<uint32_t>(std::atoi(argv[4])) & 0xffff;
  const auto at = static_cast<win::LParam>(y << 16 | x);
  constexpr win::WParam kLeftButton = 0x0001;
  if (!win::PostMessage(window, win::WM_LBUTTONDOWN, kLeftButton, at) ||
      !win::PostMessage(window, win::WM_LBUTTONUP, 0, at)) {
    std::fprintf(stderr, "post_click: the click cannot be posted to %s\n", argv[1]);
    return 1;
  }
  // The posts leave before this process does.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return 0;
}
