/*
 * Carries out the frame window. LoadFrame reads the menu, accelerators, icon and title from the
 * bundle and makes the window, and WM_CREATE then builds the menu bar and hooks the frame into the
 * thread's loop with a key filter and an idle handler. WM_COMMAND goes through RouteCommand, and
 * both the idle handler and each command refresh the tool bar's button states through
 * RouteCommandState. RecalcLayout stacks the menu bar and the docked bars and gives the rest to
 * the client; it runs on each WM_SIZE and each change to the bars. The loop and modal hooks
 * capture the window handle, not the object, and look the frame up again on each call; WM_DESTROY
 * removes them.
 */
#include "platform/ui/frame/frame_wnd.h"

#include "platform/ui/modal/modal_hook.h"
#include "platform/ui/resource/menu_resource.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <mutex>
#include <set>

namespace ui {
namespace {

// Registers each class name once, however many frames use it. The set's insert reports false for a
// name seen before, so only the first call with a name registers it, with a grey background. The
// mutex guards the set.
void RegisterFrameClass(const std::string& name) {
  static std::mutex mutex;
  static std::set<std::string> done;
  std::lock_guard lock(mutex);
  if (done.insert(name).second)
    RegisterScreenClass({name, 0, [] { return std::make_unique<ScreenWindow>(); }, nullptr,
                         gdi::Rgb(192, 192, 192)});
}

// The text before the first newline, or all of it when there is none: "Open\nOpens a file" gives
// "Open".
std::string FirstLine(const std::string& s) {
  return s.substr(0, s.find('\n'));
}

} // namespace

// Walks up the parent chain at most 64 levels, so the walk ends even on a very deep chain. A null
// hwnd is within nothing.
bool IsWithin(Hwnd hwnd, Hwnd ancestor) {
  for (int depth = 0; hwnd && depth < 64; ++depth) {
    if (hwnd == ancestor)
      return true;
    hwnd = win::GetParent(hwnd);
  }
  return false;
}

// The nearest window whose object is a FrameWnd, starting with hwnd itself, found with the same
// bounded walk as IsWithin.
FrameWnd* FrameOf(Hwnd hwnd) {
  for (int depth = 0; hwnd && depth < 64; ++depth) {
    if (auto* frame = dynamic_cast<FrameWnd*>(win::GetWindowObject(hwnd)))
      return frame;
    hwnd = win::GetParent(hwnd);
  }
  return nullptr;
}

FrameWnd::FrameWnd() = default;

FrameWnd::~FrameWnd() {
  // The modal hook belongs to the thread, so it is removed here as well as on WM_DESTROY. Its id
  // is zero when none was added or when WM_DESTROY already removed it.
  if (modalHookId_)
    RemoveModalHook(modalHookId_);
  // A frame deleted while its window stands takes the window along, and is
  // not deleted a second time when the window is gone.
  keepObject_ = true;
  if (GetHwnd())
    win::DestroyWindow(GetHwnd());
}

bool FrameWnd::LoadFrame(const FrameResources& resources, uint32_t id, uint32_t style, Hwnd parent,
                         ResourceError* error, gdi::Rect rect) {
  // ClassName is virtual, so a derived frame's class is registered before the window is made with
  // it.
  const std::string className = ClassName();
  RegisterFrameClass(className);
  // Loading sets keepObject_ for the length of the load and puts the old value back on every
  // return. A window that goes away during the load then leaves the object alone, and the object
  // stays the caller's after a false return.
  struct Loading {
    bool& flag;
    bool was;
    explicit Loading(bool& f) : flag(f), was(f) { flag = true; }
    ~Loading() { flag = was; }
  } loading(keepObject_);
  resources_ = resources;
  resourceId_ = id;
  ResourceError ignored;
  // When the caller passes no error, failures are written into a local that is thrown away.
  ResourceError& why = error ? *error : ignored;
  // A resource is loaded only when the bundle has its file, so a missing file is no error. A file
  // that is present but malformed ends the load with false, and the loader fills in why.
  auto has = [&](const char* folder, const char* extension) {
    return resources.files && resources.files(ResourcePath(folder, id, extension)).has_value();
  };
  if (has("menus", ".txt")) {
    auto menu = LoadMenuResource(resources.files, id, &why);
    if (!menu)
      return false;
    frameMenu_ = std::move(*menu);
  }
  if (has("accelerators", ".txt")) {
    auto keys = LoadAccelerators(resources.files, id, &why);
    if (!keys)
      return false;
    accelerators_ = std::move(*keys);
  }
  if (has("icons", ".png")) {
    icon_ = LoadIconResource(resources.files, id, &why);
    if (!icon_)
      return false;
  }
  std::string title;
  if (resources.strings)
    title = FirstLine(resources.strings(id).value_or(""));

  win::CreateParams p;
  p.className = className;
  p.title = title;
  p.style = style;
  p.parent = parent;
  p.x = rect.left;
  p.y = rect.top;
  p.width = rect.Width();
  p.height = rect.Height();
  // The frame is the window's object, so its messages reach OnMessage, and WM_CREATE runs inside
  // CreateWindow.
  p.object = this;
  if (!win::CreateWindow(p)) {
    why = {0, "the frame window could not be made"};
    return false;
  }
  return true;
}

void FrameWnd::ApplyIcon() {
  // Does nothing before the window has a Qt widget or when no icon was loaded. WM_CREATE calls it.
  QWidget* w = GetWidget(GetHwnd());
  if (!w || !icon_)
    return;
  // The QImage only wraps icon_'s ARGB pixels and does not own them. copy() gives the image pixels
  // of its own before it becomes a pixmap.
  QImage image(reinterpret_cast<const uchar*>(icon_->argb.data()), icon_->width, icon_->height,
               QImage::Format_ARGB32);
  w->setWindowIcon(QIcon(QPixmap::fromImage(image.copy())));
}

ToolBar* FrameWnd::CreateToolBar(uint32_t id, ResourceError* error) {
  // A frame gets one tool bar, and only once its window exists; any later call returns nullptr.
  if (!GetHwnd() || toolBar_)
    return nullptr;
  auto bar = std::make_unique<ToolBar>();
  if (!bar->Create(GetHwnd(), resources_.files, id, error))
    return nullptr;
  auto tips = std::make_unique<ToolTip>();
  if (!tips->Create(GetHwnd()))
    return nullptr;
  // Each button with a command gets a tip; separators (command 0) get none. The command is the
  // tool's id, and TTN_NEEDTEXT hands it back in the header, where OnMessage passes it to TipText.
  for (int i = 0; i < bar->ItemCount(); ++i)
    if (uint16_t command = bar->CommandOf(i))
      tips->AddTool({bar->GetHwnd(), command, bar->ItemRect(i), {}});
  bar->SetToolTips(tips->GetHwnd());
  // The bar goes below the menu bar and below any bars docked before it.
  DockBar(bar->GetHwnd(), bar->Height());
  toolBar_ = std::move(bar);
  toolTips_ = std::move(tips);
  // The buttons get their enabled and checked states now rather than at the next idle.
  UpdateCommandStates();
  return toolBar_.get();
}

void FrameWnd::UpdateToolRects() {
  if (!toolBar_ || !toolTips_)
    return;
  // Tools are keyed by the bar window and the command, as in CreateToolBar, so only their
  // rectangles change.
  for (int i = 0; i < toolBar_->ItemCount(); ++i)
    if (uint16_t command = toolBar_->CommandOf(i))
      toolTips_->SetToolRect(toolBar_->GetHwnd(), command, toolBar_->ItemRect(i));
}

void FrameWnd::SwitchToolTipsAroundModals() {
  // A second call adds no second hook.
  if (modalHookId_)
    return;
  const Hwnd frame = GetHwnd();
  // Looks the frame up through its window on each call, so the hook does nothing once the window
  // no longer maps to a FrameWnd. Entering a modal sends TTM_ACTIVATE 0 to switch the tips off,
  // and leaving sends 1.
  modalHookId_ = AddModalHook([frame](bool entering) {
    auto* self = dynamic_cast<FrameWnd*>(win::GetWindowObject(frame));
    if (self && self->toolTips_)
      win::SendMessage(self->toolTips_->GetHwnd(), TTM_ACTIVATE, entering ? 0 : 1, 0);
  });
}

void FrameWnd::DockBar(Hwnd bar, int height) {
  // The order of docking decides the stacking. RecalcLayout does nothing before the window exists,
  // and WM_SIZE places the bars later.
  docked_.push_back({bar, height});
  RecalcLayout();
}

void FrameWnd::DockBarBottom(Hwnd bar, int height) {
  docked_.push_back({bar, height, true});
  RecalcLayout();
}

void FrameWnd::SetClient(Hwnd client) {
  client_ = client;
  RecalcLayout();
}

gdi::Rect FrameWnd::ClientArea() const {
  // Computes the client's share without moving anything. Only bars that exist and are visible
  // count, and top and bottom are clamped so they never cross. A client area 600 high with a
  // 20-high menu bar, a 28-high top bar and a 22-high bottom bar gives top 48 and bottom 578.
  gdi::Rect area = GetClientRect(GetHwnd()).value_or(gdi::Rect{});
  area.top = std::min(area.bottom, area.top + (menuBar_ ? menuBar_->Height() : 0));
  for (const Docked& d : docked_)
    if (win::IsWindow(d.bar) && (win::GetWindowStyle(d.bar) & win::WS_VISIBLE)) {
      if (d.bottom)
        area.bottom = std::max(area.top, area.bottom - d.height);
      else
        area.top = std::min(area.bottom, area.top + d.height);
    }
  return area;
}

void FrameWnd::RecalcLayout() {
  if (!GetHwnd())
    return;
  // Top bars stack down from below the menu bar in docking order, and bottom bars stack up from
  // the bottom in docking order. The client takes the gap, never less than 0 high, and every bar
  // spans the full width. With the numbers above, the top bar sits at y 20, the bottom bar at 578,
  // and the client at 48 with height 530. Hidden or destroyed bars keep their entry in docked_ but
  // take no space.
  const gdi::Rect area = GetClientRect(GetHwnd()).value_or(gdi::Rect{});
  int32_t y = 0;
  int32_t bottom = area.Height();
  if (menuBar_) {
    menuBar_->Place(area.Width());
    y += menuBar_->Height();
  }
  for (const Docked& d : docked_) {
    if (!win::IsWindow(d.bar) || !(win::GetWindowStyle(d.bar) & win::WS_VISIBLE))
      continue;
    if (d.bottom) {
      bottom -= d.height;
      MoveWindow(d.bar, 0, bottom, area.Width(), d.height);
      continue;
    }
    MoveWindow(d.bar, 0, y, area.Width(), d.height);
    y += d.height;
  }
  if (client_ && win::IsWindow(client_))
    MoveWindow(client_, 0, y, area.Width(), std::max(0, bottom - y));
}

void FrameWnd::SetCommandTargets(std::vector<CommandTarget*> before,
                                 std::vector<CommandTarget*> after) {
  targetsBefore_ = std::move(before);
  targetsAfter_ = std::move(after);
}

bool FrameWnd::RouteCommand(uint16_t id) {
  // Copies: a command may change the targets (a new document).
  const std::vector<CommandTarget*> before = targetsBefore_, after = targetsAfter_;
  // The before targets are asked first, then the frame's own OnCommand, then the after targets.
  // The first one that returns true ends the walk.
  for (CommandTarget* target : before)
    if (target->OnCommand(id))
      return true;
  if (OnCommand(id))
    return true;
  for (CommandTarget* target : after)
    if (target->OnCommand(id))
      return true;
  return false;
}

CommandState FrameWnd::RouteCommandState(uint16_t id) {
  // Starts as enabled and unchecked. A target that answers true ends the walk with the state as it
  // left it; otherwise the state comes back once every target has been asked.
  CommandState state{id, true, false};
  for (CommandTarget* target : targetsBefore_)
    if (target->OnCommandState(state))
      return state;
  if (OnCommandState(state))
    return state;
  for (CommandTarget* target : targetsAfter_)
    if (target->OnCommandState(state))
      return state;
  return state;
}

void FrameWnd::UpdateCommandStates() {
  // Covers only the tool bar. Menu items get their states from the state pass set up in WM_CREATE.
  if (!toolBar_)
    return;
  for (int i = 0; i < toolBar_->ItemCount(); ++i)
    if (uint16_t command = toolBar_->CommandOf(i))
      toolBar_->SetState(RouteCommandState(command));
}

bool FrameWnd::PreTranslateMessage(const win::Msg& msg) {
  // Only key-down and system-key-down messages reach the accelerators, and only for the frame or a
  // window inside it. Keys typed into the thread's other top-level windows pass by.
  if (msg.message != win::WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
    return false;
  if (!GetHwnd() || !IsWithin(msg.hwnd, GetHwnd()))
    return false;
  return TranslateAccelerator(GetHwnd(), accelerators_, msg);
}

std::string FrameWnd::TipText(uint16_t command) {
  // For "Save\nSaves the document" the tip is "Saves the document". A string with no newline is
  // used whole, and without a string table the tip is empty.
  if (!resources_.strings)
    return {};
  const std::string text = resources_.strings(command).value_or("");
  const size_t newline = text.find('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

LResult FrameWnd::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
  case win::WM_CREATE: {
    // The menu bar needs the window, so it is built here and not in LoadFrame.
    menuBar_ = std::make_unique<MenuBar>(GetHwnd());
    // Walks the menu depth first, doing each item's sub-items before the item itself. Separators
    // and items with id 0 keep their flags; every other item takes enabled and checked from
    // RouteCommandState.
    menuBar_->SetStatePass([this](ui::Menu& menu) {
      // pass is a std::function so the lambda can call itself for nested items.
      std::function<void(std::vector<MenuItem>&)> pass = [&](std::vector<MenuItem>& items) {
        for (MenuItem& item : items) {
          pass(item.items);
          if (item.id && !item.separator) {
            const CommandState s = RouteCommandState(static_cast<uint16_t>(item.id));
            item.enabled = s.enabled;
            item.checked = s.checked;
          }
        }
      };
      pass(menu.items);
    });
    menuBar_->SetMenu(frameMenu_, &accelerators_);
    ApplyIcon();
    const Hwnd self = GetHwnd();
    // The filter and the idle handler capture the handle, not this, and check on each call that a
    // FrameWnd still answers for it.
    filterId_ = win::AddMessageFilter([self](win::Msg& msg) {
      auto* frame = dynamic_cast<FrameWnd*>(win::GetWindowObject(self));
      return frame && frame->PreTranslateMessage(msg);
    });
    // The bar's states follow each time the loop has emptied its queue.
    idleId_ = win::AddIdleHandler([self] {
      if (auto* frame = dynamic_cast<FrameWnd*>(win::GetWindowObject(self)))
        frame->UpdateCommandStates();
    });
    return Default(message, wParam, lParam);
  }
  case win::WM_SIZE:
    RecalcLayout();
    return Default(message, wParam, lParam);
  case win::WM_COMMAND: {
    // The low word of wParam is the command id; the high word is not read.
    const bool taken = RouteCommand(static_cast<uint16_t>(LowWord(wParam)));
    // A command may have destroyed the window, for example by closing it, so the states are
    // refreshed only while the window stands.
    if (GetHwnd())
      UpdateCommandStates();
    return taken ? 0 : Default(message, wParam, lParam);
  }
  case WM_NOTIFY: {
    auto* header = reinterpret_cast<NotifyHeader*>(lParam);
    // Answered here only when it is TTN_NEEDTEXT from the frame's own tip window. The record is
    // then read as a ToolTipText, which starts with the header, and its id is the command given to
    // AddTool. Every other notification goes to Default.
    if (header && toolTips_ && header->from == toolTips_->GetHwnd() &&
        header->code == TTN_NEEDTEXT) {
      reinterpret_cast<ToolTipText*>(lParam)->text = TipText(static_cast<uint16_t>(header->id));
      return 0;
    }
    return Default(message, wParam, lParam);
  }
  case win::WM_DESTROY:
    // Takes the frame out of the loop and the modal hooks, zeroing each id so the destructor does
    // not remove them again. The tip window is destroyed and the menu bar dropped while the
    // frame's window still stands.
    if (filterId_)
      win::RemoveMessageFilter(filterId_);
    filterId_ = 0;
    if (modalHookId_)
      RemoveModalHook(modalHookId_);
    modalHookId_ = 0;
    if (idleId_)
      win::RemoveIdleHandler(idleId_);
    idleId_ = 0;
    if (toolTips_ && toolTips_->GetHwnd())
      win::DestroyWindow(toolTips_->GetHwnd());
    menuBar_.reset();
    return Default(message, wParam, lParam);
  default:
    return Default(message, wParam, lParam);
  }
}

} // namespace ui
