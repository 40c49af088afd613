#include "runtime/table/area/work_area.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "host/dos_file_system.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"
#include "runtime/lang/settings.h"
#include "runtime/table/area/workspace.h"
#include "runtime/table/formats/field_value.h"
#include "runtime/table/formats/ntx_builder.h"
#include "runtime/table/io/dos_names.h"
#include "runtime/table/io/file.h"
#include "runtime/table/io/output_file.h"
#include "runtime/table/io/read_buffer.h"
#include "runtime/table/sort/external_sort.h"
#include "runtime/table/threads/helper_thread.h"
#include "text/code_page.h"

namespace tobrix::table {

std::string indexFileName(std::string_view name) {
  if (dos::DosFileSystem::instance().isDevice(name)) return std::string(name);
  return withDefaultExtension(name, ".NTX");
}

struct WorkArea::IndexInWriting {
  IndexInWriting(const IndexOrder& order, const KeyShape& shape, const ExternalSort& sorted,
                 std::string name)
      : builder(std::string(order.key), shape.size, shape.decimals), fileName(std::move(name)) {
    builder.takeSorted(sorted);
  }
  ~IndexInWriting() {
    if (thread.joinable()) thread.join();
  }
  NtxBuilder builder;
  std::string fileName;
  // The file it replaces, held as an open index is meanwhile: no output
  // is written over it by a link, as none may be over the new one.
  File previous;
  std::optional<OutputFile> file;
  std::thread thread;
  std::exception_ptr error;
};

WorkArea::WorkArea(Workspace& workspace, int number) : workspace_(workspace), number_(number) {}

WorkArea::~WorkArea() { settleIndexQuietly(); }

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
  alias_ = alias.empty() ? baseNameUpper(fileName) : baseNameUpper(alias);
  workspace_.changed();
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
  recno_ = 0;
  eof_ = bof_ = true;
  found_ = false;
  workspace_.changed();
}

void WorkArea::reopenAfterAppend() {
  searchAhead_.reset();
  auto table = DbfTable::open(fileName_);
  std::unique_ptr<MemoFile> memo;
  if (table->hasMemoFields()) {
    memo = MemoFile::open(withExtension(fileName_, ".DBT"), false, table->memoFormat());
  }
  table_ = std::move(table);
  joinTable_ = nullptr;
  memo_ = std::move(memo);
  cursorOnRecord_ = false;
  workspace_.changed();
}

bool WorkArea::load(std::uint32_t recno) {
  if (recno < 1 || recno > table_->recordCount()) return false;
  table_->read(recno);
  return true;
}

bool WorkArea::passes() {
  if (filter_.empty()) return true;
  Workspace::Focus focus(workspace_, number_);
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
  settleIndex();
  if (index_) {
    if (!cursorOnRecord_ && !syncCursor()) return false;
    if (!cursor_->next()) return false;
    std::uint32_t r = cursor_->recno();
    if (!load(r)) index_->corrupted();
    recno_ = r;
    return true;
  }
  if (!load(recno_ + 1)) return false;
  ++recno_;
  return true;
}

