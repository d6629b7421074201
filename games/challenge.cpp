/*
 * Runs the tile challenge. The frame loads the document's bitmaps and asks the host for one song
 * per tile. On a release it reveals the tile's number and title, minimises itself and has the host
 * play the song. The returned score is posted to the view, which judges it, slides the good or bad
 * picture over the tile and, when the board is over, has the frame show the top-5 table and offer
 * another game. The view draws into a back picture that WM_PAINT copies, and each bird tick
 * composes background and bird in an 8-bit strip laid onto it.
 */
#include "games/challenge.h"

#include "games/duel_view.h"
#include "games/game_app.h"
#include "games/host_link.h"
#include "games/presence.h"
#include "games/shell_dialogs.h"
#include "platform/gdi/font.h"
#include "platform/media/waveout.h"
#include "platform/res/dialog_resource.h"
#include "platform/sys/clock.h"
#include "platform/sys/log.h"
#include "platform/ui/frame/command.h"
#include "platform/ui/resource/cursor_file.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/metrics.h"
#include "platform/ui/window/paint.h"
#include "platform/win/dispatch.h"
#include "platform/win/timer.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace games {
namespace {

constexpr gdi::Colour kBlack = gdi::Rgb(0, 0, 0);
constexpr gdi::Colour kGreen = gdi::Rgb(0, 255, 0);
constexpr gdi::Colour kTeal = gdi::Rgb(0, 128, 128);
// These are the title and singer font heights. kTextField is the width text is centred in, and
// kDigitTop is the row on a tile picture where digits are drawn.
constexpr int32_t kTitleHeight = 30;
constexpr int32_t kSingerHeight = 20;
constexpr int32_t kTextField = 412;
constexpr int32_t kDigitTop = 54;

// Waits until the monotonic clock's whole seconds have moved on by two.
void WaitTwoSeconds() {
  const int64_t now = sys::MonotonicNs();
  // At 5.3 s the target is 7 s and the sleep 1.7 s, so the wait is more than one second and at
  // most two.
  const int64_t until = (now / 1000000000 + 2) * 1000000000;
  std::this_thread::sleep_for(std::chrono::nanoseconds(until - now));
}

std::shared_ptr<gdi::Surface> SurfaceOf(CDIB& dib, const std::shared_ptr<gdi::Palette>& palette) {
  // The surface takes the picture's size on a black ground; a surface that cannot be made gives
  // null.
  auto surface = gdi::Surface::Create(dib.GetWidth(), dib.GetHeight(), kBlack);
  if (!surface)
    return nullptr;
  gdi::Dc dc(surface);
  // The palette is selected before drawing, so the picture's colours map through it.
  if (palette)
    dc.SelectPalette(palette, false);
  dib.DrawStretched(dc, 0, 0, dib.GetWidth(), dib.GetHeight());
  return surface;
}

} // namespace

// ----------------------------------------------------------------- document

std::string CAnimDoc::LoadBitmaps(const std::string& folder) {
  // Each file is read in turn into its document member. The first file that fails is returned by
  // name and stops the load, and the files loaded before it are kept.
  struct File {
    const char* name;
    std::unique_ptr<CDIB>* into;
  } files[] = {{"bmp/game.bmp", &game},
               {"bmp/back.bmp", &back},
               {"bmp/change.bmp", &change},
               {"bmp/good.bmp", &good},
               {"bmp/bad.bmp", &bad}};
  for (const File& f : files) {
    auto dib = std::make_unique<CDIB>();
    if (!LoadGameBitmap(*dib, folder + f.name))
      return f.name;
    *f.into = std::move(dib);
  }
  // The bird is loaded last, as a sprite of kBirdFrames frames; an empty return means every
  // picture loaded.
  auto sprite = std::make_unique<CSprite>();
  if (!LoadGameBitmap(*sprite, folder + "bmp/bird.bmp"))
    return "bmp/bird.bmp";
  sprite->SetFrameCount(kBirdFrames);
  bird = std::move(sprite);
  return "";
}

