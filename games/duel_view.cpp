/*
 * Draws Bolrixa's board into one off-screen picture that WM_PAINT copies whole, so the drawing
 * methods change only that picture and invalidate the rectangle they changed. LoadPictures must
 * run first. It fills the cell, background, panel, digit, result and badge surfaces, and the two
 * work surfaces that DrawResult and DrawBadge compose in. Create then makes the picture and the
 * child window and calls Redraw. Mouse and timer messages go to the callbacks the owner sets, and
 * the cursor follows the board's current player.
 */
#include "games/duel_view.h"

#include "platform/res/bundle.h"
#include "platform/ui/animation/animate.h"
#include "platform/ui/frame/command.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"

#include <cstdio>

namespace games {
namespace {

constexpr const char* kDuelClass = "VexoDuelBoard";
constexpr gdi::Colour kWhite = gdi::Rgb(255, 255, 255);

// Owns the stream it is given and closes it after reading, whatever the outcome; it yields nullptr
// for a null stream, a failed read or any depth but 8 bits.
std::unique_ptr<CDIB> ReadOpened(std::FILE* file) {
  if (!file)
    return nullptr;
  auto dib = std::make_unique<CDIB>();
  const bool ok = dib->ReadFromFile(file) != 0;
  std::fclose(file);
  if (!ok || dib->Info().bitCount != 8)
    return nullptr;
  return dib;
}

// A picture of width x height filled white, the bitmap stretched over it.
std::shared_ptr<gdi::Surface> Stretched(CDIB& dib, int32_t width, int32_t height,
                                        const std::shared_ptr<gdi::Palette>& palette) {
  auto surface = gdi::Surface::Create(width, height, kWhite);
  if (!surface)
    return nullptr;
  gdi::Dc dc(surface);
  // The palette is selected before drawing so that the bitmap's colours map through it.
  if (palette)
    dc.SelectPalette(palette, false);
  dib.DrawStretched(dc, 0, 0, width, height);
  return surface;
}

} // namespace

std::unique_ptr<CDIB> ReadPicture(const std::string& path) {
  return ReadOpened(std::fopen(path.c_str(), "rb"));
}

std::unique_ptr<CDIB> ReadBundlePicture(const res::Bundle& bundle, const std::string& name) {
  // fmemopen reads these bytes in place, so they must outlive the stream; ReadOpened closes it
  // before bytes leaves scope.
  auto bytes = bundle.BitmapFile(name);
  if (!bytes || bytes->empty())
    return nullptr;
  return ReadOpened(::fmemopen(bytes->data(), bytes->size(), "rb"));
}

DuelView::~DuelView() = default;

std::string DuelView::LoadPictures(const std::string& folder, const res::Bundle& bundle,
                                   const std::shared_ptr<gdi::Palette>& palette) {
  // Folder pictures are stretched to fixed sizes, the background to 350 by 350 and the panel to
  // 150 by 350; the first unreadable one ends loading and its name is returned.
  struct File {
    const char* name;
    int32_t w, h;
    std::shared_ptr<gdi::Surface>* into;
  } files[] = {{"bmp/blue.bmp", kCellSize, kCellSize, &blue_},
               {"bmp/red.bmp", kCellSize, kCellSize, &red_},
               {"bmp/backgd.bmp", 350, 350, &back_},
               {"bmp/zunback.bmp", 150, 350, &panel_}};
  for (const File& f : files) {
    auto dib = ReadPicture(folder + f.name);
    if (!dib)
      return std::string(f.name) + ": " + kOnly8Bpp;
    *f.into = Stretched(*dib, f.w, f.h, palette);
  }
  // Bundle pictures keep their own size; the lambda is true when the slot holds a surface
  // afterwards.
  auto fromBundle = [&](const std::string& name, std::shared_ptr<gdi::Surface>& into) {
    auto dib = ReadBundlePicture(bundle, name);
    if (dib)
      into = Stretched(*dib, dib->GetWidth(), dib->GetHeight(), palette);
    return into != nullptr;
  };
  for (int n = 0; n < 10; ++n)
    if (!fromBundle("IDB_NUM" + std::to_string(n), digits_[n]))
      return "IDB_NUM" + std::to_string(n);
  const char* players[] = {"B", "R"};
  const char* results[] = {"BAD", "GOOD"};
  // Player, result and frame make the name: p 0, t 1, f 2 gives IDB_BGOOD2 and IDB_BGOODMASK2, and
  // a failure of either returns IDB_BGOOD2. Index t 1 is the set DrawResult uses for kResultTaken.
  for (int p = 0; p < 2; ++p)
    for (int t = 0; t < 2; ++t)
      for (int f = 0; f < kResultFrames; ++f) {
        const std::string stem = std::string("IDB_") + players[p] + results[t];
        if (!fromBundle(stem + std::to_string(f), images_[p][t][f]) ||
            !fromBundle(stem + "MASK" + std::to_string(f), masks_[p][t][f]))
          return stem + std::to_string(f);
      }
  if (!fromBundle("141", badge_) || !fromBundle("142", badgeMask_))
    return "badge";
  // Made only after every picture has loaded; until then DrawResult and DrawBadge return early.
  work_ = gdi::Surface::Create(kCellSize, kCellSize, kWhite);
  badgeWork_ = gdi::Surface::Create(kBadgeWidth, kBadgeHeight, kWhite);
  return "";
}

bool DuelView::Create(ui::Hwnd frame, int32_t width, int32_t height) {
  // A function-local static registers the class once per process; its factory yields no object,
  // and p.object binds the window to this view instead.
  static const bool registered = ui::RegisterScreenClass(
      {kDuelClass, 0, [] { return std::unique_ptr<ui::ScreenWindow>(); }, nullptr, kWhite});
  (void)registered;
  // Made before the window so that the first paint has a picture to copy.
  picture_ = gdi::Surface::Create(width, height, kWhite);
  if (!picture_)
    return false;
  win::CreateParams p;
  p.className = kDuelClass;
  p.style = win::WS_CHILD | win::WS_VISIBLE;
  p.parent = frame;
  p.id = ui::kPaneId;
  p.object = this;
  if (win::CreateWindow(p) == 0)
    return false;
  Redraw();
  return true;
}

bool DuelView::StartClips(const std::string& folder) {
  if (!ui::AnimateControl::Register())
    return false;
  const char* names[] = {"bmp/blue.avi", "bmp/red.avi"};
  const gdi::Rect rects[] = {kBlueClipRect, kRedClipRect};
  bool ok = true;
  // ok comes last in the expression, so the second clip is still created and played after the
  // first one fails.
  for (int i = 0; i < 2; ++i) {
    clips_[i] = std::make_unique<ui::AnimateControl>();
    win::CreateParams p;
    p.className = ui::kAnimateClass;
    p.style = win::WS_CHILD | win::WS_VISIBLE | ui::ACS_CENTER | ui::ACS_TRANSPARENT;
    p.parent = GetHwnd();
    p.x = rects[i].left;
    p.y = rects[i].top;
    p.width = rects[i].Width();
    p.height = rects[i].Height();
    p.object = clips_[i].get();
    ok = win::CreateWindow(p) != 0 && clips_[i]->OpenFile(folder + names[i]) &&
         clips_[i]->Play(0, -1, -1) && ok;
  }
  return ok;
}

void DuelView::SetCursors(ui::CursorHandle blue, ui::CursorHandle red) {
  cursors_ = {std::move(blue), std::move(red)};
}

void DuelView::Show(const gdi::Rect& area) {
  if (GetHwnd())
    ui::InvalidateRect(GetHwnd(), &area, false);
}

void DuelView::Redraw() {
  if (!picture_)
    return;
  gdi::Dc dc(picture_);
  if (back_)
    dc.BitBlt(0, 0, 350, 350, *back_, 0, 0, gdi::kSrcCopy);
  // The panel picture is 150 wide; what lies right of it stays white.
  if (panel_)
    dc.BitBlt(350, 0, 150, 350, *panel_, 0, 0, gdi::kSrcCopy);
  // Only owned cells are drawn; each DrawCell also invalidates its own rectangle, which the
  // whole-picture Show below covers.
  for (int k = 0; k < kCellCount; ++k)
    if (board_.At(k).owner)
      DrawCell(k, board_.At(k).owner);
  Show({0, 0, picture_->Width(), picture_->Height()});
}

void DuelView::RedrawCell(int k) {
  if (!picture_ || k < 0 || k >= kCellCount)
    return;
  const gdi::Rect r = CellRect(k);
  gdi::Dc dc(picture_);
  // Copying the background square at the same position erases anything drawn in the cell's square
  // before.
  if (back_)
    dc.BitBlt(r.left, r.top, kCellSize, kCellSize, *back_, r.left, r.top, gdi::kSrcCopy);
  if (board_.At(k).owner)
    DrawCell(k, board_.At(k).owner);
  Show(r);
}

void DuelView::DrawCell(int k, int32_t player) {
  // Player 1 gets the blue picture and any other value the red one.
  const auto& cell = player == 1 ? blue_ : red_;
  if (!picture_ || !cell || k < 0 || k >= kCellCount)
    return;
  const gdi::Rect r = CellRect(k);
  gdi::Dc(picture_).BitBlt(r.left, r.top, kCellSize, kCellSize, *cell, 0, 0, gdi::kSrcCopy);
  Show(r);
}

void DuelView::DrawResult(int k, int32_t player, int32_t result, int f) {
  if (!picture_ || !work_ || !back_ || k < 0 || k >= kCellCount || f < 0 || f >= kResultFrames ||
      (player != 1 && player != 2))
    return;
  const int taken = result == kResultTaken ? 1 : 0;
  const auto& image = images_[player - 1][taken][f];
  const auto& mask = masks_[player - 1][taken][f];
  if (!image || !mask)
    return;
  const gdi::Rect r = CellRect(k);
  // Composed off-screen from back_ rather than the picture, so each frame starts from the bare
  // background and the previous frame disappears: the mask goes in by AND, the image by OR, and
  // then one copy reaches the picture.
  gdi::Dc work(work_);
  work.BitBlt(0, 0, kCellSize, kCellSize, *back_, r.left, r.top, gdi::kSrcCopy);
  work.BitBlt(0, 0, kCellSize, kCellSize, *mask, 0, 0, gdi::kSrcAnd);
  work.BitBlt(0, 0, kCellSize, kCellSize, *image, 0, 0, gdi::kSrcPaint);
  gdi::Dc(picture_).BitBlt(r.left, r.top, kCellSize, kCellSize, *work_, 0, 0, gdi::kSrcCopy);
  Show(r);
}

void DuelView::DrawBadge(int k) {
  if (!picture_ || !badgeWork_ || !back_ || !badge_ || !badgeMask_ || k < 0 || k >= kCellCount)
    return;
  const gdi::Rect r = CellRect(k);
  // The badge sits 16 pixels right and 27 down in the cell and is composed in the same way as a
  // result frame.
  const int32_t x = r.left + 16, y = r.top + 27;
  gdi::Dc work(badgeWork_);
  work.BitBlt(0, 0, kBadgeWidth, kBadgeHeight, *back_, x, y, gdi::kSrcCopy);
  work.BitBlt(0, 0, kBadgeWidth, kBadgeHeight, *badgeMask_, 0, 0, gdi::kSrcAnd);
  work.BitBlt(0, 0, kBadgeWidth, kBadgeHeight, *badge_, 0, 0, gdi::kSrcPaint);
  gdi::Dc dc(picture_);
  dc.BitBlt(x, y, kBadgeWidth, kBadgeHeight, *badgeWork_, 0, 0, gdi::kSrcCopy);
  const std::string digits = BadgeDigits(board_.At(k).score);
  // Three digits go 3 pixels in and 21 apart, at x+3, x+24 and x+45, the last ending at x+66
  // inside the 67-wide badge; each character of BadgeDigits indexes digits_, and a missing picture
  // is skipped.
  for (int i = 0; i < 3; ++i)
    if (const auto& d = digits_[digits[i] - '0'])
      dc.BitBlt(x + 3 + i * kDigitWidth, y + 3, kDigitWidth, kDigitHeight, *d, 0, 0,
                gdi::kSrcCopy);
  Show({x, y, x + kBadgeWidth, y + kBadgeHeight});
}

ui::LResult DuelView::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  switch (message) {
  case win::WM_PAINT: {
    ui::Paint paint(GetHwnd());
    if (paint.IsValid() && picture_)
      paint.Dc().BitBlt(0, 0, picture_->Width(), picture_->Height(), *picture_, 0, 0,
                        gdi::kSrcCopy);
    return 0;
  }
  case win::WM_SETCURSOR: {
    // Player 2 takes the second cursor and any other value the first; an empty handle falls back
    // to the arrow, and returning 1 stops further cursor setting.
    const auto& cursor = cursors_[board_.Player() == 2 ? 1 : 0];
    ui::SetCursor(cursor ? cursor : ui::LoadCursor(ui::IDC_ARROW));
    return 1;
  }
  case win::WM_LBUTTONDOWN:
    if (onButtonDown)
      onButtonDown(ui::PointOfLParam(lParam));
    return 0;
  case win::WM_LBUTTONUP:
    if (onButtonUp)
      onButtonUp(ui::PointOfLParam(lParam));
    return 0;
  case win::WM_MOUSEMOVE:
    if (onMouseMove)
      onMouseMove(ui::PointOfLParam(lParam));
    return 0;
  case win::WM_TIMER:
    if (onTimer)
      onTimer(static_cast<uint32_t>(wParam));
    return 0;
  default:
    return Default(message, wParam, lParam);
  }
}

} // namespace games
