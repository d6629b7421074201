// Send and post within one process: between threads, in order, by value,
// with time-outs, filters and the loop's end.
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"
#include "platform/win/tests/support/fn_window.h"
#include "platform/win/tests/support/test_session.h"
#include "platform/win/tests/support/window_thread.h"
#include "platform/win/window.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace win;
using namespace wintest;

namespace {

// Message numbers private to these tests, all above WM_USER; what each one means comes only from
// the procedures below.
constexpr uint32_t kPing = WM_USER + 10;    // answers lParam + 1
constexpr uint32_t kRelay = WM_USER + 11;   // sends kPing to wParam, answers its result
constexpr uint32_t kItem = WM_USER + 12;    // wParam sequence number
constexpr uint32_t kOther = WM_USER + 13;   // wParam sequence number
constexpr uint32_t kBlocked = WM_USER + 14; // waits until released

class MessageTest : public ::testing::Test {
protected:
  void SetUp() override { StartTestSession(); }
};

// Shared procedure. kPing answers lParam + 1. kRelay sends kPing, with a 10 s limit, to the window
// whose handle is in wParam and answers ten times its answer. A failed inner send gives -1, so
// -10. For example, kRelay with lParam 4 makes the partner answer 5, and the relay answers 50.
LResult Ping(Hwnd, uint32_t message, WParam wParam, LParam lParam) {
  if (message == kPing)
    return lParam + 1;
  if (message == kRelay)
    return SendMessageTimeout(static_cast<Hwnd>(wParam), kPing, 0, lParam, 10000).value_or(-1) * 10;
  return 0;
}

// On the window's own thread a send needs no running loop: 41 comes back as 42, and the time-out
// form wraps its answer in an optional.
TEST_F(MessageTest, SendOnTheOwnThreadCallsTheProcedure) {
  RegisterFnClass("PingHere", Ping);
  Hwnd h = MakeWindow("PingHere");
  EXPECT_EQ(SendMessage(h, kPing, 0, 41), 42);
  EXPECT_EQ(SendMessageTimeout(h, kPing, 0, 1, 10), std::optional<LResult>(2));
  // Handle 0 names no window, so the send returns 0 without calling any procedure.
  EXPECT_EQ(SendMessage(0, kPing, 0, 1), 0);
  DestroyWindow(h);
}

// This thread sends kRelay to the other thread, whose handler sends kPing back to `mine` while
// this thread is still blocked in its own send. The answer can only be 50 if a thread waiting for
// an answer delivers the sends made to it meanwhile. Otherwise the inner send times out and the
// relay answers -10.
TEST_F(MessageTest, SendToAnotherThreadAnswersSendsMadeToTheWaiter) {
  RegisterFnClass("PingMain", Ping);
  Hwnd mine = MakeWindow("PingMain");
  WindowThread other("RelayThread", Ping);
  // The other thread's handler sends back to this thread's window while
  // this thread waits for it.
  EXPECT_EQ(SendMessageTimeout(other.Hwnd(), kRelay, mine, 4, 10000), std::optional<LResult>(50));
  // After the nested round trip the other thread still answers a plain send: 9 becomes 10.
  EXPECT_EQ(SendMessage(other.Hwnd(), kPing, 0, 9), 10);
  DestroyWindow(mine);
}

// Both threads send to each other at the same moment for 1000 rounds. Every round needs each
// waiting sender to deliver the other's send while it waits.
TEST_F(MessageTest, ThreadsSendingToEachOtherAtOnceNeverDeadlock) {
  std::atomic<Hwnd> partner{0};
  std::atomic<int> partnerRight{-1};
  constexpr int kRounds = 1000;
  // Thread b answers kPing. On WM_USER it starts its own run of sends to this thread's window and
  // stores in partnerRight how many consecutive rounds came back right.
  WindowThread b("MutualB", [&](Hwnd, uint32_t message, WParam, LParam lParam) -> LResult {
    if (message == kPing)
      return lParam + 1;
    if (message == WM_USER) { // start: send to the partner as it sends to us
      int right = 0;
      while (right < kRounds && SendMessageTimeout(partner, kPing, 0, right, 10000) ==
                                    std::optional<LResult>(right + 1))
        ++right;
      // partnerRight starts at -1, so any value of 0 or more means b's run has ended. A value of
      // kRounds means none of its rounds failed.
      partnerRight = right;
      return 1;
    }
    return 0;
  });
  RegisterFnClass("MutualA", Ping);
  Hwnd a = MakeWindow("MutualA");
  // The partner handle is stored before the start message is posted, so b never sends to handle 0.
  partner = a;
  // The start is posted, not sent, so this thread goes straight on to its own sends while b begins
  // its run.
  ASSERT_TRUE(PostMessage(b.Hwnd(), WM_USER));
  int right = 0;
  // Bounded, so that a deadlock fails the test instead of hanging it.
  while (right < kRounds &&
         SendMessageTimeout(b.Hwnd(), kPing, 0, right, 10000) == std::optional<LResult>(right + 1))
    ++right;
  EXPECT_EQ(right, kRounds);
  // b may still be sending once this thread's rounds are done. The loop delivers those sends until
  // b has stored its count.
  EXPECT_TRUE(RunMessageLoopUntil([&] { return partnerRight.load() >= 0; }, 20000));
  EXPECT_EQ(partnerRight.load(), kRounds);
  DestroyWindow(a);
}

// Two workers post 10000 and 1000 numbered messages to a window of this thread. Each stream must
// arrive whole and in its own order; the two streams may interleave.
TEST_F(MessageTest, PostsFromWorkerThreadsArriveInOrderNoneLost) {
  constexpr WParam kCount = 10000;
  std::vector<WParam> items, others;
  // The procedure runs only on this thread, where the loop below runs, so the vectors are touched
  // by one thread.
  RegisterFnClass("Sink", [&](Hwnd, uint32_t message, WParam wParam, LParam) -> LResult {
    if (message == kItem)
      items.push_back(wParam);
    if (message == kOther)
      others.push_back(wParam);
    return 0;
  });
  Hwnd sink = MakeWindow("Sink");
  std::atomic<int> refused{0};
  std::thread first([&] {
    for (WParam i = 0; i < kCount; ++i)
      refused += !PostMessage(sink, kItem, i);
  });
  std::thread second([&] {
    for (WParam i = 0; i < kCount / 10; ++i)
      refused += !PostMessage(sink, kOther, i);
  });
  // The workers are joined only after delivery: they may still be posting while the loop runs. The
  // 30 s limit turns a lost message into a failure instead of a hang.
  ASSERT_TRUE(RunMessageLoopUntil(
      [&] { return items.size() == kCount && others.size() == kCount / 10; }, 30000));
  first.join();
  second.join();
  EXPECT_EQ(refused.load(), 0);
  for (WParam i = 0; i < kCount; ++i)
    ASSERT_EQ(items[i], i);
  for (WParam i = 0; i < kCount / 10; ++i)
    ASSERT_EQ(others[i], i);
  DestroyWindow(sink);
}

TEST_F(MessageTest, CopyDataArrivesByValueWithKindAndSender) {
  std::vector<uint8_t> got;
  uintptr_t kind = 0;
  WParam from = 0;
  WindowThread receiver("CopySink",
                        [&](Hwnd, uint32_t message, WParam wParam, LParam lParam) -> LResult {
                          if (message != WM_COPYDATA)
                            return 0;
                          // The data points into bytes that belong to this one delivery, so they
                          // are copied out before the handler returns.
                          const CopyData* copy = AsCopyData(lParam);
                          kind = copy->kind;
                          from = wParam;
                          auto* bytes = static_cast<const uint8_t*>(copy->data);
                          got.assign(bytes, bytes + copy->size);
                          return 1;
                        });
  // A null procedure: this window serves only as the sender handle passed in wParam.
  RegisterFnClass("CopySender", nullptr);
  Hwnd me = MakeWindow("CopySender");
  // Each byte is i * 7 cut to 8 bits; for example index 40 gives 280, stored as 24.
  std::vector<uint8_t> record(801);
  for (size_t i = 0; i < record.size(); ++i)
    record[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(SendCopyData(receiver.Hwnd(), me, 0x10300, record.data(), 801), 1);
  EXPECT_EQ(got, record);
  EXPECT_EQ(kind, 0x10300u);
  EXPECT_EQ(from, me);

  // Through SendMessage with a CopyData of the caller's, and an empty one.
  CopyData empty{0x10504, 0, nullptr};
  // A CopyData the caller made itself, sent through plain SendMessage. An empty one leaves `got`
  // empty and still carries its kind.
  EXPECT_EQ(SendMessage(receiver.Hwnd(), WM_COPYDATA, me, reinterpret_cast<LParam>(&empty)), 1);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(kind, 0x10504u);

  // A size one past kMaxCopyDataSize, and a null pointer with a non-zero size, are each answered
  // with 0.
  EXPECT_EQ(SendCopyData(receiver.Hwnd(), me, 1, record.data(), kMaxCopyDataSize + 1), 0);
  EXPECT_EQ(SendCopyData(receiver.Hwnd(), me, 1, nullptr, 5), 0);
  // WM_COPYDATA cannot be posted: PostMessage returns false.
  EXPECT_FALSE(PostMessage(receiver.Hwnd(), WM_COPYDATA, me, reinterpret_cast<LParam>(&empty)));
  DestroyWindow(me);
}

// The slow handler spins until it is released, so a send with a 30 ms limit gives nullopt even
// though the handler was entered. Its later answer of 1000 has no one waiting for it. The next
// send must therefore get 6, its own answer.
TEST_F(MessageTest, SendTimeoutGivesUpAndTheLateAnswerIsDropped) {
  std::atomic<bool> release{false};
  std::atomic<bool> entered{false};
  WindowThread slow("Slow", [&](Hwnd, uint32_t message, WParam, LParam lParam) -> LResult {
    if (message == kBlocked) {
      entered = true;
      while (!release)
        std::this_thread::yield();
      return 1000;
    }
    return message == kPing ? lParam + 1 : 0;
  });
  EXPECT_EQ(SendMessageTimeout(slow.Hwnd(), kBlocked, 0, 0, 30), std::nullopt);
  EXPECT_TRUE(entered);
  release = true;
  EXPECT_EQ(SendMessage(slow.Hwnd(), kPing, 0, 5), 6);
}

// The thread ends right after making its window. Ending closes that thread's queue, which removes
// its windows. The handle is then no window: a send gives 0 and a post is refused.
TEST_F(MessageTest, WindowsOfAnEndedThreadAreGone) {
  Hwnd h = 0;
  RegisterFnClass("Orphan", Ping);
  std::thread t([&] { h = MakeWindow("Orphan"); });
  t.join();
  ASSERT_NE(h, 0u);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(SendMessage(h, kPing, 0, 1), 0);
  EXPECT_FALSE(PostMessage(h, kPing));
}

// The first filter records every message it sees and eats WM_USER + 1. The second turns WM_USER +
// 2 into WM_USER + 3. The send of WM_USER + 4 is handled during SendMessage itself, ahead of the
// two posted messages. It never reaches the filters.
TEST_F(MessageTest, FiltersSeePostedMessagesBeforeDispatchButNeverSentOnes) {
  std::vector<uint32_t> dispatched, filtered;
  RegisterFnClass("Filtered", [&](Hwnd, uint32_t message, WParam, LParam) -> LResult {
    if (message >= WM_USER)
      dispatched.push_back(message);
    return 0;
  });
  Hwnd h = MakeWindow("Filtered");
  int eat = AddMessageFilter([&](Msg& msg) {
    filtered.push_back(msg.message);
    return msg.message == WM_USER + 1;
  });
  int change = AddMessageFilter([&](Msg& msg) {
    if (msg.message == WM_USER + 2)
      msg.message = WM_USER + 3; // later filters and the window see the change
    return false;
  });
  PostMessage(h, WM_USER + 1);
  PostMessage(h, WM_USER + 2);
  SendMessage(h, WM_USER + 4);
  ProcessPendingMessages();
  EXPECT_EQ(filtered, (std::vector<uint32_t>{WM_USER + 1, WM_USER + 2}));
  EXPECT_EQ(dispatched, (std::vector<uint32_t>{WM_USER + 4, WM_USER + 3}));

  // Filter ids are not reused, so removing the same id a second time fails.
  EXPECT_TRUE(RemoveMessageFilter(eat));
  EXPECT_FALSE(RemoveMessageFilter(eat));
  EXPECT_TRUE(RemoveMessageFilter(change));
  dispatched.clear();
  PostMessage(h, WM_USER + 1);
  ProcessPendingMessages();
  EXPECT_EQ(dispatched, (std::vector<uint32_t>{WM_USER + 1}));
  DestroyWindow(h);
}

// Three posted items are delivered, then the idle handler runs. It posts m9 once; m9 is delivered
// before the second idle pass. That makes the first six entries m0 m1 m2 idle m9 idle.
TEST_F(MessageTest, IdleHandlersRunOnceTheQueueIsEmptyOnEveryLoop) {
  std::vector<std::string> log;
  RegisterFnClass("Idling", [&](Hwnd, uint32_t message, WParam wParam, LParam) -> LResult {
    if (message == kItem)
      log.push_back("m" + std::to_string(wParam));
    return 0;
  });
  Hwnd h = MakeWindow("Idling");
  bool postMore = true;
  const int first = AddIdleHandler([&] {
    log.push_back("idle");
    // Work posted while idle is delivered before the next idle pass.
    if (std::exchange(postMore, false))
      PostMessage(h, kItem, 9);
  });
  for (int i = 0; i < 3; ++i)
    PostMessage(h, kItem, i);
  RunMessageLoopUntil([&] { return log.size() >= 6; }, 2000);
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 6),
            (std::vector<std::string>{"m0", "m1", "m2", "idle", "m9", "idle"}));

