// libFuzzer harness over what a game reads from outside: the song record
// the host sends (read in place, each text within its field and never ending
// inside a double-byte character) and the help file (split into lines with
// no line break left inside one, every byte accounted for, never hanging).
#include "games/help_text.h"
#include "games/song_record_view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "fuzz-game-input: %s\n", what);
  std::abort();
}

// True when text, taken from the start, ends on a character boundary.
bool EndsOnCharacter(std::string_view text, int codePage) {
  size_t at = 0;
  while (at < text.size())
    at += sys::IsLeadByte(static_cast<uint8_t>(text[at]), codePage) ? 2 : 1;
  return at == text.size();
}

void CheckField(std::string_view text, const uint8_t* field, size_t width, int codePage) {
  if (text.size() > width)
    Fault("a text runs past its field");
  if (text.data() != reinterpret_cast<const char*>(field))
    Fault("a text is not read in place");
  if (text.find('\0') != std::string_view::npos)
    Fault("a text holds its terminator");
  if (!EndsOnCharacter(text, codePage))
    Fault("a text ends inside a double-byte character");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const int codePage = data[0] & 1 ? 949 : 1252;
  ++data;
  --size;

  games::RecordSlot slot{};
  std::memcpy(slot.data(), data, std::min(size, slot.size()));
  const games::SongRecordView view(slot, codePage);
  (void)view.Number();
  (void)view.Type();
  CheckField(view.Title(), slot.data() + 4, 48, codePage);
  CheckField(view.Singer(), slot.data() + 52, 32, codePage);
  CheckField(view.Excerpt(), slot.data() + 164, 120, codePage);
  CheckField(view.FileName(), slot.data() + 285, 256, codePage);

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = games::HelpLines(bytes, codePage);
  const size_t breaks = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  const size_t want = breaks + (!bytes.empty() && bytes.back() != '\n' ? 1 : 0);
  if (lines.size() != want)
    Fault("lines lost or made up");
  for (const std::string& line : lines)
    if (line.find('\n') != std::string::npos || line.find('\0') != std::string::npos)
      Fault("a line break or zero byte is left in a line");
  const std::string edit = games::HelpEditText(bytes, codePage);
  if (edit.size() < 2 * lines.size())
    Fault("the edit text lost its line ends");
  return 0;
}
