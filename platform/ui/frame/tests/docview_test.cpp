// A small application of the document frame: two templates (one
// registered), command routing, views updated, closing asked, the menu bar
// following the active child, the tool bar with its state pass and tool
// tips, keys typed into a view, and a frame destroyed under its own dialog.
#include "platform/ui/docview/doc_template.h"
#include "platform/ui/docview/document.h"
#include "platform/ui/docview/view.h"
#include "platform/ui/frame/mdi_frame_wnd.h"
#include "platform/ui/modal/filedialog.h"
#include "platform/ui/modal/messagebox.h"
#include "platform/ui/tests/support/dialog_form.h"
#include "platform/ui/tests/support/resource_files.h"

#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>
#include <map>

using namespace ui;
using namespace uitest;

namespace {

// The frame's resource files and strings are under 129, and the two templates' menus and strings
// under 305 and 308.
constexpr uint32_t kFrameId = 129, kTrackId = 305, kEventId = 308;
// Each command id is taken by one test target below. kPlay is the id named by the resource menus
// and the F5 key, and kNone is taken by no target.
constexpr uint16_t kViewCmd = 100, kDocCmd = 200, kChildCmd = 400, kFrameCmd = 500;
constexpr uint16_t kDialogCmd = 600, kPlay = 32781, kNone = 999;
// One colour per tool bar image, in the order the strip holds them.
constexpr gdi::Colour kImageColours[] = {gdi::Rgb(255, 0, 0), gdi::Rgb(0, 160, 0),
                                         gdi::Rgb(0, 0, 255)};

std::vector<uint8_t> Text(std::string_view s) {
  return Bytes(s);
}

// Three 16 x 15 button images, each of one colour.
std::vector<uint8_t> ButtonStrip() {
  // Three 16-pixel images side by side at 24 bits per pixel. x / 16 picks the image's colour, and
  // each pixel is written blue, green, red, the byte order of 24-bit bitmaps.
  auto dib = gdi::Dib::Create(48, 15, 24);
  for (int32_t y = 0; y < 15; ++y)
    for (int32_t x = 0; x < 48; ++x) {
      uint8_t* px = dib->RowFromTop(y) + x * 3;
      const gdi::Colour c = kImageColours[x / 16];
      px[0] = gdi::BlueOf(c);
      px[1] = gdi::GreenOf(c);
      px[2] = gdi::RedOf(c);
    }
  return dib->ToBmpFile();
}

// The frame, both templates and the single-document template all read this one bundle. It is built
// once, and any path not listed is reported missing.
FrameResources Bundle() {
  // The tool bar lists four items with the separator second, so the strip's three images go to
  // items 0, 2 and 3, as the picture test checks.
  static const ResourceFiles files = FilesOf({
      {"menus/129.txt", Text("POPUP &File\n ITEM 57600 &New\n ITEM 57603 &Save\n END\n"
                             "POPUP &Play\n ITEM 32781 &Play\n END\n")},
      {"accelerators/129.txt", Text("S CTRL 57603\nF5 32781\n")},
      {"toolbars/129.txt", Text("BUTTON 57600\nSEPARATOR\nBUTTON 57603\nBUTTON 32781\n")},
      {"bitmaps/129.bmp", ButtonStrip()},
      {"icons/129.png", uitest::kTinyPng},
      {"menus/305.txt", Text("POPUP &File\n ITEM 57603 &Save\n END\n"
                             "POPUP &Track\n ITEM 32781 &Play\n ITEM 100 &Edit\n END\n")},
      {"menus/308.txt", Text("POPUP &Events\n ITEM 100 &Edit\n END\n")},
      {"menus/130.txt", Text("POPUP &Game\n ITEM 57600 &New\n END\n")},
  });
  // Fields are split by newlines. The tests show a template's second field as the new document's
  // title and its third as its name in the chooser. A command's text after the newline becomes its
  // tool tip, and 130's first field becomes the single frame's caption.
  static const std::map<uint32_t, std::string> strings = {
      {129, "Song Editor"},           {305, "\nTrack\nTrack list"},
      {308, "\nEvents\nEvent list"},  {57600, "Make a new song\nNew"},
      {57603, "Save the song\nSave"}, {32781, "Play from here\nPlay"},
      {130, "Singalong\nBoard\nBoard\nBoards\n.brd"},
  };
  // Ids not in the table give no string.
  return {files, [](uint32_t id) -> std::optional<std::string> {
            auto it = strings.find(id);
            if (it == strings.end())
              return std::nullopt;
            return it->second;
          }};
}

// Who took which command, for every target of the application.
struct Journal {
  // Pairs of target name and command id, in the order the targets took them.
  std::vector<std::pair<std::string, uint16_t>> taken;
  // closeAsks counts SaveModified calls, and allowClose is what each one returns.
  int closeAsks = 0;
  bool allowClose = true;
  // Read by the view's state pass to enable or grey kPlay.
  bool playEnabled = true;
  // Set when the frame's window is finally destroyed.
  bool frameGone = false;
  int dialogResult = 0;
};
// Targets are made by factories that take no arguments, so they reach the fixture's journal
// through this pointer, which is set in SetUp and cleared in TearDown.
Journal* gJournal = nullptr;

class TestDoc : public Document {
public:
  bool OnCommand(uint16_t id) override {
    // Takes its own command and save; for anything else it returns false and routing moves on.
    if (id != kDocCmd && id != ID_FILE_SAVE)
      return false;
    gJournal->taken.push_back({"document", id});
    return true;
  }
  bool SaveModified() override {
    ++gJournal->closeAsks;
    return gJournal->allowClose;
  }
};

class TestView : public View {
public:
  // Each OnUpdate call, as a (sender, hint) pair.
  std::vector<std::pair<View*, intptr_t>> updates;
  std::vector<WParam> keys;
  std::vector<WParam> chars;
  bool OnCommand(uint16_t id) override {
    if (id != kViewCmd)
      return false;
    gJournal->taken.push_back({"view", id});
    return true;
  }
  // Only kPlay's state is decided here; returning false leaves other commands to later targets.
  bool OnCommandState(CommandState& state) override {
    if (state.id != kPlay)
      return false;
    state.enabled = gJournal->playEnabled;
    return true;
  }
  void OnUpdate(View* sender, intptr_t hint) override {
    updates.push_back({sender, hint});
    // The base is still called, so the view keeps its own update behaviour.
    View::OnUpdate(sender, hint);
  }
  void OnDraw(gdi::Dc& dc) override {
    dc.FillRect(GetClientRect(GetHwnd()).value_or(gdi::Rect{}), gdi::Rgb(255, 255, 224));
  }

protected:
  LResult OnMessage(uint32_t message, WParam wParam, LParam lParam) override {
    // Messages are recorded before the base sees them, so the lists hold exactly what reached the
    // view.
    if (message == win::WM_KEYDOWN)
      keys.push_back(wParam);
    if (message == win::WM_CHAR)
      chars.push_back(wParam);
    return View::OnMessage(message, wParam, lParam);
  }
};

class TestChild : public MdiChildWnd {
public:
  bool OnCommand(uint16_t id) override {
    if (id != kChildCmd)
      return false;
    gJournal->taken.push_back({"child", id});
    return true;
  }
};

class TestFrame : public MdiFrameWnd {
public:
  bool OnCommand(uint16_t id) override {
    // The close is posted before the dialog runs, so it waits in the queue until the dialog's
    // modal loop dispatches it.
    if (id == kDialogCmd) {
      // Closing arrives while the frame's own dialog runs.
      win::PostMessage(GetHwnd(), win::WM_CLOSE);
      LogDialog dialog(Form());
      const int result = dialog.DoModal(GetHwnd());
      lastResult_ = result; // the object still stands
      gJournal->dialogResult = lastResult_;
      return true;
    }
    // The frame takes kPlay as well, so the play button and F5 land here when the view declines
    // them.
    if (id != kFrameCmd && id != kPlay)
      return false;
    gJournal->taken.push_back({"frame", id});
    return true;
  }

protected:
  void PostNcDestroy() override {
    // Recorded before the base runs.
    gJournal->frameGone = true;
    MdiFrameWnd::PostNcDestroy();
  }

private:
  int lastResult_ = 0;
};

class DocViewTest : public ScreenTest {
protected:
  // Order matters: the journal pointer must be set before any factory runs, and the scripted
  // dialog backend must be in place before any command can open a dialog.
  void SetUp() override {
    ScreenTest::SetUp();
    gJournal = &journal;
    dialogs = std::make_shared<ScriptedDialogs>();
    scopedDialogs.emplace(dialogs);
    // The bool is ignored; both templates make the same three kinds of object.
    auto factories = [](bool) {
      return DocTemplate::Factories{[] { return std::make_unique<TestDoc>(); },
                                    [] { return std::make_unique<TestChild>(); },
                                    [] { return std::make_unique<TestView>(); }};
    };
    track = std::make_unique<DocTemplate>(kTrackId, Bundle(), factories(true));
    events = std::make_unique<DocTemplate>(kEventId, Bundle(), factories(false));
    ASSERT_TRUE(track->Load());
    ASSERT_TRUE(events->Load());
    // Only the track template is registered, so the new-document command needs no choice.
    manager.AddDocTemplate(track.get());
    // Made with new; TearDown destroys its window and never deletes the object.
    frame = new TestFrame;
    ResourceError error;
    ASSERT_TRUE(
        frame->LoadFrame(Bundle(), kFrameId, WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, &error))
        << error.reason;
    hwnd = frame->GetHwnd();
    // The tool bar uses the same resource id, so its buttons come from toolbars/129.txt and
    // bitmaps/129.bmp.
    ASSERT_TRUE(frame->CreateToolBar(kFrameId, &error)) << error.reason;
    frame->SetDocManager(&manager);
  }
  void TearDown() override {
    // Several tests destroy the frame themselves, so the window may already be gone.
    if (win::IsWindow(hwnd))
      win::DestroyWindow(hwnd);
    // The templates go before the dialog backend is removed and before the journal pointer is
    // cleared.
    track.reset();
    events.reset();
    scopedDialogs.reset();
    gJournal = nullptr;
    ScreenTest::TearDown();
  }

