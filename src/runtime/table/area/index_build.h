#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/table/area/ordered_records.h"
#include "runtime/table/area/table_expression.h"
#include "runtime/table/formats/dbf_reader.h"
#include "runtime/table/formats/index_key.h"
#include "runtime/table/formats/memo_file.h"
#include "runtime/table/formats/ntx_builder.h"
#include "runtime/table/io/file.h"
#include "runtime/table/io/output_file.h"
#include "runtime/table/sort/external_sort.h"
#include "runtime/table/threads/helper_thread.h"

namespace tobrix::table {

// One index file INDEX ON builds: its key expression and its name.
struct IndexOrder {
  std::string_view key;
  std::string_view name;
};

// A listing's index being written on a helper thread, read from the
// listing's own sort, while the listing takes its records: until it is
// settled it is nobody's index. Dropping it waits for the thread and keeps
// the old file.
class PendingIndex {
 public:
  // Starts writing the index of `order` to `fileName` from `sorted`, its
  // room taken first; null, nothing started, when that cannot be (the
  // caller then writes it in line).
  static std::unique_ptr<PendingIndex> start(const IndexOrder& order, const KeyShape& shape,
                                             const ExternalSort& sorted, std::string fileName);
  ~PendingIndex();
  PendingIndex(const PendingIndex&) = delete;
  PendingIndex& operator=(const PendingIndex&) = delete;

  const std::string& fileName() const { return fileName_; }
  // Waits for the file and puts it in place: its failure is offered as
  // INDEX ON offers it, and a retry writes it again here.
  void settle();
  // The same where nothing may be raised or asked: true when the file was
  // written whole and is in place, else the old one stays.
  bool settleQuietly() noexcept;

 private:
  PendingIndex(const IndexOrder& order, const KeyShape& shape, const ExternalSort& sorted,
               std::string fileName);
  NtxBuilder builder_;
  std::string fileName_;
  // The file it replaces, held as an open index is meanwhile: no output
  // is written over it by a link, as none may be over the new one.
  File previous_;
  std::optional<OutputFile> file_;
  HelperThread thread_;  // last: it ends before what it writes goes
};

// INDEX ON for one or more files from one pass over a table: the keys of
// every file are taken from each record as it is read, the sorts run on
// the processors the program may use, and the files are written side by
// side, each whole under a temporary name, and put in place in the order
// given, with the open error, disk full and write error of each offered as
// INDEX ON offers them.
//
// The work area is not known here: the build is told the table, its memo,
// the compiled keys and the files, and is handed the two things it asks of
// the area, to put the area on a record (keys and filter see it as their
// own) and whether the filter lets that record through.
class IndexBuild {
 public:
  struct Area {
    std::function<void(std::uint32_t)> positionAt;
    std::function<bool()> passes;
  };

  // REQUIRES: keys and fileNames hold one entry per order.
  IndexBuild(DbfTable& table, MemoFile* memo, std::span<const IndexOrder> orders,
             std::vector<TableExpression> keys, std::vector<std::string> fileNames,
             std::size_t runBudget = ExternalSort::kRunBudget);

  // The pass and the writes, with the area on the table's first record.
  // `progress(i)` comes before file i is put in place, for all but the
  // first (the caller's progress(0) comes before the pass).
  // With `carry`, the records the filter lets through are also handed back
  // in the first file's order, and that file may be left being written:
  // then it is returned, and not yet in place.
  std::unique_ptr<PendingIndex> run(const Area& area, OrderedRecords* carry,
                                    const std::function<void(std::size_t)>& progress);

 private:
  DbfTable& table_;
  MemoFile* memo_;
  std::span<const IndexOrder> orders_;
  std::vector<TableExpression> keys_;
  std::vector<std::string> fileNames_;
  std::size_t runBudget_;
};

}  // namespace tobrix::table
