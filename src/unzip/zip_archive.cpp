/*
 * Finds a ZIP archive's central directory, turns its entries into ZipMember values, and decodes
 * single members into a sink with an outcome for each attempt. readZipDirectory works backwards
 * from the end of the source: end record, ZIP64 record where one is called for, then the
 * directory. readMember takes one of those members, with the same source, and finds its data
 * through the local header. It shares decode with decodeBytes; there the output runs through
 * OutWindow and CrcSink to the caller's sink, and size and CRC are judged once decoding has
 * stopped.
 */
#include "unzip/zip_archive.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>

#include "unzip/decoders.h"

namespace tobrix::unzip {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
// Sizes of the fixed parts only; names, extra fields and comments follow them and are added where
// a record is stepped over.
constexpr std::size_t kEndSize = 22, kCentralSize = 46, kLocalSize = 30;
// Caps the directory buffer at 2 GiB, since its size comes from the archive itself.
constexpr std::uint64_t kLargestDirectory = std::uint64_t{1} << 31;

// Built byte by byte, low byte first, so neither alignment nor the host's byte order matters: 0x50
// 0x4b gives 0x4b50.
std::uint32_t get16(const unsigned char* p) { return p[0] | p[1] << 8; }
std::uint32_t get32(const unsigned char* p) {
  return get16(p) | static_cast<std::uint32_t>(get16(p + 2)) << 16;
}
std::uint64_t get64(const unsigned char* p) {
  // The upper half must be widened before the shift, as shifting a 32-bit value by 32 is
  // undefined.
  return get32(p) | static_cast<std::uint64_t>(get32(p + 4)) << 32;
}

// The ZIP64 extra field gives, in this order, those of the sizes and the
// offset whose 32-bit fields are all ones.
void readZip64Extra(const unsigned char* extra, std::size_t length, ZipMember& m, bool sizeWide,
                    bool compressedWide, bool offsetWide) {
  for (std::size_t i = 0; i + 4 <= length;) {
    const std::size_t id = get16(extra + i), size = get16(extra + i + 2);
    // A record that claims more than is left ends the walk, and the member keeps its 32-bit
    // values.
    if (i + 4 + size > length) return;
    if (id == 1) {
      const unsigned char* v = extra + i + 4;
      std::size_t at = 0;
      // A value takes up room only if its 32-bit field was all ones, so `at` moves only then. With
      // just the offset wide, the offset is the first 8 bytes of the record, not the third group.
      if (sizeWide && at + 8 <= size) m.size = get64(v + at), at += 8;
      if (compressedWide && at + 8 <= size) m.compressedSize = get64(v + at), at += 8;
      if (offsetWide && at + 8 <= size) m.localHeader = get64(v + at), at += 8;
      return;
    }
    i += 4 + size;
  }
}

}  // namespace

// The upper 16 bits of the attributes are the Unix mode. 0xA1FF0000 gives mode 0xA1FF, whose type
// bits 0xA000 are a symbolic link, so the result is true. A mode without type bits counts as
// ordinary.
bool ZipMember::special() const {
  constexpr int kUnix = 3;
  if ((madeBy >> 8) != kUnix) return false;
  const std::uint32_t mode = externalAttributes >> 16;
  return (mode & S_IFMT) != 0 && (mode & S_IFMT) != S_IFREG && (mode & S_IFMT) != S_IFDIR;
}

