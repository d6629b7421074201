// The "overlay" device: a video overlay card made of a live picture, keyed
// into a window's tree on a colour as the card overlaid it. The picture is
// a V4L2 capture device's (libavdevice's v4l2 input), or the source that
// VEXO_OVERLAY_SOURCE names: a clip file, played repeating, or an FFmpeg
// lavfi graph such as "testsrc2=size=640x480:rate=25". With neither there
// is no card: open fails.
#include "platform/media/overlay_device.h"
#include "platform/sys/log.h"

#include "platform/media/mci.h"
#include "platform/media/picture_controls.h"
#include "platform/media/video_player.h"
#include "platform/sys/ascii.h"
#include "platform/ui/window/colour_key.h"
#include "platform/ui/window/screen.h"
#include "platform/win/window.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace media {
namespace {

using mci::Request;

// The capture device FindSource falls back to when the source variable is unset or empty; only its
// existence is checked there.
constexpr const char* kV4l2Device = "/dev/video0";

std::optional<int64_t> Number(const std::string& word) {
  return mci::ParseInteger(word);
}

// The words from first on, one blank between them.
std::string Joined(const std::vector<std::string>& words, size_t first) {
  // For example {"video","key","correct"} from 0 gives "video key correct"; a first at or past the
  // end gives an empty string.
  std::string out;
  for (size_t i = first; i < words.size(); ++i)
    out += (i > first ? " " : "") + words[i];
  return out;
}

// Climbs parent links until it reaches a window that has no parent or is not a child window; that
// window's tree is where the picture is keyed in. The climb stops after 64 steps however long the
// chain is.
win::Hwnd TopWindowOf(win::Hwnd hwnd) {
  for (int depth = 0; depth < 64; ++depth) {
    const win::Hwnd parent = win::GetParent(hwnd);
    if (!parent || (win::GetWindowStyle(hwnd) & win::WS_CHILD) == 0)
      break;
    hwnd = parent;
  }
  return hwnd;
}

// Where the picture comes from.
struct Source {
  enum Kind { None, File, Graph, Capture } kind = None;
  std::string where;
};

// A non-empty variable wins over the capture device. A regular file is played as a clip, and any
// other text is handed to lavfi as a graph, even a path that does not exist. With no variable the
// source is the capture device if its path exists, else None.
Source FindSource() {
  if (const char* named = std::getenv(kOverlaySourceVariable); named && *named) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(named, ec))
      return {Source::File, named};
    return {Source::Graph, named};
  }
  std::error_code ec;
  if (std::filesystem::exists(kV4l2Device, ec))
    return {Source::Capture, kV4l2Device};
  return {};
}

// input is used only for a capture device, as its V4L2 channel, with a negative input taken as 0;
// File and Graph ignore it. None leaves the switch, fills *error and returns null.
std::unique_ptr<VideoPlayer> OpenPicture(const Source& s, int64_t input, std::string* error) {
  switch (s.kind) {
  case Source::File:
    return VideoPlayer::OpenFile(s.where, error);
  case Source::Graph:
    return VideoPlayer::OpenLive("lavfi", s.where, error);
  case Source::Capture:
    return VideoPlayer::OpenLive("v4l2", s.where, error,
                                 {{"channel", std::to_string(std::max<int64_t>(input, 0))}});
  case Source::None:
    break;
  }
  *error = "no capture device and no " + std::string(kOverlaySourceVariable);
  return nullptr;
}

class OverlayDevice final : public mci::Device {
public:
  // controls_ is opened from the member source_, not from the moved-from parameter. This works
  // because source_ is declared before controls_. The sink is attached before playing so the first
  // frames reach Show.
  OverlayDevice(mci::DeviceId id, Source source, std::unique_ptr<VideoPlayer> player)
      : id_(id), source_(std::move(source)), player_(std::move(player)),
        controls_(OpenPictureControls(source_.kind == Source::Capture, source_.where)) {
    Attach();
    // A card shows its picture from the start, until its video is set off.
    Play(true);
  }
  ~OverlayDevice() override { Shut(); }

