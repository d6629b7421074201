/*
 * Turns window messages from the player core and the album manager into fields the host polls and
 * callbacks it sets, and owns the two windows those messages arrive at. RemoteWindows registers
 * both classes, then creates the frame and then the child bound to its RemoteWindow object.
 * AwaitEndNotices and TakeLeftNotices pump the loop around a song's end so its notices are handled
 * before the next song begins.
 */
#include "host/remote_window.h"

#include "platform/win/loop.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

// How long a song's end notice may take after it ran out, and the rounds of
// pumping after the stop (each may post the next notice).
constexpr uint32_t kEndNoticeWaitMs = 1000;
constexpr int kLeftNoticeRounds = 8;

} // namespace

win::LResult RemoteWindow::WindowProc(uint32_t message, win::WParam wParam, win::LParam lParam) {
  if (message == win::WM_USER) {
    // wParam carries the code; each known notice only records into a field and returns 0, so the
    // state is read later by whoever pumps the loop.
    switch (wParam) {
    case kProgressNotifyCode:
      perMille = static_cast<int32_t>(lParam);
      return 0;
    case kEndNotifyCode:
      ended = true;
      return 0;
    case kPlayStoppedCode:
      stopped = true;
      return 0;
    case kWaveDoneCode:
      ++wavesDone;
      return 0;
    default:
      // Any other code goes to request; with none set, the sender gets 0.
      return request ? request(static_cast<uint32_t>(wParam), lParam) : 0;
    }
  }
  if (message == win::WM_COPYDATA) {
    const win::CopyData* copy = win::AsCopyData(lParam);
    if (copy && copy->kind == kTitleCopyKind && copy->data) {
      // 48 bytes that need not end in a zero.
      const char* bytes = static_cast<const char*>(copy->data);
      // The size is clamped to kTitleSize and strnlen stops at the first zero within it, so a
      // 60-byte copy with a zero at byte 20 yields a 20-character title.
      const size_t size = std::min<size_t>(copy->size, kTitleSize);
      title.assign(bytes, strnlen(bytes, size));
      return 1;
    }
    if (copy && copy->kind == kAlbumStatusKind && copy->data) {
      if (albumStatus)
        albumStatus(std::string_view(static_cast<const char*>(copy->data), copy->size));
      return 1;
    }
    // These notices carry no data, so only the kind is checked; the sender's window comes in
    // wParam.
    if (copy && (copy->kind == kReserveReplacedKind || copy->kind == kListModeKind)) {
      if (albumNotice)
        albumNotice(copy->kind, static_cast<win::Hwnd>(wParam));
      return 1;
    }
    // Unknown copy kinds return 0, telling the sender the data was not taken.
    return 0;
  }
  return win::Window::WindowProc(message, wParam, lParam);
}

RemoteWindows::RemoteWindows() {
  registered_ =
      win::RegisterClass({kRemoteFrameClass, 0, [] { return std::make_unique<win::Window>(); }}) &&
      win::RegisterClass({kRemoteClass, 0, [] { return std::make_unique<win::Window>(); }});
  if (!registered_)
    return;
  win::CreateParams frame;
  frame.className = kRemoteFrameClass;
  frame.title = "vexo3";
  // A zero handle leaves Ok() false, and the child is not tried without its parent.
  frame_ = win::CreateWindow(frame);
  if (frame_ == 0)
    return;
  win::CreateParams remote;
  remote.className = kRemoteClass;
  remote.style = win::WS_CHILD;
  remote.parent = frame_;
  // The child's messages reach object_, so State() sees what WindowProc records.
  remote.object = &object_;
  remote_ = win::CreateWindow(remote);
}

RemoteWindows::~RemoteWindows() {
  if (frame_ != 0)
    win::DestroyWindow(frame_); // the child goes with it
  win::UnregisterClass(kRemoteClass);
  win::UnregisterClass(kRemoteFrameClass);
}

void AwaitEndNotices(const RemoteWindow& state, const std::function<bool()>& cancelled) {
  // Returns without pumping when a notice came already or the caller gives up.
  if (state.ended || state.stopped || cancelled())
    return;
  // WindowProc sets the flags while the loop dispatches; after kEndNoticeWaitMs the loop returns
  // either way.
  win::RunMessageLoopUntil([&] { return cancelled() || state.ended || state.stopped; },
                           kEndNoticeWaitMs);
}

void TakeLeftNotices() {
  // Ends at the first round that handled no message, and after kLeftNoticeRounds at most, so
  // notices that keep posting new ones cannot keep it running.
  for (int round = 0; round < kLeftNoticeRounds && win::ProcessPendingMessages() > 0; ++round) {
  }
}

} // namespace host