  // The cast holds because every view factory here makes a TestView.
  TestView* ViewOf(MdiChildWnd* child) { return static_cast<TestView*>(child->ActiveView()); }
  // Posted commands, such as those from tool bar and menu clicks, arrive only once pending
  // messages are processed.
  void Pump() { win::ProcessPendingMessages(); }

  Journal journal;
  std::shared_ptr<ScriptedDialogs> dialogs;
  std::optional<ScopedDialogBackend> scopedDialogs;
  std::unique_ptr<DocTemplate> track, events;
  DocManager manager;
  TestFrame* frame = nullptr;
  Hwnd hwnd = 0;
};

TEST_F(DocViewTest, TheNewDocumentCommandOpensTheRegisteredTemplateWithoutAsking) {
  // Sent, not posted, so everything checked below has already happened when it returns.
  win::SendMessage(hwnd, win::WM_COMMAND, ID_FILE_NEW, 0);
  EXPECT_TRUE(dialogs->Runs().empty());
  ASSERT_EQ(frame->Children().size(), 1u);
  MdiChildWnd* child = frame->MDIGetActive();
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(track->Documents().size(), 1u);
  EXPECT_EQ(child->ActiveDocument(), track->Documents()[0].get());
  EXPECT_EQ(child->ActiveDocument()->Title(), "Track");
  EXPECT_EQ(win::GetWindowText(child->GetHwnd()), "Track");
  // The initial update reached the view, which has the focus.
  EXPECT_EQ(ViewOf(child)->updates, (std::vector<std::pair<View*, intptr_t>>{{nullptr, 0}}));
  EXPECT_EQ(GetFocus(), child->ActiveView()->GetHwnd());
  // The frame caption stays the frame's string, while the child carries the document title.
  EXPECT_EQ(win::GetWindowText(hwnd), "Song Editor");

  // With both registered the user is asked; the second is chosen.
  DocManager both;
  both.AddDocTemplate(track.get());
  both.AddDocTemplate(events.get());
  // ChooseIn picks entry 1 of control 100, the second template, and Enter confirms it.
  dialogs->Expect({DialogStep::ChooseIn(100, 1), DialogStep::PressEnter()});
  Document* second = both.OnFileNew(*frame);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Template(), events.get());
  ASSERT_EQ(dialogs->Runs().size(), 1u);
  EXPECT_EQ(dialogs->Runs()[0].states[0].Find(100)->items,
            (std::vector<std::string>{"Track list", "Event list"}));
  // Escape cancels the choice: no document and no extra child.
  dialogs->Expect({DialogStep::PressEscape()});
  EXPECT_EQ(both.OnFileNew(*frame), nullptr);
  // One child comes from the command above and one from the confirmed choice.
  EXPECT_EQ(frame->Children().size(), 2u);
}