std::optional<ZipDirectory> readZipDirectory(const ByteSource& source, std::string& problem) {
  const std::uint64_t fileSize = source.size();
  if (fileSize < kEndSize) {
    problem = "not a ZIP archive";
    return std::nullopt;
  }
  // Room for the end record, the longest comment a 16-bit length can give, and the 20-byte ZIP64
  // locator in front: 65577 bytes at most.
  const std::uint64_t tail = std::min<std::uint64_t>(fileSize, kEndSize + 65535 + 20);
  std::vector<unsigned char> buf(tail);
  if (!source.read(fileSize - tail, buf.data(), tail)) {
    problem = "cannot be read";
    return std::nullopt;
  }
  // The last end record whose comment reaches the end of the file exactly,
  // else the last one at all.
  std::size_t end = std::string::npos;
  // Starts one past the last possible position because the test decrements first; with a tail of
  // 22 bytes the body runs once, for i = 0.
  for (std::size_t i = tail - kEndSize + 1; i-- > 0;) {
    if (get32(&buf[i]) != kEndOfDirectory) continue;
    if (end == std::string::npos) end = i;
    // Keeps a signature that merely occurs inside the comment from winning over the real record.
    // With a tail of 132, a record at 100 fits only if its comment length is 10.
    if (i + kEndSize + get16(&buf[i + 20]) == tail) {
      end = i;
      break;
    }
  }
  if (end == std::string::npos) {
    problem = "not a ZIP archive";
    return std::nullopt;
  }
  ZipDirectory directory;
  // The fallback record may state a longer comment than there are bytes left, so the length is cut
  // to what the buffer holds.
  const std::size_t commentLength =
      std::min<std::size_t>(get16(&buf[end + 20]), tail - end - kEndSize);
  directory.comment.assign(reinterpret_cast<const char*>(&buf[end + kEndSize]), commentLength);
  // Turns the index within the tail buffer into an offset in the source.
  const std::uint64_t endAt = fileSize - tail + end;
  std::uint64_t count = get16(&buf[end + 10]);
  std::uint64_t dirSize = get32(&buf[end + 12]);
  std::uint64_t dirOffset = get32(&buf[end + 16]);
  std::uint64_t dirEnd = endAt;
  // One field at its largest value is enough to look for the locator; without a locator the values
  // are taken literally. The check on `end` keeps the index from wrapping below zero.
  if ((count == 0xffff || dirSize == 0xffffffff || dirOffset == 0xffffffff) && end >= 20 &&
      get32(&buf[end - 20]) == kZip64Locator) {
    unsigned char record[56];
    std::uint64_t at = get64(&buf[end - 20 + 8]);
    // The locator's offset too is moved by what stands in front.
    const std::uint64_t locatorAt = endAt - 20;
    if (!source.read(at, record, sizeof record) || get32(record) != kZip64End) {
      // When no record stands at the stated offset, the 56 bytes directly before the locator are
      // tried.
      if (locatorAt >= 56 && source.read(locatorAt - 56, record, sizeof record) &&
          get32(record) == kZip64End)
        at = locatorAt - 56;
      else {
        problem = "damaged (ZIP64 end record)";
        return std::nullopt;
      }
    }
    count = get64(&record[32]);
    dirSize = get64(&record[40]);
    dirOffset = get64(&record[48]);
    // The directory then ends where the ZIP64 record begins, not at the ordinary end record.
    dirEnd = at;
  }
  // Must come before the subtraction and the allocation below: a size beyond dirEnd would wrap
  // dirStart.
  if (dirSize > dirEnd || dirSize > kLargestDirectory) {
    problem = "damaged (central directory)";
    return std::nullopt;
  }
  const std::uint64_t dirStart = dirEnd - dirSize;
  // What stands in front of the archive, by which its own offsets are short.
  const std::uint64_t shift = dirStart >= dirOffset ? dirStart - dirOffset : 0;
  std::vector<unsigned char> dir(static_cast<std::size_t>(dirSize));
  if (!source.read(dirStart, dir.data(), dir.size())) {
    problem = "cannot be read";
    return std::nullopt;
  }
  std::size_t at = 0;
  // Each pass either returns or moves at least 46 bytes on, so a huge count ends at the buffer's
  // end with an error. One bad entry rejects the whole directory.
  while (directory.members.size() < count) {
    if (at + kCentralSize > dir.size() || get32(&dir[at]) != kCentralHeader) {
      problem = "damaged (central directory)";
      return std::nullopt;
    }
    const unsigned char* e = &dir[at];
    const std::size_t nameLength = get16(e + 28), extraLength = get16(e + 30),
                      memberCommentLength = get16(e + 32);
    if (at + kCentralSize + nameLength + extraLength + memberCommentLength > dir.size()) {
      problem = "damaged (central directory)";
      return std::nullopt;
    }
    ZipMember m;
    m.madeBy = static_cast<std::uint16_t>(get16(e + 4));
    m.flags = static_cast<std::uint16_t>(get16(e + 8));
    m.method = static_cast<std::uint16_t>(get16(e + 10));
    m.dosTime = static_cast<std::uint16_t>(get16(e + 12));
    m.dosDate = static_cast<std::uint16_t>(get16(e + 14));
    m.crc = get32(e + 16);
    m.compressedSize = get32(e + 20);
    m.size = get32(e + 24);
    m.externalAttributes = get32(e + 38);
    m.localHeader = get32(e + 42);
    m.name.assign(reinterpret_cast<const char*>(e + kCentralSize), nameLength);
    // The three tests are passed by value, so they still describe the 32-bit fields while the call
    // overwrites them.
    readZip64Extra(e + kCentralSize + nameLength, extraLength, m, m.size == 0xffffffff,
                   m.compressedSize == 0xffffffff, m.localHeader == 0xffffffff);
    // Added only after the ZIP64 value is in place, which would otherwise replace the moved
    // offset.
    m.localHeader += shift;
    directory.members.push_back(std::move(m));
    at += kCentralSize + nameLength + extraLength + memberCommentLength;
  }
  return directory;
}