// --------------------------------------------------------------------- view

CAnimView::~CAnimView() = default;

bool CAnimView::Create(ui::Hwnd frame, int32_t width, int32_t height) {
  // The class is registered once per process through the static's initialisation. Its factory
  // makes no object, and the view passes itself in CreateParams::object instead.
  static const bool registered = ui::RegisterScreenClass(
      {kChallengeViewClass, 0, [] { return std::unique_ptr<ui::ScreenWindow>(); }, nullptr,
       kBlack});
  (void)registered;
  // The back picture is made before the window, so WM_PAINT has it from the first paint; if it
  // cannot be made, creation fails.
  picture_ = gdi::Surface::Create(width, height, kBlack);
  if (!picture_)
    return false;
  win::CreateParams p;
  p.className = kChallengeViewClass;
  p.style = win::WS_CHILD | win::WS_VISIBLE;
  p.parent = frame;
  p.id = ui::kPaneId;
  p.object = this;
  return win::CreateWindow(p) != 0;
}

bool CAnimView::BuildStrip() {
  if (!doc_.back)
    return false;
  // Pictures are matched to the palette only on screens of 8 bits or fewer. NewDocument stores
  // screenBits before calling this.
  const bool paletteScreen = doc_.screenBits <= 8;
  if (!palette_.CreateForScreen(*doc_.back))
    return false;
  // The off-screen strip: an 8-bit picture of the background's size whose
  // colours are the palette's, written by the game and shown one to one.
  auto strip = std::make_unique<CDIB>();
  if (!strip->CreateBlank(doc_.back->GetWidth(), doc_.back->GetHeight()))
    return false;
  if (paletteScreen)
    doc_.back->MatchToPalette(palette_.Palette().get());
  // The strip takes the background's colour table after any matching, so the indices copied into
  // the strip show the same colours.
  std::copy(doc_.back->ColourTable().begin(), doc_.back->ColourTable().end(),
            strip->ColourTable().begin());
  strip_ = std::move(strip);
  if (doc_.bird && paletteScreen)
    doc_.bird->MatchToPalette(palette_.Palette().get());
  // Digits 0 to 9 come from IDB_NUM0 to IDB_NUM9 in the bundle. A missing digit stays null and is
  // skipped when a number is drawn.
  for (int n = 0; n < 10; ++n) {
    auto dib = ReadBundlePicture(frame_.Game().bundle, "IDB_NUM" + std::to_string(n));
    digits_[static_cast<size_t>(n)] = dib ? SurfaceOf(*dib, palette_.Palette()) : nullptr;
  }
  ComposeStrip();
  PresentStrip();
  return true;
}

void CAnimView::ComposeStrip(const gdi::Rect* limit) {
  if (!strip_ || !doc_.back)
    return;
  // Without a limit the whole background is recomposed. With a limit only the overlap is
  // recomposed, and nothing at all when they do not overlap.
  gdi::Rect r{0, 0, doc_.back->GetWidth(), doc_.back->GetHeight()};
  if (limit)
    r = gdi::Intersect(r, *limit);
  if (r.IsEmpty())
    return;
  // The background is copied first and the bird is rendered over it, clipped to the same
  // rectangle, so each compose starts from clean background.
  doc_.back->BlitRect(*strip_, r.left, r.top, r.Width(), r.Height(), r.left, r.top, -1);
  if (doc_.bird)
    doc_.bird->Render(*strip_, &r);
}

void CAnimView::PresentStrip() {
  if (!strip_ || !picture_)
    return;
  // Only the part of the strip at kStripOrigin that lies inside the back picture is copied.
  const gdi::Rect r = gdi::Intersect(
      {0, 0, picture_->Width(), picture_->Height()},
      {kStripOrigin.x, kStripOrigin.y, strip_->GetWidth() - 1, strip_->GetHeight() - 1});
  if (r.IsEmpty())
    return;
  gdi::Dc dc(picture_);
  // The palette is selected and realised so that the strip's indices map to it.
  if (palette_.Palette()) {
    dc.SelectPalette(palette_.Palette(), false);
    dc.RealizePalette();
  }
  dc.StretchDib(r.left, r.top, r.Width(), r.Height(), r.left, r.top, r.Width(), r.Height(),
                strip_->View(), gdi::kSrcCopy);
  Show(r);
}

