/*
 * Runs the board duel. The frame builds the palette, player cursors and view, turns a release on a
 * cell into a choice, minimises itself and opens the song list modally, where the chosen song's
 * number is posted to the host. The host's sing score comes back to the frame, which judges it,
 * plays a sound and animates the result by timer until the turn ends and a winner may be asked
 * about a new game. The list and the frame share the frame's song table and flags: the first full
 * load fills the table, and later lists are built from it.
 */
#include "games/board.h"

#include "games/game_app.h"
#include "games/host_link.h"
#include "games/presence.h"
#include "games/shell_dialogs.h"
#include "platform/media/waveout.h"
#include "platform/res/dialog_resource.h"
#include "platform/sys/clock.h"
#include "platform/sys/codepage.h"
#include "platform/sys/log.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/resource/cursor_file.h"
#include "platform/ui/window/metrics.h"
#include "platform/ui/window/paint.h"
#include "platform/win/dispatch.h"
#include "platform/win/timer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace games {
namespace {

// Waits until the monotonic clock's whole seconds have moved on by one.
void WaitForNextSecond() {
  const int64_t now = sys::MonotonicNs();
  // Rounds up to the next whole second. At 5.3 s the target is 6 s and the sleep 0.7 s; at exactly
  // 5 s the sleep is a full second.
  const int64_t next = (now / 1000000000 + 1) * 1000000000;
  std::this_thread::sleep_for(std::chrono::nanoseconds(next - now));
}

ui::CursorHandle LoadPlayerCursor(const GameContext& game, uint32_t id) {
  const std::string path = FindBareName(game, game.String(id));
  // A cursor file that cannot be found gives a null handle, which ShowCursor replaces with the
  // arrow.
  return path.empty() ? nullptr : ui::LoadCursorFromFile(path);
}

} // namespace

// ---------------------------------------------------------------- song list

CSongListDlg::CSongListDlg(CBoardFrame& frame, ui::DialogTemplate t)
    : ui::Dialog(std::move(t)), frame_(frame) {}

void CSongListDlg::Add(const std::string& text, int32_t number) {
  // The number is stored only when its item is added, so numbers_ stays index for index with the
  // list and a selection index reads its song number.
  if (auto* list = Item<ui::ListBox>(kSongListBox)) {
    list->AddString(sys::ToUtf8(text));
    numbers_.push_back(number);
  }
}

void CSongListDlg::AskDetails(int index) {
  // An out-of-range index asks nothing: -1 for no selection, or 0 on an empty list.
  if (index < 0 || index >= static_cast<int>(numbers_.size()))
    return;
  // The dialog is named as the record's receiver by a synchronous send before the request is
  // posted, so the reply arrives here as WM_COPYDATA.
  SendToHost(SongRecordTarget, static_cast<ui::LParam>(GetHwnd()));
  PostToHost(SongRecordByNumber, numbers_[static_cast<size_t>(index)]);
}

bool CSongListDlg::OnInitDialog() {
  // Registered first, so the frame can forward the host's end of the list and end this dialog when
  // the host is lost.
  frame_.songList_ = this;
  const GameContext& game = frame_.Game();
  const auto self = static_cast<ui::LParam>(GetHwnd());
  if (!HostPresent()) {
    HostGone();
    return true;
  }
  auto* list = Item<ui::ListBox>(kSongListBox);
  // Once a full load has finished, the list is built from the frame's table with no request to the
  // host.
  if (frame_.listLoaded_) {
    // One change of the list for the whole table.
    const SongTable& table = frame_.songs_;
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(table.Count()));
    for (int32_t i = 0; i < table.Count(); ++i) {
      const SongEntry& e = table.Entry(i);
      // The entry's text may fill its array without a terminator, so strnlen bounds the read to
      // the array's size.
      texts.push_back(sys::ToUtf8(std::string_view(e.text, ::strnlen(e.text, sizeof e.text))));
      numbers_.push_back(e.number);
    }
    if (list)
      list->AddStrings(texts);
    if (list && list->Count() > 0)
      list->SetSelection(0);
    AskDetails(0);
    return true;
  }
  // The dialog becomes the record receiver before the count is asked, so the records of a full
  // load come back to it.
  SendToHost(SongRecordTarget, self);
  const std::optional<win::LResult> count = SendToHost(SongCountQuery, self);
  // A count that gets no answer is taken as the host having gone.
  if (!count) {
    HostGone();
    return true;
  }
  // A count of 0 shows the no-songs message. A full load happens only when the table has a size
  // and the count equals it: the table is emptied, loading_ routes arriving records into it, and
  // the host's completion message ends the load. Any other count shows the changed-songs message
  // and loads nothing.
  if (*count == 0) {
    game.Box(kNoSongsString, ui::MB_OK | ui::MB_ICONERROR, GetHwnd());
  } else if (frame_.songs_.Size() > 0 && *count == frame_.songs_.Size()) {
    frame_.songs_.Clear();
    loading_ = true;
    PostToHost(AllSongRecordsRequest, self);
  } else {
    game.Box(kSongsChangedString, ui::MB_OK | ui::MB_ICONERROR, GetHwnd());
  }
  return true;
}

