// A scripted stand-in for a party game, started by `vexo3 game` in its
// tests: it takes the game claim, shows a frame and the presence window,
// asks the host everything a game asks and writes what it gets, one line
// each, into $VEXO_FAKE_GAME_LOG. $VEXO_FAKE_GAME_PLAY lists the song
// numbers it asks to play (comma-separated); with $VEXO_FAKE_GAME_STAY set
// it then stays until the host tells it to close.
#include "platform/sys/instance.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"
#include "platform/win/tests/support/fn_window.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Stays null when $VEXO_FAKE_GAME_LOG is unset or cannot be opened, and Line then writes nothing.
FILE* gLog = nullptr;
// Counts the WM_COPYDATA records Frame has received; main waits for this to reach 1, then 2.
int gRecords = 0;
// These flags are set by the window procedures while a message loop runs, and main's waits poll
// them.
bool gListComplete = false, gStopped = false, gScored = false, gClose = false;

void Line(const std::string& text) {
  if (gLog) {
    std::fprintf(gLog, "%s\n", text.c_str());
    // Each line is flushed at once, so the log can be read while the process still runs or after
    // it is killed.
    std::fflush(gLog);
  }
}

// Each byte becomes two lowercase digits, high nibble first; for example {0x0a, 0xff} gives
// "0aff".
std::string Hex(const uint8_t* bytes, uint32_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint32_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// Logs every copy record as "copy KIND SIZE HEX" and counts it. Listed WM_USER codes are logged,
// set their flag and return 1; anything else returns 0.
win::LResult Frame(win::Hwnd, uint32_t message, win::WParam wParam, win::LParam lParam) {
  if (message == win::WM_COPYDATA) {
    const win::CopyData* copy = win::AsCopyData(lParam);
    if (copy) {
      char head[64];
      std::snprintf(head, sizeof head, "copy %jx %u ", static_cast<uintmax_t>(copy->kind),
                    copy->size);
      Line(head + Hex(static_cast<const uint8_t*>(copy->data), copy->size));
      ++gRecords;
    }
    return 0;
  }
  if (message != win::WM_USER)
    return 0;
  switch (wParam) {
  case 258:
    // gScored is reset before each song, so this tells whether a score came in for the current
    // song before the stop.
    Line(gScored ? "stopped after score" : "stopped");
    gStopped = true;
    return 1;
  case 1537:
    Line("score " + std::to_string(lParam));
    gScored = true;
    return 1;
  case 5120:
    Line("list complete");
    gListComplete = true;
    return 1;
  case 1035:
    Line("close to frame");
    gClose = true;
    return 1;
  default:
    return 0;
  }
}

// Reacts only to WM_USER code 1035 and sets the same close flag as Frame.
win::LResult Presence(win::Hwnd, uint32_t message, win::WParam wParam, win::LParam) {
  if (message == win::WM_USER && wParam == 1035) {
    Line("close to presence");
    gClose = true;
    return 1;
  }
  return 0;
}

// The host is looked up again on every call, so it is 0 once the host window is gone.
win::Hwnd Host() {
  const win::Hwnd top = win::FindWindow("VEXO3REMOTE", std::nullopt);
  return top ? win::FindWindowEx(top, "MSG_REMOTE", std::nullopt) : 0;
}

long long Send(uint32_t code, win::LParam lParam) {
  // Gives -1 when the send fails or takes more than 5000 ms, so the log tells "no answer" apart
  // from a real reply.
  return win::SendMessageTimeout(Host(), win::WM_USER, code, lParam, 5000).value_or(-1);
}

void Post(uint32_t code, win::LParam lParam) {
  win::PostMessage(Host(), win::WM_USER, code, lParam);
}

// The flag is taken by reference so the predicate sees changes made by handlers inside the loop;
// the wait gives up after 60000 ms.
bool Await(const bool& flag) {
  return win::RunMessageLoopUntil([&] { return flag; }, 60000);
}

} // namespace

int main() {
  const char* log = std::getenv("VEXO_FAKE_GAME_LOG");
  gLog = log ? std::fopen(log, "w") : nullptr;
  // The claim is held until main returns; if it is already held, the process exits 1.
  auto claim = sys::InstanceGuard::TryAcquire("VelmorithGame");
  if (!claim) {
    Line("claim held");
    return 1;
  }
  wintest::RegisterFnClass("FakeGameFrame", Frame);
  wintest::RegisterFnClass("VelmorithGame", Presence);
  const win::Hwnd frame = wintest::MakeWindow("FakeGameFrame", "Fake game");
  const win::Hwnd presence = wintest::MakeWindow("VelmorithGame", "VelmorithGame");
  if (!frame || !presence || !Host()) {
    Line("no host");
    return 1;
  }
  Line("allow " + std::to_string(Send(1036, 0)));
  Post(1025, 0);
  Line("count " + std::to_string(Send(1031, frame)));
  Line("play target " + std::to_string(Send(2305, frame)));
  Post(1026, frame);
  // Waits up to 10 s for the first copy record, and goes on even if it never comes.
  win::RunMessageLoopUntil([] { return gRecords == 1; }, 10000);
  Line("record target " + std::to_string(Send(1033, frame)));
  const char* play = std::getenv("VEXO_FAKE_GAME_PLAY");
  std::vector<int> numbers;
  // Empty fields become 0 through atoi: "3,,7" gives 3, 0, 7, and "3," gives only 3.
  for (std::string rest = play ? play : ""; !rest.empty();) {
    const size_t comma = rest.find(',');
    numbers.push_back(std::atoi(rest.substr(0, comma).c_str()));
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
  }
  Post(1030, numbers.empty() ? 1 : numbers[0]);
  win::RunMessageLoopUntil([] { return gRecords == 2; }, 10000);
  Post(1037, frame);
  Await(gListComplete);
  for (int n : numbers) {
    // Both flags are cleared so that a score from an earlier song cannot end this wait.
    gStopped = gScored = false;
    Post(1029, n);
    Await(gScored);
  }
  if (std::getenv("VEXO_FAKE_GAME_STAY"))
    Await(gClose);
  // These are posts, so the process does not wait for the host to handle them before it exits.
  Post(2306, frame);
  Post(1035, 0);
  Line("bye");
  return 0;
}
