/*
 * Drags songs between the tree, the songs list and the reserves list. A drag carries its source's
 * marker followed by a NUL, and AlbDropEffect maps marker, target id, shift and tree state to
 * copy, move or none. AlbListCtrl starts a drag with a stacked image of the selected items' icons
 * and answers DragEnter, DragOver and Drop with that effect. On a drop it stores the effect and
 * source in holder_ and posts a command to its parent, which does the work after the drag ends.
 */
#include "album/manager/alb_list_ctrl.h"

#include "platform/gdi/dc.h"
#include "platform/ui/window/input.h"
#include "platform/win/dispatch.h"

#include <algorithm>

namespace album {
namespace {

// The ids compared with the target's ControlId and returned by SourceOfMarker.
constexpr uint32_t kTreeId = 5000, kSongsId = 5001, kReservesId = 5002;
constexpr size_t kMostImages = 5;
// Each stacked icon is shifted 4 pixels right and down: five 16-pixel icons fill 16 + 4 × 4 = 32
// pixels square.
constexpr int32_t kStep = 4;
constexpr gdi::Colour kWindow = gdi::Rgb(255, 255, 255);

} // namespace

uint32_t AlbDropEffect(std::string_view marker, uint32_t targetId, bool shift,
                       const TreeDropState& tree) {
  if (marker == kSongsMarker) {
    if (targetId == kReservesId)
      return ui::DROPEFFECT_COPY;
    // In album mode the tree takes songs only on a leaf.
    if (targetId != kTreeId || (tree.albumMode && !tree.currentIsLeaf))
      return ui::DROPEFFECT_NONE;
    // Shift gives a move only when the tree's selection lies in my album; otherwise a copy.
    return shift && tree.selectionInMyAlbum ? ui::DROPEFFECT_MOVE : ui::DROPEFFECT_COPY;
  }
  if (marker == kReservesMarker)
    return targetId == kSongsId ? ui::DROPEFFECT_MOVE : ui::DROPEFFECT_NONE;
  if (marker == kTreeMarker)
    return targetId == kReservesId ? ui::DROPEFFECT_MOVE : ui::DROPEFFECT_NONE;
  return ui::DROPEFFECT_NONE;
}

uint32_t SourceOfMarker(std::string_view marker) {
  if (marker == kSongsMarker)
    return kSongsId;
  if (marker == kReservesMarker)
    return kReservesId;
  if (marker == kTreeMarker)
    return kTreeId;
  return 0;
}

std::string_view MarkerOf(std::string_view data) {
  // Without a NUL the whole data is the marker.
  return data.substr(0, data.find('\0'));
}

std::string DragBytes(std::string_view marker) {
  std::string bytes(marker);
  // The trailing NUL is what MarkerOf cuts at, so the marker round-trips unless it holds a NUL
  // itself.
  bytes.push_back('\0');
  return bytes;
}

std::shared_ptr<gdi::Surface> CompositeDragImage(const ui::ImageStrip& strip,
                                                 const std::vector<int>& images) {
  const size_t n = std::min(images.size(), kMostImages);
  // A strip with no side set is treated as 16-pixel icons.
  const int32_t side = strip.side > 0 ? strip.side : 16;
  if (n == 0)
    return nullptr;
  const int32_t extent = side + kStep * static_cast<int32_t>(n - 1);
  std::shared_ptr<gdi::Surface> image = gdi::Surface::Create(extent, extent, kWindow);
  if (!image)
    return nullptr;
  gdi::Dc dc(image);
  for (size_t i = 0; i < n; ++i) {
    const int32_t at = kStep * static_cast<int32_t>(i);
    const int index = images[i];
    // An index outside the strip, or a strip without images, falls back to the square.
    if (strip.images && index >= 0 && index < strip.Count()) {
      dc.BitBlt(at, at, side, side, *strip.images, index * side, 0, gdi::kSrcCopy);
    } else {
      // No picture: a framed square stands for the item.
      dc.FillRect(gdi::MakeRect(at, at, side, side), gdi::Rgb(0, 0, 0));
      // White inset by one pixel over the black fill leaves a one-pixel frame.
      dc.FillRect(gdi::MakeRect(at + 1, at + 1, side - 2, side - 2), kWindow);
    }
  }
  return image;
}

bool AlbListCtrl::AcceptDrops() {
  // Fails before the control has a window.
  return GetHwnd() && ui::RegisterDragDrop(GetHwnd(), this);
}

std::shared_ptr<gdi::Surface> AlbListCtrl::DragImage() const {
  std::vector<int> images;
  for (int item : SelectedItems())
    images.push_back(ItemImage(item));
  return CompositeDragImage(SmallImages(), images);
}

uint32_t AlbListCtrl::BeginDrag(std::string_view marker) {
  if (!holder_ || SelectedCount() == 0)
    return ui::DROPEFFECT_NONE;
  // Set only while DoDragDrop runs, and cleared after it returns.
  holder_->marker = std::string(marker);
  ui::DragRequest request;
  request.source = GetHwnd();
  request.data = DragBytes(marker);
  request.allowed = ui::DROPEFFECT_COPY | ui::DROPEFFECT_MOVE;
  request.image = DragImage();
  const uint32_t effect = ui::DoDragDrop(request);
  holder_->marker.clear();
  return effect;
}

uint32_t AlbListCtrl::Effect(const ui::DragState& drag) const {
  // List controls pass a default TreeDropState, so the tree branch sees only its defaults.
  return AlbDropEffect(MarkerOf(drag.data), ControlId(), (drag.keys & ui::MK_SHIFT) != 0, {});
}

uint32_t AlbListCtrl::DragEnter(const ui::DragState& drag) {
  return Effect(drag);
}

uint32_t AlbListCtrl::DragOver(const ui::DragState& drag) {
  return Effect(drag);
}

void AlbListCtrl::DragLeave() {}

uint32_t AlbListCtrl::Drop(const ui::DragState& drag) {
  const uint32_t effect = Effect(drag);
  if (effect == ui::DROPEFFECT_NONE)
    return effect;
  const uint32_t source = SourceOfMarker(MarkerOf(drag.data));
  if (holder_) {
    // Set before the post, so the parent's command handler can read which source and effect the
    // drop had.
    holder_->effect = effect;
    holder_->dropSource = source;
  }
  // The pane acts once the drag has ended.
  win::PostMessage(win::GetParent(GetHwnd()), win::WM_COMMAND, kDropCommand, source);
  return effect;
}

} // namespace album
