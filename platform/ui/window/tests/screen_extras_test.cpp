// Dropped files, cursors, pop-up menus and message boxes owned by screen
// windows.
#include "platform/ui/modal/menu.h"
#include "platform/ui/modal/messagebox.h"
#include "platform/ui/tests/support/screen_session.h"
#include "platform/ui/window/cursor.h"
#include "platform/ui/window/drop.h"
#include "platform/win/timer.h"

#include <QAbstractButton>
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

using namespace ui;
using namespace uitest;

namespace {

using ScreenExtrasTest = ScreenTest;

// Drags mime onto the window's widget at (x, y) and drops it there; returns
// whether the widget took the drag.
bool DragAndDrop(Hwnd h, const QMimeData& mime, QPoint at) {
  // The enter and the drop offer copy only and carry no keys. The drop is sent even if the enter
  // was refused, and only the enter's acceptance is returned.
  QWidget* w = GetWidget(h);
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &drop);
  return enter.isAccepted();
}

TEST_F(ScreenExtrasTest, DroppedLocalFilesArriveAsDropFilesWithTheirPaths) {
  LogWindow w;
  std::vector<DropFiles> drops;
  // Collects each WM_DROPFILES; AsDropFiles turns the message's wParam back into the paths and the
  // point.
  w.handler = [&](Hwnd, uint32_t m, WParam wParam, LParam) -> std::optional<LResult> {
    if (m == win::WM_DROPFILES)
      drops.push_back(*AsDropFiles(wParam));
    return std::nullopt;
  };
  // WS_EX_ACCEPTFILES lets the window take file drops. After DragAcceptFiles(h, false), the same
  // drag is refused.
  Hwnd h = Create(w, kPlainClass, win::WS_POPUP | win::WS_VISIBLE, {0, 0, 100, 100}, 0,
                  WS_EX_ACCEPTFILES);
  QMimeData files;
  // Of the three URLs only the two local files count: the web one is left out of the list, and the
  // non-ASCII name arrives as its UTF-8 bytes.
  files.setUrls({QUrl::fromLocalFile("/songs/Arirang.mid"), QUrl("https://example.org/page.htm"),
                 QUrl::fromLocalFile(QString::fromUtf8("/songs/노래 1.kar"))});
  EXPECT_TRUE(DragAndDrop(h, files, {30, 40}));
  EXPECT_TRUE(drops.empty()); // it comes through the loop, after the drop
  ASSERT_TRUE(PumpUntil([&] { return !drops.empty(); }));
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].paths, (std::vector<std::string>{"/songs/Arirang.mid",
                                                      "/songs/\xEB\x85\xB8\xEB\x9E\x98 1.kar"}));
  // The point is the drop's own position in the window.
  EXPECT_EQ(drops[0].point, (gdi::Point{30, 40}));

  // Nothing local, or a window that does not take files: nothing arrives.
  QMimeData web;
  // A drag carrying only a non-local URL is refused at enter.
  web.setUrls({QUrl("https://example.org/")});
  EXPECT_FALSE(DragAndDrop(h, web, {1, 1}));
  // Switching file drops off refuses the same drag that was taken before. Pumping the queue then
  // shows that no WM_DROPFILES was posted for it.
  EXPECT_TRUE(DragAcceptFiles(h, false));
  EXPECT_FALSE(DragAndDrop(h, files, {1, 1}));
  win::ProcessPendingMessages();
  EXPECT_EQ(drops.size(), 1u);
  // Switching them back on takes drops again, and a second WM_DROPFILES arrives through the loop.
  EXPECT_TRUE(DragAcceptFiles(h, true));
  EXPECT_TRUE(DragAndDrop(h, files, {2, 2}));
  ASSERT_TRUE(PumpUntil([&] { return drops.size() == 2; }));
}