  // Always opens input 0, which matches input_'s starting value. When no picture opens, the reason
  // is logged and the open fails with a hardware error, so no device is made.
  static std::unique_ptr<mci::Device> Make(const mci::OpenRequest& r, uint32_t* error) {
    Source source = FindSource();
    std::string why;
    auto player = OpenPicture(source, 0, &why);
    if (!player) {
      sys::Warn("overlay", "%s", why.c_str());
      *error = mci::kErrHardware;
      return nullptr;
    }
    return std::make_unique<OverlayDevice>(r.id, std::move(source), std::move(player));
  }

  uint32_t Execute(const Request& r, mci::Reply& reply) override {
    if (r.verb == "window")
      return Window(r);
    if (r.verb == "status") {
      if (!r.Are(0, "window handle"))
        return mci::kErrUnrecognizedKeyword;
      reply.text = std::to_string(window_);
      return mci::kOk;
    }
    if (r.verb == "capability") {
      if (!r.Are(0, "card type"))
        return mci::kErrUnrecognizedKeyword;
      reply.text = "3"; // keyed on 128:0:128
      return mci::kOk;
    }
    if (r.verb == "info") {
      if (!r.Are(0, "product"))
        return mci::kErrUnrecognizedKeyword;
      reply.text = kOverlayProduct;
      return mci::kOk;
    }
    if (r.verb == "put")
      return Put(r);
    if (r.verb == "set")
      return Set(r);
    if (r.verb == "get")
      return Get(r, reply);
    return mci::kErrUnrecognizedCommand;
  }

  void Close(const Request&) override { Shut(); }

private:
  // ---- the player's thread ----

  void Show(const VideoFrame& f) {
    // Runs on the player's thread for each frame. The frame is kept even while nothing is shown,
    // so Represent can repaint at once when video or key is switched on or the destination moves.
    std::lock_guard lock(mu_);
    last_ = f;
    if (videoOn_ && keyOn_ && top_)
      ui::SetKeyedFrame(top_, key_, ui::KeyFrame{f.width, f.height, f.pixels}, dest_);
  }

  // ---- commands (one at a time) ----

  void Attach() {
    player_->SetSinks([this](const VideoFrame& f) { Show(f); }, nullptr);
  }

  void Shut() {
    // The player is dropped before the lock is taken, so Show cannot run during or after the
    // clearing. A second call (Close, then the destructor) finds no player and only clears again.
    player_.reset(); // joins its threads: no frame arrives after this
    std::lock_guard lock(mu_);
    last_.reset();
    if (top_)
      ui::ClearKeyedFrame(top_);
  }

  // Brings the window in line with the current state from the last frame without waiting for the
  // next one. It clears the keyed picture when video or key is off or when no frame has come yet.
  void Represent() {
    std::lock_guard lock(mu_);
    if (!top_)
      return;
    if (videoOn_ && keyOn_ && last_)
      ui::SetKeyedFrame(top_, key_, ui::KeyFrame{last_->width, last_->height, last_->pixels},
                        dest_);
    else
      ui::ClearKeyedFrame(top_);
  }

  // The destination in the top window's coordinates.
  void Fit() {
    // With no window the destination stays an empty rect.
    gdi::Rect dest;
    if (window_) {
      const gdi::Rect client = ui::GetClientRect(window_).value_or(gdi::Rect{});
      const gdi::Rect local = put_.value_or(client);
      const gdi::Point o = ui::ClientToScreen(window_, {0, 0});
      const gdi::Point to = ui::ClientToScreen(TopWindowOf(window_), {0, 0});
      // The rect moves by the offset from the top window's client origin to this window's. For
      // example, a window whose client origin is 30,40 inside its top window, with a put of 10 20
      // 100 80, gives 40 60 100 80.
      dest = gdi::Offset(local, o.x - to.x, o.y - to.y);
    }
    {
      std::lock_guard lock(mu_);
      dest_ = dest;
    }
    // Only a non-empty destination resizes the player, so detaching keeps the last output size.
    if (player_ && dest.Width() > 0 && dest.Height() > 0)
      player_->SetOutputSize(dest.Width(), dest.Height());
  }

  void Play(bool on) {
    if (!player_)
      return;
    if (on)
      player_->Play(true);
    else
      player_->Pause();
  }

