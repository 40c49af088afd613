#include "runtime/table/area/index_build.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>

#include "host/dos_file_system.h"
#include "runtime/lang/error.h"
#include "runtime/lang/settings.h"
#include "runtime/table/io/output_file.h"
#include "runtime/table/io/read_buffer.h"
#include "runtime/table/threads/helper_thread.h"
#include "text/code_page.h"

namespace tobrix::table {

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
  std::vector<int> then;            // Text: character fields joined after it ("type+catname")
  CodePage page = CodePage::Cp437;  // whose letters UPPER changes, as the pass starts
};

// "name", "UPPE(name)", "upper( name )": the field and what is done to it;
// None for any other key.
FieldKey fieldKeyOf(std::string_view text, const DbfTable& table) {
  auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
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
void fieldKeyInto(const FieldKey& fast, std::string_view bytes, std::size_t size, DateKeys& dates,
                  std::string& text) {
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

  // False, with nothing taken, when the threads cannot be had: the pass is
  // then the caller's, in line.
  bool run() {
    const std::uint32_t count = table_.recordCount();
    const std::size_t length = table_.recordLength();
    // At least sixteen batches, so that the threads share the work.
    perBatch_ = static_cast<std::uint32_t>(
        std::clamp<std::size_t>(std::min<std::size_t>(kBatchBytes / length, count / 16), 1, count));
    batches_ = (count + perBatch_ - 1) / perBatch_;
    for (Batch& batch : ring_) batch.bytes.reserve(kReadLine + perBatch_ * length);
    // Whatever way the pass is left, the takers are stopped, then waited for.
    std::vector<HelperThread> threads(keys_.size());
    struct Stopper {
      KeyTakers& takers;
      ~Stopper() { takers.stop(); }
    } stopper{*this};
    try {
      // All of them before the first batch, which none takes keys from
      // before it is read.
      for (std::size_t i = 0; i < keys_.size(); ++i) threads[i].start([this, i] { take(i); });
    } catch (const std::system_error&) {
      return false;  // those started are stopped, having taken nothing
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
      // Every record counted was there when the table was opened.
      table_.file().readInto(at, want, batch.bytes, want);
      batch.lead = leadOf(at);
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
    return true;
  }

 private:
  static constexpr std::size_t kBatchBytes = 1 << 20;
  static constexpr std::size_t kRing = 8;
  struct Batch {
    ReadBuffer bytes;  // the records, after `lead` bytes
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
          fieldKeyInto(
              keys_[i],
              std::string_view(record + 1 + field.offset, static_cast<std::size_t>(field.length)),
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
    HelperThread thread;
  };
  std::vector<Write> writes;

  explicit IndexWrites(std::size_t count) : writes(count) {}
  void start(std::size_t i, NtxBuilder& builder) {
    Write& w = writes[i];
    // With no thread to be had, written here and put in place as the others.
    w.thread.startOrDoHere([&w, &builder] {
      builder.writeTo(*w.file);
      // On the disk here, side by side with the others: putting it in
      // place then has little left to wait for.
      w.file->sync();
    });
  }
  // Waits for file i, then puts it in place: its failure is offered as
  // INDEX ON offers it, and a retry writes it again here.
  void finish(std::size_t i, NtxBuilder& builder, const std::string& fileName) {
    Write& w = writes[i];
    putInPlace(builder, fileName, OutputFile::Kind::Data, *w.file, w.thread.join());
    w.file.reset();
  }
  // When a file cannot be started: those written already are put in place,
  // as they would have been one after another.
  void keepWritten(std::size_t started) {
    for (std::size_t i = 0; i < started; ++i) {
      Write& w = writes[i];
      if (w.thread.join() || !w.file) continue;
      try {
        w.file->commit();
      } catch (const RuntimeError&) {
        // The old file stays; the failure that stopped the build is reported.
      }
    }
  }
};

}  // namespace

PendingIndex::PendingIndex(const IndexOrder& order, const KeyShape& shape,
                           const ExternalSort& sorted, std::string fileName)
    : builder_(std::string(order.key), shape.size, shape.decimals), fileName_(std::move(fileName)) {
  builder_.takeSorted(sorted);
}

PendingIndex::~PendingIndex() = default;

std::unique_ptr<PendingIndex> PendingIndex::start(const IndexOrder& order, const KeyShape& shape,
                                                  const ExternalSort& sorted,
                                                  std::string fileName) {
  std::unique_ptr<PendingIndex> w(new PendingIndex(order, shape, sorted, std::move(fileName)));
  try {
    w->file_.emplace(OutputFile::create(w->fileName_, OutputFile::Kind::Scratch));
  } catch (const RuntimeError&) {
    return nullptr;  // the write in line meets it again, and offers it
  }
  // Its room is taken before the listing's output takes any, as when it
  // was written first: a full disk is met by the listing, as before.
  if (!w->file_->reserve(w->builder_.fileSize())) return nullptr;
  if (auto path = host::DosFileSystem::instance().findExisting(w->fileName_)) {
    w->previous_.openHost(*path, false);
  }
  PendingIndex& p = *w;
  try {
    p.thread_.start([&p] { p.builder_.writeTo(*p.file_); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return w;
}

void PendingIndex::settle() {
  putInPlace(builder_, fileName_, OutputFile::Kind::Scratch, *file_, thread_.join());
  file_.reset();
}

bool PendingIndex::settleQuietly() noexcept {
  const std::exception_ptr error = thread_.join();
  try {
    if (error) return false;
    file_->commit();
    file_.reset();
    return true;
  } catch (...) {
    return false;
  }
}

IndexBuild::IndexBuild(DbfTable& table, MemoFile* memo, std::span<const IndexOrder> orders,
                       std::vector<TableExpression> keys, std::vector<std::string> fileNames,
                       std::size_t runBudget)
    : table_(table),
      memo_(memo),
      orders_(orders),
      keys_(std::move(keys)),
      fileNames_(std::move(fileNames)),
      runBudget_(runBudget) {}

// One pass in record order collects the keys of every file, and the
// records to carry when asked (every one, with the fields of those the
// filter lets through; the first file is written from their sort), then
// the files are written: one after another on a single processor, else side by
// side, each on a thread of its own.
std::unique_ptr<PendingIndex> IndexBuild::run(const Area& area, OrderedRecords* carry,
                                              const std::function<void(std::size_t)>& progress) {
  const std::size_t n = orders_.size();
  const std::uint32_t count = table_.recordCount();
  if (count > 0) {
    table_.read(1);
    area.positionAt(1);
  } else {
    table_.clearRecord();
  }
  std::vector<KeyShape> shapes;
  std::vector<FieldKey> fieldKeys;
  for (std::size_t i = 0; i < n; ++i) {
    shapes.push_back(keyShapeOf(keys_[i].value()));
    fieldKeys.push_back(fieldKeyOf(orders_[i].key, table_));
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
    builders.emplace_back(std::string(orders_[i].key), shapes[i].size, shapes[i].decimals,
                          runBudget_, threads ? &*threads : nullptr);
  }
  if (carry) {
    carry->setKeySize(static_cast<std::size_t>(shapes[0].size), threads ? &*threads : nullptr);
  }
  // The threads take keys of one field each.
  const bool allFields = std::all_of(fieldKeys.begin(), fieldKeys.end(), [](const FieldKey& k) {
    return k.kind != FieldKey::None && k.then.empty();
  });
  const bool onThreads = cores > 1 && n > 1 && !carry && allFields && count > 0 &&
                         KeyTakers(table_, fieldKeys, shapes, builders).run();
  if (onThreads) {
    table_.read(count);  // where the pass one record at a time ends
    area.positionAt(count);
  }
  std::vector<std::string> texts(n);
  std::vector<DateKeys> dates(onThreads ? 0 : n);
  try {
    for (std::uint32_t r = 1; !onThreads && r <= count; ++r) {
      // Keys and filter see the record as their own: RECNO() is this one.
      table_.read(r);
      area.positionAt(r);
      for (std::size_t i = 0; i < n; ++i) {
        keyOfRecord(fieldKeys[i], keys_[i], shapes[i], table_, dates[i], texts[i]);
        // The records carried are sorted by the first key: its index is
        // written from that sort.
        if (carry && i == 0) {
          carry->add(texts[0], r, area.passes(), table_, memo_);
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
  if (carry && n == 1 && cores > 1) {
    if (auto pending = PendingIndex::start(orders_[0], shapes[0], carry->sorted(), fileNames_[0]))
      return pending;
  }
  if (cores == 1 || n == 1) {
    const OutputFile::Kind kind = carry ? OutputFile::Kind::Scratch : OutputFile::Kind::Data;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0 && progress) progress(i);
      withWriteRetry(
          [&] { builders[i].write(fileNames_[i], i == 0 ? kind : OutputFile::Kind::Data); });
    }
  } else {
    IndexWrites writes(n);
    std::size_t started = 0;
    try {
      for (; started < n; ++started) {
        writes.writes[started].file.emplace(
            OutputFile::create(fileNames_[started], OutputFile::Kind::Data));
        writes.start(started, builders[started]);
      }
    } catch (...) {
      writes.keepWritten(started);
      throw;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0 && progress) progress(i);
      writes.finish(i, builders[i], fileNames_[i]);
    }
  }
  return nullptr;
}

}  // namespace tobrix::table