void CAnimView::DrawTile(gdi::Dc& dc, int i) {
  const Tile& t = doc_.board.At(i);
  // A good or bad tile shows its picture whatever the selection. A selected tile without a state
  // shows change.bmp, and any other tile gets its square of the game picture back.
  CDIB* dib = t.state == kTileGood         ? doc_.good.get()
              : t.state == kTileBad        ? doc_.bad.get()
              : doc_.board.Selected() == i ? doc_.change.get()
                                           : nullptr;
  if (dib)
    dib->DrawStretched(dc, t.rect.left, t.rect.top, kTileSize, kTileSize);
  else if (doc_.game)
    dc.StretchDib(t.rect.left, t.rect.top, kTileSize, kTileSize, t.rect.left, t.rect.top, kTileSize,
                  kTileSize, doc_.game->View(), gdi::kSrcCopy);
}

void CAnimView::Redraw() {
  if (!picture_)
    return;
  {
    gdi::Dc dc(picture_);
    if (palette_.Palette())
      dc.SelectPalette(palette_.Palette(), false);
    if (doc_.game)
      doc_.game->DrawStretched(dc, 0, 0, doc_.game->GetWidth(), doc_.game->GetHeight());
    // Only tiles with a state, or the selected tile, are drawn over the game picture; the rest
    // already show it.
    for (int i = 0; i < kTileCount; ++i)
      if (doc_.board.At(i).state != 0 || doc_.board.Selected() == i)
        DrawTile(dc, i);
  }
  PresentStrip();
  Show({0, 0, picture_->Width(), picture_->Height()});
}

void CAnimView::ShowPressed(int tile) {
  if (!picture_ || tile < 0 || tile >= kTileCount)
    return;
  {
    gdi::Dc dc(picture_);
    if (palette_.Palette())
      dc.SelectPalette(palette_.Palette(), false);
    DrawTile(dc, tile);
  }
  Show(doc_.board.At(tile).rect);
  // The tile is painted at once, so the pressed look shows before the button is released.
  ui::UpdateWindowNow(GetHwnd());
}

std::shared_ptr<gdi::Surface> CAnimView::TilePicture() {
  auto dib = ReadBundlePicture(frame_.Game().bundle, std::to_string(kRevealBitmap));
  // A missing reveal picture gives a plain black tile, so the slide still runs.
  if (!dib)
    return gdi::Surface::Create(kTileSize, kTileSize, kBlack);
  return SurfaceOf(*dib, palette_.Palette());
}

void CAnimView::Slide(int tile, const std::shared_ptr<gdi::Surface>& picture, int direction) {
  if (!picture_ || !picture || tile < 0 || tile >= kTileCount)
    return;
  const gdi::Rect r = doc_.board.At(tile).rect;
  for (int step = 1; step <= kSlideSteps; ++step) {
    // revealCounter_ holds twice the step while sliding and goes back to 0 once the slide ends.
    revealCounter_ = step * 2;
    // SlideAt gives, for the direction and step, where to draw on the back picture and which part
    // of the tile picture to draw.
    const SlideStep s = SlideAt(direction, step, {r.left, r.top});
    gdi::Dc(picture_).BitBlt(s.at.x, s.at.y, s.source.Width(), s.source.Height(), *picture,
                             s.source.left, s.source.top, gdi::kSrcCopy);
    // Each step is drawn at once: the window is painted before the next.
    Show(r);
    ui::UpdateWindowNow(GetHwnd());
    // The onSlideStep hook, when set, runs after each painted step.
    if (onSlideStep)
      onSlideStep(step);
  }
  revealCounter_ = 0;
}

