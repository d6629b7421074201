/*
 * Carries out the drag-and-drop calls: it keeps each window's drop target in its screen state,
 * runs a source's drag through a backend, and hands drag events to a target. DoDragDrop asks the
 * slot's current backend to run the request, and it masks the answer with what the source allows.
 * QtDrag puts the bytes under kDragMimeType, with an optional picture, into a QDrag whose exec
 * runs a nested loop. The widget's acceptDrops flag is shared with DragAcceptFiles, and it stays
 * on while either a drop target or file acceptance is set.
 */
#include "platform/ui/window/drag_drop.h"

#include "platform/ui/modal/messagebox.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/screen.h"
#include "platform/ui/window/screen_internal.h"

#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QPixmap>

namespace ui {
namespace {

// Only the copy and move bits count, so 3 gives Copy|Move and 0 gives no action.
Qt::DropActions ActionsOf(uint32_t effects) {
  Qt::DropActions actions;
  if (effects & DROPEFFECT_COPY)
    actions |= Qt::CopyAction;
  if (effects & DROPEFFECT_MOVE)
    actions |= Qt::MoveAction;
  return actions;
}

// Pixels are read row by row, so (x, y) sits at y*w+x. For example, (2, 1) in a surface 10 wide is
// index 12. The sizes are widened before the multiply.
QPixmap PixmapOf(const gdi::Surface& surface) {
  const int32_t w = surface.Width(), h = surface.Height();
  QImage image(w, h, QImage::Format_RGB32);
  const std::vector<gdi::Colour> pixels = surface.CopyPixels();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const gdi::Colour c = pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + x];
      image.setPixel(x, y, qRgb(gdi::RedOf(c), gdi::GreenOf(c), gdi::BlueOf(c)));
    }
  return QPixmap::fromImage(image);
}

// A QDrag from the source's widget; its nested loop delivers the targets'
// events through the screen widgets.
class QtDrag : public DragBackend {
public:
  uint32_t Run(const DragRequest& request) override {
    QWidget* widget = GetWidget(request.source);
    if (!widget)
      return DROPEFFECT_NONE;
    // The drag is parented to the source's widget and is released with deleteLater once exec has
    // returned.
    auto* drag = new QDrag(widget);
    auto* mime = new QMimeData;
    mime->setData(kDragMimeType,
                  QByteArray(request.data.data(), static_cast<qsizetype>(request.data.size())));
    drag->setMimeData(mime);
    if (request.image && request.image->Width() > 0 && request.image->Height() > 0) {
      drag->setPixmap(PixmapOf(*request.image));
      drag->setHotSpot(QPoint(request.hotSpot.x, request.hotSpot.y));
    }
    // This blocks in Qt's nested loop until a drop or a cancel, with copy as the proposed action.
    // Any result other than move or copy maps to none.
    const Qt::DropAction done = drag->exec(ActionsOf(request.allowed), Qt::CopyAction);
    drag->deleteLater();
    return done == Qt::MoveAction   ? DROPEFFECT_MOVE
           : done == Qt::CopyAction ? DROPEFFECT_COPY
                                    : DROPEFFECT_NONE;
  }
};

class NoDrag : public DragBackend {
public:
  uint32_t Run(const DragRequest&) override { return DROPEFFECT_NONE; }
};

// Each backend is made once and then shared, and Qt is chosen only where Qt dialogs can be shown.
std::shared_ptr<DragBackend> ChooseBackend() {
  static auto qt = std::make_shared<QtDrag>();
  static auto none = std::make_shared<NoDrag>();
  return CanShowQtDialogs() ? std::shared_ptr<DragBackend>(qt) : none;
}

} // namespace

// A null target leaves the widget taking drops while files are accepted.
bool RegisterDragDrop(win::Hwnd hwnd, DropTarget* target) {
  auto s = detail::FindOwn(hwnd);
  if (!s)
    return false;
  s->dropTarget = target;
  if (s->widget)
    s->widget->setAcceptDrops(target || s->acceptFiles);
  return true;
}

bool RevokeDragDrop(win::Hwnd hwnd) {
  return RegisterDragDrop(hwnd, nullptr);
}

DropTarget* DropTargetOf(win::Hwnd hwnd) {
  auto s = detail::FindOwn(hwnd);
  return s ? s->dropTarget : nullptr;
}

BackendSlot<DragBackend>& DragBackend::Slot() {
  static BackendSlot<DragBackend> slot(&ChooseBackend);
  return slot;
}

std::shared_ptr<DragBackend> SetDragBackend(std::shared_ptr<DragBackend> backend) {
  return DragBackend::Slot().Set(std::move(backend));
}

// A backend answering move for a copy-only request yields none.
uint32_t DoDragDrop(const DragRequest& request) {
  const uint32_t effect = DragBackend::Slot().Current()->Run(request);
  return effect & request.allowed;
}

uint32_t DeliverDragEvent(win::Hwnd target, DragEvent event, const DragState& drag) {
  // Without a target, every event answers none, Leave included.
  DropTarget* to = DropTargetOf(target);
  if (!to)
    return DROPEFFECT_NONE;
  uint32_t effect = DROPEFFECT_NONE;
  switch (event) {
  case DragEvent::Enter:
    effect = to->DragEnter(drag);
    break;
  case DragEvent::Over:
    effect = to->DragOver(drag);
    break;
  case DragEvent::Leave:
    // The answer to Leave is not masked; Leave always answers none.
    to->DragLeave();
    return DROPEFFECT_NONE;
  case DragEvent::Drop:
    effect = to->Drop(drag);
    break;
  }
  // One effect, and only one the source allows.
  effect &= drag.allowed;
  // When both bits remain, move wins. A target answering 3 with 3 allowed gives 2, and with 1
  // allowed gives 1.
  return effect & DROPEFFECT_MOVE ? DROPEFFECT_MOVE : effect;
}

} // namespace ui
