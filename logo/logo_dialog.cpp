/*
 * Shows a picture in a modeless dialog, centred on the screen or on a full-screen black backdrop
 * when custom and blackness are both set, then closes after a time in Logo mode or scrolls a
 * cycling line of About texts. Showing the window runs OnShown, which loads the picture through
 * the replaceable ImagingCalls at a depth PlanLoad chooses, places the window and starts the close
 * timer. Full repaints start a transition driven by the effect timer; in About mode the close
 * timer ticks the scroll instead. Keys and clicks post IDOK, and OnOK stops the timers, frees the
 * picture and destroys the window; destruction runs the gone callback.
 */
#include "logo/logo_dialog.h"

#include "platform/sys/codepage.h"
#include "platform/ui/window/paint.h"
#include "platform/win/dispatch.h"
#include "platform/win/timer.h"

#include <algorithm>
#include <charconv>

namespace logo {
namespace {

// The calls used unless others are installed through SetImagingCalls.
ImagingCalls defaultImaging;
ImagingCalls* imaging = &defaultImaging;

// Posted when no picture could be loaded: the empty window goes out of sight.
constexpr uint32_t kHideEmpty = win::WM_APP + 1;

// "face:height": the face before the last ':' and the height after it;
// without ':' the whole text is the face, at height 12.
gdi::LogFont AboutFontOf(std::string_view spec, int codePage) {
  // Examples: "Arial:14" gives Arial at 14; "a:b:9" gives face "a:b" at 9; "Arial:500" is clamped
  // to 200; "Arial:x" keeps 12.
  gdi::LogFont f;
  f.height = 12;
  f.weight = 400;
  f.outPrecision = 7;
  f.quality = 3;
  std::string_view face = spec;
  if (const size_t colon = spec.rfind(':'); colon != std::string_view::npos) {
    face = spec.substr(0, colon);
    const std::string_view number = spec.substr(colon + 1);
    int height = 0;
    // from_chars reads only the leading digits, so "14px" still gives 14.
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), height);
    (void)end;
    f.height = error == std::errc() ? std::clamp(height, 1, 200) : 12;
  }
  f.SetFaceName(face, codePage);
  return f;
}

} // namespace

std::optional<gdi::imaging::FileInfo> ImagingCalls::FileInfo(const std::string& path) {
  return gdi::imaging::GetFileInfo(path);
}

std::optional<gdi::Dib> ImagingCalls::Load(const std::string& path, int bits, bool fileDepth) {
  // The stand-in loads at the file's depth, at 8 bits (up to 256 colours)
  // or at 4.
  return gdi::imaging::LoadBitmap(path, fileDepth ? 0 : (bits <= 4 ? 4 : 8));
}

std::optional<gdi::Dib> ImagingCalls::ReduceTo4(const gdi::Dib& dib) {
  return gdi::imaging::ReduceColours(dib, 4);
}

void SetImagingCalls(ImagingCalls* calls) {
  // Null puts the default back; the caller keeps ownership, and the object must stay alive while
  // installed.
  imaging = calls ? calls : &defaultImaging;
}

// Screens over 8 bits take the file as it is. Examples: screen 8, file 24 loads at 8; screen 8,
// file 4 loads at the file's depth; screen 4, file 8 loads at the file's depth and is then reduced
// to 4; screen 5, file 8 passes 5, which Load raises to 8.
LoadPlan PlanLoad(int screenBits, int fileBits) {
  if (screenBits > 8)
    screenBits = 24;
  if (screenBits >= fileBits || screenBits > 8)
    return {fileBits, true, false};
  if (screenBits >= 5)
    return {screenBits, false, false};
  return {fileBits, true, true};
}

CLogoDialog::CLogoDialog(ui::DialogTemplate dialogTemplate, DialogSetup setup)
    : PaintedDialog(std::move(dialogTemplate), setup.codePage), setup_(std::move(setup)) {}

CLogoDialog::~CLogoDialog() {
  // Runs on every destruction, however the window was closed.
  if (setup_.onGone)
    setup_.onGone();
}

bool CLogoDialog::Create() {
  // Modeless, without a parent.
  return PaintedDialog::Create(0, 0);
}

// Empty without an image; on the black backdrop the picture sits at blackAt_.
gdi::Rect CLogoDialog::ImageRect() const {
  if (!image_)
    return {};
  if (setup_.custom && setup_.blackness)
    return gdi::MakeRect(blackAt_.x, blackAt_.y, image_->Width(), image_->Height());
  return gdi::MakeRect(0, 0, image_->Width(), image_->Height());
}

