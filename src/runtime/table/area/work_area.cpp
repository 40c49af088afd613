#include "runtime/table/area/work_area.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "host/dos_file_system.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"
#include "runtime/table/formats/field_value.h"
#include "runtime/table/io/dos_names.h"
#include "runtime/table/threads/helper_thread.h"

namespace tobrix::table {

std::string indexFileName(std::string_view name) {
  if (host::DosFileSystem::instance().isDevice(name)) return std::string(name);
  return withDefaultExtension(name, ".NTX");
}

WorkArea::WorkArea(AreaSelection& selection, int number) : selection_(selection), number_(number) {}

WorkArea::~WorkArea() { settleListingIndexQuietly(); }

void WorkArea::open(std::string_view name, std::string_view alias, std::source_location where) {
  CallSite site(where);
  close();
  std::string fileName = withDefaultExtension(name, ".DBF");
  auto table = DbfTable::open(fileName);
  std::unique_ptr<MemoFile> memo;
  if (table->hasMemoFields()) {
    memo = MemoFile::open(withExtension(fileName, ".DBT"), false, table->memoFormat());
  }
  table_ = std::move(table);
  memo_ = std::move(memo);
  fileName_ = fileName;
  place_ = host::DosFileSystem::instance().dosForm(table_->hostPath());
  alias_ = alias.empty() ? baseNameUpper(fileName) : baseNameUpper(alias);
  selection_.changed();
  goTop();
}

void WorkArea::close() {
  if (!table_) return;
  closeIndexes();
  searchAhead_.reset();
  filter_ = TableExpression();
  filterText_.clear();
  memo_.reset();
  table_.reset();
  joinTable_ = nullptr;
  alias_.clear();
  fileName_.clear();
  place_.clear();
  recno_ = 0;
  eof_ = bof_ = true;
  found_ = false;
  selection_.changed();
}

std::string WorkArea::besideTable(std::string_view extension) const {
  return withExtension(place_, extension);
}

void WorkArea::reopenAfterAppend() {
  searchAhead_.reset();
  auto table = DbfTable::open(besideTable(".DBF"));
  std::unique_ptr<MemoFile> memo;
  if (table->hasMemoFields()) {
    memo = MemoFile::open(besideTable(".DBT"), false, table->memoFormat());
  }
  table_ = std::move(table);
  joinTable_ = nullptr;
  memo_ = std::move(memo);
  cursorOnRecord_ = false;
  selection_.changed();
}

bool WorkArea::load(std::uint32_t recno) {
  if (recno < 1 || recno > table_->recordCount()) return false;
  table_->read(recno);
  return true;
}

bool WorkArea::passes() {
  if (filter_.empty()) return true;
  AreaSelection::Focus focus(selection_, number_);
  return filter_.test();
}

void WorkArea::setEof() {
  recno_ = table_->recordCount() + 1;
  table_->clearRecord();
  eof_ = true;
  cursorOnRecord_ = false;
}

void WorkArea::setPosition(std::uint32_t recno) {
  recno_ = recno;
  eof_ = false;
}

// Moves one entry on in the current order (index or record numbers) without
// looking at the filter; loads the record.
bool WorkArea::nextInOrder() {
  Order& o = order();
  if (o.index) {
    if (!cursorOnRecord_ && !syncCursor()) return false;
    if (!o.cursor->next()) return false;
    std::uint32_t r = o.cursor->recno();
    if (!load(r)) o.index->corrupted();
    recno_ = r;
    return true;
  }
  if (!load(recno_ + 1)) return false;
  ++recno_;
  return true;
}

bool WorkArea::prevInOrder() {
  Order& o = order();
  if (o.index) {
    if (!cursorOnRecord_ && !syncCursor()) return false;
    if (!o.cursor->prev()) return false;
    std::uint32_t r = o.cursor->recno();
    if (!load(r)) o.index->corrupted();
    recno_ = r;
    return true;
  }
  if (recno_ <= 1 || !load(recno_ - 1)) return false;
  --recno_;
  return true;
}

void WorkArea::goTop(std::source_location where) {
  CallSite site(where);
  goToEnd(true);
}

void WorkArea::goBottom(std::source_location where) {
  CallSite site(where);
  goToEnd(false);
}

void WorkArea::goToEnd(bool top) {
  if (!table_) throw RuntimeError(ErrorKind::DatabaseRequired);
  Order& o = order();
  found_ = false;
  bof_ = false;
  bool on = false;
  if (o.index) {
    on = top ? o.cursor->first() : o.cursor->last();
    while (on) {
      if (!load(o.cursor->recno())) o.index->corrupted();
      recno_ = o.cursor->recno();
      if (passes()) break;
      on = top ? o.cursor->next() : o.cursor->prev();
    }
    cursorOnRecord_ = on;
  } else {
    recno_ = top ? 0 : table_->recordCount() + 1;
    while ((on = top ? nextInOrder() : prevInOrder()) && !passes()) {
    }
  }
  if (on) {
    setPosition(recno_);
  } else {
    setEof();
    bof_ = true;
  }
}

void WorkArea::skip(long count, std::source_location where) {
  CallSite site(where);
  if (!table_) throw RuntimeError(ErrorKind::DatabaseRequired);
  found_ = false;
  if (count == 0) {
    if (!eof_) load(recno_);
    return;
  }
  bof_ = false;
  if (count > 0) {
    for (long i = 0; i < count && !eof_; ++i) {
      bool on;
      while ((on = nextInOrder()) && !passes()) {
      }
      if (!on) setEof();
    }
    return;
  }
  // Under a filter, the last record passed on the way back is the first
  // one the filter lets through once nothing passes before it: going back
  // there saves GO TOP a second pass over everything in front of it.
  std::uint32_t lastPassed = !filter_.empty() && !eof_ && passes() ? recno_ : 0;
  for (long i = 0; i < -count; ++i) {
    if (eof_) {
      goBottom();
      if (eof_) return;
      lastPassed = filter_.empty() ? 0 : recno_;
      continue;
    }
    bool on;
    while ((on = prevInOrder()) && !passes()) {
    }
    if (!on) {
      // Back from the first record: stay on it with BOF set.
      if (lastPassed != 0 && load(lastPassed)) {
        cursorOnRecord_ = false;
        setPosition(lastPassed);
      } else {
        goTop();
      }
      bof_ = true;
      return;
    }
    if (!filter_.empty()) lastPassed = recno_;
  }
}

void WorkArea::goTo(std::uint32_t recno) {
  if (!table_) throw RuntimeError(ErrorKind::DatabaseRequired);
  found_ = false;
  bof_ = false;
  cursorOnRecord_ = false;
  if (!load(recno)) {
    setEof();
    return;
  }
  setPosition(recno);
}

void WorkArea::toEndOfFile() {
  if (!table_) throw RuntimeError(ErrorKind::DatabaseRequired);
  found_ = false;
  bof_ = false;
  setEof();
}

DbfTable* WorkArea::requireTable() {
  if (!table_) throw RuntimeError(ErrorKind::DatabaseRequired);
  return table_.get();
}

Value WorkArea::field(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= requireTable()->fields().size()) {
    throw RuntimeError(ErrorKind::DatabaseRequired);
  }
  const FieldDescriptor& f = table_->fields()[static_cast<std::size_t>(index)];
  return fieldValue(f, table_->fieldBytes(index), memo_.get());
}