// Builds a side by side image of one colour. The side is widened to size_t before squaring, so the
// pixel count is computed in that type.
CursorImage Square(int side, uint32_t argb, gdi::Point hotspot = {0, 0}) {
  return CursorImage{side, side, std::vector<uint32_t>(static_cast<size_t>(side) * side, argb),
                     hotspot};
}

TEST_F(ScreenExtrasTest, CursorsAreMadeOnlyFromSoundImages) {
  // Loading the same stock id twice gives the same handle, and an id with no stock cursor gives
  // none.
  EXPECT_EQ(LoadCursor(IDC_WAIT), LoadCursor(IDC_WAIT));
  EXPECT_FALSE(LoadCursor(12345));
  struct Case {
    const char* what;
    CursorImage image;
    bool made;
  };
  CursorImage shortPixels = Square(4, 0xFF000000);
  shortPixels.argb.pop_back();
  // An image is refused when it is empty, or when its pixel count is not width times height (16
  // minus one here). It is also refused when a side exceeds kMaxCursorSide or its hot spot lies
  // outside 0 to side minus one; (8, 0) in an 8-wide image is just past the edge.
  const Case cases[] = {
      {"square", Square(32, 0xFF112233, {16, 16}), true},
      {"empty", CursorImage{}, false},
      {"too few pixels", shortPixels, false},
      {"too large", Square(kMaxCursorSide + 1, 0xFF000000), false},
      {"hot spot outside", Square(8, 0xFF000000, {8, 0}), false},
      {"negative hot spot", Square(8, 0xFF000000, {-1, 0}), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CreateCursor(c.image) != nullptr, c.made) << c.what;
  // An animated cursor needs at least one frame, as many durations as frames, and every frame
  // sound. One frame with two durations, or a short frame among good ones, makes none.
  EXPECT_FALSE(CreateAnimatedCursor({}, {}));
  EXPECT_FALSE(CreateAnimatedCursor({Square(4, 0xFF000000)}, {10, 20}));
  EXPECT_FALSE(CreateAnimatedCursor({Square(4, 0xFF000000), shortPixels}, {10, 20}));
  EXPECT_EQ(CursorFrameCount(CreateAnimatedCursor({Square(4, 1), Square(4, 2)}, {10, 20})), 2u);
}

TEST_F(ScreenExtrasTest, TheClassCursorShowsUnlessTheWindowSetsItsOwn) {
  // The variable is static, so the class is registered once per process even if the test runs
  // again. Its class cursor is the stock cross.
  static const bool registered =
      RegisterScreenClass({"UiTestCross", 0, [] { return std::make_unique<LogWindow>(); },
                           LoadCursor(IDC_CROSS), std::nullopt});
  ASSERT_TRUE(registered);
  LogWindow w;
  CursorHandle own = CreateCursor(Square(16, 0xFFFF0000, {3, 4}));
  bool setOwn = false;
  // While setOwn is on, the window answers WM_SETCURSOR by setting its own cursor and returning 1.
  // Otherwise the default handling shows the class cursor, as the cross after setOwn is cleared
  // confirms.
  w.handler = [&](Hwnd, uint32_t m, WParam, LParam) -> std::optional<LResult> {
    if (m == win::WM_SETCURSOR && setOwn) {
      SetCursor(own);
      return 1;
    }
    return std::nullopt;
  };
  Hwnd h = Create(w, "UiTestCross", win::WS_POPUP | win::WS_VISIBLE, {0, 0, 50, 50});
  QWidget* widget = GetWidget(h);
  // The class cursor shows as soon as the window exists, before any mouse movement.
  EXPECT_EQ(widget->cursor().shape(), Qt::CrossCursor);
  // Sends a mouse move at (5, 5) inside the window; after each move the shape follows what the
  // handler chose.
  auto move = [&] {
    QMouseEvent e(QEvent::MouseMove, QPointF(5, 5), QPointF(widget->mapToGlobal(QPoint(5, 5))),
                  Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &e);
  };
  setOwn = true;
  move();
  // The window's own cursor is a bitmap with the hot spot it was made with, and GetCursor reports
  // that same handle.
  EXPECT_EQ(widget->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(widget->cursor().hotSpot(), QPoint(3, 4));
  EXPECT_EQ(GetCursor(), own);
  setOwn = false;
  move();
  EXPECT_EQ(widget->cursor().shape(), Qt::CrossCursor);
  SetCursor(nullptr); // hidden
  EXPECT_EQ(widget->cursor().shape(), Qt::BlankCursor);
  // A wait cursor scope, and the cursor before it afterwards.
  {
    // WaitCursor shows the stock wait cursor for its scope. When the scope ends it puts back the
    // cursor shown before, here the hidden one.
    WaitCursor wait;
    EXPECT_EQ(widget->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(GetCursor(), LoadCursor(IDC_WAIT));
  }
  EXPECT_EQ(widget->cursor().shape(), Qt::BlankCursor);

  // An animated cursor shows its frames in turn.
  SetCursor(CreateAnimatedCursor({Square(8, 0xFF0000FF), Square(8, 0xFF00FF00)}, {10, 10}));
  // Reads pixel (1, 1) of the cursor's image without its alpha, so an opaque blue frame reads as
  // 0x0000FF.
  auto shownColour = [&] { return widget->cursor().pixmap().toImage().pixel(1, 1) & 0xFFFFFF; };
  EXPECT_EQ(shownColour(), 0x0000FFu);
  // Each frame lasts 10 ms: on a busy machine it may be gone again by the
  // time the loop returns, so what counts is that it was seen.
  auto seen = [&](uint32_t colour) {
    bool shown = false;
    // shown latches once the colour has been seen, so PumpUntil succeeds even if the frame has
    // moved on by the time it checks.
    return PumpUntil([&] { return shown = shown || shownColour() == colour; });
  };
  EXPECT_TRUE(seen(0x00FF00u));
  EXPECT_TRUE(seen(0x0000FFu));
}

// The frames of an animated cursor follow the window timers' clock: on a
// manual clock they hold until it moves, then show the frame due.
TEST_F(ScreenExtrasTest, AnAnimatedCursorsFramesFollowTheTimerClock) {
  // The manual clock is installed before the window is made and removed at the end, so only
  // Advance moves the frames in between.
  win::ManualTimerClock clock;
  win::InstallTimerClock(&clock);
  LogWindow w;
  Hwnd h = Create(w, kPlainClass, win::WS_POPUP | win::WS_VISIBLE, {0, 0, 50, 50});
  QWidget* widget = GetWidget(h);
  ASSERT_TRUE(widget);
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(widget->mapToGlobal(QPoint(5, 5))),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &move);
  SetCursor(CreateAnimatedCursor(
      {Square(8, 0xFF0000FF), Square(8, 0xFF00FF00), Square(8, 0xFFFF0000)}, {30, 20, 40}));
  auto shown = [&] { return widget->cursor().pixmap().toImage().pixel(1, 1) & 0xFFFFFF; };
  EXPECT_EQ(shown(), 0x0000FFu);
  // Well past the first frame's 30 ms of real time, the clock has not moved.
  EXPECT_FALSE(PumpUntil([&] { return shown() != 0x0000FFu; }, 200));
  // (moved by, colour due): 30 -> second, 50 -> third, 90 -> the first again.
  const struct {
    uint64_t ms;
    uint32_t colour;
  } steps[] = {{29, 0x0000FF}, {1, 0x00FF00},  {19, 0x00FF00},
               {1, 0xFF0000},  {40, 0x0000FF}, {75, 0xFF0000}};
  for (const auto& step : steps) {
    clock.Advance(step.ms);
    // The frame due is shown through the event loop, so each step pumps for up to 2000 ms rather
    // than checking at once.
    EXPECT_TRUE(PumpUntil([&] { return shown() == step.colour; }, 2000))
        << "at " << clock.NowMs() << " ms: " << std::hex << shown();
  }
  win::InstallTimerClock(nullptr);
  win::DestroyWindow(h);
}

// Builds a command item, enabled and unchecked unless told otherwise.
MenuItem Command(uint32_t id, const char* text, bool enabled = true, bool checked = false) {
  MenuItem item;
  item.id = id;
  item.text = text;
  item.enabled = enabled;
  item.checked = checked;
  return item;
}

MenuItem Separator() {
  MenuItem item;
  item.separator = true;
  return item;
}

// A sub-menu item carries id 0, so it can never be found or chosen as a command.
MenuItem Popup(const char* text, bool enabled, std::vector<MenuItem> items) {
  MenuItem item = Command(0, text, enabled);
  item.items = std::move(items);
  return item;
}

// A menu bar with one pop-up, as a menu resource gives it.
Menu DisplayMenu() {
  // The menu has seven items: two commands, a separator, a checked command and a greyed one, an
  // enabled sub-menu, and a greyed sub-menu whose own item is enabled.
  Menu menu;
  menu.items.push_back(
      Popup("&Display", true,
            {Command(32776, "Mi&nimize"), Command(32777, "Ma&ximize"), Separator(),
             Command(32780, "Pictures", true, true), Command(32781, "Overlay", false),
             Popup("Controller", true, {Command(20001, "Open")}),
             Popup("Off", false, {Command(20002, "Close")})}));
  return menu;
}

TEST_F(ScreenExtrasTest, MenusAreFoundAndChangedByCommand) {
  Menu menu = DisplayMenu();
  // Find looks into sub-menus too, so 20001 inside Controller is found.
  EXPECT_EQ(menu.Find(32777)->text, "Ma&ximize");
  EXPECT_EQ(menu.Find(20001)->text, "Open");
  EXPECT_EQ(menu.Find(0), nullptr); // separators and sub-menus are no commands
  EXPECT_EQ(menu.Find(999), nullptr);
  // The changers return true when the id is found and false when it is not, as with 999 below.
  EXPECT_TRUE(menu.SetText(32777, "Restore"));
  EXPECT_TRUE(menu.Enable(32776, false));
  EXPECT_TRUE(menu.Check(32780, false));
  EXPECT_FALSE(menu.Enable(999, true));
  // SubMenu gives the items of the pop-up at that index, including the changes above. An index
  // past the end gives an empty menu.
  Menu popup = menu.SubMenu(0);
  EXPECT_EQ(popup.items.size(), 7u);
  EXPECT_TRUE(menu.SubMenu(5).items.empty());
  struct Case {
    uint32_t id;
    bool choosable;
  };
  // A command is choosable only when it and every pop-up above it are enabled. 32776 was greyed
  // above, 32781 starts greyed, 20002 is enabled but sits under the greyed Off, and 0 is no
  // command.
  const Case cases[] = {{32776, false}, {32777, true},  {32781, false},
                        {20001, true},  {20002, false}, {0, false}};
  for (const Case& c : cases)
    EXPECT_EQ(popup.CanChoose(c.id), c.choosable) << c.id;
}

TEST_F(ScreenExtrasTest, TrackingAMenuPostsTheCommandOrReturnsIt) {
  LogWindow w;
  Hwnd h = Create(w, kPlainClass, win::WS_POPUP | win::WS_VISIBLE, {0, 0, 50, 50});
  auto script = std::make_shared<ScriptedPopupMenu>();
  ScopedPopupMenuBackend scoped(script);
  const Menu popup = DisplayMenu().SubMenu(0);

  script->Choose(32777);
  // Without TPM_RETURNCMD the call returns 1, and the chosen command reaches the owner as a posted
  // WM_COMMAND whose wParam is the id.
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RIGHTBUTTON, 120, 130, h), 1);
  EXPECT_EQ(w.Count(win::WM_COMMAND), 0u); // posted, not sent
  ASSERT_TRUE(PumpUntil([&] { return w.Count(win::WM_COMMAND) > 0; }));
  EXPECT_EQ(w.Only({win::WM_COMMAND}), (std::vector<Logged>{{win::WM_COMMAND, 32777, 0}}));
  ASSERT_EQ(script->Shown().size(), 1u);
  EXPECT_EQ(script->Shown()[0].point, (gdi::Point{120, 130}));
  EXPECT_EQ(script->Shown()[0].owner, h);
  EXPECT_EQ(script->Shown()[0].menu.items.size(), 7u);

  script->Choose(20001);
  // With TPM_RETURNCMD the id itself comes back instead. No WM_COMMAND is posted, as the count of
  // one after pumping shows.
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, h), 20001);
  script->Choose(32781); // greyed: not chosen
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, h), 0);
  EXPECT_EQ(TrackPopupMenu(popup, 0, 0, 0, h), 1); // cancelled
  // An empty menu has nothing to choose, so the result is 0.
  EXPECT_EQ(TrackPopupMenu(Menu{}, TPM_RETURNCMD, 0, 0, h), 0);
  win::ProcessPendingMessages();
  EXPECT_EQ(w.Count(win::WM_COMMAND), 1u);

  // Without a script, the offscreen platform shows no menu: nothing chosen.
  ScopedPopupMenuBackend none(nullptr);
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, h), 0);
}

