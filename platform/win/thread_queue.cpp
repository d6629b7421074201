// The per-thread queue and its delivery: on the thread's Qt event loop when
// there is a Qt application, else by the waits of this layer's own loops.
#include "platform/sys/log.h"
#include "platform/win/dispatch.h"
#include "platform/win/internal.h"
#include "platform/win/timer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace win::detail {
namespace {

// Posted messages delivered per turn of the Qt loop before it gets a chance
// at its own events.
constexpr size_t kBudget = 512;

// Trivially destructible, so still readable after the holder is gone.
thread_local bool tHolderGone = false;

// Thread-local owner of the thread's queue. At thread exit it closes the queue, which answers
// waiting senders and drops the thread's windows. It then marks the holder gone, so later calls on
// this thread do not revive it.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (queue)
      queue->Close();
    queue.reset();
    tHolderGone = true;
  }
};
thread_local QueueHolder tQueue;

// The receive time of the sent message being handled on this thread.
thread_local int64_t tReceivedNs = 0;

// Sets the receive time for one delivery and restores the outer one, since a
// handler that sends and waits delivers further sends meanwhile.
class ReceiveTimeScope {
public:
  // Saves the receive time of any outer delivery and restores it when the scope ends.
  explicit ReceiveTimeScope(int64_t ns) : outer_(tReceivedNs) { tReceivedNs = ns; }
  ~ReceiveTimeScope() { tReceivedNs = outer_; }
  ReceiveTimeScope(const ReceiveTimeScope&) = delete;
  ReceiveTimeScope& operator=(const ReceiveTimeScope&) = delete;

private:
  const int64_t outer_;
};

// Qt runs and forgets its post routines when an application object ends, so
// the routine is added again for every application the main thread makes.
// Only the main thread touches this.
bool postRoutineAdded = false;

// Runs as Qt tears down an application. It clears the flag so that the next application gets the
// routine again, and drops the main thread's pump, which EnsurePump makes anew later. It checks
// tHolderGone because the thread-local holder may already be destroyed.
void OnApplicationGone() {
  postRoutineAdded = false;
  if (!tHolderGone && tQueue.queue)
    tQueue.queue->DropPump();
}

// Posted messages and timer ticks go through the filters first. The result is true only when the
// message reached DispatchMessage.
bool DeliverPosted(ThreadQueue& q, Msg& msg) {
  if (q.Filtered(msg))
    return false;
  DispatchMessage(msg);
  return true;
}

} // namespace

// Delivers the queue on the owner thread's Qt loop: the queue's event
// descriptor wakes it for messages, a precise timer for the window timers.
// Nothing crosses threads through Qt itself: what is handed over is under
// the queue's own lock.
class QueuePump : public QObject {
public:
  // The descriptor is drained before pumping. A post that arrives during Pump then signals it
  // again, and the notifier fires once more instead of losing that wake.
  explicit QueuePump(ThreadQueue* queue, int eventFd)
      : queue_(queue), notifier_(eventFd, QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] {
      queue_->Drain();
      queue_->Pump(kBudget);
    });
    // One single-shot precise timer serves all window timers. After each batch of ticks,
    // ScheduleTimer re-arms it for the earliest due time.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      queue_->PumpTimers();
      queue_->ScheduleTimer();
    });
    // Qt's loop about to block is the thread's idle moment, whatever woke
    // it (input, the queue, timers).
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
      QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                       [this] { queue_->RunIdle(); });
  }

  // Public so that ScheduleTimer can start and stop it.
  QTimer timer_;

private:
  ThreadQueue* queue_;
  QSocketNotifier notifier_;
};

// A non-blocking eventfd. If it cannot be made, the failure is logged and SignalLocked writes
// nothing, so nothing is woken through it.
ThreadQueue::ThreadQueue() : owner(std::this_thread::get_id()) {
  eventFd_.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!eventFd_)
    std::perror("win: eventfd");
}

ThreadQueue::~ThreadQueue() = default;

