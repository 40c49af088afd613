#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/lang/fields.h"
#include "runtime/lang/value.h"
#include "runtime/table/area/area_selection.h"
#include "runtime/table/area/index_build.h"
#include "runtime/table/area/ordered_records.h"
#include "runtime/table/area/search_ahead.h"
#include "runtime/table/area/table_expression.h"
#include "runtime/table/formats/dbf_reader.h"
#include "runtime/table/formats/index_key.h"
#include "runtime/table/formats/joined_text.h"
#include "runtime/table/formats/memo_file.h"
#include "runtime/table/formats/ntx_index.h"

namespace tobrix::table {

// One numbered work area: an open table with its memo file, at most one
// controlling index, a filter, and the record pointer with its BOF, EOF and
// FOUND flags.
//
// Movement: GO TOP and GO BOTTOM go to the first and last record the filter
// lets through, in index order when an index controls the area. SKIP past the
// last gives end of file (record number = count + 1, all fields blank); SKIP
// back from the first stays there with BOF set; SKIP back from end of file
// reaches the last. GOTO goes to the record asked, filter or not; a number
// outside the table gives end of file. Deleted records stay visible. FOUND is
// set by SEEK and cleared by every other movement.
class WorkArea : private ListedArea {
 public:
  WorkArea(AreaSelection& selection, int number);
  ~WorkArea();
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  int number() const { return number_; }
  bool used() const { return table_ != nullptr; }
  const std::string& alias() const { return alias_; }
  // The DOS name the table was opened by (".DBF" added).
  const std::string& fileName() const { return fileName_; }
  // The table's file with `extension` in place of ".DBF" (".DBF" itself,
  // ".DBT"), by a name that finds it where the table was opened, whatever
  // the current directory is since.
  std::string besideTable(std::string_view extension) const;

  // Opens a table (".DBF" added when the name has none) with its memo file
  // (same name, ".DBT") when it has memo fields; closes what was open here.
  // The alias defaults to the file's base name. Goes to the first record.
  void open(std::string_view name, std::string_view alias = {},
            std::source_location where = std::source_location::current());
  void close();

  // REQUIRES: used(); raises "database required" otherwise.
  DbfTable& table() { return *requireTable(); }
  MemoFile* memo() { return memo_.get(); }
  std::uint32_t recordCount() const { return table_ ? table_->recordCount() : 0; }

