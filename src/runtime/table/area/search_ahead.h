#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/lang/text_search.h"
#include "runtime/table/formats/joined_text.h"
#include "runtime/table/io/file.h"
#include "runtime/table/io/read_buffer.h"

namespace tobrix::table {

class DbfTable;
class MemoFile;

// The answers of a case-blind search through the joined text of each
// record (the free-text filter's), worked out on helper threads a few
// thousand records ahead of a pass in record order, from the table's and
// the memo file's bytes through descriptors of its own: the pass then only
// looks them up. The answer for a record is the one searching its joined
// text here would give (appendJoinedText, UpperCasedSearch::foundIn); a
// record the helpers have not reached, or could not read, has none, and the
// caller works it out itself.
class SearchAhead {
 public:
  // From record `first` to the table's last, on `helpers` threads. Nothing
  // is started when the table or memo file cannot be had a second time
  // (started() is false).
  SearchAhead(DbfTable& table, MemoFile* memo, std::vector<JoinStep> plan, UpperCasedSearch search,
              std::uint32_t first, unsigned helpers);
  ~SearchAhead();
  SearchAhead(const SearchAhead&) = delete;
  SearchAhead& operator=(const SearchAhead&) = delete;

  bool started() const { return !workers_.empty(); }
  // Whether it answers this search (through the fields it was made for).
  bool serves(const UpperCasedSearch& search) const {
    return search.needle() == search_.needle() && search.page() == search_.page();
  }
  // The answer for record `recno`, waiting for it when the helpers are on
  // their way there; none for a record behind the last one asked for (the
  // answers before it are let go), past the table's end, far ahead, or
  // where a helper stopped.
  std::optional<bool> answer(std::uint32_t recno);

  // Records in a batch of answers, and batches in hand at most for each
  // helper.
  static constexpr std::uint32_t kBatch = 4096;
  static constexpr std::size_t kBatchesAhead = 3;

 private:
  // Batches are taken by the helpers in record order and kept in that
  // order, each until it is worked out and passed.
  struct Batch {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool done = false;
    bool failed = false;
    std::vector<bool> found;  // for records first, first + 1, ...
  };
  // A helper: its own reader of the memo file and buffers.
  struct Worker {
    std::unique_ptr<MemoFile> memo;
    ReadBuffer records;
    std::string text;
    std::thread thread;
  };
  void run(Worker& worker);
  bool work(Worker& worker, const Batch& batch, std::vector<bool>& found);

  File table_;
  std::uint64_t headerLength_;
  std::uint32_t recordLength_;
  std::uint32_t last_;  // the table's last record
  std::vector<JoinStep> plan_;
  UpperCasedSearch search_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t inHand_ = 0;     // batches taken and not passed, at most
  std::deque<Batch> batches_;  // taken, in record order
  std::uint32_t next_;         // first record of the next batch to take
  bool stop_ = false;
  Batch current_;  // the caller's, taken from batches_
  std::deque<Worker> workers_;
};

}  // namespace tobrix::table