Value WorkArea::field(std::string_view name, std::source_location where) {
  CallSite site(where);
  int index = table_ ? table_->fieldIndex(name) : -1;
  if (index < 0) throw RuntimeError(ErrorKind::UndefinedIdentifier, std::string(name));
  return field(index);
}

void WorkArea::appendFieldText(int index, std::string& out) {
  if (index < 0 || static_cast<std::size_t>(index) >= requireTable()->fields().size()) {
    throw RuntimeError(ErrorKind::DatabaseRequired);
  }
  const FieldDescriptor& f = table_->fields()[static_cast<std::size_t>(index)];
  std::string_view bytes = table_->fieldBytes(index);
  if (f.type == 'M') {
    if (memo_) memo_->readField(bytes, out);
    return;
  }
  out.append(bytes);
}

void WorkArea::appendFieldsText(std::span<const FieldRef> joined, std::string& out) {
  const DbfTable& table = *requireTable();
  if (!joinPlanFor(table, joined)) planJoin(table, joined);
  appendJoinedText(joinPlan_, table.record() + 1, memo_.get(), out);
}

namespace {
// Records searched one after another before the rest of a pass is searched
// ahead on helper threads, where three processors or more are to be had.
constexpr std::uint32_t kSearchAheadAfter = 512;
// Helper threads that search ahead, at most.
constexpr unsigned kSearchHelpers = 3;
}  // namespace

