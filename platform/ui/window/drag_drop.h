// Drag and drop between this program's own windows. A source offers a few
// bytes under the program's private MIME type only, so that another
// program's text or files are never taken for one of its drags; a window
// that registers a drop target is told of a drag entering it, moving over
// it (point, Shift, Ctrl), leaving it and being dropped on it, and answers
// each time with the effect it would take: none, copy or move.
//
// Drags run through a backend, as message boxes do: QDrag where the
// process shows widgets, a script in tests. DeliverDragEvent hands a target
// the events the Qt glue would, without QDrag's nested loop.
#pragma once

#include "platform/gdi/surface.h"
#include "platform/ui/backend.h"
#include "platform/win/messages.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {

inline constexpr uint32_t DROPEFFECT_NONE = 0;
inline constexpr uint32_t DROPEFFECT_COPY = 1;
inline constexpr uint32_t DROPEFFECT_MOVE = 2;

// The MIME type of the program's own drags.
inline constexpr const char* kDragMimeType = "application/x-vexo3-drag";

// A drag as a target sees it.
struct DragState {
  std::string data;                                     // the bytes the source offered
  gdi::Point point;                                     // the target's client coordinates
  uint32_t keys = 0;                                    // MK_SHIFT, MK_CONTROL
  uint32_t allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE; // what the source allows
};

class DropTarget {
public:
  virtual ~DropTarget() = default;
  // Each answers the effect the target would take (within drag.allowed).
  virtual uint32_t DragEnter(const DragState& drag) = 0;
  virtual uint32_t DragOver(const DragState& drag) = 0;
  virtual void DragLeave() = 0;
  virtual uint32_t Drop(const DragState& drag) = 0;
};

// The window's target (its thread only; the target outlives the
// registration, which RevokeDragDrop or the window's end takes away).
// False for a window that is not a screen window of this process.
bool RegisterDragDrop(win::Hwnd hwnd, DropTarget* target);
bool RevokeDragDrop(win::Hwnd hwnd);
DropTarget* DropTargetOf(win::Hwnd hwnd);

// A drag a source starts.
struct DragRequest {
  win::Hwnd source = 0;
  std::string data;
  uint32_t allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  std::shared_ptr<const gdi::Surface> image; // shown under the pointer; may be null
  gdi::Point hotSpot;                        // the pointer's place in the image
};

class DragBackend {
public:
  virtual ~DragBackend() = default;
  // QDrag where the source has a widget, else no drag.
  static BackendSlot<DragBackend>& Slot();
  // Runs the drag until it ends; the effect the target took.
  virtual uint32_t Run(const DragRequest& request) = 0;
};
std::shared_ptr<DragBackend> SetDragBackend(std::shared_ptr<DragBackend> backend);

// Runs a drag (source's thread); the effect taken, DROPEFFECT_NONE when it
// was dropped nowhere or refused.
uint32_t DoDragDrop(const DragRequest& request);

// What the Qt glue hands a window's target: nothing (none) without one.
enum class DragEvent { Enter, Over, Leave, Drop };
uint32_t DeliverDragEvent(win::Hwnd target, DragEvent event, const DragState& drag);

} // namespace ui