bool CLogoDialog::LoadImage() {
  // Cleared first so any failure leaves no image, which OnPaint and kHideEmpty both check.
  image_.reset();
  palette_.reset();
  const auto info = imaging->FileInfo(setup_.imagePath);
  if (!info)
    return false;
  auto dc = ui::GetDc(GetHwnd());
  if (!dc)
    return false;
  // Colour depth per pixel is the bits per plane times the planes.
  const int screenBits =
      dc->DeviceCaps(gdi::DeviceCap::BitsPixel) * dc->DeviceCaps(gdi::DeviceCap::Planes);
  const LoadPlan plan = PlanLoad(screenBits, info->bitsPerPixel);
  auto dib = imaging->Load(setup_.imagePath, plan.bits, plan.fileDepth);
  if (!dib)
    return false;
  if (plan.reduceTo4) {
    dib = imaging->ReduceTo4(*dib);
    if (!dib)
      return false;
  }
  image_ = std::move(dib);
  palette_ = gdi::imaging::PaletteFromBitmap(*image_);
  return true;
}

void CLogoDialog::OnShown() {
  if (!LoadImage()) {
    // Nothing to show: the window is hidden once it has been shown, and the
    // logo still closes after its time.
    win::PostMessage(GetHwnd(), kHideEmpty, 0, 0);
    if (setup_.mode == Mode::Logo)
      StartCloseTimer();
    return;
  }
  const gdi::Rect screen = ui::ScreenRect();
  const int32_t sw = screen.Width(), sh = screen.Height();
  const int32_t w = image_->Width(), h = image_->Height();
  if (setup_.custom && setup_.blackness) {
    // A 1024-wide screen and a 400-wide picture give x = 311; the window itself covers the whole
    // screen.
    blackAt_ = {(sw - w) / 2 - 1, (sh - h) / 2 - 1};
    ui::MoveWindow(GetHwnd(), screen.left, screen.top, sw, sh, true);
  } else {
    ui::MoveWindow(GetHwnd(), screen.left + (sw - w) / 2, screen.top + (sh - h) / 2, w, h, true);
  }
  ui::InvalidateRect(GetHwnd(), nullptr, false);
  if (setup_.mode == Mode::About) {
    font_ = gdi::Font::Create(AboutFontOf(setup_.fontSpec, setup_.codePage), setup_.codePage);
    // The close timer becomes the scroll timer, ticking every kScrollMs instead of closing.
    setup_.intervalMs = kScrollMs;
    textNumber_ = kFirstAboutText;
    FillBuffer();
  }
  StartCloseTimer();
}

bool CLogoDialog::StartCloseTimer() {
  timing_ = win::SetTimer(GetHwnd(), kCloseTimer, setup_.intervalMs) != 0;
  return timing_;
}

void CLogoDialog::FillBuffer() {
  // texts is indexed from kFirstAboutText, so textNumber_ must stay within
  // kFirstAboutText..kLastAboutText.
  const std::string& text = setup_.texts[textNumber_ - kFirstAboutText];
  buffer_.assign(kLeadSpaces, ' ');
  // The lead spaces scroll off before the text itself moves; the text is cut to kMaxAboutText
  // bytes by sys::CutBytes in the dialog's code page.
  buffer_ += sys::CutBytes(text, kMaxAboutText, setup_.codePage);
  scroll_ = 0;
}

void CLogoDialog::OnPaint() {
  ui::Paint paint(GetHwnd());
  if (!paint.IsValid() || !image_)
    return;
  gdi::Dc& dc = paint.Dc();
  std::shared_ptr<gdi::Palette> old;
  if (palette_) {
    old = dc.SelectPalette(palette_, false);
    dc.RealizePalette();
  }
  const auto client = ui::GetClientRect(GetHwnd());
  gdi::Rect destination = client ? *client : gdi::Rect{};
  if (setup_.custom && setup_.blackness) {
    dc.FillRect(destination, gdi::Rgb(0, 0, 0));
    destination = ImageRect();
  }
  // Only a paint of the whole client area starts a new transition, its effect picked by the time
  // in ms modulo the number of effect codes; partial paints, such as the text strip's, draw the
  // picture directly.
  if (client && paint.Area() == *client) {
    const uint64_t now = win::TimerNowMs();
    const int code = gdi::imaging::kEffectCodes[now % gdi::imaging::kEffectCodes.size()];
    transition_ = gdi::imaging::Transition::Make(code, image_->View(), destination);
    effectStart_ = now;
    if (transition_)
      win::SetTimer(GetHwnd(), kEffectTimer, kEffectTickMs);
  } else {
    gdi::imaging::PaintBitmap(dc, *image_, destination);
  }
  // Puts back the palette the paint DC had.
  if (palette_)
    dc.SelectPalette(old, false);
}

void CLogoDialog::OnEffectTick() {
  if (!transition_) {
    win::KillTimer(GetHwnd(), kEffectTimer);
    return;
  }
  if (auto dc = ui::GetDc(GetHwnd()))
    transition_->PaintTo(*dc, gdi::imaging::EffectFrameAt(win::TimerNowMs() - effectStart_));
  // The frames paint over the text place too: the line shown there stays.
  if (!shownText_.empty())
    DrawInTextRect(shownText_);
  if (transition_->Done())
    win::KillTimer(GetHwnd(), kEffectTimer);
}

