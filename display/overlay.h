// The video overlay card of background mode 1: its live picture shows behind
// the frame wherever the frame is painted in the card's key colour.
#pragma once

#include "display/settings.h"
#include "platform/gdi/types.h"
#include "platform/win/messages.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace display {

inline constexpr const char* kOverlayModel = "Video Plomeer QT310";

// The card's picture values, in the order they are applied and shown, by
// the names the card and [Overlay] know them by.
inline constexpr int kPictureValues = 5;
inline constexpr std::array<const char*, kPictureValues> kPictureValueNames = {
    "brightness", "saturation", "contrast", "hue", "video key correct"};

class OverlayCard {
public:
  // Looks for an overlay device; remembers whether it is the known model.
  bool Probe();
  // Opens the card for window and keys it on a colour, which becomes the
  // background of the window's class. False (the card stays closed) when
  // a command fails.
  bool Open(win::Hwnd window, std::string_view windowText);
  void Close();
  bool Place(int32_t width, int32_t height);
  // Input 2 is the card's input 3.
  bool SelectSource(int32_t source);
  // Sends a picture value by its name and keeps it.
  bool SetPictureValue(std::string_view name, int32_t value);
  // Reads the five picture values from [Overlay] (defaults where absent),
  // keeps them and sends them, in kPictureValueNames order.
  void ApplyPictureSettings(const std::string& configPath);
  // The kept value of kPictureValueNames[index].
  int32_t PictureValue(int index) const;
  // "get overlay limit NAME": the card's answer, nullopt when it fails.
  std::optional<std::string> GetLimit(std::string_view name) const;
  // The picture's place in the window's client area; the card is placed
  // at once for a client of width by height.
  gdi::Point Destination() const { return {settings_.destX, settings_.destY}; }
  bool SetDestination(gdi::Point at, int32_t width, int32_t height);
  bool VideoOn();
  bool VideoOff();

  // [Overlay] Video x/y and Dest x/y.
  void ReadPositions(const std::string& configPath);
  bool WritePositions(const std::string& configPath) const;

  bool Available() const { return available_; }
  bool IsOpen() const { return open_; }
  bool IsModel() const { return model_; }
  bool NeedsSettingsDialog() const { return !available_ || !model_; }
  gdi::Colour KeyColour() const { return keyColour_; }
  win::Hwnd CardWindow() const { return cardWindow_; }

private:
  bool available_ = false;
  bool model_ = false;
  bool open_ = false;
  gdi::Colour keyColour_ = 0;
  win::Hwnd cardWindow_ = 0;
  OverlaySettings settings_;
};

} // namespace display