// Has to agree with the switch in decode: a method accepted here without a case there would leave
// `ok` false and not be reported as MethodNotRead.
bool methodRead(std::uint16_t method) {
  return method <= 6 || method == 8 || method == 9 || method == 12;
}

std::string_view methodName(std::uint16_t method) {
  switch (method) {
    case 0: return "stored";
    case 1: return "shrink";
    case 2:
    case 3:
    case 4:
    case 5: return "reduce";
    case 6: return "implode";
    case 7: return "tokenize";
    case 8: return "deflate";
    case 9: return "deflate64";
    case 10: return "PKWARE DCL implode";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 16: return "IBM z/OS CMPSC";
    case 18: return "IBM TERSE";
    case 19: return "IBM LZ77 z";
    case 20:
    case 93: return "Zstandard";
    case 94: return "MP3";
    case 95: return "XZ";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    case 99: return "AES";
    default: return "";
  }
}

// Method 14 gives "method 14 (LZMA) not read"; method 11, which has no name, gives "method 11 not
// read".
std::string reasonText(MemberOutcome outcome, const ZipMember& member) {
  switch (outcome) {
    case MemberOutcome::Read: return "read";
    case MemberOutcome::Encrypted: return "encrypted";
    case MemberOutcome::MethodNotRead: {
      std::string text = "method " + std::to_string(member.method);
      if (std::string_view name = methodName(member.method); !name.empty())
        text += " (" + std::string(name) + ")";
      return text + " not read";
    }
    case MemberOutcome::Damaged: return "damaged";
    case MemberOutcome::CutShort: return "cut short";
    case MemberOutcome::WrongSize: return "not the size the archive gives";
    case MemberOutcome::CrcFails: return "fails its CRC check";
    case MemberOutcome::WriteFailed: return "cannot be written";
  }
  return "";
}

namespace {

// Passes the bytes on, with their CRC.
class CrcSink : public Sink {
 public:
  explicit CrcSink(Sink& to) : to_(to) {}
  bool write(const std::uint8_t* data, std::size_t size) override {
    for (std::size_t done = 0; done < size;) {
      // zlib takes the length as uInt, which can be narrower than size_t, so large blocks are
      // summed in pieces of at most 1 GiB.
      const uInt n = static_cast<uInt>(std::min<std::size_t>(size - done, 1u << 30));
      crc_ = ::crc32(crc_, data + done, n);
      done += n;
    }
    return to_.write(data, size);
  }
  std::uint32_t crc() const { return static_cast<std::uint32_t>(crc_); }

