/*
 * Checks index files from both sides: the bytes that NtxBuilder and indexOn produce, and how a
 * work area reads files it did not write. The little-endian helpers read and patch raw bytes, and
 * LayoutCheck walks the page tree through them alone, so the writer is judged without help from
 * the reader under test. Reading is tested with a file that handMadeIndex assembles page by page,
 * then with copies of a good index that are each spoiled in one way and must end in the same
 * error. Pages are 1024 bytes throughout, with the header taking the first.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <set>

#include "runtime/table/formats/ntx_builder.h"
#include "runtime/table/formats/ntx_index.h"
#include "runtime/table/table_fixture.h"

namespace tobrix::table::testing {
namespace {

std::uint32_t le32(const std::string& b, std::size_t at) {
  // Each byte goes through unsigned char first: where char is signed, a byte such as 0x80 would
  // otherwise widen to a negative number and set all the higher bits of the result.
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
  // The cast keeps the low eight bits of each shift, so the lowest byte goes first whatever the
  // host's byte order: 1030 is stored as 06 04 00 00. The string must already reach past at + 3,
  // as nothing here makes it longer.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
void put16(std::string& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}

// A reader written from the layout alone, to check what our writer makes.
struct LayoutCheck {
  // Held by reference, so the string must outlive the checker; passing a temporary would leave
  // this dangling.
  const std::string& file;
  std::size_t keySize, itemSize, maxKeys;
  std::vector<std::pair<std::string, std::uint32_t>> entries;  // in-order walk
  std::set<std::size_t> leafDepths;
  std::size_t pages = 0;

  explicit LayoutCheck(const std::string& f) : file(f) {
    keySize = le16(file, 14);
    itemSize = le16(file, 12);
    maxKeys = le16(file, 18);
    walk(le32(file, 4), 1);
  }
  // An ASSERT that fails returns from this call only: callers further up the recursion go on with
  // their next child, and the constructor returns as usual. A test that needs a complete walk
  // therefore has to ask HasFatalFailure afterwards.
  void walk(std::uint32_t offset, std::size_t depth) {
    ASSERT_EQ(offset % 1024, 0u);
    ASSERT_LE(offset + 1024, file.size());
    ++pages;
    std::size_t n = le16(file, offset);
    ASSERT_LE(n, maxKeys);
    std::set<std::uint16_t> slots;
    // All maxKeys + 1 slots must point at an item of their own, even those beyond the n + 1 in
    // use. With 24 keys of 30 bytes the slot table ends at 2 + 2 * 25 = 52, so no item may start
    // before that.
    for (std::size_t s = 0; s <= maxKeys; ++s) {
      std::uint16_t at = le16(file, offset + 2 + 2 * s);
      ASSERT_GE(at, 2 + 2 * (maxKeys + 1));  // every slot filled, past the table
      ASSERT_LE(at + itemSize, 1024u);
      slots.insert(at);
    }
    ASSERT_EQ(slots.size(), maxKeys + 1);  // distinct
    auto item = [&](std::size_t i) { return offset + le16(file, offset + 2 + 2 * i); };
    // A child offset of zero marks a leaf, since offset 0 is the header and never a tree page.
    // Item 0 decides for the page, and the loop below holds the other used items to the same
    // answer.
    bool leaf = le32(file, item(0)) == 0;
    if (leaf) leafDepths.insert(depth);
    for (std::size_t i = 0; i <= n; ++i) {
      std::uint32_t child = le32(file, item(i));
      ASSERT_EQ(child == 0, leaf);
      if (!leaf) walk(child, depth + 1);
      // Child i holds the keys before key i, so adding the key after the descent gives key order.
      // Item n has only a child, the one for keys after the last, and adds no entry.
      if (i < n) entries.emplace_back(file.substr(item(i) + 8, keySize), le32(file, item(i) + 4));
    }
  }
};

class NtxTest : public TableTest {};

TEST_F(NtxTest, WrittenFilesFollowTheLayout) {
  // Enough keys for three levels of 30-byte keys (24 per page).
  std::vector<std::vector<std::string>> rows;
  // 7919 and 337 share no factor, so the 1000 rows run through all 337 names in a scrambled order
  // and each name occurs two or three times.
  for (int i = 0; i < 1000; ++i) rows.push_back({"name" + std::to_string((i * 7919) % 337)});
  makeTable("T", {field("NAME", 'C', 30)}, rows);
  WorkArea& area = use("T");
  area.indexOn("uppe(name)", path("NAME.NTX"));
  const std::string file = readFile(path("NAME.NTX"));

  EXPECT_EQ(le16(file, 0), 6);
  EXPECT_EQ(le16(file, 14), 30);
  EXPECT_EQ(le16(file, 12), 38);
  EXPECT_EQ(le16(file, 18), 24);  // largest even number <= 1022 / 40 - 1
  EXPECT_EQ(le16(file, 20), 12);
  EXPECT_EQ(le32(file, 8), 0u);  // no free page
  EXPECT_EQ(std::string(file.c_str() + 22), "uppe(name)");
  EXPECT_EQ(file[278], 0);
  EXPECT_EQ(file.size() % 1024, 0u);

  LayoutCheck check(file);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // Two levels hold at most 24 * 25 + 24 = 624 keys, so 1000 need a third. A set with one depth
  // also shows that the tree is balanced.
  EXPECT_EQ(check.leafDepths, std::set<std::size_t>{3});
  // The header accounts for the one page taken off; equality means that no page in the file is
  // left out of the tree.
  EXPECT_EQ(check.pages, file.size() / 1024 - 1);
  ASSERT_EQ(check.entries.size(), 1000u);
  EXPECT_TRUE(std::is_sorted(check.entries.begin(), check.entries.end()));
  EXPECT_EQ(check.entries.front().first, "NAME0" + std::string(25, ' '));

  // SEEK through three levels finds the first of equal keys, in record order.
  std::map<std::string, std::uint32_t> firstRecord;
  // emplace keeps the value already there, so each key retains the record number met first in the
  // walk, which is the lowest one as the entries are sorted by key and then by record.
  for (const auto& [key, recno] : check.entries) firstRecord.emplace(key, recno);
  for (const auto& [key, recno] : firstRecord) {
    // The key is cut at its first blank. Blanks sort before digits, so NAME1 padded with blanks
    // comes ahead of NAME10 and is still the first match for the shorter text.
    ASSERT_TRUE(area.seek(Value::character(key.substr(0, key.find(' '))))) << key;
    EXPECT_EQ(area.recno(), recno) << key;
  }
}

TEST_F(NtxTest, SizesPerKeyLength) {
  for (int keySize : {1, 8, 10, 30, 100, 250}) {
    NtxBuilder builder("k", keySize, 0);
    for (std::uint32_t r = 1; r <= 300; ++r) {
      builder.add(std::string(static_cast<std::size_t>(keySize), static_cast<char>('A' + r % 26)),
                  r);
    }
    const std::string file = builder.build();
    // A key costs its own bytes, 8 for child and record number, and 2 for its slot; one item is
    // set aside for the last child, and the result is rounded down to even. For 1 byte: 1022 / 11
    // - 1 = 91, so 90; for 250 bytes: 1022 / 260 - 1 = 2.
    int expectMax = 1022 / (keySize + 10) - 1;
    expectMax -= expectMax % 2;
    EXPECT_EQ(le16(file, 18), expectMax) << keySize;
    LayoutCheck check(file);
    EXPECT_EQ(check.entries.size(), 300u) << keySize;
    EXPECT_EQ(check.leafDepths.size(), 1u) << keySize;
    EXPECT_TRUE(std::is_sorted(check.entries.begin(), check.entries.end())) << keySize;
  }
}

// The size a file will have is known before it is written (its room is
// taken first), at every count around a page's, a level's and a child's
// worth of keys, where the pages are shared out unevenly.
TEST_F(NtxTest, TheFileSizeIsKnownBeforeTheFileIsWritten) {
  for (int keySize : {8, 100, 250}) {
    const auto maxKeys =
        static_cast<std::size_t>(ntx::maxKeysFor(static_cast<std::size_t>(keySize)));
    // The keys in a full tree of two levels: maxKeys + 1 full leaves and a full root. For 250-byte
    // keys that is 2 * 3 + 2 = 8, so a ninth key needs a third level.
    const std::size_t level = maxKeys * (maxKeys + 1) + maxKeys;
    std::set<std::size_t> counts{0, 1, 2, 1000, 2345};
    // 2 * maxKeys + 1 is two full leaves with one key between them in the root.
    for (std::size_t around : {maxKeys, 2 * maxKeys + 1, level, level + 1, level * 2 + 7}) {
      for (std::size_t c = around - 1; c <= around + 1; ++c) counts.insert(c);
    }
    for (std::size_t count : counts) {
      NtxBuilder builder("k", keySize, 0);
      for (std::uint32_t r = 1; r <= count; ++r) {
        builder.add(std::string(static_cast<std::size_t>(keySize), static_cast<char>('A' + r % 26)),
                    r);
      }
      EXPECT_EQ(builder.fileSize(), builder.build().size()) << keySize << " " << count;
    }
  }
}

// Pairs sorted in runs that are merged give the very file one sort in
// memory gives: equal keys from different runs stay in record order. When
// the temporary file fills up part way, the runs it could not take stay in
// memory and the file is the same again.
TEST_F(NtxTest, RunsMergedGiveTheSameFileAsOneSort) {
  auto fill = [](NtxBuilder& builder, int keySize) {
    // The seed is fixed, so every builder gets the same pairs. Only 20 * 3 = 60 different keys
    // come out for 2000 records, which puts equal keys into many runs.
    std::uint32_t seed = 7;
    for (std::uint32_t r = 1; r <= 2000; ++r) {
      seed = seed * 1103515245u + 12345u;
      std::string key(static_cast<std::size_t>(keySize), ' ');
      key[0] = static_cast<char>('A' + (seed >> 16) % 20);
      key[1] = static_cast<char>('0' + (seed >> 8) % 3);
      builder.add(key, r);
    }
  };
  for (int keySize : {4, 12}) {
    NtxBuilder whole("k", keySize, 0);
    fill(whole, keySize);
    const std::string expected = whole.build();
    // For 4-byte keys this is 168 bytes, against 8000 bytes of key text alone, so the pairs cannot
    // all be held as one run.
    const std::size_t runBudget = 7 * (static_cast<std::size_t>(keySize) + 20);
    NtxBuilder runs("k", keySize, 0, runBudget);
    fill(runs, keySize);
    EXPECT_EQ(runs.build(), expected) << keySize;

    NtxBuilder cramped("k", keySize, 0, runBudget);
    {
      // The limit ends with this block, so it is in force while pairs are added but not during
      // build().
      FileSizeLimit limit(4096);
      fill(cramped, keySize);
    }
    EXPECT_EQ(cramped.build(), expected) << keySize;
  }
}

// Writes an index the way another tool might: small pages, pages in no
// particular order, items stored in reverse slot order, and a free page.
std::string handMadeIndex(const std::vector<std::pair<std::string, std::uint32_t>>& sorted) {
  const std::size_t keySize = 10, itemSize = 18, maxKeys = 2;
  std::vector<std::string> pages;  // page bodies; their place is decided at the end
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> childRefs;  // (slot, page)
  std::function<std::size_t(std::size_t, std::size_t)> make = [&](std::size_t lo, std::size_t hi) {
    std::size_t n = hi - lo;
    // The filler is not zero, so a reader that looks at bytes outside the count, slots and items
    // gets nonsense instead of a harmless 0.
    std::string page(1024, '\x55');
    std::vector<std::pair<std::size_t, std::size_t>> refs;
    std::vector<std::size_t> keys, children;
    if (n <= maxKeys) {
      for (std::size_t i = lo; i < hi; ++i) keys.push_back(i);
    } else if (n < 5) {
      std::size_t a = lo + (n - 1) / 2;
      children = {make(lo, a), make(a + 1, hi)};
      keys = {a};
    } else {
      // Two keys are taken out as separators and the rest is shared among three children. For 45
      // keys that gives 14, 14 and 15, and going on this way puts all leaves on the fourth level.
      std::size_t a = lo + (n - 2) / 3, b = a + 1 + (n - 2 - (n - 2) / 3) / 2;
      children = {make(lo, a), make(a + 1, b), make(b + 1, hi)};
      keys = {a, b};
    }
    put16(page, 0, static_cast<std::uint16_t>(keys.size()));
    for (std::size_t s = 0; s <= maxKeys; ++s) {
      // Slot 0 points at byte 44, slot 1 at 26 and slot 2 at 8, so only the slot table gives the
      // key order.
      std::size_t at = 2 + 2 * (maxKeys + 1) + (maxKeys - s) * itemSize;  // reversed
      put16(page, 2 + 2 * s, static_cast<std::uint16_t>(at));
      put32(page, at, 0);
      if (s < keys.size()) {
        put32(page, at + 4, sorted[keys[s]].second);
        std::memcpy(page.data() + at + 8, sorted[keys[s]].first.data(), keySize);
      }
      if (!children.empty() && s <= keys.size()) refs.emplace_back(at, children[s]);
    }
    // A page is added after its children, so the root is the last tree page made. Child links are
    // kept as page numbers until the offsets are known.
    pages.push_back(page);
    childRefs.push_back(refs);
    return pages.size() - 1;
  };
  std::size_t root = make(0, sorted.size());
  pages.push_back(std::string(1024, '\x77'));  // a free page
  std::size_t freePage = pages.size() - 1;
  // Place pages in reverse order of making: the root comes first.
  std::vector<std::uint32_t> offset(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // The free page, made last, lands at 1024 and the root at 2048; page 0 ends the file.
    offset[i] = static_cast<std::uint32_t>(1024 * (pages.size() - i));
  }
  // The free page is left out: it has no entry in childRefs.
  for (std::size_t p = 0; p + 1 < pages.size(); ++p) {
    for (auto [at, child] : childRefs[p]) put32(pages[p], at, offset[child]);
  }
  std::string file(1024 * (pages.size() + 1), '\0');
  put16(file, 0, 6);
  put16(file, 2, 41);
  put32(file, 4, offset[root]);
  put32(file, 8, offset[freePage]);
  put16(file, 12, itemSize);
  put16(file, 14, keySize);
  put16(file, 18, maxKeys);
  put16(file, 20, 1);
  std::memcpy(file.data() + 22, "uppe(name)", 10);
  for (std::size_t p = 0; p < pages.size(); ++p) file.replace(offset[p], 1024, pages[p]);
  return file;
}

TEST_F(NtxTest, IndexesMadeElsewhereReadCorrectly) {
  // Names K00..K39 stored in a scrambled record order, some twice.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::pair<std::string, std::uint32_t>> sorted;
  for (std::uint32_t r = 1; r <= 45; ++r) {
    char name[8];
    // 17 and 40 share no factor, so records 1 to 40 get different names and 41 to 45 repeat those
    // of 1 to 5: K17 belongs to records 1 and 41.
    std::snprintf(name, sizeof name, "K%02u", (r * 17) % 40);
    rows.push_back({name});
    sorted.emplace_back(std::string(name) + std::string(7, ' '), r);
  }
  std::sort(sorted.begin(), sorted.end());
  makeTable("T", {field("NAME", 'C', 10)}, rows);
  writeFile(path("HAND.NTX"), handMadeIndex(sorted));

  WorkArea& area = use("T");
  area.setIndex(path("HAND"));
  std::vector<std::uint32_t> forward, backward;
  for (area.goTop(); !area.eof(); area.skip()) forward.push_back(area.recno());
  for (area.goBottom(); !area.bof(); area.skip(-1)) backward.push_back(area.recno());
  std::vector<std::uint32_t> expected;
  for (auto& e : sorted) expected.push_back(e.second);
  EXPECT_EQ(forward, expected);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, expected);

  for (const auto& e : sorted) {
    // SEEK stops at the first of equal keys, so the second of a pair is not looked up. The test
    // for the front keeps &e - 1 inside the vector.
    if (&e != &sorted.front() && e.first == (&e - 1)->first) continue;
    area.seek(Value::character(e.first.substr(0, 3)));
    EXPECT_TRUE(area.found()) << e.first;
    EXPECT_EQ(area.recno(), e.second) << e.first;
  }
  // From any record, SKIP goes on in key order.
  area.goTo(sorted[20].second);
  // sorted[20] is record 41, the second K17. Finding its place by key alone would stop at record
  // 1, and this skip would then give 41 again instead of K18.
  area.skip();
  EXPECT_EQ(area.recno(), sorted[21].second);
  area.skip(-2);
  EXPECT_EQ(area.recno(), sorted[19].second);
}

TEST_F(NtxTest, DamagedIndexFilesAreReportedNotRead) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 100; ++i) rows.push_back({"n" + std::to_string(i)});
  makeTable("T", {field("NAME", 'C', 30)}, rows);
  use("T").indexOn("name", path("GOOD.NTX"));
  const std::string good = readFile(path("GOOD.NTX"));
  const std::uint32_t root = le32(good, 4);
  // 100 keys do not fit a page of 24, so the root is an inner page and its first item leads to a
  // leaf.
  const std::uint32_t firstChild = le32(good, root + le16(good, root + 2));

  struct Damage {
    const char* what;
    std::function<void(std::string&)> apply;
  };
  // The offsets are chosen to break one rule each: 1030 and 3000 are no multiples of 1024, and an
  // item of 38 bytes starting at 1020 would run past its page. The two links that lead back to
  // their own page would keep an unguarded walk going without end.
  const Damage damages[] = {
      {"short file", [](std::string& f) { f.resize(1500); }},
      {"empty file", [](std::string& f) { f.clear(); }},
      {"signature", [](std::string& f) { put16(f, 0, 9); }},
      {"root not on a page", [](std::string& f) { put32(f, 4, 1030); }},
      {"root past the end", [&](std::string& f) { put32(f, 4, 1024 * 5000); }},
      {"root is the header", [](std::string& f) { put32(f, 4, 0); }},
      {"key size zero", [](std::string& f) { put16(f, 14, 0); }},
      {"item size wrong", [](std::string& f) { put16(f, 12, 7); }},
      {"too many keys per page", [](std::string& f) { put16(f, 18, 400); }},
      {"count above max", [&](std::string& f) { put16(f, root, 60000); }},
      {"slot past the page", [&](std::string& f) { put16(f, root + 2, 1020); }},
      {"child off the pages", [&](std::string& f) { put32(f, root + le16(f, root + 2), 3000); }},
      {"child is itself", [&](std::string& f) { put32(f, root + le16(f, root + 2), root); }},
      {"leaf turned inner",
       [&](std::string& f) { put32(f, firstChild + le16(f, firstChild + 2), firstChild); }},
      {"no expression", [](std::string& f) { f[22] = '\0'; }},
      {"cut after the root", [&](std::string& f) { f.resize(root); }},
  };
  WorkArea& area = use("T");
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::string bad = good;
    d.apply(bad);
    writeFile(path("BAD.NTX"), bad);
    // Damage may show on opening, during a walk or in the seek; any of these will do, as long as
    // the error comes before ADD_FAILURE.
    try {
      area.setIndex(path("BAD.NTX"));
      for (area.goTop(); !area.eof(); area.skip()) {
      }
      for (area.goBottom(); !area.bof(); area.skip(-1)) {
      }
      area.seek(Value::character("n5"));
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::IndexCorrupted);
      EXPECT_NE(std::string(e.what()).find("index file corrupted"), std::string::npos);
    }
    // Closed before the next round writes BAD.NTX again under the same name.
    area.closeIndexes();
  }
}

}  // namespace
}  // namespace tobrix::table::testing