bool WorkArea::prevInOrder() {
  settleIndex();
  if (index_) {
    if (!cursorOnRecord_ && !syncCursor()) return false;
    if (!cursor_->prev()) return false;
    std::uint32_t r = cursor_->recno();
    if (!load(r)) index_->corrupted();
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
  settleIndex();
  found_ = false;
  bof_ = false;
  bool on = false;
  if (index_) {
    on = top ? cursor_->first() : cursor_->last();
    while (on) {
      if (!load(cursor_->recno())) index_->corrupted();
      recno_ = cursor_->recno();
      if (passes()) break;
      on = top ? cursor_->next() : cursor_->prev();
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
  settleIndex();
  cursor_.reset();
  index_.reset();
  indexKey_ = TableExpression();
  cursorOnRecord_ = false;
}

void WorkArea::openIndexFile(std::string_view name) {
  settleIndex();
  auto index = NtxIndex::open(name);
  TableExpression key;
  KeyShape shape;
  try {
    // The stored key is data from the disc: compiled for this table's fields
    // and pure functions only, so a hostile key is refused before anything
    // of it runs. Its type comes from evaluating it: on any record it has
    // that type.
    Workspace::Focus focus(workspace_, number_);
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
  index_ = std::move(index);
  cursor_ = std::make_unique<NtxCursor>(*index_);
  indexKey_ = std::move(key);
  keyShape_ = shape;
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

namespace {

// Runs of keys that exist at once while indexes are built on threads, at
// most (ExternalSort::kRunBudget each), unless more files are built.
constexpr std::size_t kRunsInHand = 12;
// The runs of carried records in hand at once: one filling, one being
// sorted and put aside, one ready to fill.
constexpr std::size_t kRunsCarried = 3;

// A key that is a field of the table as it is stored, or upper-cased: the
// most index keys. It is taken from the record's bytes, as the expression
// would give it, without evaluating the expression.
struct FieldKey {
  enum Kind { None, Text, Upper, Date };
  Kind kind = None;
  int field = -1;
  std::vector<int> then;  // Text: character fields joined after it ("type+catname")
  CodePage page = CodePage::Cp437;  // whose letters UPPER changes, as the pass starts
};

// "name", "UPPE(name)", "upper( name )": the field and what is done to it;
// None for any other key.
FieldKey fieldKeyOf(std::string_view text, const DbfTable& table) {
  auto isName = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
  };
  auto trim = [](std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
  };
  text = trim(text);
  // The field a plain name names and its type; -1 for anything else.
  auto fieldNamed = [&](std::string_view name, char& type) {
    name = trim(name);
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) ||
        !std::all_of(name.begin(), name.end(), isName)) {
      return -1;
    }
    const int field = table.fieldIndex(name);
    if (field >= 0) type = table.fields()[static_cast<std::size_t>(field)].type;
    return field;
  };
  char type = 0;
  if (text.find('+') != std::string_view::npos && text.find('(') == std::string_view::npos) {
    // Character fields joined: their bytes one after another.
    FieldKey key{FieldKey::Text, -1, {}, codePage()};
    for (std::string_view rest = text;;) {
      const std::size_t plus = rest.find('+');
      const int field = fieldNamed(rest.substr(0, plus), type);
      if (field < 0 || type != 'C') return {};
      if (key.field < 0) {
        key.field = field;
      } else {
        key.then.push_back(field);
      }
      if (plus == std::string_view::npos) return key;
      rest.remove_prefix(plus + 1);
    }
  }
  bool upper = false;
  const std::size_t open = text.find('(');
  if (open != std::string_view::npos) {
    std::string call(trim(text.substr(0, open)));
    for (char& c : call) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if ((call != "UPPE" && call != "UPPER") || text.back() != ')') return {};
    text = text.substr(open + 1, text.size() - open - 2);
    upper = true;
  }
  const int field = fieldNamed(text, type);
  if (field < 0) return {};
  if (type == 'C') return {upper ? FieldKey::Upper : FieldKey::Text, field, {}, codePage()};
  if (type == 'D' && !upper) return {FieldKey::Date, field, {}};
  return {};
}

// The keys of the dates met last, by their stored bytes: a catalogue has
// few distinct dates, and reading one is far dearer than looking it up.
class DateKeys {
 public:
  void into(std::string_view bytes, std::string& text) {
    if (bytes.size() != 8) {
      text = dtos(stod(bytes));
      return;
    }
    std::uint64_t stored;
    std::memcpy(&stored, bytes.data(), 8);
    Slot& slot = slots_[(stored * 0x9E3779B97F4A7C15ULL) >> (64 - kBits)];
    if (!slot.used || slot.stored != stored) {
      const std::string key = dtos(stod(bytes));
      slot = Slot{stored, {}, true};
      std::memcpy(slot.key, key.data(), 8);
    }
    text.assign(slot.key, 8);
  }

 private:
  static constexpr int kBits = 12;
  struct Slot {
    std::uint64_t stored = 0;
    char key[8] = {};
    bool used = false;
  };
  std::vector<Slot> slots_ = std::vector<Slot>(std::size_t{1} << kBits);
};

// A field key from the field's stored bytes. REQUIRES: fast.kind != None.
void fieldKeyInto(const FieldKey& fast, std::string_view bytes, std::size_t size,
                  DateKeys& dates, std::string& text) {
  if (fast.kind == FieldKey::Date) {
    dates.into(bytes, text);
  } else {
    text.assign(bytes);
    if (fast.kind == FieldKey::Upper) toUpperIn(fast.page, text.data(), text.size());
  }
  text.resize(size, ' ');
}

// The key of the current record, as the expression gives it for the shape.
void keyOfRecord(const FieldKey& fast, const TableExpression& key, const KeyShape& shape,
                 const DbfTable& table, DateKeys& dates, std::string& text) {
  const auto size = static_cast<std::size_t>(shape.size);
  if (!fast.then.empty()) {
    text.assign(table.fieldBytes(fast.field));
    for (int field : fast.then) text.append(table.fieldBytes(field));
    text.resize(size, ' ');
    return;
  }
  if (fast.kind != FieldKey::None) {
    return fieldKeyInto(fast, table.fieldBytes(fast.field), size, dates, text);
  }
  if (shape.type == 'C') {
    key.textInto(text);
    text.resize(size, ' ');
  } else {
    encodeKey(key.value(), shape, text);
  }
}

// The pass when every key is a field: the table is read here, a batch of
// records at a time, and each file's keys are taken from the batches on a
// thread of its own, in record order, so that one file's sorter is only
// ever fed by one thread. A few batches are in hand at once.
class KeyTakers {
 public:
  KeyTakers(DbfTable& table, std::span<const FieldKey> keys, std::span<const KeyShape> shapes,
            std::deque<NtxBuilder>& builders)
      : table_(table), keys_(keys), shapes_(shapes), builders_(builders) {}

  void run() {
    const std::uint32_t count = table_.recordCount();
    const std::size_t length = table_.recordLength();
    // At least sixteen batches, so that the threads share the work.
    perBatch_ = static_cast<std::uint32_t>(std::clamp<std::size_t>(
        std::min<std::size_t>(kBatchBytes / length, count / 16), 1, count));
    batches_ = (count + perBatch_ - 1) / perBatch_;
    for (Batch& batch : ring_) batch.bytes.reserve(kReadLine + perBatch_ * length);
    std::vector<std::thread> threads;
    struct Joiner {
      KeyTakers& takers;
      std::vector<std::thread>& threads;
      ~Joiner() {
        takers.stop();
        for (std::thread& t : threads) t.join();
      }
    } joiner{*this, threads};
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      threads.push_back(startHelperThread([this, i] { take(i); }));
    }
    for (std::uint64_t b = 0; b < batches_; ++b) {
      Batch& batch = ring_[b % kRing];
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return batch.left == 0 || failed_; });
        if (failed_) break;
      }
      batch.first = static_cast<std::uint32_t>(b * perBatch_ + 1);
      batch.count = std::min<std::uint32_t>(perBatch_, count - batch.first + 1);
      const std::size_t want = batch.count * length;
      const std::uint64_t at =
          table_.headerLength() + static_cast<std::uint64_t>(batch.first - 1) * length;
      const std::size_t got = table_.file().readInto(at, want, batch.bytes);
      batch.lead = leadOf(at);
      // A table cut short fails as reading its record one by one would.
      if (got < want) table_.read(batch.first + static_cast<std::uint32_t>(got / length));
      {
        std::lock_guard lock(mutex_);
        batch.left = keys_.size();
        ready_ = b + 1;
      }
      changed_.notify_all();
    }
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return done_ == keys_.size() || failed_; });
    }
    if (error_) rethrowHere(error_);
  }

 private:
  static constexpr std::size_t kBatchBytes = 1 << 20;
  static constexpr std::size_t kRing = 8;
  struct Batch {
    ReadBuffer bytes;       // the records, after `lead` bytes
    std::size_t lead = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::size_t left = 0;  // threads yet to take their keys from it
  };

  void take(std::size_t i) {
    try {
      const FieldDescriptor& field = table_.fields()[static_cast<std::size_t>(keys_[i].field)];
      const std::size_t length = table_.recordLength();
      const auto size = static_cast<std::size_t>(shapes_[i].size);
      std::string text;
      DateKeys dates;
      for (std::uint64_t b = 0; b < batches_; ++b) {
        Batch& batch = ring_[b % kRing];
        {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [&] { return ready_ > b || failed_; });
          if (failed_) return;
        }
        for (std::uint32_t r = 0; r < batch.count; ++r) {
          const char* record = batch.bytes.data() + batch.lead + r * length;
          fieldKeyInto(keys_[i], std::string_view(record + 1 + field.offset,
                                                  static_cast<std::size_t>(field.length)),
                       size, dates, text);
          builders_[i].add(text, batch.first + r);
        }
        {
          std::lock_guard lock(mutex_);
          --batch.left;
        }
        changed_.notify_all();
      }
      std::lock_guard lock(mutex_);
      ++done_;
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = std::current_exception();
      failed_ = true;
    }
    changed_.notify_all();
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (done_ == keys_.size()) return;
      failed_ = true;
    }
    changed_.notify_all();
  }

  DbfTable& table_;
  std::span<const FieldKey> keys_;
  std::span<const KeyShape> shapes_;
  std::deque<NtxBuilder>& builders_;
  std::uint32_t perBatch_ = 1;
  std::uint64_t batches_ = 0;
  Batch ring_[kRing];
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t ready_ = 0;  // batches read
  std::size_t done_ = 0;     // threads that took every batch
  bool failed_ = false;
  std::exception_ptr error_;
};