 private:
  Sink& to_;
  // A null buffer makes zlib return the starting value for a new CRC.
  uLong crc_ = ::crc32(0, nullptr, 0);
};

MemberOutcome decode(ByteReader& bytes, std::uint16_t method, std::uint16_t flags,
                     std::uint64_t size, std::uint32_t crc, Sink& sink) {
  // Tested here as well as in readMember, because decodeBytes comes straight to this function.
  if ((flags & 1) != 0 || method == 99) return MemberOutcome::Encrypted;
  if (!methodRead(method)) return MemberOutcome::MethodNotRead;
  CrcSink checked(sink);
  // Stored, deflated and bzip2 data need no window of their own.
  OutWindow out(checked, size, method != 0 && method != 8 && method != 12);
  BitReader bits(bytes);
  bool ok = false;
  switch (method) {
    case 0: {
      ok = true;
      // Takes up to 64 KiB at a time until an empty piece comes back; bytes.failed() is asked
      // afterwards, whatever ended the loop.
      for (std::span<const std::uint8_t> piece; !(piece = bytes.take(1 << 16)).empty();)
        if (!out.write(piece.data(), piece.size())) {
          ok = false;
          break;
        }
      break;
    }
    case 1: ok = unshrink(bits, out); break;
    case 2:
    case 3:
    case 4:
    // Methods 2 to 5 are passed on as 1 to 4.
    case 5: ok = unreduce(bits, out, method - 1); break;
    case 6: ok = explode(bits, out, (flags & 2) != 0, (flags & 4) != 0); break;
    case 8: ok = inflateWithZlib(bytes, out); break;
    case 9: ok = inflate(bits, out, true); break;
    case 12: ok = bunzip2(bytes, out); break;
  }
  // Runs before any result is judged, so the counts and the CRC are read only after the window is
  // finished. The order of the tests below decides which outcome is reported when several apply; a
  // failed write comes first.
  const bool finished = out.finish();
  if (out.sinkFailed() || !finished) return MemberOutcome::WriteFailed;
  if (out.overflowed()) return MemberOutcome::WrongSize;
  if (bytes.failed()) return MemberOutcome::CutShort;
  if (!ok)
    return out.written() < size && bits.overrun() ? MemberOutcome::CutShort
                                                  : MemberOutcome::Damaged;
  // Comes before the CRC test, so that missing bytes are reported as such and not as a CRC
  // mismatch.
  if (out.written() < size) return MemberOutcome::CutShort;
  if (checked.crc() != crc) return MemberOutcome::CrcFails;
  return MemberOutcome::Read;
}

}  // namespace

MemberOutcome readMember(const ByteSource& source, const ZipMember& member, Sink& sink) {
  if (member.encrypted()) return MemberOutcome::Encrypted;
  if (!methodRead(member.method)) return MemberOutcome::MethodNotRead;
  unsigned char local[kLocalSize];
  if (!source.read(member.localHeader, local, sizeof local) || get32(local) != kLocalHeader)
    return MemberOutcome::Damaged;
  // The name and extra lengths are the local header's own, as they can differ from the
  // directory's. A header at 1000 with an 8-byte name and 28 extra bytes puts the data at 1066.
  const std::uint64_t data =
      member.localHeader + kLocalSize + get16(local + 26) + get16(local + 28);
  // The first test keeps the subtraction in the second from wrapping.
  if (data > source.size() || member.compressedSize > source.size() - data)
    return MemberOutcome::CutShort;
  ByteReader bytes(source, data, member.compressedSize);
  return decode(bytes, member.method, member.flags, member.size, member.crc, sink);
}

// Starts directly at the compressed bytes: no local header is expected, and size and CRC are the
// caller's.
MemberOutcome decodeBytes(std::span<const std::uint8_t> data, std::uint16_t method,
                          std::uint16_t flags, std::uint64_t size, std::uint32_t crc, Sink& sink) {
  ByteReader bytes(data);
  return decode(bytes, method, flags, size, crc, sink);
}

}  // namespace tobrix::unzip
