#include "runtime/table/threads/hand_over_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/table/threads/helper_thread.h"

namespace tobrix::table {
namespace {

// The maker runs ahead of the taker but never more than the capacity, and
// every piece arrives once, in order, then the end.
TEST(HandOverQueue, HandsPiecesOverInOrderNeverMoreThanItsCapacity) {
  HandOverQueue<std::unique_ptr<int>> queue(2);
  std::atomic<int> made{0};
  HelperThread maker;
  maker.start([&] {
    for (int i = 0; i < 500; ++i) {
      ASSERT_TRUE(queue.put(std::make_unique<int>(i)));
      ++made;
    }
    queue.finish();
  });
  int expected = 0;
  while (auto piece = queue.take()) {
    EXPECT_LE(made.load(), expected + 3);  // two waiting, one being put
    EXPECT_EQ(**piece, expected++);
  }
  EXPECT_EQ(expected, 500);
  EXPECT_FALSE(maker.join());
  EXPECT_FALSE(queue.take());  // the end stays the end
}

// A failure comes after the pieces made before it, where the next would have.
TEST(HandOverQueue, RaisesTheMakersFailureAfterWhatItMadeBefore) {
  HandOverQueue<std::string> queue(4);
  HelperThread maker;
  maker.start([&] {
    queue.put("a");
    queue.put("b");
    queue.fail(std::make_exception_ptr(std::runtime_error("disc full")));
  });
  EXPECT_EQ(queue.take(), "a");
  EXPECT_EQ(queue.take(), "b");
  try {
    queue.take();
    FAIL() << "no failure raised";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disc full");
  }
  EXPECT_FALSE(maker.join());
  EXPECT_FALSE(queue.put("c"));
}

// Stopping from either side frees the other from its wait: a maker blocked
// on a full queue, a taker blocked on an empty one.
TEST(HandOverQueue, StopWakesAMakerOnAFullQueueAndATakerOnAnEmptyOne) {
  {
    HandOverQueue<int> queue(1);
    std::atomic<bool> refused{false};
    HelperThread maker;
    maker.start([&] {
      for (int i = 0;; ++i) {
        if (!queue.put(i)) break;
      }
      refused = true;
    });
    EXPECT_EQ(queue.take(), 0);
    queue.stop();
    EXPECT_FALSE(maker.join());
    EXPECT_TRUE(refused);
    EXPECT_TRUE(queue.stopRequested());
    EXPECT_FALSE(queue.take());  // what was queued is dropped
  }
  {
    HandOverQueue<int> queue(1);
    std::optional<int> got{7};
    HelperThread taker;
    taker.start([&] { got = queue.take(); });
    queue.stop();
    EXPECT_FALSE(taker.join());
    EXPECT_FALSE(got);
  }
}

}  // namespace
}  // namespace tobrix::table