std::optional<bool> WorkArea::searchedAhead(std::span<const FieldRef> joined,
                                            const UpperCasedSearch& search) {
  DbfTable& table = *requireTable();
  if (!joinPlanFor(table, joined)) planJoin(table, joined);
  // Made for the fields joined now: another join plan lets it go.
  if (searchAhead_) {
    if (searchAhead_->serves(search)) {
      if (const std::optional<bool> found = searchAhead_->answer(recno_)) {
        lastSearched_ = recno_;
        return found;
      }
    }
    searchAhead_.reset();
    searchedInTurn_ = 0;
  }
  // A pass: records one after another, many of them. A browse that moves
  // a few records at a time, or back, works each out here.
  searchedInTurn_ = recno_ == lastSearched_ + 1 ? searchedInTurn_ + 1 : 0;
  lastSearched_ = recno_;
  if (searchedInTurn_ >= kSearchAheadAfter && recno_ < table.recordCount()) {
    // Asked again after as many records more, where it could not start.
    // With two processors a helper only trades the pass's work for its
    // own: the pass, its reading ahead and the helper share them.
    searchedInTurn_ = 0;
    if (const unsigned cores = processorsAvailable(); cores > 2) {
      const unsigned helpers = std::min(cores - 1, kSearchHelpers);
      searchAhead_ =
          std::make_unique<SearchAhead>(table, memo_.get(), joinPlan_, search, recno_ + 1, helpers);
      if (!searchAhead_->started()) searchAhead_.reset();
    }
  }
  return std::nullopt;
}

bool WorkArea::joinPlanFor(const DbfTable& table, std::span<const FieldRef> joined) const {
  if (&table != joinTable_ || joined.size() != joinFields_.size()) return false;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    if (joined[i].index != joinFields_[i]) return false;
  }
  return true;
}

void WorkArea::planJoin(const DbfTable& table, std::span<const FieldRef> joined) {
  const FieldList& fields = table.fields();
  searchAhead_.reset();
  joinTable_ = nullptr;
  joinFields_.clear();
  joinPlan_.clear();
  for (const FieldRef& field : joined) {
    if (field.index < 0 || static_cast<std::size_t>(field.index) >= fields.size()) {
      throw RuntimeError(ErrorKind::DatabaseRequired);
    }
    const FieldDescriptor& f = fields[static_cast<std::size_t>(field.index)];
    const auto offset = static_cast<std::size_t>(f.offset);
    const auto length = static_cast<std::size_t>(f.length);
    const bool memo = f.type == 'M';
    if (!memo && !joinPlan_.empty() && !joinPlan_.back().memo &&
        joinPlan_.back().offset + joinPlan_.back().length == offset) {
      joinPlan_.back().length += length;
    } else {
      joinPlan_.push_back(JoinStep{offset, length, memo});
    }
    joinFields_.push_back(field.index);
  }
  joinTable_ = &table;
}

