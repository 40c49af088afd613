/*
 * Checks that a helper thread hands its work's exception back through join(), finishes its work
 * before destruction ends, and runs with signals blocked. It also checks how TOBRIX_THREADS bounds
 * the processor count. ThreadsSetting changes the environment of the whole process, so its scopes
 * must nest and not overlap across threads.
 */
#include "runtime/table/threads/helper_thread.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace tobrix::table {
namespace {

// Sets TOBRIX_THREADS for one test, and puts back what was there.
class ThreadsSetting {
 public:
  explicit ThreadsSetting(const char* value) {
    // Copied into a string, since the setenv or unsetenv below may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv("TOBRIX_THREADS")) old_ = old;
    if (value) {
      ::setenv("TOBRIX_THREADS", value, 1);
    } else {
      ::unsetenv("TOBRIX_THREADS");
    }
  }
  ~ThreadsSetting() {
    if (old_) {
      ::setenv("TOBRIX_THREADS", old_->c_str(), 1);
    } else {
      ::unsetenv("TOBRIX_THREADS");
    }
  }

 private:
  // Empty when the variable was not set, so the destructor removes it rather than restoring a
  // value.
  std::optional<std::string> old_;
};

TEST(HelperThreadTest, TheFailureOfTheWorkIsCarriedBackToTheOwner) {
  HelperThread thread;
  thread.start([] { throw std::runtime_error("read error"); });
  const std::exception_ptr error = thread.join();
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), std::runtime_error);
  EXPECT_FALSE(thread.started());
}

TEST(HelperThreadTest, TheDestructorWaitsForTheWorkAndTheThreadTakesNoSignals) {
  std::atomic<bool> done = false;
  std::atomic<bool> signalsBlocked = false;
  {
    // No join() here: leaving the block runs the destructor, which must wait before `done` is
    // read.
    HelperThread thread;
    thread.start([&] {
      sigset_t mask;
      // With a null new set the call changes nothing and only reads this thread's mask.
      pthread_sigmask(SIG_SETMASK, nullptr, &mask);
      signalsBlocked = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1;
      done = true;
    });
  }
  EXPECT_TRUE(done);
  EXPECT_TRUE(signalsBlocked);
  HelperThread quiet;
  quiet.start([] {});
  EXPECT_FALSE(quiet.join());
}

TEST(HelperThreadTest, TobrixThreadsBoundsTheProcessorsEveryJobSees) {
  unsigned machine;
  {
    ThreadsSetting unset(nullptr);
    machine = processorsAvailable();
  }
  ASSERT_GE(machine, 1u);
  struct Case {
    const char* value;
    unsigned expected;
  };
  // On 8 processors "1" gives min(8, 2) = 2; on a single one it gives 1.
  const Case cases[] = {
      {"0", 1},                      // everything in line
      {"1", std::min(machine, 2u)},  // one helper besides the caller
      {"1000", machine},             // no more than the machine has
      {"", machine},                 // unset
      {"some", machine},             // not a number: as unset
      {"-2", machine},
  };
  for (const Case& c : cases) {
    ThreadsSetting setting(c.value);
    EXPECT_EQ(processorsAvailable(), c.expected) << "TOBRIX_THREADS=" << c.value;
  }
}

}  // namespace
}  // namespace tobrix::table
