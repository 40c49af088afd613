#include "runtime/table/sort/external_sort.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <system_error>

#include "runtime/table/io/little_endian.h"
#include "runtime/table/io/read_buffer.h"
#include "runtime/table/sort/key_compare.h"
#include "runtime/table/threads/helper_thread.h"

namespace tobrix::table {

namespace {

// Bytes of all merge buffers together, and the least one run gets.
constexpr std::size_t kMergeBudget = 4 * 1024 * 1024;
constexpr std::size_t kMinBuffer = 4096;
// Bytes of a sorted run written to the file at a time.
constexpr std::size_t kPieceBytes = 256 * 1024;
// A reader that reads its entries once gives their room back this many
// bytes at a time at least.
constexpr std::uint64_t kLetGoAtLeast = 256 * 1024;

std::uint64_t prefixOf(const char* key, std::size_t keySize) {
  std::uint64_t prefix = 0;
  if (keySize >= 8) {
    std::memcpy(&prefix, key, 8);
    if constexpr (std::endian::native == std::endian::little) prefix = __builtin_bswap64(prefix);
    return prefix;
  }
  const auto* k = reinterpret_cast<const unsigned char*>(key);
  for (std::size_t b = 0; b < 8; ++b) prefix = (prefix << 8) | (b < keySize ? k[b] : 0);
  return prefix;
}

// The order of entries: by key, then by record, then as they came in (by
// `at`: their place in a run, or their run). The prefixes are the first key
// bytes, so only the rest may need a look; `keyOf` finds an item's key.
template <typename Item, typename KeyOf>
inline bool comesBefore(const Item& a, const Item& b, std::size_t keySize, const KeyOf& keyOf) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  if (keySize > 8) {
    const int c = compareKeys(keyOf(a) + 8, keyOf(b) + 8, keySize - 8);
    if (c != 0) return c < 0;
  }
  const auto recnoThenAt = [](const Item& i) { return std::uint64_t{i.recno} << 32 | i.at; };
  return recnoThenAt(a) < recnoThenAt(b);
}

// Groups smaller than this are sorted by comparison; radix passes cost a
// count of every byte value.
constexpr std::size_t kRadixAtLeast = 256;

// Stable sort of `n` items by their prefixes, in one pass for each prefix
// byte that is not the same in all of them; `scratch` has room for `n`.
template <typename Item>
void radixSortByPrefix(Item* items, Item* scratch, std::size_t n) {
  std::size_t counts[8][256] = {};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t p = items[i].prefix;
    for (int b = 0; b < 8; ++b) ++counts[b][(p >> (8 * b)) & 0xFF];
  }
  Item* from = items;
  Item* to = scratch;
  for (int b = 0; b < 8; ++b) {
    std::size_t* count = counts[b];
    if (count[(from[0].prefix >> (8 * b)) & 0xFF] == n) continue;  // one value: nothing to do
    std::size_t at = 0;
    for (int v = 0; v < 256; ++v) {
      const std::size_t c = count[v];
      count[v] = at;
      at += c;
    }
    for (std::size_t i = 0; i < n; ++i) to[count[(from[i].prefix >> (8 * b)) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != items) std::copy(from, from + n, items);
}

// Sorts items whose keys (in `base`, at their `at`) agree in the first
// `depth` bytes and whose prefixes hold the key's next bytes: by prefix,
// then each group of equal prefixes on the next eight bytes, and so on;
// where the keys end, by record and as they came in. Entries come in their
// order of adding, which radix passes keep, so most groups whose keys are
// all the same are in order already.
template <typename Item>
void sortItems(Item* items, Item* scratch, std::size_t n, std::size_t depth, const char* base,
               std::size_t keySize) {
  if (n < 2) return;
  const std::size_t rest = keySize > depth + 8 ? keySize - depth - 8 : 0;
  auto before = [base, depth, rest](const Item& a, const Item& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (rest > 0) {
      const int c = compareKeys(base + a.at + depth + 8, base + b.at + depth + 8, rest);
      if (c != 0) return c < 0;
    }
    return (std::uint64_t{a.recno} << 32 | a.at) < (std::uint64_t{b.recno} << 32 | b.at);
  };
  if (n < kRadixAtLeast) {
    if (!std::is_sorted(items, items + n, before)) std::sort(items, items + n, before);
    return;
  }
  radixSortByPrefix(items, scratch, n);
  for (std::size_t first = 0; first < n;) {
    std::size_t last = first + 1;
    while (last < n && items[last].prefix == items[first].prefix) ++last;
    Item* group = items + first;
    const std::size_t size = last - first;
    if (size > 1 && rest > 0) {
      for (std::size_t i = 0; i < size; ++i) {
        group[i].prefix = prefixOf(base + group[i].at + depth + 8, rest);
      }
      sortItems(group, scratch, size, depth + 8, base, keySize);
    } else if (size > 1) {
      if (!std::is_sorted(group, group + size, before)) std::sort(group, group + size, before);
    }
    first = last;
  }
}

}  // namespace

struct ExternalSort::Shared {
  std::mutex mutex;
  std::condition_variable sorted;  // a run of this sorter is put aside
  SpillFile spill;
  std::deque<PutAside> putAside;  // in the order the runs were filled
  std::size_t sorting = 0;        // runs handed to the threads, not yet put aside
};

ExternalSort::ExternalSort(std::size_t keySize, bool carries, std::size_t runBudget,
                           SortThreads* threads)
    : keySize_(keySize),
      carries_(carries),
      runBudget_(runBudget),
      threads_(threads),
      shared_(std::make_unique<Shared>()) {}

ExternalSort::ExternalSort(ExternalSort&&) noexcept = default;

ExternalSort::~ExternalSort() {
  if (!shared_) return;
  {
    // Runs still on the threads (an add that raised) are waited for.
    std::unique_lock lock(shared_->mutex);
    shared_->sorted.wait(lock, [&] { return shared_->sorting == 0; });
  }
  if (threads_ && run_) threads_->giveBack(std::move(run_));
}

void ExternalSort::startRun() {
  run_ = threads_ ? threads_->takeRun() : std::make_unique<Run>();
  // Room for a whole run at once: growing it would hold it twice.
  run_->bytes.reserve(runBudget_ + kPieceBytes);
  run_->items.reserve(runBudget_ / (2 * sizeof(Item) + keySize_ + 4) + 1);
}

void ExternalSort::add(std::string_view key, std::uint32_t recno, std::string_view carried) {
  if (!run_) startRun();
  Run& run = *run_;
  auto& bytes = run.bytes;
  const std::size_t offset = bytes.size();
  bytes.resize(offset + keySize_ + 4 + (carries_ ? 4 + carried.size() : 0));
  char* entry = bytes.data() + offset;
  std::memcpy(entry, key.data(), keySize_);
  writeLe32(entry + keySize_, recno);
  if (carries_) {
    writeLe32(entry + keySize_ + 4, static_cast<std::uint32_t>(carried.size()));
    if (!carried.empty()) std::memcpy(entry + keySize_ + 8, carried.data(), carried.size());
  }
  run.items.push_back(
      Item{prefixOf(key.data(), keySize_), recno, static_cast<std::uint32_t>(offset)});
  ++count_;
  if (run.memory() >= runBudget_) handOver();
}

// A full run is sorted and put aside: here, or on a thread while the next
// one fills.
void ExternalSort::handOver() {
  Shared& shared = *shared_;
  if (!threads_) {
    run_->sort(keySize_);
    shared.putAside.emplace_back();
    putAside(*run_, shared.putAside.back());
    run_->clear();
    return;
  }
  PutAside* slot;
  {
    std::lock_guard lock(shared.mutex);
    slot = &shared.putAside.emplace_back();
    ++shared.sorting;
  }
  threads_->submit(SortThreads::Job{this, std::move(run_), slot});
}

// An entry as stored, with what it carries when `carried`.
std::size_t ExternalSort::entrySize(const char* entry, bool carried) const {
  return keySize_ + 4 + (carried ? 4 + readLe32(entry + keySize_ + 4) : 0);
}

void ExternalSort::Run::sort(std::size_t keySize) {
  scratch.resize(items.size());
  sortItems(items.data(), scratch.data(), items.size(), 0, bytes.data(), keySize);
}

void ExternalSort::Run::clear() {
  bytes.clear();
  items.clear();
}

// The sorted run goes to the file a piece at a time, so that it is not
// held twice; a sorter that carries puts its keys alone after it. When the
// file cannot take them, they stay in memory whole; runs already in the
// file are good, since each is written before it counts. With threads, the
// caller holds the shared lock: a run's pieces follow one another in the
// file.
void ExternalSort::putAside(Run& run, PutAside& into) {
  store(run, false, into.entries);
  if (carries_) store(run, true, into.keys);
}

void ExternalSort::store(const Run& run, bool keysOnly, Stored& into) {
  const bool carried = carries_ && !keysOnly;
  SpillFile& spill = shared_->spill;
  std::vector<char> piece;
  piece.reserve(kPieceBytes);
  std::uint64_t first = 0;
  std::uint64_t bytes = 0;
  bool written = true;
  auto flush = [&] {
    std::uint64_t at = 0;
    written = written && spill.append(piece.data(), piece.size(), at);
    if (bytes == 0) first = at;
    bytes += piece.size();
    piece.clear();
  };
  for (const Item& item : run.items) {
    const char* entry = run.bytes.data() + item.at;
    const std::size_t size = entrySize(entry, carried);
    if (!piece.empty() && piece.size() + size > kPieceBytes) flush();
    piece.insert(piece.end(), entry, entry + size);
    if (!written) break;
  }
  if (written) flush();
  if (written) {
    into.offset = first;
    into.bytes = bytes;
  } else {
    std::vector<char> held;
    held.reserve(run.bytes.size());
    for (const Item& item : run.items) {
      const char* entry = run.bytes.data() + item.at;
      held.insert(held.end(), entry, entry + entrySize(entry, carried));
    }
    into.bytes = held.size();
    into.held = std::move(held);
  }
}

bool ExternalSort::merges() const { return !shared_->putAside.empty(); }

void ExternalSort::finish() {
  if (finished_) return;
  finished_ = true;
  Shared& shared = *shared_;
  if (shared.putAside.empty()) {
    // Everything fits in one run: it is sorted here and read from memory.
    if (!run_) {
      run_ = std::make_unique<Run>();
    } else if (threads_) {
      threads_->keep();
    }
    threads_ = nullptr;
    run_->sort(keySize_);
    std::vector<Item>().swap(run_->scratch);
    return;
  }
  if (run_ && !run_->items.empty()) handOver();
  std::unique_lock lock(shared.mutex);
  shared.sorted.wait(lock, [&] { return shared.sorting == 0; });
  lock.unlock();
  if (run_ && threads_) threads_->giveBack(std::move(run_));
  run_.reset();
  threads_ = nullptr;
}

SortThreads::SortThreads(unsigned threads, std::size_t runs) : count_(threads), maxRuns_(runs) {}

SortThreads::~SortThreads() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

// Waits while all runs are in use, unless none of them is being sorted:
// then none would come free, and this one is needed to go on.
std::unique_ptr<SortThreads::Run> SortThreads::takeRun() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !free_.empty() || runs_ < maxRuns_ || sorting_ == 0; });
  if (!free_.empty()) {
    std::unique_ptr<Run> run = std::move(free_.back());
    free_.pop_back();
    return run;
  }
  ++runs_;
  return std::make_unique<Run>();
}

