// The song read-out a host places by class name: one line of text, the play
// time or the title, singer or lyricist of the loaded song, right-aligned in
// a font and colours of the configuration, refreshed by the player core's
// progress and song notifications.
//
// Configuration fields: 1 kind (0 none, 1 play time, 2 title, 3 singer,
// 4 lyricist), 2 background r:g:b, 3 text colour, 4 face, 5 size
// mode:point size (size mode 0 fixed, otherwise half the client height),
// 6 weight:italic:underline. A missing field keeps its default.
#pragma once

#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "score/controls/control_base.h"

#include <array>
#include <cstdint>
#include <memory>

#define TAMBLO_SONG_CONTROL __attribute__((visibility("default")))

namespace editor {

inline constexpr const char* kSongLedClass = "CTambloLED";

class TAMBLO_SONG_CONTROL CTambloLED : public controls::CControlBase {
public:
  CTambloLED();
  ~CTambloLED() override;

  // The configuration string and its fields, the registration for the kind,
  // then a song notification (1) posted to itself to fill the text.
  void LoadResources(const res::Bundle* module, int32_t id);
  // The fields of the configuration as it stands.
  void ApplyConfiguration();

  // Each non-null argument replaces its setting; the text is redrawn.
  void SetFont(const char* face, const int* sizeMode, const int* pointSize, const long* weight,
               const unsigned char* italic, const unsigned char* underline);
  // Copies the face (up to 256 bytes with its zero) and the values out.
  void GetFont(char* face, int* sizeMode, int* pointSize, long* weight, unsigned char* italic,
               unsigned char* underline) const;
  void SetColor(const unsigned long* text, const unsigned long* background);
  void GetColor(unsigned long* text, unsigned long* background) const;

  const char* Text() const { return text_.data(); }
  int32_t Kind() const { return kind_; }
  int32_t LastTextWidth() const { return lastWidth_; }
  // Fonts made since creation (one per description and height).
  int FontsMade() const { return fontsMade_; }

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;

private:
  void Register();
  void SetText(const std::string& text);
  void Draw(gdi::Dc& dc);
  void Redraw();
  std::shared_ptr<const gdi::Font> Font(int32_t clientHeight);

  std::array<char, 256> text_{};
  int32_t kind_ = 0;
  std::array<char, 256> face_{};
  gdi::Colour textColour_ = gdi::Rgb(0, 255, 255);
  gdi::Colour background_ = gdi::Rgb(0, 0, 0);
  int32_t sizeMode_ = 1;
  int32_t pointSize_ = 10;
  int32_t weight_ = 700;
  uint8_t italic_ = 0, underline_ = 0;
  int32_t lastWidth_ = 0;
  // The font made last and the height it was made for.
  std::shared_ptr<const gdi::Font> font_;
  int32_t fontHeight_ = 0;
  int fontsMade_ = 0;
};

bool RegisterSongLedClass();
void UnregisterSongLedClass();

} // namespace editor
