// Bolrixa's board on screen: the pictures of the board, the side panel and
// the two players' cells, the result animations and the score badge, drawn
// into a picture of the whole client that the window shows; the two looping
// clips over the side panel and each player's cursor.
#pragma once

#include "games/dib.h"
#include "games/duel.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/surface.h"
#include "platform/ui/animation/animate.h"
#include "platform/ui/window/cursor.h"
#include "platform/ui/window/screen.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace res {
class Bundle;
}

namespace games {

inline constexpr uint32_t kAnimationTimer = 1;
inline constexpr uint32_t kBadgeTimer = 2;
inline constexpr uint32_t kHostWatchTimer = 3;
inline constexpr uint32_t kDuelTimerMs = 50;
inline constexpr gdi::Rect kBlueClipRect{375, 25, 475, 125};
inline constexpr gdi::Rect kRedClipRect{375, 225, 475, 325};
inline constexpr int32_t kBadgeWidth = 67;
inline constexpr int32_t kBadgeHeight = 46;
inline constexpr int32_t kDigitWidth = 21;
inline constexpr int32_t kDigitHeight = 38;

// Reads an 8-bit picture without boxes; nullptr when it cannot be read or
// has another depth.
std::unique_ptr<CDIB> ReadPicture(const std::string& path);
std::unique_ptr<CDIB> ReadBundlePicture(const res::Bundle& bundle, const std::string& name);

class DuelView : public ui::ScreenWindow {
public:
  explicit DuelView(const DuelBoard& board) : board_(board) {}
  ~DuelView() override;

  // Reads every picture under folder and from the bundle and builds them at
  // their sizes with palette selected. "" on success, else what failed.
  std::string LoadPictures(const std::string& folder, const res::Bundle& bundle,
                           const std::shared_ptr<gdi::Palette>& palette);
  // Makes the view as the frame's client.
  bool Create(ui::Hwnd frame, int32_t width, int32_t height);
  // The two clips, looping without end; false when one cannot be opened.
  bool StartClips(const std::string& folder);
  void SetCursors(ui::CursorHandle blue, ui::CursorHandle red);

  // The whole picture again from the board: background, panel, owned cells.
  void Redraw();
  // Cell k as the board holds it.
  void RedrawCell(int k);
  // Player's picture on cell k.
  void DrawCell(int k, int32_t player);
  // Frame f of the player's result set on cell k, over the board picture.
  void DrawResult(int k, int32_t player, int32_t result, int f);
  // The badge with the cell's score over cell k.
  void DrawBadge(int k);

  const std::shared_ptr<gdi::Surface>& Picture() const { return picture_; }
  ui::AnimateControl* Clip(int i) const { return clips_[i].get(); }

  std::function<void(gdi::Point)> onButtonDown;
  std::function<void(gdi::Point)> onButtonUp;
  std::function<void(gdi::Point)> onMouseMove;
  std::function<void(uint32_t)> onTimer;

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;

private:
  void Show(const gdi::Rect& area);

  const DuelBoard& board_;
  std::shared_ptr<gdi::Surface> picture_;
  std::shared_ptr<gdi::Surface> blue_, red_, back_, panel_, work_, badgeWork_;
  std::shared_ptr<gdi::Surface> badge_, badgeMask_;
  std::array<std::shared_ptr<gdi::Surface>, 10> digits_;
  // [player 0/1][taken 0/1][frame]: image and mask.
  std::array<std::array<std::array<std::shared_ptr<gdi::Surface>, kResultFrames>, 2>, 2> images_,
      masks_;
  std::array<std::unique_ptr<ui::AnimateControl>, 2> clips_;
  std::array<ui::CursorHandle, 2> cursors_;
};

} // namespace games