void CAnimView::Reveal(int tile, int32_t number, int direction) {
  auto picture = TilePicture();
  if (!picture)
    return;
  {
    gdi::Dc dc(picture);
    // NumberDigits places each digit. Each one is stretched from kDigitWidth by kDigitHeight to
    // its placed width, at row kDigitTop.
    for (const PlacedDigit& d : NumberDigits(number))
      if (const auto& digit = digits_[static_cast<size_t>(d.digit)])
        dc.StretchBlt(d.x, kDigitTop, d.width, kDigitHeight, *digit, 0, 0, kDigitWidth,
                      kDigitHeight, gdi::kSrcCopy);
  }
  Slide(tile, picture, direction);
}

void CAnimView::ShowResult(int tile, int32_t state, int direction) {
  auto picture = TilePicture();
  // kTileGood takes the good picture and any other state the bad one. If that picture was not
  // loaded, the plain tile picture slides in.
  CDIB* dib = state == kTileGood ? doc_.good.get() : doc_.bad.get();
  if (!picture)
    return;
  if (dib) {
    gdi::Dc dc(picture);
    if (palette_.Palette())
      dc.SelectPalette(palette_.Palette(), false);
    dib->DrawStretched(dc, 0, 0, kTileSize, kTileSize);
  }
  Slide(tile, picture, direction);
}

void CAnimView::DrawTitle(std::string_view title, std::string_view singer,
                          const std::string& face) {
  if (!picture_)
    return;
  gdi::Dc dc(picture_);
  gdi::LogFont description;
  description.height = kTitleHeight;
  description.weight = gdi::kWeightBold;
  description.SetFaceName(face);
  // Text wider than the field is condensed: the width made 424 divided by
  // its length in code-page bytes.
  auto fit = [&](std::string_view text) {
    // A font that cannot be made gives a zero size, and the text is then placed from the field's
    // middle, at x 218.
    auto font = gdi::Font::Create(description);
    if (!font)
      return gdi::Size{};
    dc.SelectFont(font);
    gdi::Size size = dc.TextExtent(text);
    // Text reaching the field's width gets a narrower font. If that font cannot be made, the first
    // font and its size stay.
    if (size.cx >= kTextField) {
      description.width = CondensedFontWidth(text.size());
      if (auto narrow = gdi::Font::Create(description)) {
        dc.SelectFont(narrow);
        size = dc.TextExtent(text);
      }
    }
    return size;
  };
  auto draw = [&](int32_t x, int32_t y, std::string_view text) {
    // A green copy 4 pixels down and right makes a shadow. Teal is then drawn twice, one pixel
    // apart, to thicken the strokes.
    dc.SetTextColor(kGreen);
    dc.TextOut(x + 4, y + 4, text);
    dc.SetTextColor(kTeal);
    dc.TextOut(x, y, text);
    dc.TextOut(x + 1, y + 1, text);
  };
  dc.SetBkMode(gdi::kTransparent);
  const gdi::Size titleSize = fit(title);
  // The title is centred in the field, 12 pixels in, with its bottom at y 55. For example, a title
  // 300 by 30 starts at x 68 and y 25, and the singer line then starts at y 65.
  const int32_t x0 = (kTextField - titleSize.cx) / 2 + 12;
  const int32_t y0 = 55 - titleSize.cy;
  draw(x0, y0, title);
  description.height = kSingerHeight;
  const gdi::Size singerSize = fit(singer);
  draw((kTextField - singerSize.cx) / 2 + 12, y0 + titleSize.cy + 10, singer);
  Show({0, 0, picture_->Width(), picture_->Height()});
  ui::UpdateWindowNow(GetHwnd());
}

bool CAnimView::StartTimer() {
  // The timer's success is kept, so WM_DESTROY kills only a timer that was set.
  timerOn_ = win::SetTimer(GetHwnd(), kBirdTimer, kBirdTimerMs) != 0;
  return timerOn_;
}

