/*
 * Keeps a process-wide flag saying that helper threads are unavailable, and counts the processors
 * this process may run on.
 */
#include "runtime/table/helper_thread.h"

#include <sched.h>

#include <algorithm>
#include <atomic>

namespace tobrix::table {

namespace {
std::atomic<bool> threadsUnavailable{false};
}  // namespace

void setHelperThreadsUnavailable(bool unavailable) { threadsUnavailable = unavailable; }
bool helperThreadsUnavailable() { return threadsUnavailable.load(std::memory_order_relaxed); }

unsigned processorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask leaves out processors denied to the caller: pinned to 2 of 8, it gets 2.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // hardware_concurrency() may return 0 when the number is unknown, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tobrix::table
