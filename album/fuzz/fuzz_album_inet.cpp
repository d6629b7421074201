// libFuzzer harness over the internet album modes: a server's index, rolls
// and songs through the catalogue work in a scratch album folder.
#include "album/tests/support/album_fuzz_entry.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = album::testing::CheckInternetModeInput(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "fuzz-album-inet: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
