// The overlay settings dialog: the overlay card's input, its five picture
// values and the picture's place in the video window, each applied to the
// card as it is changed. OK stores them in [Overlay] of config.ini; Cancel
// gives the card back what it had when the dialog opened.
#pragma once

#include "display/overlay.h"
#include "platform/res/bundle.h"
#include "platform/ui/dialog/dialog.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace display {

// A slider's range.
struct ValueRange {
  int32_t min = 0;
  int32_t max = 255;
  friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

// The range a "get overlay limit" answer ("min max") gives: 0 to 255 when
// it cannot be read, in order when it is reversed.
ValueRange ParseLimit(std::optional<std::string_view> answer);

// Where a scroll code takes a value: a line step by one, a page step
// halfway to the range's end (at least one while it is not there), the
// thumb where it is held; always within the range.
int32_t ScrolledValue(int32_t value, ValueRange range, uint32_t code, int32_t thumb);

class OverlaySettingsDialog : public ui::Dialog {
public:
  static constexpr int kTemplate = 167;
  static constexpr int32_t kFirstBar = 3000;       // 3000 to 3004
  static constexpr int32_t kFirstValueText = 3010; // 3010 to 3014
  static constexpr int32_t kInputList = 3022;
  static constexpr int32_t kMoveLeft = 3030;
  static constexpr int32_t kMoveRight = 3031;
  static constexpr int32_t kMoveUp = 3032;
  static constexpr int32_t kMoveDown = 3033;
  static constexpr int kInputs = 3;
  static constexpr std::array<const char*, kInputs> kInputNames = {"Input 0", "Input 1",
                                                                   "S-Video"};
  static constexpr ValueRange kKeyCorrectRange{0, 15};

  // Template 167 of the bundle; nullopt (with a line on standard error) when
  // the bundle has none or it cannot be read.
  static std::optional<ui::DialogTemplate> LoadTemplate(const res::Bundle& bundle);

  // For the card as it shows in videoWindow; settings in configPath.
  OverlaySettingsDialog(ui::DialogTemplate dialogTemplate, OverlayCard& card,
                        win::Hwnd videoWindow, std::string configPath);

  int32_t Value(int index) const { return values_[static_cast<size_t>(index)]; }
  ValueRange Range(int index) const { return ranges_[static_cast<size_t>(index)]; }
  gdi::Point Destination() const { return dest_; }

protected:
  bool OnInitDialog() override;
  std::optional<win::LResult> OnMessage(uint32_t message, win::WParam wParam,
                                        win::LParam lParam) override;
  bool OnCommand(uint16_t id, uint16_t code, win::Hwnd control) override;
  void OnOK() override;
  void OnCancel() override;

private:
  void ShowValue(int index);
  void StepValue(int index, uint32_t code);
  void Move(int32_t dx, int32_t dy);
  gdi::Size VideoClient() const;

  OverlayCard& card_;
  win::Hwnd videoWindow_;
  std::string configPath_;
  gdi::Point dest_;
  std::array<int32_t, kPictureValues> values_{};
  std::array<ValueRange, kPictureValues> ranges_{};
  int32_t input_ = -1; // the input chosen here; -1 while unchanged
  // What the card had at opening, for Cancel.
  std::array<int32_t, kPictureValues> openingValues_{};
  int32_t openingInput_ = 0;
  gdi::Point openingDest_;
};

} // namespace display