TEST_F(ScreenExtrasTest, TheQtMenuShowsTheItemsStatesAndReturnsTheOneChosen) {
  LogWindow w;
  Hwnd h = Create(w, kPlainClass, win::WS_POPUP | win::WS_VISIBLE, {0, 0, 50, 50});
  QStringList seen;
  // Track runs its own loop until the menu closes, so a 1 ms timer owned by the window polls for
  // the pop-up and stops itself once it appears.
  auto* timer = new QTimer(GetWidget(h));
  timer->setInterval(1);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
      return;
    timer->stop();
    QAction* maximize = nullptr;
    for (QAction* a : menu->actions()) {
      // Each action is recorded as its text, or "-" for a separator, then " (off)" when greyed and
      // " (on)" when checked.
      seen << QString("%1%2%3")
                  .arg(a->isSeparator() ? "-" : a->text())
                  .arg(a->isEnabled() ? "" : " (off)")
                  .arg(a->isChecked() ? " (on)" : "");
      if (a->text() == "Ma&ximize")
        maximize = a;
    }
    // The pop-up is parented to the owner window's widget.
    EXPECT_EQ(menu->parentWidget(), GetWidget(h));
    // Chosen as a user would: highlighted, then Return.
    if (maximize)
      menu->setActiveAction(maximize);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &enter);
  });
  timer->start();
  // Track returns the id of the action chosen with Return.
  EXPECT_EQ(QtPopupMenu().Track(MenuRequest{DisplayMenu().SubMenu(0), {10, 10}, h}), 32777u);
  // The greyed sub-menu Off shows as off, just like a greyed command.
  EXPECT_EQ(seen, (QStringList{"Mi&nimize", "Ma&ximize", "-", "Pictures (on)", "Overlay (off)",
                               "Controller", "Off (off)"}));
}

TEST_F(ScreenExtrasTest, AMessageBoxOwnedByAWindowIsItsChild) {
  LogWindow w;
  Hwnd h = Create(w, kPlainClass, win::WS_POPUP | win::WS_VISIBLE, {0, 0, 50, 50});
  QWidget* parent = nullptr;
  // Show blocks in the box's own loop, so a timer finds the modal box, notes its parent and clicks
  // its first button to close it.
  auto* timer = new QTimer(GetWidget(h));
  timer->setInterval(1);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
      return;
    timer->stop();
    parent = box->parentWidget();
    box->buttons()[0]->click();
  });
  timer->start();
  // This returns only once the box is closed. The check that follows shows the owner window's
  // widget became the box's parent.
  QtMessageBox().Show({"Create to child windows are failed!", "Error", MB_OK, h});
  EXPECT_EQ(parent, GetWidget(h));
}

} // namespace