void CAnimView::Tick() {
  // While the board waits for a score, each tick checks for the host. A lost host stops the wait,
  // and the frame handles the loss.
  if (doc_.board.Waiting() && !HostPresent()) {
    doc_.board.StopWaiting();
    frame_.HostLost();
    return;
  }
  if (!doc_.bird)
    return;
  CSprite& bird = *doc_.bird;
  // The frame number wraps at the frame count. The max with 1 keeps the modulo from dividing by
  // zero when the sprite has no frames.
  bird.SetFrame((bird.GetFrame() + 1) % std::max(1, bird.GetFrameCount()));
  const gdi::Point next = BirdStep({bird.GetX(), bird.GetY()});
  bird.SetPosition(next.x, next.y);
  // Each move recomposes the whole strip and lays it on the back picture.
  ComposeStrip();
  PresentStrip();
}

void CAnimView::NewGame() {
  overBoard_ = false;
  revealCounter_ = 0;
  Redraw();
}

void CAnimView::Show(const gdi::Rect& area) {
  // The area is invalidated without erasing, since WM_PAINT copies the whole back picture. Before
  // the window exists, nothing happens.
  if (GetHwnd())
    ui::InvalidateRect(GetHwnd(), &area, false);
}

void CAnimView::ButtonUp(gdi::Point p) {
  // No tile can be played while a score is awaited.
  if (doc_.board.Waiting())
    return;
  ui::WaitCursor wait;
  // Release gets whether the song slots are full; a negative result means no tile is played.
  const int tile = doc_.board.Release(p, frame_.Songs().Full());
  if (tile < 0)
    return;
  frame_.PlayTile(tile);
}

void CAnimView::Score(int32_t score) {
  // The selected tile is read before Judge, and the result is slid onto that tile.
  const int tile = doc_.board.Selected();
  const std::optional<int32_t> state =
      doc_.board.Judge(score, frame_.Game().settings.JudgedCutLine());
  if (!state)
    return;
  if (frame_.playSound)
    frame_.playSound(*state == kTileGood ? "good.wav" : "bad.wav");
  ShowResult(tile, *state, frame_.slideDirection());
  revealCounter_ = 0;
  // A board that is over, once its result is shown, ends the game through the frame, which runs
  // the top-5 table modally from inside this call.
  if (doc_.board.Over())
    frame_.GameOver();
}

ui::LResult CAnimView::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  if (auto handled = HandlePaletteMessage(GetHwnd(), message, wParam, palette_.Palette()))
    return *handled;
  switch (message) {
  case win::WM_PAINT: {
    ui::Paint paint(GetHwnd());
    if (paint.IsValid() && picture_)
      paint.Dc().BitBlt(0, 0, picture_->Width(), picture_->Height(), *picture_, 0, 0,
                        gdi::kSrcCopy);
    return 0;
  }
  case win::WM_TIMER:
    if (wParam == kBirdTimer)
      Tick();
    return 0;
  case win::WM_MOUSEMOVE:
    // WM_SETCURSOR uses the last move's position: the document's cursor over the board, the arrow
    // elsewhere. It returns 1 to mark the message handled.
    overBoard_ = games::OverBoard(ui::PointOfLParam(lParam));
    return 0;
  case win::WM_SETCURSOR:
    if (overBoard_ && doc_.cursor) {
      ui::SetCursor(doc_.cursor);
      return 1;
    }
    ui::SetCursor(ui::LoadCursor(ui::IDC_ARROW));
    return 1;
  case win::WM_LBUTTONDOWN: {
    // A press the board accepts is drawn at once; the board gets the same slots-full flag as on
    // release.
    const int tile = doc_.board.Press(ui::PointOfLParam(lParam), frame_.Songs().Full());
    if (tile >= 0)
      ShowPressed(tile);
    return 0;
  }
  case win::WM_LBUTTONUP:
    ButtonUp(ui::PointOfLParam(lParam));
    return 0;
  case win::WM_USER:
    // SingScore comes from the frame's OnSingScore, which posts the score here.
    if (wParam == SingScore)
      Score(static_cast<int32_t>(lParam));
    return 0;
  case win::WM_DESTROY:
    if (timerOn_)
      win::KillTimer(GetHwnd(), kBirdTimer);
    timerOn_ = false;
    return Default(message, wParam, lParam);
  default:
    return Default(message, wParam, lParam);
  }
}

