#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Lays out small ISO 9660 images byte by byte, sector by sector, so that a
// test can say exactly where every directory and file goes, and then damage
// what it wants to.
namespace tobrix::testing::iso {

inline constexpr std::uint32_t kSector = 2048;

inline void le16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}
inline void le32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
inline void be32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * (3 - i)));
}
inline void both32(std::string& s, std::size_t at, std::uint32_t v) {
  le32(s, at, v);
  be32(s, at + 4, v);
}

// One directory record.
struct Record {
  Record(std::string id_, std::uint32_t lba_, std::uint32_t size_, std::uint8_t flags_ = 0,
         std::string systemUse_ = "", std::uint8_t unit_ = 0, std::uint8_t gap_ = 0,
         bool nextSector_ = false)
      : id(std::move(id_)),
        lba(lba_),
        size(size_),
        flags(flags_),
        systemUse(std::move(systemUse_)),
        unit(unit_),
        gap(gap_),
        nextSector(nextSector_) {}
  std::string id;  // the identifier as recorded ("GAME.ZIP;1", "\0" for ".")
  std::uint32_t lba = 0;
  std::uint32_t size = 0;
  std::uint8_t flags = 0;  // 0x01 hidden, 0x02 directory, 0x04 associated, 0x80 multi-extent
  std::string systemUse;   // SUSP entries
  std::uint8_t unit = 0, gap = 0;
  bool nextSector = false;  // start this record in the next sector
};

inline std::string encode(const Record& r) {
  std::size_t length = 33 + r.id.size() + (r.id.size() % 2 == 0 ? 1 : 0) + r.systemUse.size();
  std::string s(length, '\0');
  s[0] = static_cast<char>(length);
  both32(s, 2, r.lba);
  both32(s, 10, r.size);
  // 1 March 1995, 12:30:00 GMT
  s[18] = 95, s[19] = 3, s[20] = 1, s[21] = 12, s[22] = 30, s[23] = 0, s[24] = 0;
  s[25] = static_cast<char>(r.flags);
  s[26] = static_cast<char>(r.unit);
  s[27] = static_cast<char>(r.gap);
  le16(s, 28, 1);
  s[32] = static_cast<char>(r.id.size());
  s.replace(33, r.id.size(), r.id);
  s.replace(length - r.systemUse.size(), r.systemUse.size(), r.systemUse);
  return s;
}

// SUSP entries.
inline std::string entry(const char* sig, std::string data) {
  std::string e = std::string(sig, 2) + static_cast<char>(4 + data.size()) + '\1' + data;
  return e;
}
inline std::string sp() { return entry("SP", std::string("\xBE\xEF\0", 3)); }
inline std::string nm(const std::string& name, std::uint8_t flags = 0) {
  return entry("NM", std::string(1, static_cast<char>(flags)) + name);
}
inline std::string ce(std::uint32_t lba, std::uint32_t offset, std::uint32_t length) {
  std::string d(24, '\0');
  both32(d, 0, lba);
  both32(d, 8, offset);
  both32(d, 16, length);
  return entry("CE", d);
}
inline std::string px(std::uint32_t mode) {
  std::string d(32, '\0');
  both32(d, 0, mode);
  return entry("PX", d);
}
inline std::string ucs2(const std::string& ascii) {
  std::string s;
  for (char c : ascii) s += std::string(1, '\0') + c;
  return s;
}

class Image {
 public:
  explicit Image(std::uint32_t sectors = 40) : bytes_(sectors * kSector, '\0') {}

  std::string& bytes() { return bytes_; }
  void put(std::uint32_t lba, const std::string& data, std::size_t offset = 0) {
    std::size_t at = lba * kSector + offset;
    if (bytes_.size() < at + data.size()) bytes_.resize(at + data.size(), '\0');
    bytes_.replace(at, data.size(), data);
  }

  // A volume descriptor at `lba`: type 1 primary, 2 supplementary (Joliet
  // when `joliet`), 255 the terminator.
  void descriptor(std::uint32_t lba, int type, std::uint32_t rootLba = 0,
                  std::uint32_t rootSize = kSector, bool joliet = false, std::string rootSu = "") {
    std::string d(kSector, '\0');
    d[0] = static_cast<char>(type);
    d.replace(1, 5, "CD001");
    d[6] = 1;
    if (type != 255) {
      both32(d, 80, static_cast<std::uint32_t>(bytes_.size() / kSector));
      le16(d, 128, kSector);
      if (joliet) d.replace(88, 3, "%/E");
      Record root{std::string(1, '\0'), rootLba, rootSize, 0x02, rootSu};
      std::string r = encode(root);
      d.replace(156, 34, r.substr(0, 34));
      d[156] = 34;
    }
    put(lba, d);
  }

  // A directory at `lba` of `sectors` sectors: "." (with `dotSu`), ".."
  // and the records, each in the sector it fits in.
  void directory(std::uint32_t lba, std::uint32_t parent, const std::vector<Record>& records,
                 std::uint32_t sectors = 1, const std::string& dotSu = "") {
    std::string d(sectors * kSector, '\0');
    std::size_t at = 0;
    auto add = [&](const Record& r) {
      std::string e = encode(r);
      if (r.nextSector || at % kSector + e.size() > kSector) at = (at / kSector + 1) * kSector;
      d.replace(at, e.size(), e);
      at += e.size();
    };
    add({std::string(1, '\0'), lba, sectors * kSector, 0x02, dotSu});
    add({std::string(1, '\1'), parent, kSector, 0x02});
    for (const Record& r : records) add(r);
    put(lba, d);
  }

 private:
  std::string bytes_;
};

}  // namespace tobrix::testing::iso