  std::uint32_t recno() const { return recno_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  bool deleted() const { return table_ && !eof_ && table_->deleted(); }

  void goTop(std::source_location where = std::source_location::current());
  void goBottom(std::source_location where = std::source_location::current());
  void skip(long count = 1, std::source_location where = std::source_location::current());
  void goTo(std::uint32_t recno);
  // Where SKIP past the last record leaves the area: end of file, BOF and
  // FOUND cleared.
  void toEndOfFile();

  // The field `index` of the current record (memo: its whole text, empty
  // when it cannot be read).
  Value field(int index);
  Value field(std::string_view name,
              std::source_location where =
                  std::source_location::current());  // "undefined identifier" when none
  void appendFieldText(int index, std::string& out);
  // appendFieldText for each of `fields` (fields of this area) in turn;
  // fields that lie side by side in the record, in that order, are copied
  // together.
  void appendFieldsText(std::span<const FieldRef> fields, std::string& out);
  // The answer of `search` through the current record's text of `fields`,
  // when worked out ahead: a pass in record order through many records
  // has the rest worked out on a helper thread (SearchAhead).
  std::optional<bool> searchedAhead(std::span<const FieldRef> fields,
                                    const UpperCasedSearch& search);

  // Makes the index file `name` (".NTX" added) the controlling index,
  // closing any other; goes to the first record. Empty closes the indexes.
  void setIndex(std::string_view name,
                std::source_location where = std::source_location::current());
  void closeIndexes();
  // As it stands: a listing's index still being written counts as none.
  bool indexed() const { return order_.index != nullptr; }
  const NtxIndex* index() const { return order_.index.get(); }
  // The type and size of the controlling index's keys.
  const KeyShape& keyShape() const { return order_.shape; }
  // INDEX ON: builds `name` (see indexFileName) over every record (deleted
  // ones too) from the key expression, replacing the file, opens it as the
  // controlling index and goes to the first record. Leaves no thread
  // running.
  void indexOn(std::string_view keyExpression, std::string_view name,
               std::source_location where = std::source_location::current());
  // INDEX ON for several files from one pass over the table: the keys of
  // every file are taken from each record as it is read, the sorts run on
  // the processors the program may use, and the files are written side by
  // side, each whole under a temporary name, and put in place in the order
  // given, with the open error, disk full and write error of each offered as
  // INDEX ON offers them. `progress(i)` comes before the work on file i
  // (the pass, for the first; the one before in place, for the others).
  // Leaves the last file open as the controlling index, on the first
  // record, as INDEX ON of each in turn would. Leaves no thread running.
  // `runBudget` is for tests that want the sorts' runs with a few records.
  using IndexOrder = table::IndexOrder;
  void indexOn(std::span<const IndexOrder> orders,
               const std::function<void(std::size_t)>& progress = {},
               std::size_t runBudget = ExternalSort::kRunBudget,
               std::source_location where = std::source_location::current());
  // The same INDEX ON, which also hands back the records the filter lets
  // through, in the new index's order, with the fields `carried`: a report
  // reads the table once, in record order, instead of record by record in
  // key order. The index may be left being written on a helper thread
  // beside the listing, from the same sort: it is put in place when the
  // records are all taken, or at the first use of the area's order before.
  // `runBudget` is for tests that want the merge with a few records.
  OrderedRecords indexOn(std::string_view keyExpression, std::string_view name,
                         std::initializer_list<CarriedField> carried,
                         std::size_t runBudget = OrderedRecords::kRunBudget,
                         std::source_location where = std::source_location::current());

  // SEEK in the controlling index: character values match by prefix over
  // their length, dates and numbers the whole key. Not found gives end of
  // file, or with SOFTSEEK on the next greater key. Returns FOUND.
  bool seek(const Value& value, std::source_location where = std::source_location::current());

  // The filter as text; empty clears it. Honoured by every movement, SEEK and
  // the table copy. Takes effect from the next movement.
  void setFilter(std::string_view text);
  const std::string& filterText() const { return filterText_; }

  // After records were appended to the file behind the table's back (APPEND
  // FROM): reopens table and memo, keeps index and filter.
  void reopenAfterAppend();

  // The key of the controlling index for the current record.
  void currentKey(std::string& out);

 private:
  friend class Workspace;
  DbfTable* requireTable();
  void goToEnd(bool top);          // GO TOP or GO BOTTOM
  bool passes();                   // current record against the filter
  bool load(std::uint32_t recno);  // reads a record; false past the end
  void setEof();
  void setPosition(std::uint32_t recno);
  bool nextInOrder();  // one record on; false at the end
  bool prevInOrder();  // one record back; false at the start
  bool syncCursor();   // puts the index cursor on recno_
  void openIndexFile(std::string_view hostName);
  void buildIndexes(std::span<const IndexOrder> orders, OrderedRecords* carry,
                    const std::function<void(std::size_t)>& progress,
                    std::size_t runBudget = ExternalSort::kRunBudget);
  bool joinPlanFor(const DbfTable& table, std::span<const FieldRef> joined) const;
  void planJoin(const DbfTable& table, std::span<const FieldRef> joined);

  // ListedArea: what the records of a listing ask of the area.
  void settleListingIndex() override { order(); }
  void settleListingIndexQuietly() noexcept override;
  std::uint32_t listedRecno() const override { return eof_ ? 0 : recno_; }
  void listingEnded() override {
    if (!eof_) toEndOfFile();
  }

  // The controlling index, its cursor, its key and the shape of its keys.
  struct Order {
    std::unique_ptr<NtxIndex> index;
    std::unique_ptr<NtxCursor> cursor;
    TableExpression key;
    KeyShape shape;
  };
  // The one way to the order: a listing's index still being written
  // (pending_) is first put in place and opened, its failure offered as
  // INDEX ON offers it.
  Order& order() {
    if (pending_) settlePending();
    return order_;
  }
  void settlePending();

  AreaSelection& selection_;
  int number_;
  std::string alias_;
  std::string fileName_;
  std::string place_;  // the table's DOS name from the root of its drive
  std::unique_ptr<DbfTable> table_;
  std::unique_ptr<MemoFile> memo_;
  Order order_;  // through order() only
  // A listing's index being written on a helper thread: until it is
  // settled, the area has no index.
  std::unique_ptr<PendingIndex> pending_;
  bool cursorOnRecord_ = false;  // the order's cursor sits on recno_
  TableExpression filter_;
  std::string filterText_;
  std::uint32_t recno_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  bool found_ = false;
  std::string scratch_;
  std::vector<JoinStep> joinPlan_;
  std::vector<int> joinFields_;  // the field numbers joinPlan_ is for
  // The table joinPlan_ is for; cleared whenever table_ changes, so a new
  // table at the old one's address never inherits the plan.
  const DbfTable* joinTable_ = nullptr;
  // The search worked out ahead of a pass, and the run of records one
  // after another it was asked for, to tell a pass from a browse.
  std::unique_ptr<SearchAhead> searchAhead_;
  std::uint32_t lastSearched_ = 0;
  std::uint32_t searchedInTurn_ = 0;
};

// The file INDEX ON writes for `name`: ".NTX" added to a name without an
// extension, unless the name is an existing device, which is written as it
// stands (an index sent to /dev/full fails there instead of making a file).
std::string indexFileName(std::string_view name);

}  // namespace tobrix::table
