/*
 * Keeps one open table with its memo file, index, filter and current record, and moves through the
 * records in index or record number order. Each move loads a record into the table's buffer, sets
 * recno_ and then asks the filter, going on until a record passes or the order ends. The index
 * cursor may lag behind recno_: cursorOnRecord_ tells whether it can be stepped at once or must
 * first be found again from the current record's key. Building an index reads the whole table in
 * record order, writes the file and opens it like any other index.
 */
#include "runtime/table/work_area.h"

#include <cstring>

#include "host/dos_file_system.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"
#include "runtime/table/field_value.h"
#include "runtime/table/ntx_builder.h"
#include "runtime/table/workspace.h"

namespace tobrix::table {

std::string indexFileName(std::string_view name) {
  if (dos::DosFileSystem::instance().isDevice(name)) return std::string(name);
  return withDefaultExtension(name, ".NTX");
}

WorkArea::WorkArea(Workspace& workspace, int number) : workspace_(workspace), number_(number) {}

void WorkArea::open(std::string_view name, std::string_view alias, std::source_location where) {
  CallSite site(where);
  // The old table goes first, so an open that fails leaves the area closed. The new table and memo
  // stay in locals until both are open: the area never holds a table whose memo file failed to
  // open.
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
  filter_ = TableExpression();
  filterText_.clear();
  memo_.reset();
  table_.reset();
  // A join plan is recognised by its table's address, which a later table could be given again, so
  // the plan must not outlive the table.
  joinTable_ = nullptr;
  alias_.clear();
  fileName_.clear();
  recno_ = 0;
  eof_ = bof_ = true;
  found_ = false;
  workspace_.changed();
}

// Replaces the table and memo objects but keeps the index, filter and recno_. It reads no record
// itself, so recno_ still tells where the area stood, not what the new table's buffer holds.
void WorkArea::reopenAfterAppend() {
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

// Fills the record buffer only; recno_ and the flags are the caller's to set. A number outside 1
// to recordCount() gives false and leaves the buffer as it was.
bool WorkArea::load(std::uint32_t recno) {
  if (recno < 1 || recno > table_->recordCount()) return false;
  table_->read(recno);
  return true;
}

// Tests the record in the buffer. The callers set recno_ before asking, because a filter may use
// RECNO() and must see the number of that same record.
bool WorkArea::passes() {
  if (filter_.empty()) return true;
  Workspace::Focus focus(workspace_, number_);
  return filter_.test();
}

void WorkArea::setEof() {
  // End of file is one past the last record: with 10 records recno_ becomes 11, from where a step
  // back in record order lands on 10. The buffer is cleared so that no field shows the record left
  // behind.
  recno_ = table_->recordCount() + 1;
  table_->clearRecord();
  eof_ = true;
  cursorOnRecord_ = false;
}

// Leaves bof_, found_ and cursorOnRecord_ alone: each caller knows how it got here and sets them
// itself.
void WorkArea::setPosition(std::uint32_t recno) {
  recno_ = recno;
  eof_ = false;
}

// Moves one entry on in the current order (index or record numbers) without
// looking at the filter; loads the record.
bool WorkArea::nextInOrder() {
  if (index_) {
    // After GOTO the cursor still stands on some earlier entry, and stepping it from there would
    // go on from the wrong record.
    if (!cursorOnRecord_ && !syncCursor()) return false;
    if (!cursor_->next()) return false;
    std::uint32_t r = cursor_->recno();
    // An entry that points outside the table means that index and table do not belong together.
    if (!load(r)) index_->corrupted();
    recno_ = r;
    return true;
  }
  if (!load(recno_ + 1)) return false;
  ++recno_;
  return true;
}

bool WorkArea::prevInOrder() {
  if (index_) {
    if (!cursorOnRecord_ && !syncCursor()) return false;
    if (!cursor_->prev()) return false;
    std::uint32_t r = cursor_->recno();
    if (!load(r)) index_->corrupted();
    recno_ = r;
    return true;
  }
  // recno_ is unsigned, so the test comes before the subtraction: 0 - 1 would wrap to the largest
  // number.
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

// Shared by GO TOP and GO BOTTOM: starts at one end of the order and walks inwards to the first
// record that passes the filter.
void WorkArea::goToEnd(bool top) {
  if (!table_) throw RuntimeError(ErrorKind::DatabaseRequired);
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
    // Starts one step outside the table so that the first move lands on the end record: with 10
    // records, 0 leads to 1 and 11 leads back to 10.
    recno_ = top ? 0 : table_->recordCount() + 1;
    while ((on = top ? nextInOrder() : prevInOrder()) && !passes()) {
    }
  }
  if (on) {
    setPosition(recno_);
  } else {
    setEof();
    // Nothing passes, or the table is empty: EOF and BOF are then both set.
    bof_ = true;
  }
}

void WorkArea::skip(long count, std::source_location where) {
  CallSite site(where);
  if (!table_) throw RuntimeError(ErrorKind::DatabaseRequired);
  found_ = false;
  if (count == 0) {
    // SKIP 0 reads the current record again and leaves EOF and BOF as they are.
    if (!eof_) load(recno_);
    return;
  }
  bof_ = false;
  if (count > 0) {
    // Only records that pass count as steps. At end of file the loop stops, however many steps are
    // left.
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
      // From end of file the first step back is the last record that passes, so SKIP -3 spends one
      // step here and two on the way back.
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
        // The failed walk back has moved the index cursor away from this record, so the next step
        // must find its entry again.
        cursorOnRecord_ = false;
        setPosition(lastPassed);
      } else {
        goTop();
      }
      // Comes after goTop(), which clears the flag when it finds a record.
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
  // The index is not searched here: the entry is looked up only when a later move needs it, so a
  // run of GOTOs costs no index reads.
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
  // The index is checked for being negative before the cast, which would turn it into a huge
  // number. No table and no such field raise the same error.
  if (index < 0 || static_cast<std::size_t>(index) >= requireTable()->fields().size()) {
    throw RuntimeError(ErrorKind::DatabaseRequired);
  }
  const FieldDescriptor& f = table_->fields()[static_cast<std::size_t>(index)];
  return fieldValue(f, table_->fieldBytes(index), memo_.get());
}

Value WorkArea::field(std::string_view name, std::source_location where) {
  CallSite site(where);
  // Without a table the name is simply unknown: this raises UndefinedIdentifier, where the lookup
  // by index raises DatabaseRequired.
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
    // A memo field's own bytes are only a pointer into the memo file, so without that file nothing
    // is added.
    if (memo_) memo_->readField(bytes, out);
    return;
  }
  out.append(bytes);
}

void WorkArea::appendFieldsText(std::span<const FieldRef> joined, std::string& out) {
  const DbfTable& table = *requireTable();
  // The plan is kept from call to call, so a pass that joins the same fields of every record works
  // it out once.
  if (!joinPlanFor(table, joined)) planJoin(table, joined);
  // A DBF record opens with its deletion mark; the steps' offsets count from the byte after it.
  const char* record = table.record() + 1;
  for (const JoinStep& step : joinPlan_) {
    if (step.memo) {
      if (!memo_) continue;
      // Memos met in record order mostly lie whole in the memo file's read
      // window already.
      const std::string_view pointer(record + step.offset, step.length);
      std::uint32_t block = 0;
      // Block 0 stands for an empty memo and adds nothing. A pointer that does not parse, or a
      // memo not served from the window, goes to readField().
      if (parseMemoPointer(pointer, block) && (block == 0 || memo_->appendFromWindow(block, out))) {
        continue;
      }
      memo_->readField(pointer, out);
    } else {
      out.append(record + step.offset, step.length);
    }
  }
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
  // Cleared first and set again only at the end: if a bad index throws halfway, no table matches
  // the partial plan.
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
    // Fields that touch are copied in one go: offset 0, length 10 followed by offset 10, length 5
    // becomes a single step of 15 bytes. Memos stay apart, since their bytes are pointers to
    // follow and not text to copy.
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
  // The cursor was made over the index, so it goes before it.
  cursor_.reset();
  index_.reset();
  indexKey_ = TableExpression();
  cursorOnRecord_ = false;
}

void WorkArea::openIndexFile(std::string_view name) {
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
  // The open index is given up only now: a file that is refused above leaves the current order in
  // place.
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
  buildIndex(keyExpression, name, nullptr);
}

OrderedRecords WorkArea::indexOn(std::string_view keyExpression, std::string_view name,
                                 std::initializer_list<CarriedField> carried, std::size_t runBudget,
                                 std::source_location where) {
  CallSite site(where);
  OrderedRecords records(*this, *requireTable(), carried, runBudget);
  buildIndex(keyExpression, name, &records);
  return records;
}

// One pass in record order collects the keys, and the records to carry
// when asked (those the filter lets through), then the index is written.
void WorkArea::buildIndex(std::string_view keyExpression, std::string_view name,
                          OrderedRecords* carry) {
  if (!table_) throw RuntimeError(ErrorKind::DatabaseRequired);
  std::string fileName = indexFileName(name);
  // The new index may be written over the very file that is open. From here on a failure leaves
  // the area in record order.
  closeIndexes();
  TableExpression key(keyExpression);
  Workspace::Focus focus(workspace_, number_);
  const std::uint32_t count = table_->recordCount();
  if (count > 0) {
    // The key's type and width are taken from its value on the first record, or on a blank one
    // when the table is empty, so a record must be in the buffer before the key is evaluated.
    table_->read(1);
    setPosition(1);
  } else {
    table_->clearRecord();
  }
  KeyShape shape = keyShapeOf(key.value());
  NtxBuilder builder(std::string(keyExpression), shape.size, shape.decimals);
  if (carry) carry->setKeySize(static_cast<std::size_t>(shape.size));
  std::string text;
  for (std::uint32_t r = 1; r <= count; ++r) {
    // Keys and filter see the record as their own: RECNO() is this one.
    table_->read(r);
    setPosition(r);
    if (shape.type == 'C') {
      key.textInto(text);
      // All keys in the file have one width: at size 10, SMITH gets five blanks, and a longer text
      // is cut to 10.
      text.resize(static_cast<std::size_t>(shape.size), ' ');
    } else {
      encodeKey(key.value(), shape, text);
    }
    builder.add(text, r);
    // The filter holds back only the carried records. Every record gets its key in the index, so
    // the file stays complete when the filter changes.
    if (carry && passes()) carry->add(text, r, *table_, memo_.get());
  }
  if (carry) carry->finishAdding();
  withRetry([&] { builder.write(fileName); });
  openIndexFile(fileName);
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

// Builds the key from the record in the buffer, padded or cut as buildIndex() does, so that it can
// be compared byte for byte with the entries.
void WorkArea::currentKey(std::string& out) {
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
  if (eof_) return false;
  currentKey(scratch_);
  const std::uint32_t want = recno_;
  const std::string key = scratch_;
  // Orders entries by key and then by record number: looking for record 7 among equal keys with
  // records 3, 7 and 12 gives -1, 0 and 1.
  bool on = cursor_->seek([&](std::string_view k, std::uint32_t r) {
    int c = std::memcmp(k.data(), key.data(), key.size());
    if (c != 0) return c;
    return r < want ? -1 : (r > want ? 1 : 0);
  });
  // Files from other tools may keep equal keys in another order: look
  // through the run of equal keys.
  while (on && cursor_->recno() != want && cursor_->key() == key) on = cursor_->next();
  if (!on || cursor_->recno() != want) {
    // The first search counted on record numbers rising within equal keys. Comparing the key alone
    // lets the walk take in the run whatever its order.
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
  bof_ = false;
  found_ = false;
  // Without an index there is nothing to search: the area goes to end of file and no error is
  // raised.
  if (!index_) {
    setEof();
    return false;
  }
  const std::string sought = seekKey(value, keyShape_);
  bool on = cursor_->seek(
      [&](std::string_view key, std::uint32_t) { return -compareSought(sought, key); });
  // Entries the filter hides are passed over, which may lead beyond the sought key.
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
  // Compared again because the walk may have gone on to a greater key: if the only B is hidden and
  // C passes, seeking B is not found, and only a soft seek stays on C.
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
  // Blank text removes the filter. An expression that throws while it is built leaves the old
  // filter and its text in place. The current record is not moved, even when the new filter would
  // hide it.
  bool blank = text.find_first_not_of(' ') == std::string_view::npos;
  filter_ = blank ? TableExpression() : TableExpression(text);
  filterText_ = blank ? std::string() : std::string(text);
}

}  // namespace tobrix::table