std::optional<ui::LResult> CSongListDlg::OnMessage(uint32_t message, ui::WParam wParam,
                                                   ui::LParam lParam) {
  if (message == win::WM_COPYDATA) {
    RecordSlot slot{};
    // A copy that cannot be taken as a song record of the game's kind is ignored.
    if (!TakeSongRecordCopy(wParam, win::AsCopyData(lParam), frame_.Game().traits.recordKind, slot))
      return 0;
    const SongRecordView record(slot);
    // After a load has finished, records fill the detail fields. During a load they go into the
    // table, and at any other time they are dropped.
    if (frame_.details_) {
      char number[24];
      std::snprintf(number, sizeof number, "%ld", static_cast<long>(record.Number()));
      ui::SetDlgItemText(GetHwnd(), kSongNumberStatic, number);
      ui::SetDlgItemText(GetHwnd(), kSongSingerStatic, record.Singer());
      ui::SetDlgItemText(GetHwnd(), kSongFileStatic, record.FileName());
      ui::SetDlgItemText(GetHwnd(), kSongExcerptStatic, record.Excerpt());
    } else if (loading_) {
      // The table decides whether the record gives a list entry; only the text it returns is
      // listed, with the record's number beside it.
      if (auto text = frame_.songs_.Add(record.Number(), record.Title(), record.Type()))
        Add(*text, record.Number());
    }
    return 0;
  }
  if (message == win::WM_USER && wParam == SongListComplete) {
    ListComplete();
    return 0;
  }
  return ui::Dialog::OnMessage(message, wParam, lParam);
}

void CSongListDlg::ListComplete() {
  // A completion that arrives when no load was started here is ignored.
  if (!loading_)
    return;
  loading_ = false;
  if (auto* list = Item<ui::ListBox>(kSongListBox); list && list->Count() > 0)
    list->SetSelection(0);
  // From now on the frame reuses the table for later lists, and each arriving record fills the
  // detail fields.
  frame_.listLoaded_ = true;
  frame_.details_ = true;
  AskDetails(0);
}

bool CSongListDlg::OnCommand(uint16_t id, uint16_t code, ui::Hwnd control) {
  if (id == kSongListBox) {
    auto* list = Item<ui::ListBox>(kSongListBox);
    // Selection changes ask for details only in details mode, so no detail request is sent while a
    // load is in progress.
    if (code == ui::LBN_SELCHANGE && frame_.details_ && list)
      AskDetails(list->Selection());
    else if (code == ui::LBN_DBLCLK)
      OnOK();
    return true;
  }
  return ui::Dialog::OnCommand(id, code, control);
}

