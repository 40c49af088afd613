/*
 * Settles how many processors a job may count on and runs one piece of work on a thread of its
 * own. Whatever the work throws is caught on the thread that runs it and kept in error_, so the
 * failure reaches the owner through join(), whether the work ran on a helper or in line.
 */
#include "runtime/table/threads/helper_thread.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string_view>

namespace tobrix::table {

namespace {

std::atomic<bool> threadsUnavailable{false};

unsigned processorsOfTheMachine() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// TOBRIX_THREADS as a count of helpers, or -1 when unset or not a number.
long helpersAsked() {
  const char* text = std::getenv("TOBRIX_THREADS");
  if (!text || !*text) return -1;
  char* end = nullptr;
  const long count = std::strtol(text, &end, 10);
  if (*end != '\0' || count < 0) return -1;
  return count;
}

}  // namespace

void setHelperThreadsUnavailable(bool unavailable) { threadsUnavailable = unavailable; }
bool helperThreadsUnavailable() { return threadsUnavailable.load(std::memory_order_relaxed); }

unsigned processorsAvailable() {
  const unsigned machine = processorsOfTheMachine();
  const long helpers = helpersAsked();
  if (helpers < 0) return machine;
  // The calling thread works too, hence the one added: TOBRIX_THREADS=3 on 8 processors gives
  // min(8, 3 + 1) = 4, and 0 gives 1.
  return static_cast<unsigned>(std::min<long>(machine, helpers + 1));
}

void HelperThread::start(const std::function<void()>& work) {
  thread_ = startHelperThread([this, work] {
    try {
      work();
    } catch (...) {
      // An exception that left the thread's function would end the program through std::terminate.
      error_ = std::current_exception();
    }
  });
}

void HelperThread::startOrDoHere(const std::function<void()>& work) {
  try {
    start(work);
  } catch (const std::system_error&) {
    try {
      work();
    } catch (...) {
      error_ = std::current_exception();
    }
  }
}

}  // namespace tobrix::table
