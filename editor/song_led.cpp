/*
 * Shows one right-aligned line of song text in a window the host creates by class name.
 * LoadResources and ApplyConfiguration read the configured fields into the members, register the
 * window with the player core for its kind, drop the cached font and redraw. The core's
 * notifications then arrive as WM_USER with a notify code in wParam and set the text, which
 * SetText copies and draws at once through Redraw. Draw makes the font lazily through Font, cached
 * per height, and lastWidth_ carries the previous text width between draws so a shorter text can
 * clear what a longer one left.
 */
#include "editor/song_led.h"

#include "editor/control_class.h"
#include "editor/editor.h"

#include "core/player/notify_exports.h"
#include "core/player/notifywnd.h"
#include "core/player/tambloapp.h"
#include "platform/sys/codepage.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/screen.h"
#include "platform/win/dispatch.h"
#include "platform/win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace editor {
namespace {

void CopyInto(std::array<char, 256>& to, std::string_view from) {
  // Zero-fills first and copies at most 255 bytes, so the array always ends in a zero; a 300-byte
  // source keeps only its first 255.
  to.fill('\0');
  std::memcpy(to.data(), from.data(), std::min(from.size(), to.size() - 1));
}

} // namespace

CTambloLED::CTambloLED() = default;

CTambloLED::~CTambloLED() {
  // Should the window outlive no message, its slots still go.
  if (GetHwnd()) {
    // Without this, the core would keep this window's registrations after the object is gone.
    tamblo_UnregisterProgMsg(GetHwnd());
    tamblo_UnregisterNotifications(GetHwnd());
  }
}

void CTambloLED::LoadResources(const res::Bundle* module, int32_t id) {
  // No module: the player core's own strings.
  const auto& own = TheEditor().bundle;
  // A null module falls back to the editor's bundle, or to none when the editor has none.
  LoadResourceString(module ? module : own ? &*own : nullptr, id);
  ApplyConfiguration();
  // Posting the loaded notification to itself fills the text for the kind once the message loop
  // runs, as if the core had sent it.
  win::PostMessage(GetHwnd(), win::WM_USER, core::kSongStateNotify, core::kSongLoaded);
}

void CTambloLED::ApplyConfiguration() {
  int32_t kind = 0;
  // A missing field or a kind outside 0-4 keeps the kind already set.
  if (GetInt(&kind, 1) && kind >= 0 && kind <= 4)
    kind_ = kind;
  // Runs after the kind is read, so the registrations follow the new kind.
  Register();
  CControlBase::GetColor(&background_, 2);
  CControlBase::GetColor(&textColour_, 3);
  char face[256] = {};
  if (GetField(face, sizeof face, 4))
    CopyInto(face_, face);
  int32_t mode = 0, points = 0;
  if (GetPair(&mode, &points, 5)) {
    sizeMode_ = mode;
    pointSize_ = points;
  }
  int32_t weight = 0, italic = 0, underline = 0;
  if (GetTriple(&weight, &italic, &underline, 6)) {
    weight_ = weight;
    italic_ = italic != 0;
    underline_ = underline != 0;
  }
  // Dropping the font makes the next Draw build one from the new face, size and style.
  font_.reset();
  Redraw();
}

void CTambloLED::Register() {
  const win::Hwnd hwnd = GetHwnd();
  if (!hwnd)
    return;
  // Kind 1 needs the progress messages and kinds 2-4 the song notifications; each branch either
  // registers or unregisters, so a change of kind leaves nothing stale.
  if (kind_ == 1)
    tamblo_RegisterProgMsg(hwnd);
  else
    tamblo_UnregisterProgMsg(hwnd);
  if (kind_ >= 2)
    tamblo_RegisterNotifications(hwnd);
  else
    tamblo_UnregisterNotifications(hwnd);
}

void CTambloLED::SetFont(const char* face, const int* sizeMode, const int* pointSize,
                         const long* weight, const unsigned char* italic,
                         const unsigned char* underline) {
  if (face)
    CopyInto(face_, face);
  if (sizeMode)
    sizeMode_ = *sizeMode;
  if (pointSize)
    pointSize_ = *pointSize;
  if (weight)
    weight_ = static_cast<int32_t>(*weight);
  if (italic)
    italic_ = *italic;
  if (underline)
    underline_ = *underline;
  font_.reset();
  Redraw();
}

void CTambloLED::GetFont(char* face, int* sizeMode, int* pointSize, long* weight,
                         unsigned char* italic, unsigned char* underline) const {
  if (face)
    std::memcpy(face, face_.data(), std::strlen(face_.data()) + 1);
  if (sizeMode)
    *sizeMode = sizeMode_;
  if (pointSize)
    *pointSize = pointSize_;
  if (weight)
    *weight = weight_;
  if (italic)
    *italic = italic_;
  if (underline)
    *underline = underline_;
}

void CTambloLED::SetColor(const unsigned long* text, const unsigned long* background) {
  if (text)
    textColour_ = static_cast<gdi::Colour>(*text);
  if (background)
    background_ = static_cast<gdi::Colour>(*background);
  Redraw();
}

void CTambloLED::GetColor(unsigned long* text, unsigned long* background) const {
  if (text)
    *text = textColour_;
  if (background)
    *background = background_;
}

void CTambloLED::SetText(const std::string& text) {
  CopyInto(text_, text);
  Redraw();
}