  uint32_t Window(const Request& r) {
    // Only "handle N" with exactly one number is accepted; N outside 0..UINT32_MAX is a bad
    // integer. Handle 0 detaches: top_ becomes 0 and nothing is keyed.
    if (r.Is(0, "handle") && r.args.size() == 2) {
      auto h = Number(r.args[1]);
      if (!h || *h < 0 || *h > UINT32_MAX)
        return mci::kErrBadInteger;
      const win::Hwnd previous = top_;
      window_ = static_cast<win::Hwnd>(*h);
      {
        std::lock_guard lock(mu_);
        top_ = window_ ? TopWindowOf(window_) : 0;
      }
      // The old top window is cleared only when the picture leaves its tree, including on
      // detaching.
      if (previous && previous != top_)
        ui::ClearKeyedFrame(previous);
      Fit();
      Represent();
      return mci::kOk;
    }
    if (r.Is(0, "text"))
      return mci::kOk;
    if (r.Are(0, "state show") || r.Are(0, "state hide"))
      return mci::kOk;
    return mci::kErrUnrecognizedKeyword;
  }

  uint32_t Put(const Request& r) {
    // "put destination" alone drops the rect, so Fit uses the whole client area; "at x y w h"
    // needs exactly six words.
    if (r.Are(0, "destination")) {
      put_.reset();
    } else if (r.Is(0, "destination") && r.Is(1, "at") && r.args.size() == 6) {
      mci::Placement p;
      if (uint32_t error = mci::ParsePlacement(r.args, 2, p); error != mci::kOk)
        return error;
      put_ = gdi::MakeRect(p.x, p.y, p.width, p.height);
    } else {
      return mci::kErrUnrecognizedKeyword;
    }
    Fit();
    Represent();
    return mci::kOk;
  }

  uint32_t Set(const Request& r) {
    if (r.Are(0, "video on") || r.Are(0, "video off")) {
      const bool on = r.Is(1, "on");
      {
        std::lock_guard lock(mu_);
        videoOn_ = on;
      }
      Play(on);
      Represent();
      return mci::kOk;
    }
    if (r.Are(0, "video key on") || r.Are(0, "video key off")) {
      {
        std::lock_guard lock(mu_);
        keyOn_ = r.Is(2, "on");
      }
      Represent();
      return mci::kOk;
    }
    if (r.Is(0, "video") && r.Is(1, "key") && r.Is(2, "color") && r.Is(3, "to") &&
        r.args.size() == 5) {
      int rgb[3];
      char tail = 0;
      // The %c catches trailing text: "1:2:3" fills 3 fields, "1:2" fills 2 and "1:2:3x" fills 4,
      // and anything but 3 is a bad integer.
      if (std::sscanf(r.args[4].c_str(), "%d:%d:%d%c", &rgb[0], &rgb[1], &rgb[2], &tail) != 3)
        return mci::kErrBadInteger;
      for (int c : rgb)
        if (c < 0 || c > 255)
          return mci::kErrOutOfRange;
      {
        std::lock_guard lock(mu_);
        key_ = gdi::Rgb(static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
                        static_cast<uint8_t>(rgb[2]));
        // keyRgb_ keeps the three numbers for "get video key"; key_ is the packed colour that the
        // player's thread reads under the lock.
        keyRgb_ = {rgb[0], rgb[1], rgb[2]};
      }
      Represent();
      return mci::kOk;
    }
    // "set overlay NAME to VALUE": the card type, the input, the picture's
    // values (NAME may hold blanks: "video key correct").
    if (r.args.size() >= 3 && r.Is(r.args.size() - 2, "to")) {
      // The value is the last word and the name is every word before "to", lowercased, so "Hue"
      // and "hue" reach the same control and the same stored entry.
      auto value = Number(r.args.back());
      if (!value)
        return mci::kErrBadInteger;
      const std::string name =
          sys::AsciiLowered(Joined({r.args.begin(), r.args.end() - 2}, 0));
      if (name == "card type")
        return *value == 3 ? mci::kOk : mci::kErrOutOfRange;
      if (name == "source number")
        return SelectInput(*value);
      // A value beyond int32 is refused before any control is touched, so 99999999999 changes
      // nothing.
      if (*value < INT32_MIN || *value > INT32_MAX)
        return mci::kErrOutOfRange;
      // A value the source has a control for goes to it (brought into the
      // control's range there); the others are kept and answered.
      if (controls_ && controls_->Range(name) &&
          !controls_->Set(name, static_cast<int32_t>(*value)))
        return mci::kErrHardware;
      // The value is stored even when a control took it, but Get asks the control first.
      // Brightness set to 128 on a -64..64 control therefore reads back as 64.
      values_[name] = *value;
      return mci::kOk;
    }
    return mci::kErrUnrecognizedKeyword;
  }