void CLogoDialog::DrawInTextRect(std::string_view text) {
  // OnEffectTick passes shownText_ itself, and copying it onto itself is skipped.
  if (text.data() != shownText_.data())
    shownText_.assign(text);
  // The strip is first repainted from the picture, a partial paint, so transparent text is not
  // drawn over the previous line.
  ui::InvalidateRect(GetHwnd(), &kTextRect, false);
  ui::UpdateWindow(GetHwnd());
  auto dc = ui::GetDc(GetHwnd());
  if (!dc)
    return;
  dc->SetSystemCodePage(setup_.codePage);
  dc->SetBkMode(gdi::kTransparent);
  if (font_)
    dc->SelectFont(font_);
  gdi::Rect r = kTextRect;
  dc->DrawText(text, r, gdi::kDtLeft | gdi::kDtSingleLine | gdi::kDtNoPrefix);
}

void CLogoDialog::DrawTextLine(std::string_view text) {
  // Custom pictures take no outside text.
  if (setup_.custom)
    return;
  DrawInTextRect(text);
}

void CLogoDialog::OnScrollTick() {
  if (setup_.custom || buffer_.empty())
    return;
  DrawInTextRect(std::string_view(buffer_).substr(scroll_));
  // A lead byte of a double-byte character moves the start by two so no character is split; min
  // keeps scroll_ within the buffer.
  const bool lead = sys::IsLeadByte(static_cast<uint8_t>(buffer_[scroll_]), setup_.codePage);
  scroll_ = std::min(buffer_.size(), scroll_ + (lead ? 2 : 1));
  // With one byte or none left, the next text is loaded, wrapping from kLastAboutText to
  // kFirstAboutText; a 5-byte buffer refills once scroll_ reaches 4.
  if (buffer_.size() - scroll_ <= 1) {
    textNumber_ = textNumber_ == kLastAboutText ? kFirstAboutText : textNumber_ + 1;
    FillBuffer();
  }
}

void CLogoDialog::OnOK() {
  // A key, a click and the close timer can each post IDOK; only the first one closes.
  if (closing_)
    return;
  closing_ = true;
  // For an About dialog this releases the music.
  if (setup_.onClose)
    setup_.onClose();
  font_.reset();
  win::KillTimer(GetHwnd(), kCloseTimer);
  win::KillTimer(GetHwnd(), kEffectTimer);
  transition_.reset();
  image_.reset();
  palette_.reset();
  win::DestroyWindow(GetHwnd());
}

void CLogoDialog::RealizeAndRepaint() {
  if (!palette_)
    return;
  auto dc = ui::GetDc(GetHwnd());
  if (!dc)
    return;
  auto old = dc->SelectPalette(palette_, false);
  // Repaints only when realizing changed some palette entries.
  if (dc->RealizePalette() > 0)
    ui::InvalidateRect(GetHwnd(), nullptr, false);
  dc->SelectPalette(old, false);
}

ui::LResult CLogoDialog::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  switch (message) {
  case win::WM_SHOWWINDOW:
    if (wParam)
      OnShown();
    return 0;
  case win::WM_PAINT:
    OnPaint();
    return 0;
  case win::WM_ERASEBKGND:
    // Reports the background as erased, so nothing is painted under the picture before OnPaint.
    return 1;
  case kHideEmpty:
    // The picture may have been loaded since the message was posted.
    if (!image_)
      ui::ShowWindow(GetHwnd(), ui::SW_HIDE);
    return 0;
  case win::WM_TIMER:
    if (wParam == kEffectTimer) {
      OnEffectTick();
    } else if (wParam == kCloseTimer) {
      if (setup_.mode == Mode::Logo) {
        // Killed first so the logo closes only once.
        win::KillTimer(GetHwnd(), kCloseTimer);
        win::PostMessage(GetHwnd(), win::WM_COMMAND, ui::IDOK, 0);
      } else {
        OnScrollTick();
      }
    }
    return 0;
  case win::WM_KEYDOWN:
  case win::WM_LBUTTONDOWN:
    win::PostMessage(GetHwnd(), win::WM_COMMAND, ui::IDOK, 0);
    return 0;
  case win::WM_QUERYNEWPALETTE:
    RealizeAndRepaint();
    return 1;
  case win::WM_PALETTECHANGED:
    // Ignores the change this window's own realizing caused.
    if (static_cast<win::Hwnd>(wParam) != GetHwnd())
      RealizeAndRepaint();
    return 0;
  }
  return PaintedDialog::OnMessage(message, wParam, lParam);
}

} // namespace logo
