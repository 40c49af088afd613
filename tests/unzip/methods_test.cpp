// Each method against independent decoders: an archive made by the test
// encoders (tools/old_zip.py) is first read back by other decoders (Info-ZIP,
// unar, and for reduce, which neither reads, tests/unzip/plain_unreduce.py);
// only an archive they read back to its input is then read by ours. An
// archive the others do not read is a fault of the encoder, not of ours.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/temp_tree.h"
#include "unzip/byte_source.h"
#include "unzip/decoders.h"
#include "unzip/zip_archive.h"

namespace tobrix::unzip {
namespace {

using host::testing::TempTree;

int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class StringSink : public Sink {
 public:
  bool write(const std::uint8_t* data, std::size_t size) override {
    bytes.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
  std::string bytes;
};

struct Decoded {
  MemberOutcome outcome = MemberOutcome::Damaged;
  std::string bytes;
};

// The first member of the archive, read by our decoders.
Decoded ours(const std::string& archive) {
  Decoded d;
  auto file = OpenFile::open(archive);
  if (!file) return d;
  std::string problem;
  auto dir = readZipDirectory(file->whole(), problem);
  if (!dir || dir->members.empty()) return d;
  StringSink sink;
  d.outcome = readMember(file->whole(), dir->members[0], sink);
  d.bytes = std::move(sink.bytes);
  return d;
}

// The independent decoders an archive is proved by.
enum Proof { InfoZip = 1, Unar = 2, PlainUnreduce = 4 };

// The texts, written once for all the tests of the program.
class MethodsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    texts_ = new TempTree;
    ASSERT_EQ(
        shell("python3 '" TOBRIX_SOURCE_DIR "/tests/unzip/edge_texts.py' '" + texts_->root() + "'"),
        0);
  }
  static void TearDownTestSuite() {
    delete texts_;
    texts_ = nullptr;
  }

  struct Case {
    const char* method;  // as tools/old_zip.py takes it
    const char* text;    // one of edge_texts.py's
    int proofs;
    const char* options = "";
  };

  // Packs each case, proves the archive by the independent decoders, then
  // reads it with ours.
  void check(const std::vector<Case>& cases) {
    TempTree work;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.method) + " " + c.options + " " + c.text);
      const std::string input = texts_->path(c.text);
      const std::string zip = work.path("T.ZIP");
      ASSERT_EQ(shell("python3 '" TOBRIX_SOURCE_DIR "/tools/old_zip.py' '" + zip + "' " +
                      c.options + " " + c.method + ":'" + input + "'=" + c.text),
                0);
      if (c.proofs & InfoZip) {
        ASSERT_EQ(
            shell("unzip -p '" + zip + "' " + c.text + " 2>/dev/null | cmp -s - '" + input + "'"),
            0)
            << "Info-ZIP does not read the test archive back: the encoder is at fault";
      }
      if (c.proofs & Unar) {
        const std::string out = work.path("unar");
        ASSERT_EQ(shell("rm -rf '" + out + "' && unar -q -o '" + out + "' '" + zip +
                        "' >/dev/null 2>&1 && cmp -s '" + out + "/" + c.text + "' '" + input + "'"),
                  0)
            << "unar does not read the test archive back: the encoder is at fault";
      }
      if (c.proofs & PlainUnreduce) {
        ASSERT_EQ(shell("python3 '" TOBRIX_SOURCE_DIR "/tests/unzip/plain_unreduce.py' '" + zip +
                        "' " + c.text + " | cmp -s - '" + input + "'"),
                  0)
            << "the plain reader does not read the test archive back: the encoder is at fault";
      }
      const Decoded d = ours(zip);
      EXPECT_EQ(d.outcome, MemberOutcome::Read);
      EXPECT_TRUE(d.bytes == slurp(input)) << "ours gave " << d.bytes.size() << " bytes";
    }
  }

  static TempTree* texts_;
};

TempTree* MethodsTest::texts_ = nullptr;

TEST_F(MethodsTest, Stored) {
  check({{"stored", "EMPTY.DAT", InfoZip | Unar}, {"stored", "MIXED.DAT", InfoZip | Unar}});
}