  // The application's own loop runs them too; a removed one no more.
  const int second = AddIdleHandler([&] {
    if (!log.empty() && log.back() == "m3")
      QCoreApplication::quit();
  });
  EXPECT_TRUE(RemoveIdleHandler(first));
  EXPECT_FALSE(RemoveIdleHandler(first));
  log.clear();
  PostMessage(h, kItem, 3);
  QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
  // The plain Qt loop also delivers the queue and runs idle handlers. A log of only "m3" shows
  // that the removed first handler, which would add "idle", no longer runs.
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_EQ(log, std::vector<std::string>{"m3"});
  EXPECT_TRUE(RemoveIdleHandler(second));
  DestroyWindow(h);
}

// The quit is queued after items 1 and 2 and before item 3. The loop delivers 1 and 2, meets the
// quit and returns 5; item 3 stays queued for ProcessPendingMessages.
TEST_F(MessageTest, QuitEndsTheLoopAfterWhatWasPostedBefore) {
  std::vector<WParam> seen;
  RegisterFnClass("Quitting", [&](Hwnd, uint32_t message, WParam wParam, LParam) -> LResult {
    if (message == kItem)
      seen.push_back(wParam);
    return 0;
  });
  Hwnd h = MakeWindow("Quitting");
  PostMessage(h, kItem, 1);
  PostMessage(h, kItem, 2);
  PostQuitMessage(5);
  PostMessage(h, kItem, 3);
  EXPECT_EQ(RunMessageLoop(), 5);
  EXPECT_EQ(seen, (std::vector<WParam>{1, 2}));
  ProcessPendingMessages();
  EXPECT_EQ(seen, (std::vector<WParam>{1, 2, 3}));
  DestroyWindow(h);
}

} // namespace

