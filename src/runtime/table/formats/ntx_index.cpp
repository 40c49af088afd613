/*
 * Walks the keys of an NTX index in order, reading pages as needed. Opening checks the header;
 * page() then loads, checks and caches pages for the cursor, which keeps its path from the root as
 * page offsets and indexes, since cached pages may be replaced. first, last and seek rebuild that
 * path and must come before next or prev. The settle functions then climb to a page with a key on
 * the wanted side and copy it out; an empty path means no position.
 */
#include "runtime/table/formats/ntx_index.h"

#include <cstring>

#include "runtime/table/io/file_damaged.h"
#include "runtime/table/io/little_endian.h"

namespace tobrix::table {

namespace {
constexpr std::size_t kCachePages = 32;
// A longer path counts as damage, which also ends a descent through child offsets that form a
// loop.
constexpr std::size_t kMaxDepth = 32;
}  // namespace

std::unique_ptr<NtxIndex> NtxIndex::open(std::string_view name) {
  std::unique_ptr<NtxIndex> index;
  withRetry([&] { index = std::make_unique<NtxIndex>(File::openExisting(name, false)); });
  return index;
}

void NtxIndex::corrupted() const {
  throw FileDamaged(ErrorKind::IndexCorrupted, std::string(), "index file corrupted: " + name());
}

NtxIndex::NtxIndex(File file) : file_(std::move(file)) {
  fileSize_ = file_.size();
  unsigned char head[ntx::kPageSize];
  if (fileSize_ < 2 * ntx::kPageSize) corrupted();
  file_.readAt(0, head, sizeof head, sizeof head);
  header_.signature = readLe16(head + ntx::kSignatureOffset);
  header_.version = readLe16(head + ntx::kVersionOffset);
  header_.root = readLe32(head + ntx::kRootOffset);
  header_.freePage = readLe32(head + ntx::kFreeOffset);
  header_.itemSize = readLe16(head + ntx::kItemSizeOffset);
  header_.keySize = readLe16(head + ntx::kKeySizeOffset);
  header_.decimals = readLe16(head + ntx::kDecimalsOffset);
  header_.maxKeys = readLe16(head + ntx::kMaxKeysOffset);
  header_.halfKeys = readLe16(head + ntx::kHalfKeysOffset);
  const char* expr = reinterpret_cast<const char*>(head + ntx::kExpressionOffset);
  // The expression may fill all 256 bytes with no terminator, so the length is bounded.
  header_.expression.assign(expr, strnlen(expr, ntx::kExpressionSize));
  header_.unique = head[ntx::kUniqueOffset] != 0;

  // The offset table follows the 2-byte count and has one entry more than there are keys, for the
  // item holding the rightmost child. With maxKeys 50 it ends at 2 + 2 * 51 = 104, and one item
  // must still fit behind it.
  const std::size_t tableEnd = 2 + 2 * (static_cast<std::size_t>(header_.maxKeys) + 1);
  if ((header_.signature != ntx::kSignature && header_.signature != ntx::kOldSignature) ||
      header_.keySize < 1 || header_.keySize > ntx::kMaxKeySize ||
      header_.itemSize != header_.keySize + ntx::kItemHeader || header_.maxKeys < 1 ||
      tableEnd + header_.itemSize > ntx::kPageSize || header_.maxKeys + 1u > Page{}.slots.size() ||
      header_.root % ntx::kPageSize != 0 || header_.root < ntx::kPageSize ||
      header_.root + ntx::kPageSize > fileSize_ || header_.expression.empty()) {
    corrupted();
  }
  stepLimit_ = (fileSize_ / ntx::kPageSize + 1) * (header_.maxKeys + 1u) * 2 + 16;
  // Sized once: each loaded Page points into its own slot's data, and growing the vector would
  // leave those pointers dangling.
  cache_.resize(kCachePages);
}

std::uint32_t NtxIndex::Page::child(int i) const { return readLe32(item(i)); }
std::uint32_t NtxIndex::Page::recno(int i) const { return readLe32(item(i) + 4); }
std::string_view NtxIndex::Page::key(int i, std::size_t keySize) const {
  return std::string_view(reinterpret_cast<const char*>(item(i) + 8), keySize);
}
const unsigned char* NtxIndex::Page::item(int i) const {
  return bytes + slots[static_cast<std::size_t>(i)];
}

const NtxIndex::Page& NtxIndex::page(std::uint32_t offset) {
  CachedPage* victim = &cache_[0];
  for (CachedPage& c : cache_) {
    if (c.valid && c.page.offset == offset) {
      c.used = ++clock_;
      return c.page;
    }
    if (!c.valid || c.used < victim->used) victim = &c;
  }
  if (offset % ntx::kPageSize != 0 || offset < ntx::kPageSize ||
      offset + ntx::kPageSize > fileSize_) {
    corrupted();
  }
  // Cleared first, so that a failed read or check below leaves no half-filled slot for a later
  // call to match.
  victim->valid = false;
  // In the file when it was opened: a page not there now is a read error.
  file_.readAt(offset, victim->data.data(), ntx::kPageSize, ntx::kPageSize);
  Page& p = victim->page;
  p.offset = offset;
  p.bytes = victim->data.data();
  p.count = readLe16(p.bytes);
  if (p.count > header_.maxKeys) corrupted();
  // Runs to count inclusive, as the last slot carries the rightmost child. With 18-byte items an
  // offset of 1006 just fits, and item() can rely on these bounds.
  for (int s = 0; s <= p.count; ++s) {
    std::uint16_t at = readLe16(p.bytes + 2 + 2 * s);
    if (at < 2 || at + static_cast<std::size_t>(header_.itemSize) > ntx::kPageSize) corrupted();
    p.slots[static_cast<std::size_t>(s)] = at;
  }
  victim->valid = true;
  victim->used = ++clock_;
  return p;
}

void NtxCursor::push(std::uint32_t page, int index) {
  if (stack_.size() >= kMaxDepth) index_.corrupted();
  stack_.push_back(Step{page, index});
}

void NtxCursor::countStep() {
  if (++steps_ > index_.stepLimit()) index_.corrupted();
}

// Pushes the path to the leftmost entry below `page`.
void NtxCursor::descendFirst(std::uint32_t offset) {
  for (;;) {
    push(offset, 0);
    const NtxIndex::Page& p = index_.page(offset);
    std::uint32_t child = p.child(0);
    if (child == 0) return;
    offset = child;
  }
}

// Pushes the path to the rightmost entry below `page`, leaving the leaf's
// index one past its last key.
void NtxCursor::descendLast(std::uint32_t offset) {
  for (;;) {
    const NtxIndex::Page& p = index_.page(offset);
    int n = p.count;
    std::uint32_t child = p.child(n);
    push(offset, n);
    if (child == 0) {
      // An interior page must also have a child right of its last key; a zero there means damage.
      if (n > 0 && p.child(0) != 0) index_.corrupted();
      return;
    }
    offset = child;
  }
}

// Climbs until the top of the path names a key; false at the end.
bool NtxCursor::settleForward() {
  // A page whose keys are used up is popped; its parent's index already names the key that follows
  // the child just left.
  while (!stack_.empty()) {
    const NtxIndex::Page& p = index_.page(stack_.back().page);
    if (stack_.back().index < p.count) {
      capture();
      return true;
    }
    stack_.pop_back();
  }
  return false;
}

// Steps the top of the path back one key, climbing while it is at the start.
bool NtxCursor::settleBackward() {
  while (!stack_.empty()) {
    if (stack_.back().index > 0) {
      --stack_.back().index;
      capture();
      return true;
    }
    stack_.pop_back();
  }
  return false;
}

void NtxCursor::capture() {
  const NtxIndex::Page& p = index_.page(stack_.back().page);
  recno_ = p.recno(stack_.back().index);
  key_.assign(p.key(stack_.back().index, index_.keySize()));
}

bool NtxCursor::first() {
  stack_.clear();
  steps_ = 0;
  descendFirst(index_.header().root);
  return settleForward();
}

bool NtxCursor::last() {
  stack_.clear();
  steps_ = 0;
  descendLast(index_.header().root);
  return settleBackward();
}

bool NtxCursor::next() {
  if (stack_.empty()) return false;
  countStep();
  Step& top = stack_.back();
  const NtxIndex::Page& p = index_.page(top.page);
  std::uint32_t child = p.child(top.index);
  // The key's right subtree hangs on the next index, so after the increment the parent names both
  // the child to enter and the key to return to.
  ++top.index;
  if (child != 0) {
    std::uint32_t right = p.child(top.index);
    if (right == 0) index_.corrupted();
    descendFirst(right);
  }
  return settleForward();
}

bool NtxCursor::prev() {
  if (stack_.empty()) return false;
  countStep();
  const Step top = stack_.back();
  const NtxIndex::Page& p = index_.page(top.page);
  std::uint32_t child = p.child(top.index);
  // Keys before an interior key lie in the child at its own index. descendLast leaves the leaf
  // index at count, and settleBackward steps it down to the last key.
  if (child != 0) descendLast(child);
  return settleBackward();
}

bool NtxCursor::seek(const KeyCompare& compare) {
  stack_.clear();
  steps_ = 0;
  std::uint32_t offset = index_.header().root;
  const std::size_t keySize = index_.keySize();
  for (;;) {
    const NtxIndex::Page& p = index_.page(offset);
    // Finds the first key on the page not before the sought one, or count if there is none; this
    // needs compare to follow the key order.
    int lo = 0, hi = p.count;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (compare(p.key(mid, keySize), p.recno(mid)) < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    std::uint32_t child = p.child(lo);
    bool leaf = p.child(0) == 0;
    push(offset, lo);
    if (leaf) break;
    if (child == 0) index_.corrupted();
    offset = child;
  }
  // If the leaf has no such key, climbing finds it: with 10 and 20 in the root and 12 and 14
  // between them, seeking 15 stops at index 2 of the leaf, pops it and lands on 20.
  return settleForward();
}

std::uint32_t NtxCursor::recno() const { return recno_; }
std::string_view NtxCursor::key() const { return key_; }

}  // namespace tobrix::table
