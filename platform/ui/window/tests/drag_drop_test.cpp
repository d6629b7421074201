// The program's own drags: a window's drop target sees only drags under the
// program's MIME type (another program's text is refused), with the point
// and the Shift and Ctrl keys, and its answers become the drag's action; a
// drag a source starts runs through the backend with its bytes and image.
#include "platform/ui/tests/support/screen_session.h"
#include "platform/ui/window/drag_drop.h"
#include "platform/ui/window/input.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QMimeData>

using namespace ui;
using namespace uitest;

namespace {

using DragDropTest = ScreenTest;

// Logs every call the window makes on its drop target as one string and answers enter, over and
// drop alike with answer; the tests compare these strings, so their format matters.
struct Recorder : DropTarget {
  std::vector<std::string> seen; // "enter:data@x,y keys"
  // The tests change this between drags to choose the effect the target reports.
  uint32_t answer = DROPEFFECT_COPY;
  // Formats a call as what:data@x,y keys/allowed. For example, an enter of the bytes @s at (5, 6)
  // with no keys and copy and move offered gives "enter:@s@5,6 0/" followed by the number for
  // DROPEFFECT_COPY | DROPEFFECT_MOVE.
  std::string Line(const char* what, const DragState& d) {
    return std::string(what) + ":" + d.data + "@" + std::to_string(d.point.x) + "," +
           std::to_string(d.point.y) + " " + std::to_string(d.keys) + "/" +
           std::to_string(d.allowed);
  }
  uint32_t DragEnter(const DragState& d) override {
    seen.push_back(Line("enter", d));
    return answer;
  }
  uint32_t DragOver(const DragState& d) override {
    seen.push_back(Line("over", d));
    return answer;
  }
  void DragLeave() override { seen.push_back("leave"); }
  uint32_t Drop(const DragState& d) override {
    seen.push_back(Line("drop", d));
    return answer;
  }
};

// Holds what the widget reported back to the events Drag sent: whether the enter was accepted, the
// drop's action and whether the drop was accepted.
struct Outcome {
  bool entered;
  Qt::DropAction action;
  bool dropped;
};

// Drags mime over the window's widget and drops it; what the widget said.
Outcome Drag(Hwnd h, const QMimeData& mime, QPoint at, Qt::KeyboardModifiers keys) {
  QWidget* w = GetWidget(h);
  // Every event offers both copy and move, which is why each recorded line ends in the all suffix.
  const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(at, both, &mime, Qt::LeftButton, keys);
  QCoreApplication::sendEvent(w, &enter);
  // The move lands one pixel further down and right than the enter, and the drop lands two. So a
  // target entered at (5, 6) logs 6,7 for over and 7,8 for drop.
  QDragMoveEvent move(at + QPoint(1, 1), both, &mime, Qt::LeftButton, keys);
  QCoreApplication::sendEvent(w, &move);
  QDropEvent drop(QPointF(at + QPoint(2, 2)), both, &mime, Qt::LeftButton, keys);
  QCoreApplication::sendEvent(w, &drop);
  // The drop is sent even when the enter was refused, so a refused drag shows as both a false
  // entered and a false dropped.
  return {enter.isAccepted(), drop.dropAction(), drop.isAccepted()};
}

// The caller owns the returned object, and the test keeps it in a unique_ptr. Only kDragMimeType
// is set, so this is the form of drag a target is shown.
QMimeData* Own(const char* bytes) {
  auto* mime = new QMimeData;
  mime->setData(kDragMimeType, QByteArray(bytes));
  return mime;
}

TEST_F(DragDropTest, TargetsSeeOnlyTheProgramsOwnDragsAndAnswerTheAction) {
  LogWindow w;
  const Hwnd h = Create(w, kPlainClass, win::WS_POPUP | win::WS_VISIBLE, {0, 0, 100, 100});
  Recorder target;
  std::unique_ptr<QMimeData> own(Own("@s"));
  // Without a target nothing is taken.
  EXPECT_FALSE(Drag(h, *own, {5, 6}, Qt::NoModifier).entered);
  ASSERT_TRUE(RegisterDragDrop(h, &target));
  // Registering makes DropTargetOf return the very target that was passed in.
  EXPECT_EQ(DropTargetOf(h), &target);

  // This is the suffix every line carries while Drag offers both copy and move.
  const std::string all = "/" + std::to_string(DROPEFFECT_COPY | DROPEFFECT_MOVE);
  struct Case {
    Qt::KeyboardModifiers keys;
    uint32_t answer;
    bool taken;
    Qt::DropAction action;
    uint32_t keyBits;
  };
  // The effect the target answers becomes the drop's Qt action. Shift and Ctrl reach the target as
  // MK_SHIFT and MK_CONTROL. Answering DROPEFFECT_NONE refuses the drag at enter.
  const Case cases[] = {
      {Qt::NoModifier, DROPEFFECT_COPY, true, Qt::CopyAction, 0},
      {Qt::ShiftModifier, DROPEFFECT_MOVE, true, Qt::MoveAction, MK_SHIFT},
      {Qt::ControlModifier | Qt::ShiftModifier, DROPEFFECT_COPY, true, Qt::CopyAction,
       MK_SHIFT | MK_CONTROL},
      {Qt::NoModifier, DROPEFFECT_NONE, false, Qt::IgnoreAction, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Each case starts from an empty log and its own answer, so earlier drags cannot leak into the
    // comparison.
    target.seen.clear();
    target.answer = c.answer;
    const Outcome out = Drag(h, *own, {5, 6}, c.keys);
    EXPECT_EQ(out.entered, c.taken);
    EXPECT_EQ(out.dropped, c.taken);
    if (c.taken)
      EXPECT_EQ(out.action, c.action);
    const std::string k = std::to_string(c.keyBits);
    std::vector<std::string> seen = {"enter:@s@5,6 " + k + all};
    // A refused drag goes no further.
    if (c.taken)
      seen.insert(seen.end(), {"over:@s@6,7 " + k + all, "drop:@s@7,8 " + k + all});
    EXPECT_EQ(target.seen, seen);
  }

  // Text that reads like a marker, from anywhere else: the target never
  // hears of it.
  target.seen.clear();
  QMimeData text;
  text.setText("@s");
  EXPECT_FALSE(Drag(h, text, {5, 6}, Qt::NoModifier).entered);
  EXPECT_TRUE(target.seen.empty());

  // A drag that enters and leaves.
  target.answer = DROPEFFECT_MOVE;
  // Only move is offered here, so the allowed part of the line is DROPEFFECT_MOVE alone, and the
  // point is the enter's own (1, 1).
  QDragEnterEvent enter(QPoint(1, 1), Qt::MoveAction, own.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(GetWidget(h), &enter);
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(GetWidget(h), &leave);
  EXPECT_EQ(target.seen, (std::vector<std::string>{
                             "enter:@s@1,1 0/" + std::to_string(DROPEFFECT_MOVE), "leave"}));

  // After revoking, the window has no target again. A drag is then refused exactly as before
  // registration and never reaches the old target.
  EXPECT_TRUE(RevokeDragDrop(h));
  EXPECT_EQ(DropTargetOf(h), nullptr);
  target.seen.clear();
  EXPECT_FALSE(Drag(h, *own, {5, 6}, Qt::NoModifier).entered);
  EXPECT_TRUE(target.seen.empty());
}

// DeliverDragEvent hands a drag state straight to the window's target and returns one effect: the
// target's answer, limited to what the state allows.
TEST_F(DragDropTest, DeliveredEventsGiveOneEffectTheSourceAllows) {
  LogWindow w;
  const Hwnd h = Create(w, kPlainClass, win::WS_POPUP | win::WS_VISIBLE, {0, 0, 100, 100});
  Recorder target;
  // With no target registered, the answer is DROPEFFECT_NONE.
  EXPECT_EQ(DeliverDragEvent(h, DragEvent::Enter, {"@r", {1, 1}, 0, DROPEFFECT_COPY}),
            DROPEFFECT_NONE);
  ASSERT_TRUE(RegisterDragDrop(h, &target));
  target.answer = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  EXPECT_EQ(DeliverDragEvent(h, DragEvent::Over, {"@r", {1, 1}, 0, DROPEFFECT_COPY}),
            DROPEFFECT_COPY);
  // The target answers copy and move together. When the state allows both, move is returned; when
  // it allows only copy, copy is returned.
  EXPECT_EQ(
      DeliverDragEvent(h, DragEvent::Drop, {"@r", {1, 1}, 0, DROPEFFECT_COPY | DROPEFFECT_MOVE}),
      DROPEFFECT_MOVE);
  // Leave takes no state and yields no effect, but it still reaches the target.
  EXPECT_EQ(DeliverDragEvent(h, DragEvent::Leave, {}), DROPEFFECT_NONE);
  EXPECT_EQ(target.seen.back(), "leave");
}

// A backend that records each request it is given and reports a fixed effect, so the test can see
// what DoDragDrop passed on.
struct ScriptedDrag : DragBackend {
  std::vector<DragRequest> runs;
  uint32_t effect = DROPEFFECT_MOVE;
  uint32_t Run(const DragRequest& request) override {
    runs.push_back(request);
    return effect;
  }
};

TEST_F(DragDropTest, ADragRunsThroughTheBackendWithItsBytesAndImage) {
  LogWindow w;
  const Hwnd h = Create(w, kPlainClass, win::WS_POPUP | win::WS_VISIBLE, {0, 0, 100, 100});
  auto script = std::make_shared<ScriptedDrag>();
  // SetDragBackend hands back the backend it replaces. That backend is put back before the
  // asserts, so a failing assert cannot leave the scripted one installed.
  auto old = SetDragBackend(script);
  std::shared_ptr<const gdi::Surface> image = gdi::Surface::Create(16, 16);
  // The data is three bytes ending in a NUL. Building the string with its length keeps that byte,
  // and run 0 must carry it through unchanged.
  DragRequest request{h, std::string("@t\0", 3), DROPEFFECT_MOVE, image, {3, 4}};
  EXPECT_EQ(DoDragDrop(request), DROPEFFECT_MOVE);
  // An effect the source did not allow is none.
  request.allowed = DROPEFFECT_COPY;
  // The backend still reports move, but the source now allows only copy, so DoDragDrop turns the
  // answer into DROPEFFECT_NONE. The backend was still run, as the count of two shows.
  EXPECT_EQ(DoDragDrop(request), DROPEFFECT_NONE);
  SetDragBackend(old);
  ASSERT_EQ(script->runs.size(), 2u);
  EXPECT_EQ(script->runs[0].source, h);
  EXPECT_EQ(script->runs[0].data, std::string("@t\0", 3));
  EXPECT_EQ(script->runs[0].image, image);
  EXPECT_EQ(script->runs[0].hotSpot, (gdi::Point{3, 4}));
}

} // namespace
