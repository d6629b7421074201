// Posts WM_COMMAND with each id in turn to a window of another process of
// the session (VEXO_RUNTIME_DIR), as a click on a menu item would; exits 0
// when every one was posted.
//
// post_command WINDOW ID...
#include "platform/win/dispatch.h"
#include "platform/win/messages.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: post_command WINDOW ID...\n");
    return 2;
  }
  const auto window = static_cast<win::Hwnd>(std::strtoul(argv[1], nullptr, 10));
  for (int i = 2; i < argc; ++i)
    if (!win::PostMessage(window, win::WM_COMMAND, std::strtoul(argv[i], nullptr, 10))) {
      std::fprintf(stderr, "post_command: %s cannot be posted to %s\n", argv[i], argv[1]);
      return 1;
    }
  // The posts are read, and what they post in turn handled, meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return 0;
}