// unar takes a partial clearing differently from Info-ZIP and from the
// format's description (it makes no code from the one before the
// clearing), so it proves only the text whose table never fills.
TEST_F(MethodsTest, Shrink) {
  check({{"shrink", "EMPTY.DAT", InfoZip},
         {"shrink", "TEXT.DAT", InfoZip | Unar},
         {"shrink", "MIXED.DAT", InfoZip},
         {"shrink", "BIG.DAT", InfoZip}});
}

// Every factor with the follower sets that compress best, and with sets of
// every size from 0 to 32.
TEST_F(MethodsTest, Reduce) {
  check({{"reduce1", "EMPTY.DAT", PlainUnreduce},
         {"reduce1", "TEXT.DAT", PlainUnreduce},
         {"reduce1", "MIXED.DAT", PlainUnreduce},
         {"reduce2", "MIXED.DAT", PlainUnreduce, "--every-set"},
         {"reduce3", "MIXED.DAT", PlainUnreduce},
         {"reduce4", "MIXED.DAT", PlainUnreduce, "--every-set"},
         {"reduce4", "BIG.DAT", PlainUnreduce}});
}

// Both windows, with and without the literal tree.
TEST_F(MethodsTest, Implode) {
  check({{"implode4k2", "EMPTY.DAT", InfoZip | Unar},
         {"implode4k2", "MIXED.DAT", InfoZip | Unar},
         {"implode4k3", "TEXT.DAT", InfoZip | Unar},
         {"implode4k3", "MIXED.DAT", InfoZip | Unar},
         {"implode8k2", "MIXED.DAT", InfoZip | Unar},
         {"implode8k3", "MIXED.DAT", InfoZip | Unar},
         {"implode8k3", "BIG.DAT", InfoZip | Unar}});
}

TEST_F(MethodsTest, DeflateDeflate64AndBzip2) {
  check({{"deflate", "MIXED.DAT", InfoZip | Unar},
         {"deflate64", "EMPTY.DAT", InfoZip | Unar},
         {"deflate64", "MIXED.DAT", InfoZip | Unar},
         {"deflate64", "BIG.DAT", InfoZip | Unar},
         {"bzip2", "MIXED.DAT", InfoZip | Unar}});
}

// Our own inflater (the one deflate64 uses) against zlib's deflate in all
// its kinds of block: stored, fixed and dynamic codes, runs only.
TEST(InflateTest, ReadsWhatZlibWrites) {
  std::mt19937 random(42);
  std::string data;
  while (data.size() < 400000) {
    const int kind = static_cast<int>(random() % 3);
    const std::size_t n = 1 + random() % 5000;
    if (kind == 0)
      for (std::size_t i = 0; i < n; ++i) data.push_back(static_cast<char>(random()));
    else if (kind == 1)
      data.append(n, static_cast<char>(random() % 4));
    else if (data.size() > 40000)
      data.append(data, data.size() - 1 - random() % 32768, n);
  }
  for (int level : {0, 1, 6, 9}) {
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE}) {
      SCOPED_TRACE(std::to_string(level) + " " + std::to_string(strategy));
      z_stream z{};
      ASSERT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
      std::vector<std::uint8_t> packed(deflateBound(&z, data.size()));
      z.next_in = reinterpret_cast<Bytef*>(data.data());
      z.avail_in = static_cast<uInt>(data.size());
      z.next_out = packed.data();
      z.avail_out = static_cast<uInt>(packed.size());
      ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
      packed.resize(z.total_out);
      deflateEnd(&z);
      const std::uint32_t crc = static_cast<std::uint32_t>(
          crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
      for (std::uint16_t method : {8, 9}) {
        StringSink sink;
        // Method 9 reads a deflate stream alike when it has no 258-byte copy.
        if (method == 9 && level != 0 && strategy != Z_HUFFMAN_ONLY) continue;
        EXPECT_EQ(decodeBytes(packed, method, 0, data.size(), crc, sink), MemberOutcome::Read);
        EXPECT_TRUE(sink.bytes == data);
      }
      ByteReader bytes(packed);
      BitReader bits(bytes);
      StringSink sink;
      OutWindow out(sink, data.size());
      EXPECT_TRUE(inflate(bits, out, false));
      EXPECT_TRUE(out.finish());
      EXPECT_TRUE(sink.bytes == data);
    }
  }
}

}  // namespace
}  // namespace tobrix::unzip