void CSongListDlg::OnOK() {
  auto* list = Item<ui::ListBox>(kSongListBox);
  const int index = list ? list->Selection() : -1;
  // Without a valid selection the player is told to choose, and the dialog stays open.
  if (index < 0 || index >= static_cast<int>(numbers_.size())) {
    frame_.Game().Box(kChooseSongString, ui::MB_OK | ui::MB_ICONINFORMATION, GetHwnd());
    return;
  }
  // The frame, which outlives the dialog, is named as the play target. A failed send ends the
  // dialog as a host loss.
  if (!SendToHost(PlayTarget, static_cast<ui::LParam>(frame_.GetHwnd()))) {
    HostGone();
    return;
  }
  PostToHost(PlaySongNumber, numbers_[static_cast<size_t>(index)]);
  // ChooseSong checks AwaitingScore after DoModal returns. A board that is not awaiting a score
  // has its choice cancelled even on IDOK.
  frame_.board_.SongChosen();
  EndDialog(ui::IDOK);
  FocusLyricDisplay();
}

void CSongListDlg::OnCancel() {
  EndDialog(ui::IDCANCEL);
}

void CSongListDlg::HostGone() {
  // ChooseSong reads this flag once DoModal returns and then resets the board through LoseHost.
  frame_.hostGone_ = true;
  EndDialog(ui::IDCANCEL);
}

// -------------------------------------------------------------------- frame

CBoardFrame::~CBoardFrame() = default;

int CBoardFrame::BorderMetric() const {
  return ui::SM_CYFRAME;
}

void CBoardFrame::Timer(uint32_t id, bool on) {
  // The timers belong to the view's window, so without it nothing is set. Each id is one bit of
  // timers_, so ids must be below 32.
  if (!view_ || !view_->GetHwnd())
    return;
  if (on) {
    win::SetTimer(view_->GetHwnd(), id, kDuelTimerMs);
    timers_ |= 1u << id;
  } else {
    win::KillTimer(view_->GetHwnd(), id);
    timers_ &= ~(1u << id);
  }
}

ui::LResult CBoardFrame::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  if (auto handled = HandlePaletteMessage(GetHwnd(), message, wParam, palette_.Palette()))
    return *handled;
  if (message == win::WM_SHOWWINDOW) {
    // The base class handles the message first; the frame is then made topmost without being
    // moved, sized or activated.
    const ui::LResult r = GameFrame::OnMessage(message, wParam, lParam);
    ui::SetWindowPos(GetHwnd(), ui::HWND_TOPMOST, 0, 0, 0, 0,
                     ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
    return r;
  }
  if (message == win::WM_DESTROY) {
    // The timers are stopped here, while the view's window still exists; the parent gets
    // WM_DESTROY before its children.
    for (uint32_t id : {kAnimationTimer, kBadgeTimer, kHostWatchTimer})
      Timer(id, false);
  }
  return GameFrame::OnMessage(message, wParam, lParam);
}

void CBoardFrame::OnCreated() {
  const GameContext& game = Game();
  HelpAtStart(game, GetHwnd());
  // Index 0 is the blue player's cursor and index 1 the red player's, as ShowCursor picks them.
  cursors_[0] = LoadPlayerCursor(game, kBlueCursorString);
  cursors_[1] = LoadPlayerCursor(game, kRedCursorString);
  PostToHost(GameStart, 0);
  // If the screen palette, a picture or the view cannot be made, failed_ is set, which
  // CreationFailed reports, and setup stops.
  if (!palette_.CreateForScreen(game.programFolder + std::string(game.traits.paletteSource))) {
    sys::Warn("games", "%s: %s", std::string(game.traits.paletteSource).c_str(), kOnly8Bpp);
    ui::MessageBox(kOnly8Bpp, game.String(game.traits.captionString), ui::MB_OK | ui::MB_ICONERROR,
                   GetHwnd());
    failed_ = true;
    return;
  }
  view_ = std::make_unique<DuelView>(board_);
  const std::string failed =
      view_->LoadPictures(game.programFolder, game.bundle, palette_.Palette());
  if (!failed.empty()) {
    sys::Warn("games", "cannot load %s", failed.c_str());
    ui::MessageBox(kOnly8Bpp, game.String(game.traits.captionString), ui::MB_OK | ui::MB_ICONERROR,
                   GetHwnd());
    failed_ = true;
    return;
  }
  if (!view_->Create(GetHwnd(), game.traits.clientWidth, game.traits.clientHeight)) {
    failed_ = true;
    return;
  }
  SetClient(view_->GetHwnd());
  RecalcLayout();
  view_->SetCursors(cursors_[0], cursors_[1]);
  // Presses go straight to the board. Releases, moves and timer ticks go through the frame, which
  // draws them and runs the timers.
  view_->onButtonDown = [this](gdi::Point p) { board_.Press(p); };
  view_->onButtonUp = [this](gdi::Point p) { ButtonUp(p); };
  view_->onMouseMove = [this](gdi::Point p) { MouseMove(p); };
  view_->onTimer = [this](uint32_t id) { Tick(id); };
  if (!view_->StartClips(game.programFolder))
    sys::Warn("games", "the clips cannot be played");
  // A nonzero count from the host sizes the song table; a size the table refuses is only logged.
  if (const std::optional<win::LResult> count =
          SendToHost(SongCountQuery, static_cast<ui::LParam>(GetHwnd()));
      count && *count != 0 && !songs_.Allocate(static_cast<int32_t>(*count)))
    sys::Warn("games", "a song count of %lld is refused", static_cast<long long>(*count));
}

