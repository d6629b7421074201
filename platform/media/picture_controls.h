// The picture values of a live video source (brightness, saturation,
// contrast, hue) as the overlay device sets and reads them: on a V4L2
// capture device its user controls, elsewhere nothing (the device keeps the
// values itself). Tests put an opener of their own in place of the default.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace media {

struct ControlRange {
  int32_t min = 0;
  int32_t max = 255;
  int32_t step = 1;
  friend bool operator==(const ControlRange&, const ControlRange&) = default;
};

class PictureControls {
public:
  virtual ~PictureControls() = default;
  // The range of the named value; nullopt when the source has no control
  // for it (the caller then keeps the value itself).
  virtual std::optional<ControlRange> Range(std::string_view name) = 0;
  // Sets the named value, brought into its range; false when the source has
  // no such control or refuses it.
  virtual bool Set(std::string_view name, int32_t value) = 0;
  virtual std::optional<int32_t> Get(std::string_view name) = 0;
};

// The V4L2 control of a picture value's name (ASCII case ignored): 0 for a
// name without one ("video key correct" is the card's own).
uint32_t V4l2ControlId(std::string_view name);
// A value brought into a control's range, on its steps from the minimum.
int32_t FitToControl(int64_t value, const ControlRange& range);

// The user controls of a V4L2 capture device; nullptr, with the reason in
// *error, when the path is no openable video device.
std::unique_ptr<PictureControls> OpenV4l2Controls(const std::string& devicePath,
                                                  std::string* error);

// How the overlay device gets its source's controls: given whether the
// source is a capture device and where it is (device path, file or graph).
using PictureControlsOpener =
    std::function<std::unique_ptr<PictureControls>(bool capture, const std::string& where)>;
// The default opens V4L2 controls for a capture device and none otherwise.
std::unique_ptr<PictureControls> OpenPictureControls(bool capture, const std::string& where);
// Puts an opener in place of the default for later opens (null: the default
// again); returns the one it replaces.
PictureControlsOpener SetPictureControlsOpener(PictureControlsOpener opener);

} // namespace media
