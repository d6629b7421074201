// The host's two windows for the games' in-process tests: "VEXO3REMOTE" and
// its "MSG_REMOTE" child, registered once for the whole test program, the
// child answering through whichever procedure the running test set.
#pragma once

#include "games/host_link.h"
#include "platform/win/tests/support/fn_window.h"

namespace gamestest {

inline wintest::WindowFn& RemoteFn() {
  static wintest::WindowFn fn;
  return fn;
}

inline bool RegisterHostClasses() {
  static const bool registered =
      wintest::RegisterFnClass(games::kHostFrameClass, nullptr) &&
      wintest::RegisterFnClass(games::kHostClass,
                               [](win::Hwnd h, uint32_t m, win::WParam w, win::LParam l) {
                                 return RemoteFn() ? RemoteFn()(h, m, w, l) : 0;
                               });
  return registered;
}

} // namespace gamestest
