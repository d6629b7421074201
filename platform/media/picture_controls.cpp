/*
 * Reads and sets a V4L2 capture device's picture controls by name, and chooses how the overlay
 * device opens them. V4l2Controls owns an open device descriptor. Range queries a control and
 * refuses disabled or non-integer ones, Set fits a value onto that range before writing it, and
 * Get reads the current value. A process-wide opener, guarded by openerMutex, can replace the
 * default, which opens controls only for a capture source.
 */
#include "platform/media/picture_controls.h"

#include "platform/sys/ascii.h"
#include "platform/sys/log.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

namespace media {
namespace {

// Retries a call interrupted by a signal, so EINTR never reaches callers as a failure.
int Ioctl(int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = ioctl(fd, request, arg);
  } while (r < 0 && errno == EINTR);
  return r;
}

class V4l2Controls final : public PictureControls {
public:
  explicit V4l2Controls(int fd) : fd_(fd) {}
  ~V4l2Controls() override { close(fd_); }

  std::optional<ControlRange> Range(std::string_view name) override {
    const uint32_t id = V4l2ControlId(name);
    if (!id)
      return std::nullopt;
    v4l2_queryctrl q{};
    q.id = id;
    if (Ioctl(fd_, VIDIOC_QUERYCTRL, &q) < 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED) ||
        q.type != V4L2_CTRL_TYPE_INTEGER)
      return std::nullopt;
    // A maximum below the minimum is raised to it and a step below 1 counts as 1.
    return ControlRange{q.minimum, std::max(q.minimum, q.maximum), std::max(q.step, 1)};
  }

  bool Set(std::string_view name, int32_t value) override {
    // Asking Range first means a missing, disabled or non-integer control is refused without a
    // write.
    const std::optional<ControlRange> range = Range(name);
    if (!range)
      return false;
    v4l2_control c{};
    c.id = V4l2ControlId(name);
    c.value = FitToControl(value, *range);
    return Ioctl(fd_, VIDIOC_S_CTRL, &c) == 0;
  }

  std::optional<int32_t> Get(std::string_view name) override {
    v4l2_control c{};
    c.id = V4l2ControlId(name);
    if (!c.id || Ioctl(fd_, VIDIOC_G_CTRL, &c) < 0)
      return std::nullopt;
    return c.value;
  }

private:
  const int fd_;
};

std::mutex openerMutex;
PictureControlsOpener& Opener() {
  static PictureControlsOpener opener;
  return opener;
}

} // namespace

uint32_t V4l2ControlId(std::string_view name) {
  const std::string lowered = sys::AsciiLowered(name);
  if (lowered == "brightness")
    return V4L2_CID_BRIGHTNESS;
  if (lowered == "contrast")
    return V4L2_CID_CONTRAST;
  if (lowered == "saturation")
    return V4L2_CID_SATURATION;
  if (lowered == "hue")
    return V4L2_CID_HUE;
  return 0;
}

int32_t FitToControl(int64_t value, const ControlRange& range) {
  const int64_t min = range.min;
  const int64_t max = std::max<int64_t>(range.max, min);
  const int64_t step = std::max<int64_t>(range.step, 1);
  const int64_t v = std::clamp<int64_t>(value, min, max);
  // The nearest step from the minimum, never past the maximum.
  int64_t fitted = min + (v - min + step / 2) / step * step;
  if (fitted > max)
    fitted -= step;
  return static_cast<int32_t>(std::clamp(fitted, min, max));
}

std::unique_ptr<PictureControls> OpenV4l2Controls(const std::string& devicePath,
                                                  std::string* error) {
  const int fd = open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error)
      *error = devicePath + ": " + std::strerror(errno);
    return nullptr;
  }
  v4l2_capability cap{};
  // QUERYCAP tells a video device apart from any other openable file, such as /dev/null; the
  // descriptor is closed on this failure.
  if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) {
    if (error)
      *error = devicePath + ": not a video device (" + std::strerror(errno) + ")";
    close(fd);
    return nullptr;
  }
  return std::make_unique<V4l2Controls>(fd);
}

std::unique_ptr<PictureControls> OpenPictureControls(bool capture, const std::string& where) {
  PictureControlsOpener opener;
  {
    std::lock_guard lock(openerMutex);
    // The opener is copied under the lock and called outside it, so the mutex is not held while it
    // runs.
    opener = Opener();
  }
  if (opener)
    return opener(capture, where);
  if (!capture)
    return nullptr;
  std::string error;
  std::unique_ptr<PictureControls> controls = OpenV4l2Controls(where, &error);
  if (!controls)
    sys::Warn("overlay", "no picture controls: %s", error.c_str());
  return controls;
}

PictureControlsOpener SetPictureControlsOpener(PictureControlsOpener opener) {
  std::lock_guard lock(openerMutex);
  // Returning the opener it replaces lets a caller put that one back afterwards.
  PictureControlsOpener previous = std::move(Opener());
  Opener() = std::move(opener);
  return previous;
}

} // namespace media