TEST_F(DocViewTest, CommandsGoToViewDocumentChildThenFrameAndUpdatesSkipTheSender) {
  Document* doc = manager.OnFileNew(*frame);
  ASSERT_NE(doc, nullptr);
  MdiChildWnd* second = events->CreateNewFrame(*doc, *frame);
  ASSERT_NE(second, nullptr);
  // A second frame, from a different template, onto the same document.
  events->InitialUpdateFrame(*second, *doc);

  struct Row {
    uint16_t command;
    std::vector<std::pair<std::string, uint16_t>> taken;
  } rows[] = {
      {kViewCmd, {{"view", kViewCmd}}},
      {kDocCmd, {{"document", kDocCmd}}},
      {kChildCmd, {{"child", kChildCmd}}},
      {kFrameCmd, {{"frame", kFrameCmd}}},
      {kNone, {}},
  };
  for (const Row& row : rows) {
    journal.taken.clear();
    win::SendMessage(hwnd, win::WM_COMMAND, row.command, 0);
    // Each command reaches the first target that takes it, in the order view, document, child,
    // frame, and no other target.
    EXPECT_EQ(journal.taken, row.taken) << row.command;
  }
  // Without an active child the frame is the only target.
  journal.taken.clear();
  // With no active child there is no view, document or child in the route.
  frame->MDIActivate(nullptr);
  for (uint16_t command : {kViewCmd, kDocCmd, kChildCmd, kFrameCmd})
    win::SendMessage(hwnd, win::WM_COMMAND, command, 0);
  EXPECT_EQ(journal.taken, (std::vector<std::pair<std::string, uint16_t>>{{"frame", kFrameCmd}}));

  ASSERT_EQ(doc->Views().size(), 2u);
  auto* first = static_cast<TestView*>(doc->Views()[0]);
  auto* other = static_cast<TestView*>(doc->Views()[1]);
  first->updates.clear();
  other->updates.clear();
  // The sender is skipped: first gets only the update with a null sender, while the other view
  // gets both.
  doc->UpdateAllViews(first, 7);
  doc->UpdateAllViews(nullptr, 1);
  EXPECT_EQ(first->updates, (std::vector<std::pair<View*, intptr_t>>{{nullptr, 1}}));
  EXPECT_EQ(other->updates, (std::vector<std::pair<View*, intptr_t>>{{first, 7}, {nullptr, 1}}));
  // The update region is cleared first, so whatever GetUpdateRect returns comes only from
  // SetTitle.
  ValidateRect(second->GetHwnd(), nullptr);
  doc->SetTitle("twinkle.kar");
  EXPECT_EQ(win::GetWindowText(second->GetHwnd()), "twinkle.kar");
  // Its caption is painted again with the new title.
  const std::optional<gdi::Rect> due = GetUpdateRect(second->GetHwnd());
  ASSERT_TRUE(due);
  EXPECT_EQ(due->top, 0);
  EXPECT_GE(due->bottom, MdiChildWnd::kCaptionHeight);
}