void CBoardFrame::OnNewGame() {
  if (Game().Box(kNewGameString, ui::MB_YESNO | ui::MB_ICONEXCLAMATION, GetHwnd()) == ui::IDYES)
    StartNewGame();
}

void CBoardFrame::StartNewGame() {
  // Every timer is stopped first, so no tick acts on the board that is being replaced.
  for (uint32_t id : {kAnimationTimer, kBadgeTimer, kHostWatchTimer})
    Timer(id, false);
  board_.NewGame();
  if (view_)
    view_->Redraw();
  ui::InvalidateRect(GetHwnd(), nullptr, true);
  ShowCursor();
}

void CBoardFrame::ShowCursor() {
  // Player 2 gets the red cursor and any other value the blue one; a missing cursor falls back to
  // the arrow.
  const ui::CursorHandle& cursor = cursors_[board_.Player() == 2 ? 1 : 0];
  ui::SetCursor(cursor ? cursor : ui::LoadCursor(ui::IDC_ARROW));
}

void CBoardFrame::ButtonUp(gdi::Point p) {
  ui::WaitCursor wait;
  // The badge cell is read before Choose, so the badge shown before this choice is the one that
  // gets taken down.
  const int badge = board_.BadgeCell();
  const int k = board_.Choose(p);
  // A release that chooses no cell ends here, and nothing is drawn.
  if (k < 0)
    return;
  if (badge >= 0) {
    Timer(kBadgeTimer, false);
    view_->RedrawCell(badge);
  }
  // The host watch runs from the choice until a score arrives or the choice is cancelled.
  Timer(kHostWatchTimer, true);
  view_->DrawCell(k, board_.Player());
  // The chosen cell is painted at once, so it is visible during the wait and before the frame is
  // minimised.
  ui::UpdateWindowNow(view_->GetHwnd());
  if (choiceWait)
    choiceWait();
  else
    WaitForNextSecond();
  ui::ShowWindow(GetHwnd(), ui::SW_SHOWMINNOACTIVE);
  ChooseSong();
}

void CBoardFrame::ChooseSong() {
  std::string error;
  auto t = res::LoadDialogTemplate(Game().bundle, static_cast<int>(kSongListDialog), &error);
  int result = ui::IDCANCEL;
  if (t) {
    CSongListDlg dialog(*this, std::move(*t));
    result = dialog.DoModal(GetHwnd());
    songList_ = nullptr;
  } else {
    sys::Warn("games", "%s", error.c_str());
  }
  if (hostGone_) {
    LoseHost();
    return;
  }
  // A cancelled list, or an OK that leaves the board not awaiting a score, takes the choice back.
  // The watch stops, the frame is restored and the cell is redrawn.
  if (result != ui::IDOK || !board_.AwaitingScore()) {
    const int k = board_.Chosen();
    board_.CancelChoice();
    Timer(kHostWatchTimer, false);
    ui::ShowWindow(GetHwnd(), ui::SW_RESTORE);
    if (view_)
      view_->RedrawCell(k);
    ui::UpdateWindow(GetHwnd());
  }
}

void CBoardFrame::OnSongListComplete() {
  if (songList_)
    songList_->ListComplete();
}