// signalled_ turns many wakes into one write until the owner reads the counter back, in Drain or
// Wait. The write is retried on EINTR.
void ThreadQueue::SignalLocked() {
  if (signalled_ || !eventFd_)
    return;
  signalled_ = true;
  uint64_t one = 1;
  while (::write(eventFd_.Get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// A thread blocked in its own send takes only sends and replies, so posts do not wake it. The
// exception is when it is also waiting in a loop, which takes posted messages.
void ThreadQueue::WakeLocked(bool forPost) {
  // A thread waiting for an answer takes no posted messages; LeaveSendWait
  // wakes it for them afterwards.
  if (forPost && sendWaiters_ > 0 && !loopWaiting_)
    return;
  SignalLocked();
}

// Reading an eventfd resets its counter to 0. Because the descriptor is non-blocking, a read of an
// unsignalled counter fails at once instead of hanging.
void ThreadQueue::Drain() {
  sys::MutexLock lock(mu);
  uint64_t count;
  while (::read(eventFd_.Get(), &count, sizeof count) < 0 && errno == EINTR) {
  }
  signalled_ = false;
}

// One deque under mu keeps each poster's messages in the order it posted them. Posts are refused
// once Close has run.
bool ThreadQueue::Post(const Msg& msg) {
  sys::MutexLock lock(mu);
  if (closed_)
    return false;
  posted_.push_back(msg);
  WakeLocked(true);
  return true;
}

// Sends wake the owner even while it waits on its own send. Delivering them there is what lets two
// threads send to each other without deadlock.
bool ThreadQueue::PushSend(IncomingSend&& send) {
  sys::MutexLock lock(mu);
  if (closed_)
    return false;
  sends_.push_back(std::move(send));
  WakeLocked(false);
  return true;
}

// Called by the thread that handled the message, on the sender's queue. The reply fields are
// written under the sender's lock, then the sender is woken.
void ThreadQueue::CompleteLocal(LocalReply& reply, bool delivered, LResult result) {
  sys::MutexLock lock(mu);
  reply.done = true;
  reply.delivered = delivered;
  reply.result = result;
  WakeLocked(false);
}

void ThreadQueue::WakeForTimers() {
  sys::MutexLock lock(mu);
  if (!closed_)
    WakeLocked(true);
}

// ProcessPendingMessages uses this as its budget, so messages posted during that pump wait for the
// next call.
size_t ThreadQueue::PostedCount() {
  sys::MutexLock lock(mu);
  return posted_.size();
}

// One send is taken under the lock and handled outside it, so the handler may post or send itself.
// A window that is gone, belongs to another thread or is finalized gets an undelivered answer of
// 0. The CopyData lives on this stack and points into send.bytes, so it is valid only during the
// call.
bool ThreadQueue::DeliverOneSend() {
  IncomingSend send;
  {
    sys::MutexLock lock(mu);
    if (sends_.empty())
      return false;
    send = std::move(sends_.front());
    sends_.pop_front();
  }
  auto rec = Reg().LookupOwn(send.hwnd);
  if (!rec) {
    Answer(send, false, 0);
    return true;
  }
  LParam lParam = send.lParam;
  CopyData copy;
  if (send.hasCopyData) {
    copy.kind = send.copyKind;
    copy.size = static_cast<uint32_t>(send.bytes.size());
    copy.data = send.bytes.data();
    lParam = reinterpret_cast<LParam>(&copy);
  }
  LResult result = 0;
  {
    ReceiveTimeScope receiveTime(send.receivedNs);
    result = CallWindow(rec, send.message, send.wParam, lParam);
  }
  Answer(send, true, result);
  return true;
}

// Every waiting send is delivered before the next posted message, and sends do not count against
// the budget. Posted messages are taken one at a time. For example, with 600 posted and a budget
// of 512, 512 are delivered, then due timers. The wake at the end then brings the Qt loop back for
// the remaining 88.
int ThreadQueue::Pump(size_t budget) {
  int delivered = 0;
  size_t postedTaken = 0;
  for (;;) {
    if (DeliverOneSend()) {
      ++delivered;
      if (LoopDone())
        break;
      continue;
    }
    if (postedTaken >= budget)
      break;
    Msg msg;
    {
      sys::MutexLock lock(mu);
      if (posted_.empty())
        break;
      msg = posted_.front();
      posted_.pop_front();
    }
    ++postedTaken;
    ++delivered;
    // A thread quit has hwnd 0. It ends the innermost loop instead of being dispatched, and
    // whatever was posted after it stays queued.
    if (msg.message == WM_QUIT && msg.hwnd == 0) {
      QuitInnermost(static_cast<int>(msg.wParam));
      break;
    }
    DeliverPosted(*this, msg);
    if (LoopDone())
      break;
  }
  if (!LoopDone())
    PumpTimers();
  // Leftovers from the budget, or from a loop that ended early, wake the thread again, since the
  // descriptor was drained before this pump.
  sys::MutexLock lock(mu);
  if (!posted_.empty() || !sends_.empty())
    WakeLocked(true);
  return delivered;
}

// The shared_ptr copy keeps a filter alive even if it removes itself while running. A filter that
// throws is logged and counts as not having taken the message.
bool ThreadQueue::Filtered(Msg& msg) {
  for (size_t i = 0; i < filters_.size(); ++i) {
    std::shared_ptr<MessageFilter> filter = filters_[i].second;
    bool consumed = false;
    try {
      consumed = (*filter)(msg);
    } catch (...) {
      sys::Warn("win", "a message filter threw on message 0x%04x", msg.message);
    }
    if (consumed)
      return true;
  }
  return false;
}

// Ids start at 1 and only grow, so an id is never given out twice.
int ThreadQueue::AddFilter(MessageFilter filter) {
  const int id = nextFilterId_++;
  filters_.emplace_back(id, std::make_shared<MessageFilter>(std::move(filter)));
  return id;
}

bool ThreadQueue::RemoveFilter(int id) {
  auto it =
      std::find_if(filters_.begin(), filters_.end(), [id](const auto& f) { return f.first == id; });
  if (it == filters_.end())
    return false;
  filters_.erase(it);
  return true;
}

int ThreadQueue::AddIdle(std::function<void()> handler) {
  const int id = nextIdleId_++;
  idle_.emplace_back(id, std::make_shared<std::function<void()>>(std::move(handler)));
  return id;
}

bool ThreadQueue::RemoveIdle(int id) {
  auto it = std::find_if(idle_.begin(), idle_.end(), [id](const auto& h) { return h.first == id; });
  if (it == idle_.end())
    return false;
  idle_.erase(it);
  return true;
}

// Idle handlers run only when no posted message or send is waiting. They never run nested inside a
// handler's own loop.
void ThreadQueue::RunIdle() {
  // Not nested (a handler's own modal loop), not while messages wait.
  if (inIdle_ || idle_.empty())
    return;
  {
    sys::MutexLock lock(mu);
    if (!posted_.empty() || !sends_.empty())
      return;
  }
  inIdle_ = true;
  // A handler may add or remove handlers: each runs only while still there.
  std::vector<int> ids;
  for (const auto& h : idle_)
    ids.push_back(h.first);
  for (int id : ids) {
    auto it =
        std::find_if(idle_.begin(), idle_.end(), [id](const auto& h) { return h.first == id; });
    if (it == idle_.end())
      continue;
    std::shared_ptr<std::function<void()>> handler = it->second;
    try {
      (*handler)();
    } catch (...) {
      sys::Warn("win", "an idle handler threw");
    }
  }
  inIdle_ = false;
}

// The innermost frame's done() is checked. Once it holds, the frame is marked quit, which stays
// set, and its Qt loop is told to exit.
bool ThreadQueue::LoopDone() {
  if (loops_.empty())
    return false;
  LoopFrame* top = loops_.back();
  if (!top->quit && top->done && (*top->done)()) {
    top->quit = true;
    if (top->qt)
      top->qt->exit(0);
  }
  return top->quit;
}

// With no loop running, the code is kept and the next RunMessageLoop returns it at once.
void ThreadQueue::QuitInnermost(int code) {
  if (loops_.empty()) {
    pendingQuit_ = code;
    return;
  }
  LoopFrame* top = loops_.back();
  top->quit = true;
  top->code = code;
  if (top->qt)
    top->qt->exit(code);
}

std::optional<int> ThreadQueue::TakePendingQuit() {
  std::optional<int> code = pendingQuit_;
  pendingQuit_.reset();
  return code;
}

// Re-arming an existing window and id keeps its entry but gives it a fresh seq. Among timers due
// at the same moment it then ticks after those armed before it.
void ThreadQueue::ArmTimer(Hwnd hwnd, uint32_t id, uint64_t periodMs, uint64_t dueMs) {
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
  if (it != timers_.end()) {
    it->periodMs = periodMs;
    it->dueMs = dueMs;
    it->seq = ++timerSeq_;
  } else {
    timers_.push_back(TimerEntry{hwnd, id, periodMs, dueMs, ++timerSeq_, 0});
  }
  ScheduleTimer();
}

bool ThreadQueue::DropTimer(Hwnd hwnd, uint32_t id) {
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers_.end())
    return false;
  timers_.erase(it);
  ScheduleTimer();
  return true;
}

void ThreadQueue::DropTimersOf(Hwnd hwnd) {
  std::erase_if(timers_, [&](const TimerEntry& t) { return t.hwnd == hwnd; });
  ScheduleTimer();
}

// Each round gives every due timer at most one tick, earliest due first and ties by seq. A timer
// that fell more than a period behind skips the missed ticks. For example, with period 10, due 100
// and now 135: 110 is still past, so the next due becomes 145.
void ThreadQueue::PumpTimers() {
  if (timers_.empty())
    return;
  uint64_t now = TimerNowMs();
  uint64_t round = ++timerRound_;
  for (;;) {
    // Each due timer ticks once per round, earliest first; a handler may
    // kill or set timers, so the choice is made afresh every time.
    TimerEntry* best = nullptr;
    for (auto& t : timers_) {
      if (t.round == round || t.dueMs > now)
        continue;
      if (!best || t.dueMs < best->dueMs || (t.dueMs == best->dueMs && t.seq < best->seq))
        best = &t;
    }
    if (!best)
      break;
    best->round = round;
    best->dueMs += best->periodMs;
    if (best->dueMs <= now)
      best->dueMs = now + best->periodMs;
    Msg msg{best->hwnd, WM_TIMER, best->id, 0, static_cast<uint32_t>(now)};
    DeliverPosted(*this, msg);
  }
}

std::optional<uint64_t> ThreadQueue::NextTimerDue() const {
  std::optional<uint64_t> next;
  for (const auto& t : timers_)
    if (!next || t.dueMs < *next)
      next = t.dueMs;
  return next;
}

// Without a pump nothing is armed here, because the thread's own loops wait up to NextTimerDue
// themselves. While a manual clock is installed, no real-time wait is armed. The wait is capped at
// 2^30 ms so that it fits an int.
void ThreadQueue::ScheduleTimer() {
  auto* p = static_cast<QueuePump*>(pump_);
  if (!p)
    return;
  auto next = NextTimerDue();
  if (!next || ManualClockInstalled()) {
    p->timer_.stop();
    return;
  }
  uint64_t now = TimerNowMs();
  uint64_t wait = *next > now ? *next - now : 0;
  p->timer_.start(static_cast<int>(std::min<uint64_t>(wait, 1u << 30)));
}

// It returns at once if work is already waiting; posted messages count only for a loop. A send
// pushed between that check and poll has already written the descriptor, so poll does not miss it.
short ThreadQueue::Wait(int timeoutMs, bool forLoop, int extraFd) {
  {
    sys::MutexLock lock(mu);
    if (!sends_.empty() || (forLoop && !posted_.empty()))
      return 0;
    if (forLoop)
      loopWaiting_ = true;
  }
  pollfd fds[2] = {{eventFd_.Get(), POLLIN, 0}, {extraFd, POLLIN, 0}};
  int n = ::poll(fds, extraFd >= 0 ? 2 : 1, timeoutMs);
  sys::MutexLock lock(mu);
  // Reading the counter back clears signalled_, so the next wake writes again.
  if (forLoop)
    loopWaiting_ = false;
  if (n > 0 && (fds[0].revents & POLLIN)) {
    uint64_t count;
    while (::read(eventFd_.Get(), &count, sizeof count) < 0 && errno == EINTR) {
    }
    signalled_ = false;
  }
  return n > 0 && extraFd >= 0 ? fds[1].revents : 0;
}

// Counts nested sends of this thread that are waiting for answers. While any is waiting, posts do
// not wake the thread.
void ThreadQueue::EnterSendWait() {
  sys::MutexLock lock(mu);
  ++sendWaiters_;
}

void ThreadQueue::LeaveSendWait() {
  sys::MutexLock lock(mu);
  // The last send wait to end wakes the thread for the posts that were held back.
  if (--sendWaiters_ == 0 && !posted_.empty())
    WakeLocked(true);
}

// A pump is made only under a Qt application. The main thread adds the teardown routine once per
// application. Merely constructing a QEventLoop gives a thread that Qt did not start its event
// dispatcher.
void ThreadQueue::EnsurePump() {
  if (pump_ || !QCoreApplication::instance())
    return;
  if (QThread::currentThread() == QCoreApplication::instance()->thread() && !postRoutineAdded) {
    qAddPostRoutine(OnApplicationGone);
    postRoutineAdded = true;
  }
  // A thread that Qt did not start gets its event dispatcher from its first
  // event loop.
  if (!QAbstractEventDispatcher::instance()) {
    QEventLoop make;
  }
  auto* p = new QueuePump(this, eventFd_.Get());
  sys::MutexLock lock(mu);
  // The pump is published under the lock. The wake then covers messages queued before any pump
  // existed.
  pump_ = p;
  if (!posted_.empty() || !sends_.empty())
    WakeLocked(true);
}

// The pump is deleted outside the lock.
void ThreadQueue::DropPump() {
  QObject* p;
  {
    sys::MutexLock lock(mu);
    p = pump_;
    pump_ = nullptr;
  }
  delete p;
}

// Setting closed_ first makes later Post and PushSend calls fail. Pending sends are answered
// undelivered so that their senders stop waiting. The windows are then dropped without messages.
void ThreadQueue::Close() {
  std::deque<IncomingSend> pending;
  QObject* p;
  {
    sys::MutexLock lock(mu);
    closed_ = true;
    pending.swap(sends_);
    posted_.clear();
    p = pump_;
    pump_ = nullptr;
  }
  for (auto& send : pending)
    Answer(send, false, 0);
  delete p;
  timers_.clear();
  filters_.clear();
  idle_.clear();
  DropThreadWindows(owner);
}

// A thread's queue is added to the registry once, when it is first made.
std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (tHolderGone) // the thread is ending: a queue that nothing will keep
    return std::make_shared<ThreadQueue>();
  if (!tQueue.queue) {
    tQueue.queue = std::make_shared<ThreadQueue>();
    Reg().AddQueue(tQueue.queue);
  }
  return tQueue.queue;
}

// The link is reset after answering, so a second Answer for the same send does nothing.
void Answer(IncomingSend& send, bool delivered, LResult result) {
  if (send.local) {
    send.local->sender->CompleteLocal(*send.local, delivered, result);
    send.local.reset();
  } else if (send.remote) {
    ReplyRemote(*send.remote, send.requestId, delivered, result);
    send.remote.reset();
  }
}

} // namespace win::detail

