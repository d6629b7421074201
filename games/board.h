// Bolrixa, the board duel: its application, its frame, which holds the
// board and speaks the host protocol for it, and the song list a turn's
// song is chosen from.
#pragma once

#include "games/duel.h"
#include "games/duel_view.h"
#include "games/game_frame.h"
#include "games/game_palette.h"
#include "platform/ui/dialog/dialog.h"

#include <functional>
#include <memory>
#include <vector>

namespace games {

inline constexpr uint32_t kSongListDialog = 200;
inline constexpr int32_t kSongListBox = 1008;
inline constexpr int32_t kSongExcerptStatic = 1013;
inline constexpr int32_t kSongSingerStatic = 1014;
inline constexpr int32_t kSongNumberStatic = 1015;
inline constexpr int32_t kSongFileStatic = 1016;

inline constexpr uint32_t kBlueWonString = 61208;
inline constexpr uint32_t kRedWonString = 61209;
inline constexpr uint32_t kNewGameString = 61212;
inline constexpr uint32_t kNoSongsString = 61226;
inline constexpr uint32_t kChooseSongString = 61228;
inline constexpr uint32_t kSongsChangedString = 61230;
inline constexpr uint32_t kBlueCursorString = 61234;
inline constexpr uint32_t kRedCursorString = 61235;

class CBoardFrame;

class CSongListDlg : public ui::Dialog {
public:
  CSongListDlg(CBoardFrame& frame, ui::DialogTemplate t);
  // The list's song numbers, item by item.
  const std::vector<int32_t>& Numbers() const { return numbers_; }
  // Takes the host's end of the list.
  void ListComplete();
  // Ends the dialog because the host went away.
  void HostGone();

protected:
  bool OnInitDialog() override;
  std::optional<ui::LResult> OnMessage(uint32_t message, ui::WParam wParam,
                                       ui::LParam lParam) override;
  bool OnCommand(uint16_t id, uint16_t code, ui::Hwnd control) override;
  void OnOK() override;
  void OnCancel() override;

private:
  void AskDetails(int index);
  void Add(const std::string& text, int32_t number);

  CBoardFrame& frame_;
  std::vector<int32_t> numbers_;
  bool loading_ = false;
};

class CBoardFrame : public GameFrame {
public:
  explicit CBoardFrame(GameContext& game) : GameFrame(game) {}
  ~CBoardFrame() override;

  DuelView* View() const { return view_.get(); }
  const DuelBoard& Board() const { return board_; }
  CGamePalette& GamePalette() { return palette_; }
  SongTable& Songs() { return songs_; }
  bool ListLoaded() const { return listLoaded_; }
  bool DetailsMode() const { return details_; }
  CSongListDlg* SongList() const { return songList_; }

  // Clears the board and every timer.
  void StartNewGame();
  bool TimerRunning(uint32_t id) const { return TimerOn(id); }
  // The pause after a choice, before the song list: by default until the
  // next whole second of the monotonic clock.
  std::function<void()> choiceWait;

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;
  void OnCreated() override;
  void OnNewGame() override;
  void OnSingScore(int32_t score) override;
  void OnSongListComplete() override;
  bool CreationFailed() const override { return failed_; }
  int BorderMetric() const override;

private:
  friend class CSongListDlg;

  void ButtonUp(gdi::Point p);
  void MouseMove(gdi::Point p);
  void Tick(uint32_t timer);
  void EndTurn();
  void WatchHost();
  void ChooseSong();
  void LoseHost();
  void ShowCursor();
  void Timer(uint32_t id, bool on);
  bool TimerOn(uint32_t id) const { return (timers_ & (1u << id)) != 0; }

  CGamePalette palette_;
  DuelBoard board_;
  std::unique_ptr<DuelView> view_;
  SongTable songs_;
  bool listLoaded_ = false;
  bool details_ = false;
  CSongListDlg* songList_ = nullptr;
  ui::CursorHandle cursors_[2];
  uint32_t timers_ = 0;
  bool hostGone_ = false;
  bool failed_ = false;
};

class CBolrixaApp {
public:
  int Run(int argc, char** argv);
};

} // namespace games