void CBoardFrame::OnSingScore(int32_t score) {
  // A score that arrives outside a choice is ignored, and so is one for which Judge gives no
  // result.
  if (!board_.AwaitingScore())
    return;
  const std::optional<int32_t> result = board_.Judge(score, Game().settings.JudgedCutLine());
  if (!result)
    return;
  Timer(kHostWatchTimer, false);
  Timer(kAnimationTimer, true);
  // kResultTaken plays good.wav and any other result plays bad.wav; a sound file that is not found
  // is skipped.
  const std::string sound = FindBareName(Game(), *result == kResultTaken ? "good.wav" : "bad.wav");
  if (!sound.empty())
    media::PlayWaveFile(sound, false);
}

void CBoardFrame::MouseMove(gdi::Point p) {
  // No badge is shown while a result animates, while another badge is up, or while the board is
  // busy.
  if (TimerOn(kAnimationTimer) || TimerOn(kBadgeTimer) || board_.Busy())
    return;
  const int k = CellAt(p);
  if (k >= 0 && board_.ShowBadge(k)) {
    view_->DrawBadge(k);
    Timer(kBadgeTimer, true);
  }
}

void CBoardFrame::Tick(uint32_t timer) {
  switch (timer) {
  case kAnimationTimer:
    // AnimationTick gives a frame only on ticks that draw one. Once the animation is done, the
    // timer stops and the turn ends.
    if (auto f = board_.AnimationTick())
      view_->DrawResult(board_.Chosen(), board_.Player(), board_.Result(), *f);
    if (board_.AnimationDone()) {
      Timer(kAnimationTimer, false);
      EndTurn();
    }
    break;
  case kBadgeTimer: {
    const int k = board_.BadgeCell();
    // The badge comes down when BadgeTick returns true or the board no longer shows it. k is read
    // first so that the right cell is redrawn.
    if (board_.BadgeTick() || !board_.BadgeShown()) {
      Timer(kBadgeTimer, false);
      view_->RedrawCell(k);
    }
    break;
  }
  case kHostWatchTimer:
    WatchHost();
    break;
  default:
    break;
  }
}

void CBoardFrame::EndTurn() {
  const int k = board_.Chosen();
  // A taken cell keeps the player's colour; any other cell returns to its picture.
  if (board_.Result() == kResultTaken)
    view_->DrawCell(k, board_.Player());
  else
    view_->RedrawCell(k);
  // EndTurn gives 0 while nobody has won, 1 for blue and any other value for red.
  const int winner = board_.EndTurn();
  ShowCursor();
  if (!winner)
    return;
  const int answer = Game().Box(winner == 1 ? kBlueWonString : kRedWonString,
                                ui::MB_YESNO | ui::MB_ICONEXCLAMATION, GetHwnd());
  if (answer == ui::IDYES)
    StartNewGame();
  else
    win::PostMessage(GetHwnd(), win::WM_CLOSE, 0, 0);
}

void CBoardFrame::WatchHost() {
  // The host is checked only while the board is busy; if the host is present, the watch keeps
  // running.
  if (!board_.Busy() || HostPresent())
    return;
  Timer(kHostWatchTimer, false);
  if (songList_) {
    // The list ends first; the frame closes once it is gone.
    songList_->HostGone();
    return;
  }
  LoseHost();
}

void CBoardFrame::LoseHost() {
  // The flag is reset first, so the next song list starts without a pending loss.
  hostGone_ = false;
  board_.NewGame();
  for (uint32_t id : {kAnimationTimer, kBadgeTimer, kHostWatchTimer})
    Timer(id, false);
  HostLost();
}

int CBolrixaApp::Run(int argc, char** argv) {
  return RunGame(kBolrixa, argc, argv, [](GameContext& game) {
    auto* frame = new CBoardFrame(game);
    // The frame is deleted here only when Create fails.
    if (!frame->Create()) {
      delete frame;
      return false;
    }
    SetMainWindow(frame->GetHwnd());
    ui::ShowWindow(frame->GetHwnd(), ui::SW_SHOWNORMAL);
    return true;
  });
}

} // namespace games
