// A song-album library for the host's bind test: every export of the table
// as a stub giving 0, built with a version script that hides one of them,
// as a build that left out one export would be.
#include "album/api/tondo32.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

template <typename T> T Zero() {
  return T();
}

} // namespace

extern "C" {
#define VEXO_STUB_API(result, name, parameters)                                                  \
  result TONDO32_##name parameters { return Zero<result>(); }
#define VEXO_STUB_OWN(result, name, parameters)                                                  \
  result Tondo32_##name parameters { return Zero<result>(); }
TONDO32_HOST_ROWS(VEXO_STUB_OWN)
TONDO32_API_ROWS(VEXO_STUB_API)
}
