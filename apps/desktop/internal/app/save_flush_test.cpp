/*
 * Checks the gate's one-slot rules: a signal posted before a wait is kept, repeated signals
 * collapse into one, Prepare drops a stale one, and one signal frees only one of two waiters.
 */
#include "app/save_flush.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quillmere::app {
namespace {

using std::chrono::milliseconds;

TEST(SaveFlushGateTest, SignalPostedBeforeTheWaitIsTaken) {
  SaveFlushGate gate;
  gate.Signal();
  EXPECT_TRUE(gate.Wait(milliseconds(0)));
  EXPECT_FALSE(gate.Wait(milliseconds(0)));  // taken: the slot is empty again
}

TEST(SaveFlushGateTest, PrepareDropsAStaleSignal) {
  SaveFlushGate gate;
  gate.Signal();
  gate.Prepare();
  // The signal was dropped before the wait, so the twenty milliseconds must pass with nothing to
  // take.
  EXPECT_FALSE(gate.Wait(milliseconds(20)));
}

TEST(SaveFlushGateTest, TwoSignalsLeaveOne) {
  SaveFlushGate gate;
  gate.Signal();
  gate.Signal();
  EXPECT_TRUE(gate.Wait(milliseconds(0)));
  EXPECT_FALSE(gate.Wait(milliseconds(0)));
}

TEST(SaveFlushGateTest, AnswerAfterTheTimeOutStaysPendingUntilPrepare) {
  SaveFlushGate gate;
  EXPECT_FALSE(gate.Wait(milliseconds(10)));
  gate.Signal();  // late answer
  // The timed-out wait left the slot alone, so the late signal is still here to take.
  EXPECT_TRUE(gate.Wait(milliseconds(0)));
  gate.Signal();
  gate.Prepare();
  EXPECT_FALSE(gate.Wait(milliseconds(0)));
}

TEST(SaveFlushGateTest, SignalFromAnotherThreadEndsTheWaitEarly) {
  SaveFlushGate gate;
  std::thread answer([&] {
    std::this_thread::sleep_for(milliseconds(20));
    gate.Signal();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(gate.Wait(std::chrono::seconds(10)));
  // Five seconds is well under the ten-second time-out, so passing shows that the signal ended the
  // wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  answer.join();
}

TEST(SaveFlushGateTest, OneAnswerReleasesOneOfTwoWaiters) {
  SaveFlushGate gate;
  std::atomic<int> released{0};
  std::thread a([&] { released += gate.Wait(milliseconds(300)); });
  std::thread b([&] { released += gate.Wait(milliseconds(300)); });
  std::this_thread::sleep_for(milliseconds(50));
  gate.Signal();
  a.join();
  b.join();
  // Wait clears the flag it takes, so the other waiter times out after 300 ms and adds zero.
  EXPECT_EQ(1, released.load());
}

}  // namespace
}  // namespace quillmere::app