std::shared_ptr<const gdi::Font> CTambloLED::Font(int32_t clientHeight) {
  if (!face_[0])
    return nullptr; // the window's font
  // Size mode 0 uses the configured points; any other mode uses half the client height, so a
  // 20-pixel client asks for 10 points.
  const int32_t points = sizeMode_ == 0 ? pointSize_ : clientHeight / 2;
  // A negative height asks GDI for a character height; the magnitude is clamped to 1 through
  // kMaxFontHeight.
  const int32_t height = -std::clamp(points * gdi::kLogPixels / 72, 1, gdi::kMaxFontHeight);
  // Made again only when the description or the height changed.
  if (font_ && fontHeight_ == height)
    return font_;
  gdi::LogFont f;
  f.height = height;
  f.weight = weight_;
  f.italic = italic_;
  f.underline = underline_;
  f.charSet = gdi::CharSetOfCodePage(sys::kDefaultCodePage); // the song's texts
  f.SetFaceName(face_.data());
  font_ = gdi::Font::Create(f);
  fontHeight_ = height;
  ++fontsMade_;
  return font_;
}

// Draws straight into a window DC instead of invalidating, so new text shows before the next
// message is handled.
void CTambloLED::Redraw() {
  if (!GetHwnd())
    return;
  if (auto dc = ui::GetDc(GetHwnd()))
    Draw(*dc);
}

void CTambloLED::Draw(gdi::Dc& dc) {
  auto r = ui::GetClientRect(GetHwnd());
  if (!r || r->Width() <= 0 || r->Height() <= 0)
    return;
  const gdi::Rect client = *r;
  if (auto font = Font(client.Height()))
    dc.SelectFont(font);
  const std::string_view text(text_.data());
  const gdi::Size size = dc.TextExtent(text);
  const int32_t margin = (client.Height() - size.cy) / 2;
  // For a 100x20 client and 60x14 text: margin is 3 and x is 37; if the previous width was 80, the
  // strip from 17 to 37 is filled.
  const int32_t x = client.right - margin - size.cx;
  // The strip the wider text covered on the left goes back to the background.
  if (size.cx < lastWidth_)
    dc.FillRect({client.right - margin - lastWidth_, client.top, x, client.bottom}, background_);
  dc.SetTextColor(textColour_);
  dc.SetBkColor(background_);
  // The opaque background paints the text's own box, so old glyphs under the new text are covered
  // without erasing.
  dc.SetBkMode(gdi::kOpaque);
  dc.TextOut(x, margin, text);
  lastWidth_ = size.cx;
}

ui::LResult CTambloLED::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  switch (message) {
  case win::WM_CREATE:
    // Both registrations are made here whatever the kind; Register, run from ApplyConfiguration,
    // later keeps only what the kind needs.
    tamblo_RegisterProgMsg(GetHwnd());
    tamblo_RegisterNotifications(GetHwnd());
    break;
  case win::WM_DESTROY:
    tamblo_UnregisterProgMsg(GetHwnd());
    tamblo_UnregisterNotifications(GetHwnd());
    break;
  case win::WM_SHOWWINDOW:
    // Refreshes the text each time the window is shown again.
    if (wParam)
      win::PostMessage(GetHwnd(), win::WM_USER, core::kSongStateNotify, core::kSongLoaded);
    break;
  case win::WM_ERASEBKGND: {
    if (auto r = ui::GetClientRect(GetHwnd()))
      if (auto dc = ui::GetDc(GetHwnd()))
        dc->FillRect(*r, background_);
    // The whole client area is now background, so the next Draw has no leftover strip to fill.
    lastWidth_ = 0;
    return 1;
  }
  case win::WM_PAINT: {
    ui::Paint paint(GetHwnd());
    if (paint.IsValid())
      Draw(paint.Dc());
    return 0;
  }
  case win::WM_USER:
    if (wParam == core::kProgressNotify) {
      if (kind_ == 1) {
        // The engine counts the play time in milliseconds.
        auto f = core::TheApp().linkTable.GetPlayTime;
        // For example, 125000 ms give 125 seconds and "02:05"; without GetPlayTime the text is
        // "00:00"; %02i is a minimum width, so 100 minutes or more print with three digits.
        const uint32_t seconds = (f ? f() : 0) / 1000;
        char text[32];
        std::snprintf(text, sizeof text, "%02i:%02i", static_cast<int>(seconds / 60),
                      static_cast<int>(seconds % 60));
        SetText(text);
      }
      return 0;
    }
    if (wParam == core::kSongStateNotify) {
      // Kinds 0 and 1 ignore song notifications.
      if (kind_ >= 2 && kind_ <= 4) {
        if (lParam == core::kSongLoaded) {
          const core::CSongData& song = core::TheSong();
          const std::string& text = kind_ == 2   ? song.title
                                    : kind_ == 3 ? song.singer
                                                 : song.lyricist;
          // An unloaded song shows an empty text.
          SetText(song.loaded ? text : std::string());
        } else {
          // Any other song state only redraws the current text.
          Redraw();
        }
      }
      return 0;
    }
    break;
  default:
    break;
  }
  return CControlBase::OnMessage(message, wParam, lParam);
}

bool RegisterSongLedClass() {
  return RegisterControlClass<CTambloLED>(kSongLedClass, std::nullopt);
}

void UnregisterSongLedClass() {
  win::UnregisterClass(kSongLedClass);
}

} // namespace editor
