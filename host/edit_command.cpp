/*
 * Runs the player core's song editor inside a window session until the editor's frame window
 * disappears. First the options are parsed and the song file is checked. The open step then starts
 * the host windows and the player core, picks the MIDI device, optionally starts the lyric
 * display, loads the song and opens the editor. Teardown releases the LED strip, stops and closes
 * the song, and drops the client before the host windows.
 */
#include "host/edit_command.h"

#include "host/display_command.h"
#include "host/led_strip.h"
#include "host/remote_window.h"
#include "host/tamblo_client.h"
#include "host/window_app.h"
#include "platform/sys/library.h"
#include "platform/ui/frame/frame_wnd.h"
#include "platform/ui/window/screen.h"
#include "platform/win/window.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace host {
namespace {

constexpr const char* kUsage = "usage: vexo3 edit [FILE] [--device N] [--display] [--panel]\n";

struct EditOptions {
  std::string file;
  int device = -1;
  bool display = false;
  bool panel = false;
};

// A lone '-' is not taken as an option but as the file name; a second positional argument is an
// error.
bool Parse(std::span<char*> args, EditOptions& o, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--device") {
      char* end = nullptr;
      const char* v = i + 1 < args.size() ? args[++i] : nullptr;
      const long n = v ? std::strtol(v, &end, 10) : -1;
      // Rejects a missing value, trailing text such as '3x', negative numbers and values above
      // INT16_MAX.
      if (!v || *end || n < 0 || n > INT16_MAX) {
        error = "--device takes a device number (see 'vexo3 devices')";
        return false;
      }
      o.device = static_cast<int>(n);
    } else if (a == "--display") {
      o.display = true;
    } else if (a == "--panel") {
      o.panel = true;
    } else if (a.size() > 1 && a[0] == '-') {
      error = "unknown option '" + std::string(a) + "'";
      return false;
    } else if (o.file.empty()) {
      o.file = a;
    } else {
      error = "one song file at a time";
      return false;
    }
  }
  return true;
}

// The editor's frame of this process (the player core runs once a
// session, so there is no other); 0 while none stands.
win::Hwnd EditorFrame() {
  // Only a frame owned by this process counts, so an editor frame belonging to another process is
  // never returned.
  const win::Hwnd hwnd = win::FindWindow(ui::kFrameClass, std::nullopt);
  return hwnd && win::GetWindowProcessId(hwnd) == static_cast<uint32_t>(getpid()) ? hwnd : 0;
}

} // namespace

int EditCommand(std::span<char*> args) {
  EditOptions o;
  std::string error;
  if (!Parse(args, o, error)) {
    std::fprintf(stderr, "vexo3: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  std::error_code ec;
  if (!o.file.empty() && !std::filesystem::is_regular_file(o.file, ec)) {
    std::fprintf(stderr, "vexo3: %s: no such file\n", o.file.c_str());
    return 1;
  }
  std::unique_ptr<RemoteWindows> windows;
  std::unique_ptr<TambloClient> client;
  std::unique_ptr<LedStrip> strip;
  win::Hwnd frame = 0;
  auto fail = [](const std::string& text) {
    std::fprintf(stderr, "vexo3: %s\n", text.c_str());
    return false;
  };
  // Runs inside the window session. Each failure prints and returns false, and whatever was
  // already made is left to the cleanup after the loop.
  auto open = [&]() -> bool {
    windows = std::make_unique<RemoteWindows>();
    if (!windows->Ok())
      return fail("the host's windows cannot be made");
    client = TambloClient::Start(sys::ProgramFolder(), &error);
    if (!client || !client->Init(windows->Frame(), windows->Remote(), &error))
      return fail(error);
    const TambloExports& t = client->Exports();
    if (o.device >= 0) {
      auto info = DescribeDevice(t, o.device);
      if (!info)
        return fail("there is no MIDI output device " + std::to_string(o.device) +
                    " (see 'vexo3 devices')");
      t.SetDefaultMidiOutDevice(info->name.c_str(), info->productId);
    }
    if (o.display && !StartDisplayIfNotRunning(&error))
      std::fprintf(stderr, "vexo3: editing without the lyric display: %s\n", error.c_str());
    // A song the core cannot read only produces a warning; the editor still opens.
    if (!o.file.empty() && !t.LoadFile(o.file.c_str(), kKindByExtension))
      std::fprintf(stderr, "vexo3: %s: the player core cannot read this song\n", o.file.c_str());
    t.OpenEditor();
    // The frame is looked up once, right after OpenEditor; if it is not found then, the command
    // fails.
    frame = EditorFrame();
    if (!frame)
      return fail("the song editor cannot be opened");
    // The player's tempo, key and song LEDs beside the editor; closing the
    // strip hides it.
    if (o.panel &&
        !(strip = LedStrip::Open(
              client->Module(), [&] { ui::ShowWindow(strip->Hwnd(), ui::SW_HIDE); }, &error)))
      return fail(error);
    return true;
  };
  // The strip goes with the frame, while the window session still stands.
  const int code = RunWindowCommandUntil("edit", open, [&] {
    // Checked each time the session asks whether to stop; the strip is released as soon as the
    // frame is gone.
    const bool gone = !win::IsWindow(frame);
    if (gone)
      strip.reset();
    return gone;
  });
  // The strip's LEDs are the player core's windows: they go before it does,
  // however the loop ended.
  strip.reset();
  // The client may exist even when open failed at a later step, so the song is stopped and closed
  // in that case too.
  if (client) {
    client->Exports().Stop();
    client->Exports().CloseFile();
  }
  // The client goes before the host windows it was initialised with, the reverse of the order open
  // made them.
  client.reset();
  windows.reset();
  return code;
}

} // namespace host