// --------------------------------------------------------- the top-5 table

CHighScoreDlg::CHighScoreDlg(const GameContext& game, int32_t total, ui::DialogTemplate t)
    : ui::Dialog(std::move(t)), game_(game), total_(total) {}

void CHighScoreDlg::ShowTable() {
  for (int i = 0; i < kScorePlaces; ++i) {
    const ScorePlace& p = table_[static_cast<size_t>(i)];
    ui::SetDlgItemText(GetHwnd(), kScoreNameStatics[i], p.name);
    // A score of 0 is shown as an empty field.
    ui::SetDlgItemText(GetHwnd(), kScoreStatics[i], p.score ? std::to_string(p.score) : "");
  }
}

bool CHighScoreDlg::OnInitDialog() {
  // The table is read from the settings path and sorted before it is shown or searched for a
  // place.
  table_ = ReadScoreTable(game_.settings.Path());
  SortScoreTable(table_);
  ShowTable();
  // The total is kept as a number: totals of 1,000 and more stay whole.
  ui::SetDlgItemText(GetHwnd(), kHighScoreTotalStatic, std::to_string(total_));
  return true;
}

void CHighScoreDlg::Register() {
  // Registering happens only once; later presses of the button and OnOK add nothing.
  if (registered_)
    return;
  const int place = ScorePlaceOf(table_, total_);
  // Only place 0 plays excell.wav, through the hook when one is set.
  if (place == 0 && playSound)
    playSound("excell.wav");
  // EnterScore takes the place, the total and the name typed in the edit box, and the table is
  // then shown again.
  EnterScore(table_, place, total_, ui::GetDlgItemText(GetHwnd(), kHighScoreNameEdit));
  ShowTable();
  registered_ = true;
}

bool CHighScoreDlg::OnCommand(uint16_t id, uint16_t code, ui::Hwnd control) {
  if (id == kRegisterButton) {
    Register();
    return true;
  }
  return ui::Dialog::OnCommand(id, code, control);
}

void CHighScoreDlg::OnOK() {
  Register();
  // OK always registers and then writes the table. A failed write is only logged, and the dialog
  // still closes.
  if (!WriteScoreTable(game_.settings.Path(), table_))
    sys::Warn("games", "cannot write %s", game_.settings.Path().c_str());
  EndDialog(ui::IDOK);
}

void CHighScoreDlg::OnCancel() {
  // After registering, Cancel saves like OK. Before registering, the question decides: IDNO closes
  // without saving, and any other answer keeps the dialog open.
  if (registered_) {
    OnOK();
    return;
  }
  if (game_.Box(kNotRegisteredString, ui::MB_YESNO | ui::MB_ICONEXCLAMATION, GetHwnd()) == ui::IDNO)
    EndDialog(ui::IDCANCEL);
}

// -------------------------------------------------------------------- frame

CChallengeFrame::CChallengeFrame(GameContext& game) : GameFrame(game) {
  // The hooks get defaults: a two-second pause after the title, sounds played from the game's
  // files, and a random slide direction.
  titleWait = WaitTwoSeconds;
  playSound = [this](const std::string& name) {
    // A sound that is not found is silent.
    const std::string path = FindBareName(Game(), name);
    if (!path.empty())
      media::PlayWaveFile(path, false);
  };
  // The generator is seeded once from random_device and kept in the lambda. Each call gives a
  // value from 0 to kSlideDirections - 1.
  slideDirection = [rng = std::minstd_rand(std::random_device{}())]() mutable {
    return static_cast<int>(rng() % kSlideDirections);
  };
}

CChallengeFrame::~CChallengeFrame() = default;

int CChallengeFrame::BorderMetric() const {
  return ui::SM_CYBORDER;
}

