#pragma once

#include <pthread.h>
#include <signal.h>

#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

// The helper threads of the program, all started here (HelperThread, or
// startHelperThread for the owners that keep a thread in a member of their
// own), each owned by one object whose destructor stops and joins it:
//
// - read ahead (io/read_ahead): reads the next piece of a table or memo
//   file into its own buffer; owns that buffer until the reader takes it;
//   stopped by its reader's destructor.
// - the text output's writer (io/text_output): writes the buffers handed to
//   it, in order; owns each until it is written; stopped by a stop flag and
//   the output's destructor, its failure kept for the caller.
// - sort threads (sort/external_sort, SortThreads): sort the full runs of
//   several sorters and put them aside; each owns the run it sorts;
//   stopped when the build lets go of them.
// - merge ahead (sort/merge_ahead): merges a sorter's runs a few batches
//   ahead of the reader; owns the batches it fills; stopped by its
//   reader's destructor, its failure raised where its entry would come.
// - key takers (area/index_build): one per index file, takes that file's
//   keys from batches of records read by the pass; owns its file's sorter;
//   stopped when the pass ends or fails.
// - index writes (area/index_build): one per file, writes and syncs it;
//   owns that output file until it is put in place.
// - the listing's index (area/index_build, PendingIndex): writes a
//   listing's own index beside the listing from the same sort; owns its
//   output file until the work area settles it.
// - search ahead (area/search_ahead): answers the free-text search a few
//   thousand records ahead of a pass, through descriptors of its own;
//   stopped by the pass's work area.
// - tobrix-db's exports and disc check (catalog): workers that each own
//   the batch or archive they are given.
//
// Work that goes from a helper to its owner, or the other way, piece by
// piece goes through a HandOverQueue (hand_over_queue.h): bounded, stopped
// by either side, carrying the maker's failure to the taker.
//
// How many helpers a job may have is decided in one place,
// processorsAvailable(): the processors the program may run on, fewer when
// TOBRIX_THREADS says so (0: every job works in line on the calling
// thread, as on one processor). A job that cannot start a thread works in
// line too.
namespace tobrix::table {

// The processors this program may run on, as TOBRIX_THREADS (the most
// helper threads a job may have besides its own) leaves them: helper
// threads pay off only when there are two or more.
unsigned processorsAvailable();

// For tests: while set, no helper thread can be had, as under a limit on
// processes; startHelperThread raises as the system then does.
void setHelperThreadsUnavailable(bool unavailable);
bool helperThreadsUnavailable();

// Starts a helper thread (a read ahead, a sort, a writer) that takes no
// signals: they stay the program's main thread's, as when there was no
// other. Raises std::system_error when no thread can be had; every caller
// then does the work in line.
template <typename Work>
std::thread startHelperThread(Work&& work) {
  if (helperThreadsUnavailable()) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  struct Restore {
    sigset_t* mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
  } restore{&before};
  return std::thread(std::forward<Work>(work));
}

// One helper thread doing one piece of work: it takes no signals, its
// destructor waits for it, and what the work raised is kept for the owner,
// who takes it with join(). It stays where it was made: the thread holds it.
class HelperThread {
 public:
  HelperThread() = default;
  ~HelperThread() { wait(); }
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  // Starts `work`. REQUIRES: not started before. Raises std::system_error
  // when no thread can be had (nothing started: the caller works in line).
  void start(const std::function<void()>& work);
  // Starts `work`, or does it here when no thread can be had: either way
  // join() gives what it raised.
  void startOrDoHere(const std::function<void()>& work);
  bool started() const { return thread_.joinable(); }
  // Waits for the work to end; what it raised, or null.
  std::exception_ptr join() {
    wait();
    return error_;
  }

 private:
  void wait() {
    if (thread_.joinable()) thread_.join();
  }

  std::exception_ptr error_;  // written by the thread, read after it ends
  std::thread thread_;
};

}  // namespace tobrix::table