// Puts an index file that a helper thread wrote in place; the failure it
// met is offered as INDEX ON offers it, and a retry writes the file again
// here, once the failed one has given back its room.
void putInPlace(NtxBuilder& builder, const std::string& fileName, OutputFile::Kind kind,
                OutputFile& file, const std::exception_ptr& error) {
  bool first = true;
  withWriteRetry([&] {
    if (!first) {
      file.abandon();
      return builder.write(fileName, kind);
    }
    first = false;
    if (error) rethrowHere(error);
    file.commit();
  });
}

// The files being written on threads of their own, one each; whatever way
// the build is left, each thread is waited for.
struct IndexWrites {
  struct Write {
    std::optional<OutputFile> file;
    std::thread thread;
    std::exception_ptr error;
  };
  std::vector<Write> writes;

  explicit IndexWrites(std::size_t count) : writes(count) {}
  ~IndexWrites() {
    for (Write& w : writes) {
      if (w.thread.joinable()) w.thread.join();
    }
  }
  void start(std::size_t i, NtxBuilder& builder) {
    Write& w = writes[i];
    w.thread = startHelperThread([&w, &builder] {
      try {
        builder.writeTo(*w.file);
        // On the disk here, side by side with the others: putting it in
        // place then has little left to wait for.
        w.file->sync();
      } catch (...) {
        w.error = std::current_exception();
      }
    });
  }
  // Waits for file i, then puts it in place: its failure is offered as
  // INDEX ON offers it, and a retry writes it again here.
  void finish(std::size_t i, NtxBuilder& builder, const std::string& fileName) {
    Write& w = writes[i];
    w.thread.join();
    putInPlace(builder, fileName, OutputFile::Kind::Data, *w.file, w.error);
    w.file.reset();
  }
  // When a file cannot be started: those written already are put in place,
  // as they would have been one after another.
  void keepWritten(std::size_t started) {
    for (std::size_t i = 0; i < started; ++i) {
      Write& w = writes[i];
      w.thread.join();
      if (w.error || !w.file) continue;
      try {
        w.file->commit();
      } catch (const RuntimeError&) {
        // The old file stays; the failure that stopped the build is reported.
      }
    }
  }
};

}  // namespace