namespace {

// Item 0's handler runs a nested loop while item 1 is already queued, and a feeder thread posts 2
// to 4. The nested loop delivers 1, 2 and 3 and ends at four entries. Item 4 is left for the outer
// loop, which ends at five entries.
TEST_F(MessageTest, NestedLoopInsideAHandlerKeepsDeliveringInOrder) {
  std::vector<WParam> seen;
  bool nestedDone = false;
  RegisterFnClass("Nesting", [&](Hwnd self, uint32_t message, WParam wParam, LParam) -> LResult {
    if (message != kItem)
      return 0;
    seen.push_back(wParam);
    if (wParam == 0) {
      // As a modal dialog would: a loop of its own, fed by another thread.
      std::thread feeder([self] {
        for (WParam i = 2; i <= 4; ++i)
          PostMessage(self, kItem, i);
      });
      nestedDone = RunMessageLoopUntil([&] { return seen.size() == 4; }, 5000);
      feeder.join();
    }
    return 0;
  });
  Hwnd h = MakeWindow("Nesting");
  PostMessage(h, kItem, 0);
  PostMessage(h, kItem, 1);
  EXPECT_TRUE(RunMessageLoopUntil([&] { return seen.size() == 5; }, 5000));
  EXPECT_TRUE(nestedDone);
  EXPECT_EQ(seen, (std::vector<WParam>{0, 1, 2, 3, 4}));
  DestroyWindow(h);
}

} // namespace