void WorkArea::closeIndexes() {
  Order& o = order();
  o.cursor.reset();
  o.index.reset();
  o.key = TableExpression();
  cursorOnRecord_ = false;
}

void WorkArea::openIndexFile(std::string_view name) {
  Order& o = order();
  auto index = NtxIndex::open(name);
  TableExpression key;
  KeyShape shape;
  try {
    // The stored key is data from the disc: compiled for this table's fields
    // and pure functions only, so a hostile key is refused before anything
    // of it runs. Its type comes from evaluating it: on any record it has
    // that type.
    AreaSelection::Focus focus(selection_, number_);
    key = TableExpression(index->header().expression, ExpressionSource::Data);
    switch (key.value().type()) {
      case ValueType::Numeric: shape.type = 'N'; break;
      case ValueType::Date: shape.type = 'D'; break;
      case ValueType::Logical: shape.type = 'L'; break;
      case ValueType::Character: shape.type = 'C'; break;
      default: index->corrupted();
    }
  } catch (const RuntimeError& e) {
    // A memo that cannot be read is the memo file's fault, not the index's.
    if (e.kind() == ErrorKind::OpenError || e.kind() == ErrorKind::DiskFull) throw;
    index->corrupted();
  }
  shape.size = static_cast<int>(index->header().keySize);
  shape.decimals = index->header().decimals;
  closeIndexes();
  o.index = std::move(index);
  o.cursor = std::make_unique<NtxCursor>(*o.index);
  o.key = std::move(key);
  o.shape = shape;
}

void WorkArea::setIndex(std::string_view name, std::source_location where) {
  CallSite site(where);
  if (!table_) throw RuntimeError(ErrorKind::DatabaseRequired);
  if (name.empty()) {
    closeIndexes();
    return;
  }
  openIndexFile(withDefaultExtension(name, ".NTX"));
  goTop();
}

void WorkArea::indexOn(std::string_view keyExpression, std::string_view name,
                       std::source_location where) {
  CallSite site(where);
  const IndexOrder order{keyExpression, name};
  buildIndexes({&order, 1}, nullptr, {});
}

void WorkArea::indexOn(std::span<const IndexOrder> orders,
                       const std::function<void(std::size_t)>& progress, std::size_t runBudget,
                       std::source_location where) {
  CallSite site(where);
  if (orders.empty()) return;
  buildIndexes(orders, nullptr, progress, runBudget);
}

OrderedRecords WorkArea::indexOn(std::string_view keyExpression, std::string_view name,
                                 std::initializer_list<CarriedField> carried, std::size_t runBudget,
                                 std::source_location where) {
  CallSite site(where);
  OrderedRecords records(*this, *requireTable(), carried, runBudget);
  const IndexOrder order{keyExpression, name};
  buildIndexes({&order, 1}, &records, {});
  return records;
}

// The work area's part of INDEX ON: the old order closed, the keys
// compiled, the pass run with this area current, then the area on the
// first record of the new order.
void WorkArea::buildIndexes(std::span<const IndexOrder> orders, OrderedRecords* carry,
                            const std::function<void(std::size_t)>& progress,
                            std::size_t runBudget) {
  if (!table_) throw RuntimeError(ErrorKind::DatabaseRequired);
  std::vector<std::string> fileNames;
  for (const IndexOrder& order : orders) fileNames.push_back(indexFileName(order.name));
  closeIndexes();
  if (progress) progress(0);
  std::vector<TableExpression> keys;
  for (const IndexOrder& order : orders) keys.emplace_back(order.key);
  AreaSelection::Focus focus(selection_, number_);
  const std::string last = fileNames.back();
  IndexBuild build(*table_, memo_.get(), orders, std::move(keys), std::move(fileNames), runBudget);
  const IndexBuild::Area area{[this](std::uint32_t recno) { setPosition(recno); },
                              [this] { return passes(); }};
  // A listing's index may be left being written: in place and open once
  // settled (order()).
  pending_ = build.run(area, carry, progress);
  if (!pending_) openIndexFile(last);
  if (!carry) {
    goTop();
    return;
  }
  // GO TOP without looking for it: the first record carried is the first
  // the filter lets through in the new order.
  if (carry->first() == 0) {
    found_ = false;
    setEof();
    bof_ = true;
  } else {
    goTo(carry->first());
  }
}