void CChallengeFrame::OnCreated() {
  view_ = std::make_unique<CAnimView>(*this, doc_);
  // The palette is made before the view's window, from the file the traits name in the program
  // folder.
  view_->GamePalette().CreateForScreen(Game().programFolder +
                                       std::string(Game().traits.paletteSource));
  // A view that cannot be created leaves the frame without a client; NewDocument then fails
  // because the view has no window.
  if (view_->Create(GetHwnd(), Game().traits.clientWidth, Game().traits.clientHeight)) {
    SetClient(view_->GetHwnd());
    RecalcLayout();
  }
}

bool CChallengeFrame::NewDocument() {
  ui::WaitCursor wait;
  if (!HostPresent()) {
    HostLost();
    return false;
  }
  PostToHost(GameStart, 0);
  // The screen depth is stored before BuildStrip, which matches pictures to the palette only on
  // screens of 8 bits or fewer.
  doc_.screenBits = ScreenDepth();
  if (!view_ || !view_->GetHwnd())
    return false;
  // A bitmap that cannot be loaded fails the document, and Run then destroys the frame.
  const std::string failed = doc_.LoadBitmaps(Game().programFolder);
  if (!failed.empty()) {
    sys::Warn("games", "cannot load %s", failed.c_str());
    return false;
  }
  // A strip that cannot be built is only logged, and the game goes on.
  if (!view_->BuildStrip())
    sys::Warn("games", "the strip's palette cannot be made");
  // A cursor that cannot be read leaves the arrow.
  const std::string cursor = FindBareName(Game(), kChallengeCursor);
  doc_.cursor = cursor.empty() ? nullptr : ui::LoadCursorFromFile(cursor);
  // The board and slots are cleared before the redraw and the song requests, so the arriving
  // records fill an empty table.
  doc_.board.NewGame();
  songs_.Clear();
  view_->Redraw();
  RequestSongs();
  // A timer that cannot be set is reported, but the document still opens; then no tick moves the
  // bird or checks for the host.
  if (!view_->StartTimer())
    ui::MessageBox(kTimerFailed, Game().String(Game().traits.captionString),
                   ui::MB_OK | ui::MB_ICONINFORMATION, GetHwnd());
  return true;
}

void CChallengeFrame::RequestSongs() {
  const auto self = static_cast<ui::LParam>(GetHwnd());
  const std::optional<win::LResult> count = SendToHost(SongCountQuery, self);
  if (!count) {
    HostLost();
    return;
  }
  // A host with fewer songs than tiles ends the game. Otherwise one record request is posted per
  // tile, and each answer comes through OnSongRecord.
  if (*count < kTileCount) {
    Game().Box(kTooFewSongsString, ui::MB_OK | ui::MB_ICONERROR, GetHwnd());
    Close();
    return;
  }
  for (int i = 0; i < kTileCount; ++i)
    PostToHost(SongRecordRequest, self);
}

void CChallengeFrame::NewGame() {
  // Same order as a new document, without reloading the pictures or the cursor.
  doc_.board.NewGame();
  songs_.Clear();
  RequestSongs();
  if (view_)
    view_->NewGame();
}

void CChallengeFrame::OnNewGame() {
  if (Game().Box(kPlayAgainString, ui::MB_YESNO | ui::MB_ICONQUESTION, GetHwnd()) == ui::IDYES)
    NewGame();
}

void CChallengeFrame::Close() {
  // Posted, so the frame closes from its message queue rather than inside the current handler.
  win::PostMessage(GetHwnd(), win::WM_CLOSE, 0, 0);
}

void CChallengeFrame::OnSongRecord(const RecordSlot& record) {
  if (!HostPresent()) {
    HostLost();
    return;
  }
  // AskAgain posts one more request, and a failed post counts as a host loss. NoSong ends the
  // game, and every other outcome needs nothing here.
  switch (songs_.Take(record)) {
  case SongSlots::Taken::AskAgain:
    if (!PostToHost(SongRecordRequest, static_cast<ui::LParam>(GetHwnd())))
      HostLost();
    break;
  case SongSlots::Taken::NoSong:
    Game().Box(kNoSongString, ui::MB_OK | ui::MB_ICONERROR, GetHwnd());
    Close();
    break;
  default:
    break;
  }
}

