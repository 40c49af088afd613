#pragma once

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace tobrix::table {

// The processors this program may run on: helper threads pay off only
// when there are two or more.
unsigned processorsAvailable();

// Starts a helper thread (a read ahead, a sort, a writer) that takes no
// signals: they stay the program's main thread's, as when there was no
// other. Raises std::system_error when no thread can be had.
template <typename Work>
std::thread startHelperThread(Work&& work) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  struct Restore {
    sigset_t* mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
  } restore{&before};
  return std::thread(std::forward<Work>(work));
}

}  // namespace tobrix::table
