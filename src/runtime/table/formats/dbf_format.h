#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tobrix::table {

// The dBASE III table layout, written down once.
namespace dbf {
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr std::size_t kVersionOffset = 0;
constexpr std::size_t kDateOffset = 1;
constexpr std::size_t kCountOffset = 4;
constexpr std::size_t kHeaderLengthOffset = 8;
constexpr std::size_t kRecordLengthOffset = 10;
// The language driver byte: which code page the text is in, where dBASE IV
// and later tools write it (0 when nobody did).
constexpr std::size_t kLanguageDriverOffset = 29;
constexpr unsigned char kVersionPlain = 0x03;
constexpr unsigned char kVersionWithMemo = 0x83;
// Set in the version byte of dBASE IV tables whose memo file is of the dBASE
// IV kind (8Bh, and CBh for its SQL tables); the records are the same.
constexpr unsigned char kVersionDBase4MemoBit = 0x08;
constexpr unsigned char kDescriptorEnd = 0x0D;
constexpr unsigned char kFileEnd = 0x1A;
constexpr char kLive = ' ';
constexpr char kDeleted = '*';
// Descriptor: name at 0 (11 bytes), type at 11, length at 16, decimals at 17.
constexpr std::size_t kFieldNameSize = 11;
constexpr std::size_t kFieldTypeOffset = 11;
constexpr std::size_t kFieldLengthOffset = 16;
constexpr std::size_t kFieldDecimalsOffset = 17;
constexpr std::size_t kMaxFields = 1024;
}  // namespace dbf

// The two memo file layouts a dBASE III style table may come with.
enum class MemoFormat {
  DBase3,  // memos end at 1Ah
  DBase4,  // each memo's block starts with its length
};

// One column of a table.
struct FieldDescriptor {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';   // C N D L M
  int length = 0;    // bytes in the record
  int decimals = 0;  // numeric decimals
  int offset = 0;    // position in the record, after the flag byte
};

using FieldList = std::vector<FieldDescriptor>;

// A field for a table to be written; the offset is the writer's to fill in.
inline FieldDescriptor makeField(std::string name, char type, int length, int decimals = 0) {
  FieldDescriptor f;
  f.name = std::move(name);
  f.type = type;
  f.length = length;
  f.decimals = decimals;
  return f;
}

}  // namespace tobrix::table