TEST_F(DocViewTest, TheMenuBarFollowsTheActiveChildAndClosingTheLastFrameAsks) {
  auto tops = [&] {
    std::vector<std::string> names;
    for (const MenuItem& item : frame->Menu().Current().items)
      names.push_back(item.text);
    return names;
  };
  using Names = std::vector<std::string>;
  // With no child open the frame's own menu shows: two popups, with two Qt actions behind them.
  EXPECT_EQ(tops(), (Names{"&File", "&Play"}));
  ASSERT_NE(frame->Menu().Widget(), nullptr);
  EXPECT_EQ(frame->Menu().Widget()->actions().size(), 2);
  Document* doc = manager.OnFileNew(*frame);
  MdiChildWnd* trackChild = frame->MDIGetActive();
  // An open track child swaps in the 305 menu.
  EXPECT_EQ(tops(), (Names{"&File", "&Track"}));
  // The key of a command shows beside it.
  EXPECT_EQ(frame->Menu().Current().Find(ID_FILE_SAVE)->text, "&Save\tCtrl+S");
  MdiChildWnd* eventChild = events->CreateNewFrame(*doc, *frame);
  events->InitialUpdateFrame(*eventChild, *doc);
  EXPECT_EQ(frame->MDIGetActive(), eventChild);
  // The events child's menu has a single popup, so the bar shrinks to one action.
  EXPECT_EQ(tops(), (Names{"&Events"}));
  EXPECT_EQ(frame->Menu().Widget()->actions().size(), 1);

  // A click in the other child's caption activates it.
  win::SendMessage(trackChild->GetHwnd(), win::WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(30, 5));
  // The point (30, 5) lies in the child's caption, and the press there made it active.
  EXPECT_EQ(frame->MDIGetActive(), trackChild);
  EXPECT_EQ(tops(), (Names{"&File", "&Track"}));

  // Closing one of two frames of the document asks nothing.
  const gdi::Rect box = eventChild->CloseBoxRect();
  win::SendMessage(eventChild->GetHwnd(), win::WM_LBUTTONDOWN, MK_LBUTTON,
                   MakeLParam(box.left + 2, box.top + 2));
  // Pump lets any posted close run before the checks.
  Pump();
  // The document still has the track frame, so nobody is asked.
  EXPECT_EQ(journal.closeAsks, 0);
  ASSERT_EQ(frame->Children().size(), 1u);
  EXPECT_EQ(frame->MDIGetActive(), trackChild);

  // The last one asks; a refusal keeps it.
  journal.allowClose = false;
  // Sent directly to the last child, so SaveModified runs at once.
  win::SendMessage(trackChild->GetHwnd(), win::WM_CLOSE, 0, 0);
  EXPECT_EQ(journal.closeAsks, 1);
  EXPECT_EQ(frame->Children().size(), 1u);
  EXPECT_EQ(track->Documents().size(), 1u);
  journal.allowClose = true;
  win::SendMessage(trackChild->GetHwnd(), win::WM_CLOSE, 0, 0);
  EXPECT_EQ(journal.closeAsks, 2);
  EXPECT_TRUE(frame->Children().empty());
  EXPECT_EQ(frame->MDIGetActive(), nullptr);
  EXPECT_TRUE(track->Documents().empty());
  // Once no child is left, the frame's own menu returns.
  EXPECT_EQ(tops(), (Names{"&File", "&Play"}));

  // Closing the frame asks each document once; a refusal keeps it all.
  Document* one = manager.OnFileNew(*frame);
  MdiChildWnd* more = events->CreateNewFrame(*one, *frame);
  events->InitialUpdateFrame(*more, *one);
  // Two documents, the first in two frames and the second in one, so three children in all.
  manager.OnFileNew(*frame);
  journal.closeAsks = 0;
  journal.allowClose = false;
  win::SendMessage(hwnd, win::WM_CLOSE, 0, 0);
  // A refusal at the first document stops the close: one ask, and the frame and all three children
  // stay.
  EXPECT_EQ(journal.closeAsks, 1);
  EXPECT_TRUE(win::IsWindow(hwnd));
  EXPECT_EQ(frame->Children().size(), 3u);
  journal.allowClose = true;
  win::SendMessage(hwnd, win::WM_CLOSE, 0, 0);
  // Once allowed, each document is asked once, so 1 + 2 = 3 asks in all, though there are three
  // children.
  EXPECT_EQ(journal.closeAsks, 3);
  EXPECT_FALSE(win::IsWindow(hwnd));
  EXPECT_TRUE(journal.frameGone);
  EXPECT_TRUE(track->Documents().empty());
}

TEST_F(DocViewTest, ToolBarButtonsPostTheirCommandsAndTheStatePassGreysThem) {
  manager.OnFileNew(*frame);
  ToolBar* bar = frame->GetToolBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(win::GetDlgCtrlId(bar->GetHwnd()), kToolBarId);
  // A press and release at the item's centre; Pump lets the posted command arrive.
  auto click = [&](int item) {
    const gdi::Rect r = bar->ItemRect(item);
    const LParam at = MakeLParam(r.left + r.Width() / 2, r.top + r.Height() / 2);
    win::SendMessage(bar->GetHwnd(), win::WM_LBUTTONDOWN, MK_LBUTTON, at);
    win::SendMessage(bar->GetHwnd(), win::WM_LBUTTONUP, 0, at);
    Pump();
  };
  click(2); // save: the document's
  click(3); // play: the frame's
  // A click on the separator sends nothing.
  click(1); // the separator
  EXPECT_EQ(journal.taken, (std::vector<std::pair<std::string, uint16_t>>{
                               {"document", ID_FILE_SAVE}, {"frame", kPlay}}));

  journal.playEnabled = false;
  // The state pass routes kPlay's state to the view, which now greys it; save stays enabled.
  frame->UpdateCommandStates();
  EXPECT_FALSE(bar->StateOf(kPlay)->enabled);
  EXPECT_TRUE(bar->StateOf(ID_FILE_SAVE)->enabled);
  journal.taken.clear();
  // A greyed button posts nothing.
  click(3);
  EXPECT_TRUE(journal.taken.empty());
  // The menu's item is greyed too, and cannot be chosen.
  const Menu trackMenu = frame->Menu().Open(1);
  // Open(1) is the second popup, the track menu.
  EXPECT_FALSE(trackMenu.Find(kPlay)->enabled);
  EXPECT_TRUE(trackMenu.Find(kViewCmd)->enabled);
  // Choose refuses the greyed item and posts the enabled one, which only the view takes.
  EXPECT_FALSE(frame->Menu().Choose(kPlay));
  EXPECT_TRUE(frame->Menu().Choose(kViewCmd));
  Pump();
  EXPECT_EQ(journal.taken, (std::vector<std::pair<std::string, uint16_t>>{{"view", kViewCmd}}));

  // The Qt menu runs the same pass as it opens, and its actions post.
  QMenu* qtTrack = frame->Menu().Widget()->actions()[1]->menu();
  ASSERT_NE(qtTrack, nullptr);
  // Emitting aboutToShow runs the same state pass the bar got.
  QMetaObject::invokeMethod(qtTrack, "aboutToShow");
  ASSERT_EQ(qtTrack->actions().size(), 2);
  EXPECT_EQ(qtTrack->actions()[0]->text(), "&Play\tF5");
  EXPECT_FALSE(qtTrack->actions()[0]->isEnabled());
  EXPECT_TRUE(qtTrack->actions()[0]->shortcut().isEmpty()); // keys go to the focused window
  journal.playEnabled = true;
  QMetaObject::invokeMethod(qtTrack, "aboutToShow");
  EXPECT_TRUE(qtTrack->actions()[0]->isEnabled());
  journal.taken.clear();
  // Action 1 is Edit, which is kViewCmd.
  qtTrack->actions()[1]->trigger();
  Pump();
  EXPECT_EQ(journal.taken, (std::vector<std::pair<std::string, uint16_t>>{{"view", kViewCmd}}));

  // The bar follows on its own whenever the loop has emptied its queue:
  // with every timer tick of the frame's swallowed, the state still changes.
  const Hwnd self = frame->GetHwnd();
  // The filter drops every WM_TIMER for the frame, so any change must come from the pass run when
  // the queue empties.
  const int noTicks = win::AddMessageFilter(
      [&](win::Msg& msg) { return msg.message == win::WM_TIMER && msg.hwnd == self; });
  for (bool enabled : {false, true}) {
    journal.playEnabled = enabled;
    // Each flip of playEnabled must reach the bar within the loop's limit of 2000.
    EXPECT_TRUE(
        win::RunMessageLoopUntil([&] { return bar->StateOf(kPlay)->enabled == enabled; }, 2000))
        << enabled;
  }
  win::RemoveMessageFilter(noTicks);
}