void CChallengeFrame::PlayTile(int tile) {
  // The tile's number is revealed by a slide; its title and singer are then drawn on the back
  // picture and painted at once.
  const int32_t number = songs_.Number(tile);
  view_->Reveal(tile, number, slideDirection());
  const SongRecordView record(songs_.Slot(tile));
  view_->DrawTitle(record.Title(), record.Singer(), Game().settings.FontName());
  // titleWait holds the pause, WaitTwoSeconds by default, so the title is seen before the frame
  // minimises.
  if (titleWait)
    titleWait();
  ui::ShowWindow(GetHwnd(), ui::SW_SHOWMINNOACTIVE);
  // A host gone now is found by the next tick; one that does not answer in
  // time counts as lost.
  if (!FindHost())
    return;
  // The frame is named as the play target. A failed send stops the wait and is taken as a host
  // loss.
  if (!SendToHost(PlayTarget, static_cast<ui::LParam>(GetHwnd()))) {
    doc_.board.StopWaiting();
    HostLost();
    return;
  }
  PostToHost(PlaySongNumber, number);
  FocusLyricDisplay();
}

void CChallengeFrame::OnSingScore(int32_t score) {
  // The score is posted on to the view, so it is judged in the view's own handler after the
  // current message returns.
  if (view_ && view_->GetHwnd())
    win::PostMessage(view_->GetHwnd(), win::WM_USER, SingScore, score);
}

void CChallengeFrame::GameOver() {
  // The total is taken before the dialog, and the table dialog shares the frame's sound hook.
  total_ = doc_.board.Total();
  std::string error;
  if (auto t = res::LoadDialogTemplate(Game().bundle, static_cast<int>(kHighScoreDialog), &error)) {
    CHighScoreDlg dialog(Game(), total_, std::move(*t));
    dialog.playSound = playSound;
    dialog.DoModal(GetHwnd());
  } else {
    sys::Warn("games", "%s", error.c_str());
  }
  // The player is asked to play again whether or not the table could be shown; any answer but yes
  // closes the frame.
  if (Game().Box(kPlayAgainString, ui::MB_YESNO | ui::MB_ICONQUESTION, GetHwnd()) == ui::IDYES)
    NewGame();
  else
    Close();
}

ui::LResult CChallengeFrame::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  // The palette is the view's: the frame hands its palette messages on.
  if ((message == win::WM_QUERYNEWPALETTE || message == win::WM_PALETTECHANGED) && view_ &&
      view_->GetHwnd())
    return win::SendMessage(view_->GetHwnd(), message, wParam, lParam);
  // Minimum, maximum and tracking sizes are all set to the frame's outer size, so the window
  // cannot be resized.
  if (message == win::WM_GETMINMAXINFO) {
    const gdi::Size size = OuterSize();
    if (ui::MinMaxInfo* info = ui::AsMinMaxInfo(lParam)) {
      info->maxSize = {size.cx, size.cy};
      info->minTrackSize = {size.cx, size.cy};
      info->maxTrackSize = {size.cx, size.cy};
    }
    return 0;
  }
  return GameFrame::OnMessage(message, wParam, lParam);
}

int CDurm12App::Run(int argc, char** argv) {
  return RunGame(kDurm12, argc, argv, [](GameContext& game) {
    // Help runs before the frame exists, with no owner window.
    HelpAtStart(game, 0);
    // The single-document template: the frame, its view and a new document.
    auto* frame = new CChallengeFrame(game);
    if (!frame->Create()) {
      delete frame;
      return false;
    }
    SetMainWindow(frame->GetHwnd());
    // The frame becomes the main window before its document is made; a document that fails
    // destroys the window and ends the run.
    if (!frame->NewDocument()) {
      win::DestroyWindow(frame->GetHwnd());
      return false;
    }
    ui::ShowWindow(frame->GetHwnd(), ui::SW_SHOWNORMAL);
    return true;
  });
}

} // namespace games