void SortThreads::giveBack(std::unique_ptr<Run> run) {
  run->clear();
  {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(run));
  }
  changed_.notify_all();
}

// A run a sorter keeps to be read from: it no longer counts here.
void SortThreads::keep() {
  {
    std::lock_guard lock(mutex_);
    --runs_;
  }
  changed_.notify_all();
}

// The threads start with the first full run: a table whose keys fit in
// one run needs none.
void SortThreads::submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (threads_.empty() && !inLine_) {
      try {
        for (unsigned t = 0; t < count_; ++t) {
          threads_.push_back(startHelperThread([this] { work(); }));
        }
      } catch (const std::system_error&) {
        // Fewer threads to be had: those started do the work, and with
        // none it is done here.
        inLine_ = threads_.empty();
      }
    }
    if (!inLine_) {
      queue_.push_back(std::move(job));
      ++sorting_;
    }
  }
  // Only the thread that hands runs over sets inLine_.
  if (inLine_) return perform(job);
  changed_.notify_all();
}

void SortThreads::perform(Job& job) {
  ExternalSort& sort = *job.sort;
  job.run->sort(sort.keySize_);
  {
    // Told under the lock: once it is released, the sorter may be gone.
    std::lock_guard lock(sort.shared_->mutex);
    sort.putAside(*job.run, *job.slot);
    --sort.shared_->sorting;
    sort.shared_->sorted.notify_all();
  }
  giveBack(std::move(job.run));
}

