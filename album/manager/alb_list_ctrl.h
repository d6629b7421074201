// The album manager's list control: a list control that is also a drop
// target and a drag source between the manager's panes. A drag carries only
// a marker naming the pane it comes from ("@s" the song list, "@r" the
// reservation list, "@t" the tree); the target reads what was dragged from
// that pane's selection. The frame's drag-data holder, shared by the panes,
// keeps the marker of the drag in progress and the effect of the last
// drop. Owner's thread only.
#pragma once

#include "platform/ui/frame/list_ctrl.h"
#include "platform/ui/window/drag_drop.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace album {

inline constexpr std::string_view kSongsMarker = "@s";
inline constexpr std::string_view kReservesMarker = "@r";
inline constexpr std::string_view kTreeMarker = "@t";
// Posted by a target to its pane on a drop, with the source's control id
// in lParam.
inline constexpr uint16_t kDropCommand = 2028;

// What the tree's answer depends on besides the marker and Shift.
struct TreeDropState {
  bool albumMode = true;           // view type 0
  bool currentIsLeaf = true;       // the item the song list shows has no children
  bool selectionInMyAlbum = false; // the tree's selection lies in the my-album branch
};

// The effect of a drag with the marker over the pane with the control id
// (5000 tree, 5001 song list, 5002 reservation list): songs copy onto the
// tree (moving with Shift from a favourite list; nothing while the tree
// shows a group in album mode) and onto the reservation list; reservation
// rows move onto the song list; a tree folder moves onto the reservation
// list; nothing else, and nothing onto the pane a drag comes from.
uint32_t AlbDropEffect(std::string_view marker, uint32_t targetId, bool shift,
                       const TreeDropState& tree);
// The control id of the pane a marker names; 0 for none.
uint32_t SourceOfMarker(std::string_view marker);
// The marker of a drag's bytes (up to the first NUL).
std::string_view MarkerOf(std::string_view data);
// The 3 bytes a drag carries: the marker and a NUL.
std::string DragBytes(std::string_view marker);

struct AlbDragData {
  std::string marker;      // of the drag in progress, empty when none
  uint32_t effect = 0;     // of the last drop
  uint32_t dropSource = 0; // the control id the last drop came from
};

// A drag image of up to five items' small images, each 4 pixels further
// right and down than the one before, on the window colour.
std::shared_ptr<gdi::Surface> CompositeDragImage(const ui::ImageStrip& strip,
                                                 const std::vector<int>& images);

class AlbListCtrl : public ui::ListCtrl, public ui::DropTarget {
public:
  // The holder shared by the panes; drags and drops need one.
  void SetHolder(AlbDragData* holder) { holder_ = holder; }
  AlbDragData* Holder() const { return holder_; }
  // Takes drops from now on (after Create).
  bool AcceptDrops();
  // Drags the selection with the marker; the effect the target took.
  uint32_t BeginDrag(std::string_view marker);
  // The image of the selected items.
  std::shared_ptr<gdi::Surface> DragImage() const;

  uint32_t DragEnter(const ui::DragState& drag) override;
  uint32_t DragOver(const ui::DragState& drag) override;
  void DragLeave() override;
  uint32_t Drop(const ui::DragState& drag) override;

private:
  uint32_t Effect(const ui::DragState& drag) const;
  AlbDragData* holder_ = nullptr;
};

} // namespace album