  // A capture device's input is its channel; other sources have one.
  uint32_t SelectInput(int64_t input) {
    // Channels 0..255 are accepted; for a file or a graph, or for the current channel, nothing is
    // reopened.
    if (input < 0 || input > 255)
      return mci::kErrOutOfRange;
    if (source_.kind != Source::Capture || input == input_)
      return mci::kOk;
    std::string why;
    // The new picture opens before the old one is dropped, so a failed switch keeps the old input
    // playing and input_ unchanged.
    auto player = OpenPicture(source_, input, &why);
    if (!player)
      return mci::kErrHardware;
    player_.reset();
    player_ = std::move(player);
    input_ = input;
    // The new player is given the sink, the output size and the play state; it stays paused if
    // video is off.
    Attach();
    Fit();
    Play(videoOn_);
    return mci::kOk;
  }

  uint32_t Get(const Request& r, mci::Reply& reply) {
    if (r.Is(0, "limit") && r.args.size() >= 2) {
      std::optional<ControlRange> range;
      if (controls_)
        range = controls_->Range(sys::AsciiLowered(Joined(r.args, 1)));
      // The control's own range, else "0 255" for values the device keeps itself.
      reply.text = range ? std::to_string(range->min) + " " + std::to_string(range->max) : "0 255";
      return mci::kOk;
    }
    if (r.Are(0, "video key")) {
      char text[32];
      // keyRgb_ is written only by commands, which run one at a time, so it is read without the
      // lock.
      std::snprintf(text, sizeof text, "%d %d %d", keyRgb_[0], keyRgb_[1], keyRgb_[2]);
      reply.text = text;
      return mci::kOk;
    }
    if (r.Are(0, "display")) {
      gdi::Rect d;
      {
        std::lock_guard lock(mu_);
        d = dest_;
      }
      char text[64];
      std::snprintf(text, sizeof text, "%d %d %d %d", d.left, d.top, d.Width(), d.Height());
      reply.text = text;
      return mci::kOk;
    }
    // The source's control, else the value set last, else the middle of
    // the range.
    const std::string name = sys::AsciiLowered(Joined(r.args, 0));
    if (name.empty())
      return mci::kErrMissingParameter;
    if (controls_) {
      if (std::optional<int32_t> v = controls_->Get(name)) {
        reply.text = std::to_string(*v);
        return mci::kOk;
      }
    }
    auto it = values_.find(name);
    // 128 answers a value that was never set.
    reply.text = std::to_string(it == values_.end() ? 128 : it->second);
    return mci::kOk;
  }

  const mci::DeviceId id_;
  const Source source_;
  std::unique_ptr<VideoPlayer> player_;
  int64_t input_ = 0;
  win::Hwnd window_ = 0;
  // In the window's client coordinates; empty means the whole client area.
  std::optional<gdi::Rect> put_;
  std::unique_ptr<PictureControls> controls_;
  std::map<std::string, int64_t> values_;
  std::array<int, 3> keyRgb_{0, 0, 0};
  std::mutex mu_; // what the player's thread reads
  // top_ through last_ are read by Show on the player's thread, so they change only under mu_.
  win::Hwnd top_ = 0;
  gdi::Colour key_ = 0;
  gdi::Rect dest_;
  bool videoOn_ = true;
  // Off until "set video key on", so nothing is keyed before that.
  bool keyOn_ = false;
  std::optional<VideoFrame> last_;
};

} // namespace

void RegisterOverlayDevice() {
  mci::RegisterDeviceType("overlay", &OverlayDevice::Make);
}

} // namespace media
