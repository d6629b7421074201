// Durm12, the twelve-song challenge: its application, its single document
// (the twelve tiles and the pictures), its view (the board, the strip with
// the flying bird, the number reveal and the song's title) and its frame,
// which holds the twelve song records and speaks the host protocol.
#pragma once

#include "games/dib.h"
#include "games/game_frame.h"
#include "games/game_palette.h"
#include "games/sprite.h"
#include "games/tiles.h"
#include "platform/gdi/surface.h"
#include "platform/ui/dialog/dialog.h"
#include "platform/ui/window/cursor.h"
#include "platform/ui/window/screen.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace games {

inline constexpr uint32_t kNewGameCommand = 32776;
inline constexpr uint32_t kPlayAgainString = 61232;
inline constexpr uint32_t kNotRegisteredString = 61233;
inline constexpr uint32_t kTooFewSongsString = 61236;
inline constexpr uint32_t kNoSongString = 61237;
inline constexpr uint32_t kRevealBitmap = 160;
inline constexpr uint32_t kHighScoreDialog = 179;
inline constexpr int32_t kHighScoreTotalStatic = 1015;
inline constexpr int32_t kHighScoreNameEdit = 1016;
inline constexpr int32_t kRegisterButton = 1018;
inline constexpr uint32_t kBirdTimer = 1;
inline constexpr uint32_t kBirdTimerMs = 100;
inline constexpr int kBirdFrames = 4;
inline constexpr const char* kTimerFailed = "Cannot instll timer!!";
inline constexpr const char* kChallengeViewClass = "VexoChallengeBoard";
inline constexpr const char* kChallengeCursor = "durm12.ani";
// The strip's pictures are shown within this rectangle (its right and
// bottom one less than the strip's size).
inline constexpr gdi::Point kStripOrigin{12, 8};

class CChallengeFrame;

// The board's state and pictures.
class CAnimDoc {
public:
  TileBoard board;
  std::unique_ptr<CDIB> game, back, change, good, bad;
  std::unique_ptr<CSprite> bird;
  int screenBits = 32;
  ui::CursorHandle cursor;

  // Reads the board's six pictures under folder; "" or the one that failed.
  std::string LoadBitmaps(const std::string& folder);
};

class CAnimView : public ui::ScreenWindow {
public:
  CAnimView(CChallengeFrame& frame, CAnimDoc& doc) : frame_(frame), doc_(doc) {}
  ~CAnimView() override;
  CAnimDoc& Doc() const { return doc_; }
  CGamePalette& GamePalette() { return palette_; }

  bool Create(ui::Hwnd frame, int32_t width, int32_t height);
  // The strip from the document's background: its palette, the off-screen
  // picture and the bird mapped to it. False when the palette cannot be made.
  bool BuildStrip();
  // The background, then the bird, into the off-screen strip (within limit
  // when given).
  void ComposeStrip(const gdi::Rect* limit = nullptr);
  // The off-screen strip into the window's picture, one to one.
  void PresentStrip();
  // The whole picture again: board, strip and tiles.
  void Redraw();
  // The selected tile's picture at once.
  void ShowPressed(int tile);
  // Bitmap 160 with the song number's digits slid into the tile.
  void Reveal(int tile, int32_t number, int direction);
  // Bitmap 160 under the tile's result slid into the tile.
  void ShowResult(int tile, int32_t state, int direction);
  // The song's title and singer over the strip.
  void DrawTitle(std::string_view title, std::string_view singer, const std::string& face);
  // One timer tick: the bird moves on.
  void Tick();
  bool StartTimer();

  const std::shared_ptr<gdi::Surface>& Picture() const { return picture_; }
  const CDIB* Strip() const { return strip_.get(); }
  bool OverBoard() const { return overBoard_; }
  int RevealCounter() const { return revealCounter_; }
  // Clears the view's values of a game.
  void NewGame();
  // Told after each step of a slide has been drawn (for tests).
  std::function<void(int step)> onSlideStep;

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;

private:
  void Slide(int tile, const std::shared_ptr<gdi::Surface>& picture, int direction);
  std::shared_ptr<gdi::Surface> TilePicture();
  void DrawTile(gdi::Dc& dc, int i);
  void Show(const gdi::Rect& area);
  void ButtonUp(gdi::Point p);
  void Score(int32_t score);

  CChallengeFrame& frame_;
  CAnimDoc& doc_;
  CGamePalette palette_;
  std::shared_ptr<gdi::Surface> picture_;
  std::unique_ptr<CDIB> strip_;
  std::array<std::shared_ptr<gdi::Surface>, 10> digits_;
  bool timerOn_ = false;
  bool overBoard_ = false;
  int revealCounter_ = 0;
};

// The top-5 table at the end of a game, with this game's total.
class CHighScoreDlg : public ui::Dialog {
public:
  CHighScoreDlg(const GameContext& game, int32_t total, ui::DialogTemplate t);
  const ScoreTable& Table() const { return table_; }
  bool Registered() const { return registered_; }
  // Played for a total that takes the first place.
  std::function<void(const std::string&)> playSound;

protected:
  bool OnInitDialog() override;
  bool OnCommand(uint16_t id, uint16_t code, ui::Hwnd control) override;
  void OnOK() override;
  void OnCancel() override;

private:
  void Register();
  void ShowTable();

  const GameContext& game_;
  int32_t total_;
  ScoreTable table_;
  bool registered_ = false;
};

class CChallengeFrame : public GameFrame {
public:
  explicit CChallengeFrame(GameContext& game);
  ~CChallengeFrame() override;
  CAnimView* View() const { return view_.get(); }
  CAnimDoc& Doc() { return doc_; }
  const SongSlots& Songs() const { return songs_; }
  int32_t Total() const { return total_; }

  // Sets up a game: false when the host is gone or a picture is missing.
  bool NewDocument();
  // Clears the board and asks for twelve songs again.
  void NewGame();

  // What the game waits on and plays; tests replace them.
  // The pause after the title shows (two seconds of the monotonic clock).
  std::function<void()> titleWait;
  // A sound by bare name, asynchronously.
  std::function<void(const std::string&)> playSound;
  // The direction a picture slides in from (0 to 3).
  std::function<int()> slideDirection;

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;
  void OnCreated() override;
  void OnNewGame() override;
  void OnSongRecord(const RecordSlot& record) override;
  void OnSingScore(int32_t score) override;
  int BorderMetric() const override;

private:
  friend class CAnimView;
  void RequestSongs();
  void PlayTile(int tile);
  void GameOver();
  void Close();

  CAnimDoc doc_;
  SongSlots songs_;
  int32_t total_ = 0;
  std::unique_ptr<CAnimView> view_;
};

// The application object: start-up, then the frame with a new document.
class CDurm12App {
public:
  int Run(int argc, char** argv);
};

} // namespace games