void SendKey(Hwnd h, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  // Both halves go straight to the view's widget.
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QCoreApplication::sendEvent(GetWidget(h), &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QCoreApplication::sendEvent(GetWidget(h), &release);
}

TEST_F(DocViewTest, KeysTypedIntoAViewPassTheAcceleratorsFirst) {
  manager.OnFileNew(*frame);
  TestView* view = ViewOf(frame->MDIGetActive());
  const Hwnd v = view->GetHwnd();
  ASSERT_NE(GetWidget(v), nullptr);
  std::vector<uint32_t> filtered;
  // This filter returns false, so it only observes, logging the key-downs it is given.
  const int id = win::AddMessageFilter([&](win::Msg& msg) {
    if (msg.message == win::WM_KEYDOWN)
      filtered.push_back(static_cast<uint32_t>(msg.wParam));
    return false;
  });
  // Ctrl+S and F5 match the 129 accelerators; the other three are plain keys.
  SendKey(v, Qt::Key_S, Qt::ControlModifier, "\x13");
  SendKey(v, Qt::Key_Space, Qt::NoModifier, " ");
  SendKey(v, Qt::Key_Delete, Qt::NoModifier, "");
  SendKey(v, Qt::Key_Return, Qt::NoModifier, "\r");
  SendKey(v, Qt::Key_F5, Qt::NoModifier, "");
  win::RemoveMessageFilter(id);

  // Translated keys become commands: save reaches the document and Play the frame.
  EXPECT_EQ(journal.taken, (std::vector<std::pair<std::string, uint16_t>>{
                               {"document", ID_FILE_SAVE}, {"frame", kPlay}}));
  // The translated keys went no further: neither key nor character.
  EXPECT_EQ(view->keys, (std::vector<WParam>{VK_SPACE, VK_DELETE, VK_RETURN}));
  // Delete has no text, so only Space and Return produce characters.
  EXPECT_EQ(view->chars, (std::vector<WParam>{' ', '\r'}));
  // The test's filter, added after the frame's, never saw them either.
  EXPECT_EQ(filtered, (std::vector<uint32_t>{VK_SPACE, VK_DELETE, VK_RETURN}));
}

// A file dialog and a message box that note whether the tips were on.
struct NotingFiles : FileDialogBackend {
  std::function<void()> note;
  // Notes the tips' state, then cancels the dialog.
  std::optional<FileChoice> Run(const OpenFileRequest&) override {
    note();
    return std::nullopt;
  }
};
struct NotingBoxes : MessageBoxBackend {
  std::function<void()> note;
  int Show(const MessageBoxRequest&) override {
    // Notes the tips' state, then answers as if OK were pressed.
    note();
    return IDOK;
  }
};

TEST_F(DocViewTest, ToolTipsAskTheFrameForTheirTextAndSleepThroughEveryModal) {
  ToolBar* bar = frame->GetToolBar();
  ToolTip* tips = frame->GetToolTips();
  ASSERT_NE(tips, nullptr);
  auto hover = [&](int item) {
    const gdi::Rect r = bar->ItemRect(item);
    win::SendMessage(bar->GetHwnd(), win::WM_MOUSEMOVE, 0, MakeLParam(r.left + 3, r.top + 3));
  };
  hover(2);
  // The tip's text is the part of the command's string after the newline.
  EXPECT_EQ(tips->ShownTool(), ID_FILE_SAVE);
  EXPECT_EQ(tips->ShownText(), "Save");
  hover(3);
  EXPECT_EQ(tips->ShownText(), "Play");
  hover(1); // the separator has no tip
  // Over the separator no tool is shown.
  EXPECT_EQ(tips->ShownTool(), std::nullopt);

  // From here on the tips go inactive while a modal runs and come back after it.
  frame->SwitchToolTipsAroundModals();
  std::vector<bool> during;
  auto note = [&] { during.push_back(tips->Active()); };
  auto files = std::make_shared<NotingFiles>();
  files->note = note;
  ScopedFileDialogBackend scopedFiles(files);
  auto boxes = std::make_shared<NotingBoxes>();
  boxes->note = note;
  ScopedMessageBoxBackend scopedBoxes(boxes);
  std::vector<bool> after;
  // Four kinds of modal in turn: a message box, the save and open file dialogs, and a dialog of
  // the test's own. Each notes the tips' state from inside.
  MessageBox("text", "caption", MB_OK, hwnd);
  after.push_back(tips->Active());
  GetSaveFileName({});
  after.push_back(tips->Active());
  GetOpenFileName({});
  after.push_back(tips->Active());
  LogDialog dialog(Form());
  dialog.onInit = [&](LogDialog&) { note(); };
  dialog.DoModal(hwnd);
  after.push_back(tips->Active());
  // Off inside every modal, and on again after each one.
  EXPECT_EQ(during, (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(after, (std::vector<bool>{true, true, true, true}));
  // While off, hovering shows nothing.
  win::SendMessage(tips->GetHwnd(), TTM_ACTIVATE, 0, 0);
  // Once deactivated by message, the tips show nothing on hover.
  hover(2);
  EXPECT_EQ(tips->ShownTool(), std::nullopt);
}

TEST_F(DocViewTest, AFrameDestroyedUnderItsOwnDialogEndsItAsCancelled) {
  manager.OnFileNew(*frame);
  // Three steps are scripted, but the dialog should end before most of them run.
  dialogs->Expect({DialogStep::TypeInto(1001, "one"), DialogStep::TypeInto(1001, "two"),
                   DialogStep::PressEnter()});
  // The command posts WM_CLOSE and opens the dialog. The close, dispatched inside the modal loop,
  // destroys the frame, and the dialog ends as cancelled.
  win::SendMessage(hwnd, win::WM_COMMAND, kDialogCmd, 0);
  EXPECT_EQ(journal.dialogResult, IDCANCEL);
  EXPECT_FALSE(win::IsWindow(hwnd));
  EXPECT_TRUE(journal.frameGone);
  // The frame's documents went with it.
  EXPECT_TRUE(track->Documents().empty());
  ASSERT_EQ(dialogs->Runs().size(), 1u);
  // Only the first scripted step ran before the dialog ended.
  EXPECT_EQ(dialogs->Runs()[0].stepsLeft, 2u);
}

TEST_F(DocViewTest, AFrameWithItsBarsAndTwoChildrenLooksTheWay) {
  Document* doc = manager.OnFileNew(*frame);
  MdiChildWnd* second = events->CreateNewFrame(*doc, *frame);
  events->InitialUpdateFrame(*second, *doc);
  // Every window is settled before the grab, so the picture shows their final painting.
  for (Hwnd h :
       {hwnd, frame->GetToolBar()->GetHwnd(), frame->MdiClient(), frame->Children()[0]->GetHwnd(),
        frame->Children()[1]->GetHwnd(), frame->Children()[0]->ActiveView()->GetHwnd(),
        frame->Children()[1]->ActiveView()->GetHwnd()})
    ASSERT_TRUE(Settle(h));
  const QImage image = GetWidget(hwnd)->grab().toImage();
  // The picture is also saved as a test artefact; the checks below read it from memory.
  const std::filesystem::path out = std::filesystem::path(VEXO_TESTS_DIR) / "artefacts";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(image.save(QString::fromStdString((out / "docview-frame.png").string())));
  // The icon comes from icons/129.png in the bundle.
  EXPECT_FALSE(GetWidget(hwnd)->windowIcon().isNull());

  // Turns a client point of window h into the grabbed image's coordinates by its screen offset
  // from the frame's client origin, with alpha masked off.
  auto at = [&](Hwnd h, int32_t x, int32_t y) {
    const gdi::Point frameOrigin = ClientToScreen(hwnd, {0, 0});
    const gdi::Point p = ClientToScreen(h, {x, y});
    return image.pixelColor(p.x - frameOrigin.x, p.y - frameOrigin.y).rgb() & 0xFFFFFF;
  };
  // Packs a colour as 0xRRGGBB to compare with the image.
  auto rgb = [](gdi::Colour c) {
    return (uint32_t{gdi::RedOf(c)} << 16) | (uint32_t{gdi::GreenOf(c)} << 8) | gdi::BlueOf(c);
  };
  // The tool bar sits below the menu bar and shows its button images.
  ToolBar* bar = frame->GetToolBar();
  // The tool bar's top is exactly one menu bar height below the frame window's top.
  EXPECT_EQ(GetWindowRect(bar->GetHwnd())->top - GetWindowRect(hwnd)->top, MenuBar::kHeight);
  for (int item : {0, 2, 3}) {
    const gdi::Rect r = bar->ItemRect(item);
    // Item 0 shows image 0, and items 2 and 3, after the separator, show images 1 and 2. The point
    // (10, 8) lies inside the 16 x 15 image.
    EXPECT_EQ(at(bar->GetHwnd(), r.left + 10, r.top + 8),
              rgb(kImageColours[item == 0 ? 0 : item - 1]))
        << item;
  }
  // The active child's caption is dark blue, the other's grey; views show.
  MdiChildWnd* active = frame->MDIGetActive();
  MdiChildWnd* inactive = frame->Children()[1];
  ASSERT_NE(active, inactive);
  // Active caption dark blue, inactive caption grey.
  EXPECT_EQ(at(active->GetHwnd(), 3, 3), 0x000080u);
  EXPECT_EQ(at(inactive->GetHwnd(), 3, 3), 0x808080u);
  // The view's fill from TestView::OnDraw.
  EXPECT_EQ(at(active->ActiveView()->GetHwnd(), 5, 5), 0xFFFFE0u);
  EXPECT_EQ(at(frame->MdiClient(), GetClientRect(frame->MdiClient())->right - 3,
               GetClientRect(frame->MdiClient())->bottom - 3),
            0x808080u);
}

} // namespace

namespace {

// Each row serves a single broken file and reports every other path missing. Loading must fail,
// give the line of the fault (0 for the icon), and leave no window.
TEST(FrameLoad, AMalformedPartFailsTheFrameWithItsLine) {
  struct Row {
    const char* what;
    const char* path;
    const char* text;
    int line;
  } rows[] = {
      {"menu", "menus/7.txt", "POPUP A\nITEM x y\nEND\n", 2},
      {"keys", "accelerators/7.txt", "S CTRL 1\nS CTRL\n", 2},
      {"icon", "icons/7.png", "not a png", 0},
  };
  for (const Row& row : rows) {
    FrameResources resources{[&](std::string_view path) -> std::optional<std::vector<uint8_t>> {
                               if (path != row.path)
                                 return std::nullopt;
                               return Text(row.text);
                             },
                             {}};
    auto* frame = new FrameWnd;
    ResourceError error;
    EXPECT_FALSE(frame->LoadFrame(resources, 7, WS_OVERLAPPEDWINDOW, 0, &error)) << row.what;
    EXPECT_EQ(error.line, row.line) << row.what;
    EXPECT_FALSE(frame->GetHwnd()) << row.what;
    delete frame; // no window was made: the caller still owns it
  }
}

TEST_F(DocViewTest, AFrameDeletedWhileItsWindowStandsTakesTheWindowAlong) {
  manager.OnFileNew(*frame);
  // Deleting the object destroys its window and, with it, the open document.
  delete frame;
  EXPECT_FALSE(win::IsWindow(hwnd));
  EXPECT_TRUE(track->Documents().empty());
}

} // namespace

namespace {

// The single-document kind: one frame, view and document from one template.
constexpr uint32_t kSingleId = 130;

// events logs the document's and view's calls in order, and the allow flags are what those calls
// return.
struct SingleJournal {
  std::vector<std::string> events;
  bool allowNew = true, allowLeave = true, allowOpen = true;
  // Counted by SingleDoc's constructor and destructor, to show when a document object is made
  // again or freed.
  int documentsMade = 0, documentsGone = 0;
};
// The same role as gJournal, for the single-document tests.
SingleJournal* gSingle = nullptr;

class SingleDoc : public Document {
public:
  SingleDoc() { ++gSingle->documentsMade; }
  ~SingleDoc() override { ++gSingle->documentsGone; }
  bool OnNewDocument() override {
    gSingle->events.push_back("new");
    return gSingle->allowNew;
  }
  bool OnOpenDocument(const std::string& path) override {
    gSingle->events.push_back("open " + path);
    return gSingle->allowOpen;
  }
  bool SaveModified() override {
    gSingle->events.push_back("leave?");
    return gSingle->allowLeave;
  }
  bool OnCommand(uint16_t id) override {
    if (id != kDocCmd)
      return false;
    gSingle->events.push_back("document " + std::to_string(id));
    return true;
  }
};

class SingleView : public View {
public:
  void OnInitialUpdate() override {
    gSingle->events.push_back("initial update");
    View::OnInitialUpdate();
  }
  bool OnCommand(uint16_t id) override {
    if (id != kViewCmd)
      return false;
    gSingle->events.push_back("view " + std::to_string(id));
    return true;
  }
};

// Takes kViewCmd too, so routing shows that the view comes first; it is also the only target left
// once its template is gone.
class SingleFrame : public FrameWnd {
public:
  bool OnCommand(uint16_t id) override {
    if (id != kFrameCmd && id != kViewCmd)
      return false;
    gSingle->events.push_back("frame " + std::to_string(id));
    return true;
  }
};

class SingleDocTest : public ScreenTest {
protected:
  void SetUp() override {
    ScreenTest::SetUp();
    gSingle = &journal;
  }
  void TearDown() override {
    // Only the frame window is destroyed here; the template then goes with whatever documents it
    // still has.
    if (single && single->Frame())
      win::DestroyWindow(single->Frame()->GetHwnd());
    single.reset();
    gSingle = nullptr;
    ScreenTest::TearDown();
  }
  void Make(bool ownFrame) {
    // Without ownFrame the frame factory is null and the template still makes a frame (checked in
    // the next test); with ownFrame a SingleFrame is loaded from resource 130.
    SingleDocTemplate::Factories f{[] { return std::make_unique<SingleDoc>(); }, nullptr,
                                   [] { return std::make_unique<SingleView>(); }};
    if (ownFrame)
      f.frame = []() -> FrameWnd* {
        auto* frame = new SingleFrame;
        // A frame whose load failed has no window, so it is deleted here and null reports the
        // failure.
        if (!frame->LoadFrame(Bundle(), kSingleId)) {
          delete frame;
          return nullptr;
        }
        return frame;
      };
    single = std::make_unique<SingleDocTemplate>(kSingleId, Bundle(), std::move(f));
    ASSERT_TRUE(single->Load());
  }
  // Gives "?" when the caption cannot be read.
  std::string Caption() { return win::GetWindowText(single->Frame()->GetHwnd()).value_or("?"); }

  SingleJournal journal;
  std::unique_ptr<SingleDocTemplate> single;
};

TEST_F(SingleDocTest, OneTemplateMakesTheFrameItsViewAndTheDocumentTitledInTheCaption) {
  Make(false);
  Document* doc = single->OpenNewDocument();
  ASSERT_NE(doc, nullptr);
  FrameWnd* frame = single->Frame();
  View* view = single->GetView();
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(single->Documents().size(), 1u);
  EXPECT_EQ(doc->Template(), single.get());
  EXPECT_EQ(view->GetDocument(), doc);
  // A single-document view has a main frame but no child frame.
  EXPECT_EQ(view->MainFrame(), frame);
  EXPECT_EQ(view->ParentFrame(), nullptr);
  // The view fills the frame below its menu bar, which is the template's.
  EXPECT_EQ(frame->Client(), view->GetHwnd());
  EXPECT_EQ(win::GetParent(view->GetHwnd()), frame->GetHwnd());
  EXPECT_EQ(frame->Menu().Current().items.at(0).text, "&Game");
  const gdi::Rect area = frame->ClientArea();
  EXPECT_EQ(GetClientRect(view->GetHwnd())->Width(), area.Width());
  EXPECT_EQ(GetClientRect(view->GetHwnd())->Height(), area.Height());
  EXPECT_EQ(doc->Title(), "Board");
  // The caption joins the document title and the first field of string 130.
  EXPECT_EQ(Caption(), "Board - Singalong");
  // OnNewDocument runs before the view's initial update.
  EXPECT_EQ(journal.events, (std::vector<std::string>{"new", "initial update"}));
  EXPECT_EQ(GetFocus(), view->GetHwnd());

  // A retitled document retitles the frame; no title leaves the window title.
  doc->SetTitle("twinkle.brd");
  EXPECT_EQ(Caption(), "twinkle.brd - Singalong");
  // An empty title leaves the caption as the bare frame title.
  doc->SetTitle("");
  EXPECT_EQ(Caption(), "Singalong");
}

TEST_F(SingleDocTest, ANewOrOpenedDocumentReusesTheFrameViewAndDocumentOnceItMayLeave) {
  Make(false);
  Document* doc = single->OpenNewDocument();
  ASSERT_NE(doc, nullptr);
  FrameWnd* frame = single->Frame();
  View* view = single->GetView();
  using Events = std::vector<std::string>;
  // leave is SaveModified's answer, renew is the answer of OnNewDocument or OnOpenDocument, and
  // opened says whether the same document comes back.
  struct Row {
    const char* name;
    bool leave, renew;
    std::optional<std::string> path;
    bool opened;
    Events events;
    std::string caption;
  } rows[] = {
      {"new", true, true, std::nullopt, true, {"leave?", "new", "initial update"},
       "Board - Singalong"},
      {"open", true, true, "/songs/twinkle.brd", true,
       {"leave?", "open /songs/twinkle.brd", "initial update"}, "twinkle.brd - Singalong"},
      {"may not leave", false, true, std::nullopt, false, {"leave?"}, "twinkle.brd - Singalong"},
      {"open fails", true, false, "/songs/other.brd", false,
       {"leave?", "open /songs/other.brd"}, "twinkle.brd - Singalong"},
      {"new refused", true, false, std::nullopt, false, {"leave?", "new"},
       "twinkle.brd - Singalong"},
  };
  for (const Row& row : rows) {
    journal.events.clear();
    journal.allowLeave = row.leave;
    journal.allowNew = journal.allowOpen = row.renew;
    // A path means opening that file; no path means a new document.
    Document* got = row.path ? single->OpenDocumentFile(*row.path) : single->OpenNewDocument();
    // A refusal at any step returns null and leaves the previous caption.
    EXPECT_EQ(got, row.opened ? doc : nullptr) << row.name;
    EXPECT_EQ(journal.events, row.events) << row.name;
    EXPECT_EQ(Caption(), row.caption) << row.name;
    // One document at a time, in the same frame and view.
    EXPECT_EQ(single->Frame(), frame) << row.name;
    EXPECT_EQ(single->GetView(), view) << row.name;
    EXPECT_EQ(single->Documents().size(), 1u) << row.name;
    // The document object is never replaced: every renewal reuses the first one.
    EXPECT_EQ(journal.documentsMade, 1) << row.name;
  }
  // The frame's new-document command renews it too.
  journal.allowLeave = journal.allowNew = true;
  journal.events.clear();
  // The frame's new-document command goes through the same reuse.
  win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, ID_FILE_NEW, 0);
  EXPECT_EQ(journal.events, (Events{"leave?", "new", "initial update"}));
  EXPECT_EQ(Caption(), "Board - Singalong");
}

TEST_F(SingleDocTest, CommandsGoToTheViewTheDocumentTheFrameThenTheTemplate) {
  Make(true);
  ASSERT_NE(single->OpenNewDocument(), nullptr);
  const Hwnd hwnd = single->Frame()->GetHwnd();
  struct Row {
    uint16_t command;
    std::vector<std::string> events;
  } rows[] = {
      {kViewCmd, {"view 100"}}, // before the frame, which would take it too
      {kDocCmd, {"document 200"}},
      {kFrameCmd, {"frame 500"}},
      {ID_FILE_NEW, {"leave?", "new", "initial update"}},
      {kNone, {}},
  };
  // ID_FILE_NEW is taken by the template after the view, document and frame decline it.
  for (const Row& row : rows) {
    journal.events.clear();
    win::SendMessage(hwnd, win::WM_COMMAND, row.command, 0);
    EXPECT_EQ(journal.events, row.events) << row.command;
  }
}

TEST_F(SingleDocTest, TheDocumentGoesWithTheFrameAndTheNextOneMakesAFreshFrame) {
  Make(true);
  ASSERT_NE(single->OpenNewDocument(), nullptr);
  // Destroying the frame frees the document and clears the template's frame, view and document.
  win::DestroyWindow(single->Frame()->GetHwnd());
  EXPECT_EQ(single->Frame(), nullptr);
  EXPECT_EQ(single->GetView(), nullptr);
  EXPECT_EQ(single->GetDocument(), nullptr);
  EXPECT_EQ(journal.documentsGone, 1);

  journal.events.clear();
  // The next document builds a new frame and view around a second document object.
  Document* next = single->OpenNewDocument();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(journal.documentsMade, 2);
  EXPECT_EQ(journal.events, (std::vector<std::string>{"new", "initial update"}));
  EXPECT_EQ(Caption(), "Board - Singalong");

  // A template that goes first leaves a frame that routes only to itself.
  const Hwnd hwnd = single->Frame()->GetHwnd();
  // Resetting the template frees the document while the frame stands.
  single.reset();
  EXPECT_EQ(journal.documentsGone, 2);
  journal.events.clear();
  for (uint16_t command : {kViewCmd, kDocCmd, ID_FILE_NEW})
    win::SendMessage(hwnd, win::WM_COMMAND, command, 0);
  // Only the frame's own handling is left: kViewCmd reaches it, while the document's command and
  // new-document find no taker.
  EXPECT_EQ(journal.events, (std::vector<std::string>{"frame 100"}));
  win::DestroyWindow(hwnd);
}

TEST_F(SingleDocTest, AFirstDocumentRefusedOrAFrameNotMadeLeavesNothingStanding) {
  Make(false);
  journal.allowNew = false;
  // The document is made, refuses, and is freed, and no frame is left.
  EXPECT_EQ(single->OpenNewDocument(), nullptr);
  EXPECT_EQ(single->Frame(), nullptr);
  EXPECT_TRUE(single->Documents().empty());
  EXPECT_EQ(journal.documentsGone, 1);

  journal.allowNew = true;
  // A frame factory that always fails.
  single = std::make_unique<SingleDocTemplate>(
      kSingleId, Bundle(),
      SingleDocTemplate::Factories{[] { return std::make_unique<SingleDoc>(); },
                                   []() -> FrameWnd* { return nullptr; },
                                   [] { return std::make_unique<SingleView>(); }});
  // With no frame, the document that was made is freed too.
  EXPECT_EQ(single->OpenNewDocument(), nullptr);
  EXPECT_EQ(single->Frame(), nullptr);
  EXPECT_TRUE(single->Documents().empty());
  EXPECT_EQ(journal.documentsGone, 2);
}

} // namespace