// One pass in record order collects the keys of every file, and the
// records to carry when asked (every one, with the fields of those the
// filter lets through; the first file is written from their sort), then
// the files are written: one after another on a single processor, else side by
// side, each on a thread of its own.
void WorkArea::buildIndexes(std::span<const IndexOrder> orders, OrderedRecords* carry,
                            const std::function<void(std::size_t)>& progress,
                            std::size_t runBudget) {
  if (!table_) throw RuntimeError(ErrorKind::DatabaseRequired);
  const std::size_t n = orders.size();
  std::vector<std::string> fileNames;
  for (const IndexOrder& order : orders) fileNames.push_back(indexFileName(order.name));
  closeIndexes();
  if (progress) progress(0);
  std::vector<TableExpression> keys;
  for (const IndexOrder& order : orders) keys.emplace_back(order.key);
  Workspace::Focus focus(workspace_, number_);
  const std::uint32_t count = table_->recordCount();
  if (count > 0) {
    table_->read(1);
    setPosition(1);
  } else {
    table_->clearRecord();
  }
  std::vector<KeyShape> shapes;
  std::vector<FieldKey> fieldKeys;
  for (std::size_t i = 0; i < n; ++i) {
    shapes.push_back(keyShapeOf(keys[i].value()));
    fieldKeys.push_back(fieldKeyOf(orders[i].key, *table_));
  }

  const unsigned cores = processorsAvailable();
  // Declared before the builders: they give their runs back as they go.
  // One file of keys alone (INDEX ON) sorts here, in the memory of one
  // run: the threads pay off when there are several, or when the records
  // carried for a listing make many runs, sorted and put aside on a
  // thread while the pass goes on.
  std::optional<SortThreads> threads;
  if (cores > 1 && n > 1) {
    const std::size_t runs = std::max(kRunsInHand, n + 2);
    threads.emplace(static_cast<unsigned>(std::min<std::size_t>(cores - 1, runs - n)), runs);
  } else if (cores > 1 && carry) {
    threads.emplace(1, kRunsCarried);
  }
  std::deque<NtxBuilder> builders;
  for (std::size_t i = 0; i < n; ++i) {
    builders.emplace_back(std::string(orders[i].key), shapes[i].size, shapes[i].decimals,
                          runBudget, threads ? &*threads : nullptr);
  }
  if (carry) {
    carry->setKeySize(static_cast<std::size_t>(shapes[0].size), threads ? &*threads : nullptr);
  }
  // The threads take keys of one field each.
  const bool allFields = std::all_of(fieldKeys.begin(), fieldKeys.end(), [](const FieldKey& k) {
    return k.kind != FieldKey::None && k.then.empty();
  });
  const bool onThreads = cores > 1 && n > 1 && !carry && allFields && count > 0;
  if (onThreads) {
    KeyTakers(*table_, fieldKeys, shapes, builders).run();
    table_->read(count);  // where the pass one record at a time ends
    setPosition(count);
  }
  std::vector<std::string> texts(n);
  std::vector<DateKeys> dates(onThreads ? 0 : n);
  try {
    for (std::uint32_t r = 1; !onThreads && r <= count; ++r) {
      // Keys and filter see the record as their own: RECNO() is this one.
      table_->read(r);
      setPosition(r);
      for (std::size_t i = 0; i < n; ++i) {
        keyOfRecord(fieldKeys[i], keys[i], shapes[i], *table_, dates[i], texts[i]);
        // The records carried are sorted by the first key: its index is
        // written from that sort.
        if (carry && i == 0) {
          carry->add(texts[0], r, passes(), *table_, memo_.get());
        } else {
          builders[i].add(texts[i], r);
        }
      }
    }
    for (NtxBuilder& builder : builders) builder.finishAdding();
    if (carry) carry->finishAdding();
  } catch (...) {
    // The carried records' sort lives on with the caller: it lets go of
    // the threads before they end.
    if (carry) carry->abandon();
    throw;
  }
  threads.reset();
  if (carry) builders[0].takeSorted(carry->sorted());

  // The index of a listing's records is the listing's own, built again for
  // every listing: with a processor to spare it is written beside the
  // listing, from the same sort, and settled once the records are taken.
  const bool writing =
      carry && n == 1 && cores > 1 && startIndexWrite(orders[0], shapes[0], *carry, fileNames[0]);
  if (writing) {
    // In place and open once settled (settleIndex).
  } else if (cores == 1 || n == 1) {
    const OutputFile::Kind kind = carry ? OutputFile::Kind::Scratch : OutputFile::Kind::Data;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0 && progress) progress(i);
      withWriteRetry(
          [&] { builders[i].write(fileNames[i], i == 0 ? kind : OutputFile::Kind::Data); });
    }
  } else {
    IndexWrites writes(n);
    std::size_t started = 0;
    try {
      for (; started < n; ++started) {
        writes.writes[started].file.emplace(
            OutputFile::create(fileNames[started], OutputFile::Kind::Data));
        writes.start(started, builders[started]);
      }
    } catch (...) {
      writes.keepWritten(started);
      throw;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0 && progress) progress(i);
      writes.finish(i, builders[i], fileNames[i]);
    }
  }
  if (!writing) openIndexFile(fileNames.back());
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