namespace win {

using namespace detail;

// A quit posted while no loop ran ends this loop at once. The first Pump runs before exec because
// a QEventLoop told to exit before exec is not stopped by it, hence the check of frame.quit.
int RunMessageLoop() {
  auto q = CurrentQueue();
  q->EnsurePump();
  if (std::optional<int> code = q->TakePendingQuit())
    return *code;
  LoopFrame frame;
  q->EnterLoop(&frame);
  if (q->HasPump()) {
    QEventLoop loop;
    frame.qt = &loop;
    q->ScheduleTimer();
    q->Pump(kBudget);
    if (!frame.quit)
      loop.exec();
  } else {
    // The thread's own loop, with no Qt application: pump, wait until the next timer falls due (or
    // without limit if none), run idle handlers, then wait.
    while (!frame.quit) {
      q->Pump(kBudget);
      if (frame.quit)
        break;
      int timeout = -1;
      if (auto next = q->NextTimerDue(); next && !ManualClockInstalled()) {
        uint64_t now = TimerNowMs();
        timeout = static_cast<int>(std::min<uint64_t>(*next > now ? *next - now : 0, 1u << 30));
      }
      q->RunIdle();
      q->Wait(timeout, true, -1);
    }
  }
  q->LeaveLoop();
  return frame.code;
}

// The quit goes into the calling thread's own queue, so it takes effect only after what that
// thread had posted before it.
void PostQuitMessage(int code) {
  CurrentQueue()->Post(Msg{0, WM_QUIT, static_cast<WParam>(code), 0, 0});
}

// The Qt path checks done() and the deadline every 5 ms. The thread's own loop waits at most 5 ms
// at a time for the same reason. The result is done() at the end, not whether the time ran out.
bool RunMessageLoopUntil(const std::function<bool()>& done, uint32_t timeoutMs) {
  auto q = CurrentQueue();
  q->EnsurePump();
  if (done())
    return true;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  LoopFrame frame;
  frame.done = &done;
  q->EnterLoop(&frame);
  if (q->HasPump()) {
    QEventLoop loop;
    frame.qt = &loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, [&] {
      if (frame.quit)
        return;
      if (done() || Clock::now() >= deadline) {
        frame.quit = true;
        loop.exit(0);
      }
    });
    q->ScheduleTimer();
    q->Pump(kBudget);
    if (!frame.quit && !done()) {
      check.start();
      loop.exec();
    }
  } else {
    while (!frame.quit && Clock::now() < deadline) {
      q->Pump(kBudget);
      if (frame.quit || done())
        break;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      int timeout = static_cast<int>(std::clamp<int64_t>(left.count(), 0, 5));
      q->RunIdle();
      q->Wait(timeout, true, -1);
    }
  }
  q->LeaveLoop();
  return done();
}

int ProcessPendingMessages() {
  auto q = CurrentQueue();
  return q->Pump(q->PostedCount());
}

int AddMessageFilter(MessageFilter filter) {
  return CurrentQueue()->AddFilter(std::move(filter));
}

bool PassMessageFilters(Msg& msg) {
  return CurrentQueue()->Filtered(msg);
}

bool RemoveMessageFilter(int id) {
  return CurrentQueue()->RemoveFilter(id);
}

int AddIdleHandler(IdleHandler handler) {
  return CurrentQueue()->AddIdle(std::move(handler));
}

bool RemoveIdleHandler(int id) {
  return CurrentQueue()->RemoveIdle(id);
}

// Returns 0 when the current delivery did not come from a sent message.
uint32_t CurrentMessageReceiveTimeMs() {
  return static_cast<uint32_t>(detail::tReceivedNs / 1'000'000);
}

LResult DispatchMessage(const Msg& msg) {
  auto rec = Reg().LookupOwn(msg.hwnd);
  if (!rec)
    return 0;
  // A posted message dispatched inside a send's handler does not report that outer send's receive
  // time.
  detail::ReceiveTimeScope receiveTime(0);
  return CallWindow(rec, msg.message, msg.wParam, msg.lParam);
}

} // namespace win