void SortThreads::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    perform(job);
    {
      std::lock_guard lock(mutex_);
      --sorting_;
    }
    changed_.notify_all();
  }
}

ExternalSort::Reader::Reader(const ExternalSort& sort, Part part, bool once)
    : sort_(&sort),
      carried_(sort.carries_ && part == Whole),
      once_(once),
      merging_(!sort.shared_->putAside.empty()) {
  if (!merging_) return;
  const std::deque<PutAside>& putAside = sort.shared_->putAside;
  const std::size_t buffer = std::max(kMinBuffer, kMergeBudget / putAside.size());
  sources_.resize(putAside.size());
  for (std::size_t r = 0; r < sources_.size(); ++r) {
    const Stored& run = sort.carries_ && !carried_ ? putAside[r].keys : putAside[r].entries;
    Source& source = sources_[r];
    if (run.held.empty()) {
      source.offset = source.keptFrom = run.offset;
      source.unread = run.bytes;
      source.buffer.resize(kReadLine +
                           static_cast<std::size_t>(std::min<std::uint64_t>(buffer, run.bytes)));
      source.data = source.buffer.data();
    } else {
      source.data = run.held.data();
      source.end = run.held.size();
    }
  }
  for (std::uint32_t r = 0; r < sources_.size(); ++r) {
    if (haveEntry(sources_[r])) heap_.push_back(headOf(r));
  }
  std::make_heap(heap_.begin(), heap_.end(),
                 [this](const Head& a, const Head& b) { return comesAfter(a, b); });
}

