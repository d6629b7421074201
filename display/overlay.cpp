/*
 * Drives the overlay card through MCI command strings, each sent by the local Ok helper, which
 * reports only whether the device answered with success. Probe has to run before Open, because
 * Open picks the key colour from the model flag that Probe records. Open binds the card to a
 * window, reads back the card's own window handle and paints the window's class in the key colour.
 * Picture values and the destination are kept in settings_ as they are sent. As a result,
 * PictureValue, Destination and WritePositions report what the card was last told.
 */
#include "display/overlay.h"

#include "platform/media/mci.h"
#include "platform/sys/ini.h"
#include "platform/ui/window/screen.h"
#include "platform/win/window.h"

#include <cstdlib>

namespace display {
namespace {

// The answer pointer is passed straight through. Where a caller discards the result, a failing
// command leaves no trace.
bool Ok(std::string_view command, std::string* answer = nullptr) {
  return media::mci::SendString(command, answer) == media::mci::kOk;
}

} // namespace

bool OverlayCard::Probe() {
  // Both flags are cleared first, so a failed open leaves the card reported as unavailable and not
  // the known model.
  available_ = false;
  model_ = false;
  if (!Ok("open overlay style overlapped"))
    return false;
  std::string product;
  // model_ stays false when the product query fails or names any other product.
  if (Ok("info overlay product", &product))
    model_ = product == kOverlayModel;
  // The device is opened here only to test for it, and Open opens it again.
  Ok("close overlay");
  available_ = true;
  return true;
}

bool OverlayCard::Open(win::Hwnd window, std::string_view windowText) {
  // A second Open while the card is open succeeds without sending anything, so the window and text
  // of the later call are ignored.
  if (open_)
    return true;
  std::string handle;
  if (!Ok("open overlay style overlapped"))
    return false;
  // The && chain stops at the first failing command. The device is then closed so open_ stays
  // false and a later Open starts over.
  const bool opened = Ok("window overlay handle " + std::to_string(window)) &&
                      Ok("status overlay window handle", &handle) &&
                      Ok("window overlay text " + std::string(windowText)) &&
                      Ok("set overlay video key on");
  if (!opened) {
    Ok("close overlay");
    return false;
  }
  // The handle comes back as decimal text; strtoul yields 0 when the answer holds no digits.
  cardWindow_ = static_cast<win::Hwnd>(std::strtoul(handle.c_str(), nullptr, 10));
  std::string type;
  // The known model is keyed on 255:0:255. Other cards get a key only when their capability answer
  // reads as 3; otherwise keyColour_ is 0.
  if (model_) {
    Ok("set overlay video key color to 255:0:255");
    keyColour_ = gdi::Rgb(255, 0, 255);
  } else if (Ok("capability overlay card type", &type) && std::atoi(type.c_str()) == 3) {
    Ok("set overlay card type to 3");
    Ok("set overlay video key color to 128:0:128");
    keyColour_ = gdi::Rgb(128, 0, 128);
  } else {
    keyColour_ = 0;
  }
  if (auto cls = win::GetClassName(window))
    ui::SetClassBackground(*cls, keyColour_);
  open_ = true;
  return true;
}

void OverlayCard::Close() {
  if (!open_)
    return;
  Ok("close overlay");
  open_ = false;
}

bool OverlayCard::Place(int32_t width, int32_t height) {
  if (!open_)
    return false;
  // Sends the kept destX/destY with the given size. For example, dest (10,20) and a 640 by 480
  // client send "put overlay destination at 10 20 640 480".
  return Ok("put overlay destination at " + std::to_string(settings_.destX) + " " +
            std::to_string(settings_.destY) + " " + std::to_string(width) + " " +
            std::to_string(height));
}

bool OverlayCard::SelectSource(int32_t source) {
  // Only source 2 is remapped, to 3; every other number passes unchanged, so the S-Video list
  // entry 2 sends "set overlay source number to 3".
  return Ok("set overlay source number to " + std::to_string(source == 2 ? 3 : source));
}

namespace {

int32_t* PictureField(OverlaySettings& s, std::string_view name) {
  // This array must follow kPictureValueNames order, because a name's index picks the field at the
  // same index.
  int32_t* fields[kPictureValues] = {&s.brightness, &s.saturation, &s.contrast, &s.hue,
                                     &s.videoKeyCorrect};
  for (int i = 0; i < kPictureValues; ++i)
    if (name == kPictureValueNames[static_cast<size_t>(i)])
      return fields[i];
  return nullptr;
}

} // namespace

bool OverlayCard::SetPictureValue(std::string_view name, int32_t value) {
  // An unknown name is still sent to the card but not kept.
  if (int32_t* kept = PictureField(settings_, name))
    *kept = value;
  return Ok("set overlay " + std::string(name) + " to " + std::to_string(value));
}

void OverlayCard::ApplyPictureSettings(const std::string& configPath) {
  OverlaySettings stored = ReadOverlaySettings(configPath);
  // Each value is sent in kPictureValueNames order, and each send's result is ignored.
  for (const char* name : kPictureValueNames)
    SetPictureValue(name, *PictureField(stored, name));
}

int32_t OverlayCard::PictureValue(int index) const {
  if (index < 0 || index >= kPictureValues)
    return 0;
  // PictureField takes a non-const reference, so this const method works on a copy.
  OverlaySettings copy = settings_;
  return *PictureField(copy, kPictureValueNames[static_cast<size_t>(index)]);
}

std::optional<std::string> OverlayCard::GetLimit(std::string_view name) const {
  std::string answer;
  if (!Ok("get overlay limit " + std::string(name), &answer))
    return std::nullopt;
  return answer;
}

bool OverlayCard::SetDestination(gdi::Point at, int32_t width, int32_t height) {
  // The point is stored before placing because Place reads it from settings_. It is kept even when
  // the card is closed and Place returns false.
  settings_.destX = at.x;
  settings_.destY = at.y;
  return Place(width, height);
}

bool OverlayCard::VideoOn() {
  return open_ && Ok("set overlay video on");
}

bool OverlayCard::VideoOff() {
  return open_ && Ok("set overlay video off");
}

void OverlayCard::ReadPositions(const std::string& configPath) {
  // Only the four position fields are taken; the kept picture values stay as they are.
  const OverlaySettings stored = ReadOverlaySettings(configPath);
  settings_.videoX = stored.videoX;
  settings_.videoY = stored.videoY;
  settings_.destX = stored.destX;
  settings_.destY = stored.destY;
}

bool OverlayCard::WritePositions(const std::string& configPath) const {
  return WriteOverlayPositions(configPath, settings_);
}

} // namespace display