void WorkArea::settlePending() {
  std::unique_ptr<PendingIndex> pending = std::move(pending_);
  pending->settle();
  openIndexFile(pending->fileName());
}

void WorkArea::settleListingIndexQuietly() noexcept {
  if (!pending_) return;
  std::unique_ptr<PendingIndex> pending = std::move(pending_);
  try {
    if (pending->settleQuietly() && table_) openIndexFile(pending->fileName());
  } catch (...) {
    // The old file stays, or the new one unopened: the area has no index.
  }
}

void WorkArea::currentKey(std::string& out) {
  Order& o = order();
  AreaSelection::Focus focus(selection_, number_);
  if (o.shape.type == 'C') {
    o.key.textInto(out);
    out.resize(static_cast<std::size_t>(o.shape.size), ' ');
  } else {
    encodeKey(o.key.value(), o.shape, out);
  }
}

// Finds the current record's entry in the index, so that a SKIP after GOTO
// goes on in key order from it.
bool WorkArea::syncCursor() {
  Order& o = order();
  if (eof_) return false;
  currentKey(scratch_);
  const std::uint32_t want = recno_;
  const std::string key = scratch_;
  bool on = o.cursor->seek([&](std::string_view k, std::uint32_t r) {
    int c = std::memcmp(k.data(), key.data(), key.size());
    if (c != 0) return c;
    return r < want ? -1 : (r > want ? 1 : 0);
  });
  // Files from other tools may keep equal keys in another order: look
  // through the run of equal keys.
  while (on && o.cursor->recno() != want && o.cursor->key() == key) on = o.cursor->next();
  if (!on || o.cursor->recno() != want) {
    on = o.cursor->seek([&](std::string_view k, std::uint32_t) {
      return std::memcmp(k.data(), key.data(), key.size());
    });
    while (on && o.cursor->recno() != want && o.cursor->key() == key) on = o.cursor->next();
  }
  if (!on || o.cursor->recno() != want) {
    // A record the index does not list: go on from where its key would be.
    on = o.cursor->seek([&](std::string_view k, std::uint32_t) {
      return std::memcmp(k.data(), key.data(), key.size());
    });
  }
  cursorOnRecord_ = on;
  return on;
}

bool WorkArea::seek(const Value& value, std::source_location where) {
  CallSite site(where);
  if (!table_) throw RuntimeError(ErrorKind::DatabaseRequired);
  Order& o = order();
  bof_ = false;
  found_ = false;
  if (!o.index) {
    setEof();
    return false;
  }
  const std::string sought = seekKey(value, o.shape);
  bool on = o.cursor->seek(
      [&](std::string_view key, std::uint32_t) { return -compareSought(sought, key); });
  while (on) {
    if (!load(o.cursor->recno())) o.index->corrupted();
    recno_ = o.cursor->recno();
    if (passes()) break;
    on = o.cursor->next();
  }
  if (!on) {
    setEof();
    return false;
  }
  cursorOnRecord_ = true;
  if (compareSought(sought, o.cursor->key()) == 0) {
    setPosition(recno_);
    found_ = true;
  } else if (selection_.softSeek()) {
    setPosition(recno_);
  } else {
    setEof();
  }
  return found_;
}

void WorkArea::setFilter(std::string_view text) {
  searchAhead_.reset();  // its search was the old filter's
  bool blank = text.find_first_not_of(' ') == std::string_view::npos;
  filter_ = blank ? TableExpression() : TableExpression(text);
  filterText_ = blank ? std::string() : std::string(text);
}

}  // namespace tobrix::table