// Makes `bytes` bytes from the current entry on available, reading on from
// the file; false when the run holds no more.
bool ExternalSort::Reader::ensure(Source& source, std::size_t bytes) {
  if (source.end - source.at >= bytes) return true;
  if (source.unread == 0) return false;
  ReadBuffer& buffer = source.buffer;
  // What is left moves to the front, so far in that the bytes read after
  // it come at their offset's place in a line (see ReadBuffer).
  const std::size_t left = source.end - source.at;
  const std::size_t at = (leadOf(source.offset) + kReadLine - left % kReadLine) % kReadLine;
  if (buffer.size() < at + bytes) buffer.resize(at + bytes);  // bytes > left
  std::memmove(buffer.data() + at, buffer.data() + source.at, left);
  source.at = at;
  source.end = at + left;
  source.data = buffer.data();
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(source.unread, buffer.size() - source.end));
  const SpillFile& spill = sort_->shared_->spill;
  spill.read(buffer.data() + source.end, want, source.offset);
  if (once_ && source.offset - source.keptFrom >= kLetGoAtLeast) {
    // The pages wholly read go; the one the next read starts in stays.
    spill.letGo(source.keptFrom, source.offset);
    source.keptFrom = source.offset / SpillFile::kPage * SpillFile::kPage;
  }
  source.offset += want;
  source.unread -= want;
  source.end += want;
  return source.end - source.at >= bytes;
}

// True when the run's current entry is whole in its buffer.
bool ExternalSort::Reader::haveEntry(Source& source) {
  const std::size_t head = sort_->keySize_ + 4 + (carried_ ? 4 : 0);
  if (!ensure(source, head)) return false;
  return ensure(source, sort_->entrySize(source.data + source.at, carried_));
}

ExternalSort::Reader::Head ExternalSort::Reader::headOf(std::uint32_t source) const {
  const char* entry = sources_[source].data + sources_[source].at;
  const std::size_t keySize = sort_->keySize_;
  Head head{};
  for (std::size_t w = 0; w < kHeadWords && 8 * w < keySize; ++w) {
    head.words[w] = prefixOf(entry + 8 * w, keySize - 8 * w);
  }
  head.recno = readLe32(entry + keySize);
  head.source = source;
  return head;
}

// Heap order: the run whose entry comes first must be on top of the
// max-heap, so this says "a's entry comes after b's": by key, then by
// record, then by run, as the runs themselves are ordered.
bool ExternalSort::Reader::comesAfter(const Head& a, const Head& b) const {
  for (std::size_t w = 0; w < kHeadWords; ++w) {
    if (a.words[w] != b.words[w]) return a.words[w] > b.words[w];
  }
  const std::size_t keySize = sort_->keySize_;
  if (keySize > 8 * kHeadWords) {
    const Source& x = sources_[a.source];
    const Source& y = sources_[b.source];
    const int c = compareKeys(x.data + x.at + 8 * kHeadWords, y.data + y.at + 8 * kHeadWords,
                              keySize - 8 * kHeadWords);
    if (c != 0) return c > 0;
  }
  const auto recnoThenSource = [](const Head& h) {
    return std::uint64_t{h.recno} << 32 | h.source;
  };
  return recnoThenSource(a) > recnoThenSource(b);
}

void ExternalSort::Reader::take(const char* entry) {
  const std::size_t keySize = sort_->keySize_;
  entry_ = entry;
  recno_ = readLe32(entry + keySize);
  carriedBytes_ = carried_ ? std::string_view(entry + keySize + 8, readLe32(entry + keySize + 4))
                           : std::string_view();
}

bool ExternalSort::Reader::next() {
  if (again_) {
    again_ = false;
    return entry_ != nullptr;
  }
  if (!merging_) {
    const Run& run = *sort_->run_;
    if (inMemory_ >= run.items.size()) return false;
    take(run.bytes.data() + run.items[inMemory_++].at);
    return true;
  }
  auto later = [this](const Head& a, const Head& b) { return comesAfter(a, b); };
  // The entry taken last stays in its buffer until now.
  if (havePending_) {
    Source& source = sources_[pending_];
    source.at += sort_->entrySize(source.data + source.at, carried_);
    if (haveEntry(source)) {
      heap_.push_back(headOf(pending_));
      std::push_heap(heap_.begin(), heap_.end(), later);
    }
    havePending_ = false;
  }
  if (heap_.empty()) return false;
  std::pop_heap(heap_.begin(), heap_.end(), later);
  pending_ = heap_.back().source;
  heap_.pop_back();
  havePending_ = true;
  take(sources_[pending_].data + sources_[pending_].at);
  return true;
}

}  // namespace tobrix::table