bool WorkArea::startIndexWrite(const IndexOrder& order, const KeyShape& shape,
                               const OrderedRecords& records, const std::string& fileName) {
  auto writing = std::make_unique<IndexInWriting>(order, shape, records.sorted(), fileName);
  try {
    writing->file.emplace(OutputFile::create(fileName, OutputFile::Kind::Scratch));
  } catch (const RuntimeError&) {
    return false;  // the write here meets it again, and offers it
  }
  // Its room is taken before the listing's output takes any, as when it
  // was written first: a full disk is met by the listing, as before.
  if (!writing->file->reserve(writing->builder.fileSize())) return false;
  if (auto path = dos::DosFileSystem::instance().findExisting(fileName)) {
    writing->previous.openHost(*path, false);
  }
  IndexInWriting& w = *writing;
  try {
    w.thread = startHelperThread([&w] {
      try {
        w.builder.writeTo(*w.file);
      } catch (...) {
        w.error = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  writing_ = std::move(writing);
  return true;
}

void WorkArea::settleWriting() {
  std::unique_ptr<IndexInWriting> w = std::move(writing_);
  w->thread.join();
  putInPlace(w->builder, w->fileName, OutputFile::Kind::Scratch, *w->file, w->error);
  w->file.reset();
  openIndexFile(w->fileName);
}

void WorkArea::settleIndexQuietly() noexcept {
  if (!writing_) return;
  std::unique_ptr<IndexInWriting> w = std::move(writing_);
  w->thread.join();
  try {
    if (w->error) return;
    w->file->commit();
    w->file.reset();
    if (table_) openIndexFile(w->fileName);
  } catch (...) {
    // The old file stays, or the new one unopened: the area has no index.
  }
}

void WorkArea::currentKey(std::string& out) {
  settleIndex();
  Workspace::Focus focus(workspace_, number_);
  if (keyShape_.type == 'C') {
    indexKey_.textInto(out);
    out.resize(static_cast<std::size_t>(keyShape_.size), ' ');
  } else {
    encodeKey(indexKey_.value(), keyShape_, out);
  }
}

// Finds the current record's entry in the index, so that a SKIP after GOTO
// goes on in key order from it.
bool WorkArea::syncCursor() {
  settleIndex();
  if (eof_) return false;
  currentKey(scratch_);
  const std::uint32_t want = recno_;
  const std::string key = scratch_;
  bool on = cursor_->seek([&](std::string_view k, std::uint32_t r) {
    int c = std::memcmp(k.data(), key.data(), key.size());
    if (c != 0) return c;
    return r < want ? -1 : (r > want ? 1 : 0);
  });
  // Files from other tools may keep equal keys in another order: look
  // through the run of equal keys.
  while (on && cursor_->recno() != want && cursor_->key() == key) on = cursor_->next();
  if (!on || cursor_->recno() != want) {
    on = cursor_->seek([&](std::string_view k, std::uint32_t) {
      return std::memcmp(k.data(), key.data(), key.size());
    });
    while (on && cursor_->recno() != want && cursor_->key() == key) on = cursor_->next();
  }
  if (!on || cursor_->recno() != want) {
    // A record the index does not list: go on from where its key would be.
    on = cursor_->seek([&](std::string_view k, std::uint32_t) {
      return std::memcmp(k.data(), key.data(), key.size());
    });
  }
  cursorOnRecord_ = on;
  return on;
}

bool WorkArea::seek(const Value& value, std::source_location where) {
  CallSite site(where);
  if (!table_) throw RuntimeError(ErrorKind::DatabaseRequired);
  settleIndex();
  bof_ = false;
  found_ = false;
  if (!index_) {
    setEof();
    return false;
  }
  const std::string sought = seekKey(value, keyShape_);
  bool on = cursor_->seek(
      [&](std::string_view key, std::uint32_t) { return -compareSought(sought, key); });
  while (on) {
    if (!load(cursor_->recno())) index_->corrupted();
    recno_ = cursor_->recno();
    if (passes()) break;
    on = cursor_->next();
  }
  if (!on) {
    setEof();
    return false;
  }
  cursorOnRecord_ = true;
  if (compareSought(sought, cursor_->key()) == 0) {
    setPosition(recno_);
    found_ = true;
  } else if (workspace_.softSeek()) {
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
