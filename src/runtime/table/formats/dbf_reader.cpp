/*
 * Opens a dBASE III table and hands out one record at a time. readHeader checks the lengths, the
 * count and the field layout against the file first, and read relies on those checks for its
 * offsets. Records come through a window of whole records, and record_ points into that window or
 * into blank_, so bytes taken from it may go stale at the next read. lastRead_ and readAhead_
 * carry the state of a scan from one read to the next, and a long forward scan has its following
 * window fetched ahead.
 */
#include "runtime/table/formats/dbf_reader.h"

#include <algorithm>
#include <cstring>

#include "host/dos_file_system.h"
#include "runtime/table/io/file_damaged.h"
#include "runtime/table/io/little_endian.h"
#include "runtime/table/io/read_buffer.h"
#include "text/ascii.h"

namespace tobrix::table {

namespace {
constexpr std::size_t kWindowBytes = 1024 * 1024;

host::Sharing& sharingOfTables() {
  static host::Sharing sharing = host::Sharing::Exclusive;
  return sharing;
}

}  // namespace

void setTableSharing(host::Sharing sharing) { sharingOfTables() = sharing; }
host::Sharing tableSharing() { return sharingOfTables(); }

std::unique_ptr<DbfTable> DbfTable::open(std::string_view name, bool writable) {
  std::unique_ptr<DbfTable> table;
  // The header is read inside the retried step too, so table is set only by an attempt that got
  // through both the opening and the checks.
  withRetry([&] {
    table = std::make_unique<DbfTable>(File::openExisting(name, writable, tableSharing()));
  });
  return table;
}

DbfTable::DbfTable(File file) : file_(std::move(file)) { readHeader(); }

void DbfTable::readHeader() {
  auto damaged = [&](const std::string& what) {
    return FileDamaged(ErrorKind::OpenError, file_.name(), what);
  };
  const std::uint64_t fileSize = file_.size();
  unsigned char head[dbf::kHeaderSize];
  // The smallest size let through is 33 bytes, the fixed header and one byte for the descriptor
  // end mark.
  if (fileSize < dbf::kHeaderSize + 1 || file_.readAt(0, head, sizeof head) != sizeof head) {
    throw damaged("not a table: shorter than its header");
  }
  version_ = head[dbf::kVersionOffset];
  languageDriver_ = head[dbf::kLanguageDriverOffset];
  // Only the low three bits are compared, so 03h, 83h and 8Bh all pass; the memo bits above them
  // are left to memoFormat().
  if ((version_ & 0x07) != 0x03) throw damaged("not a dBASE III table (version byte)");
  count_ = readLe32(head + dbf::kCountOffset);
  headerLength_ = readLe16(head + dbf::kHeaderLengthOffset);
  recordLength_ = readLe16(head + dbf::kRecordLengthOffset);
  if (headerLength_ < dbf::kHeaderSize + 1 || headerLength_ > fileSize) {
    throw damaged("header length out of range");
  }
  if (recordLength_ < 1) throw damaged("record length is zero");
  // Worked out in 64 bits, since 5,000,000 records of 1,000 bytes already exceed 32. A file ending
  // right after its last record passes, so the 1Ah end mark is not required.
  if (static_cast<std::uint64_t>(headerLength_) +
          static_cast<std::uint64_t>(count_) * recordLength_ >
      fileSize) {
    throw damaged("record count beyond the end of the file");
  }

  std::vector<unsigned char> descriptors(headerLength_ - dbf::kHeaderSize);
  if (file_.readAt(dbf::kHeaderSize, descriptors.data(), descriptors.size()) !=
      descriptors.size()) {
    throw damaged("header cut short");
  }
  int offset = 0;
  // Stops at the end mark or when no whole descriptor is left. With two fields and a header of 97
  // bytes, 65 remain: positions 0 and 32 fit, and 64 does not.
  for (std::size_t pos = 0; pos + dbf::kDescriptorSize <= descriptors.size();
       pos += dbf::kDescriptorSize) {
    const unsigned char* d = descriptors.data() + pos;
    if (d[0] == dbf::kDescriptorEnd) break;
    if (fields_.size() == dbf::kMaxFields) throw damaged("too many fields");
    FieldDescriptor f;
    std::size_t nameLength = 0;
    while (nameLength < dbf::kFieldNameSize && d[nameLength] != 0) ++nameLength;
    f.name.assign(reinterpret_cast<const char*>(d), std::min<std::size_t>(nameLength, 10));
    toUpperAscii(f.name.data(), f.name.size());
    f.type = static_cast<char>(d[dbf::kFieldTypeOffset]);
    f.length = d[dbf::kFieldLengthOffset];
    f.decimals = d[dbf::kFieldDecimalsOffset];
    switch (f.type) {
      // A length byte of 44 with 1 in the decimals byte makes 44 + 256 = 300 bytes.
      case 'C':
        // Long character fields keep the high byte of the length in the
        // decimals byte.
        f.length += f.decimals * 256;
        f.decimals = 0;
        break;
      case 'F': f.type = 'N'; [[fallthrough]];
      case 'N':
        if (f.decimals >= f.length && f.decimals != 0) {
          throw damaged("field " + f.name + " has more decimals than digits");
        }
        break;
      case 'D':
      case 'L':
      case 'M': f.decimals = 0; break;
      default: throw damaged("field " + f.name + " has an unknown type");
    }
    f.offset = offset;
    offset += f.length;
    fields_.push_back(std::move(f));
  }
  if (fields_.empty()) throw damaged("no field descriptors");
  // The 1 is the flag byte. A record longer than its fields is accepted, and the bytes left over
  // belong to no field.
  if (static_cast<std::uint32_t>(offset) + 1 > recordLength_) {
    throw damaged("fields longer than the record length");
  }
  // From here on record_ is never null. blank_ must keep its storage, since record_ may point into
  // it.
  blank_.assign(recordLength_, ' ');
  record_ = blank_.data();
}

int DbfTable::fieldIndex(std::string_view name) const {
  // Stored names are cut to 10 characters, so a longer name is matched by its first 10. Of fields
  // with equal names the first is found.
  if (name.size() > 10) name = name.substr(0, 10);
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (sameIgnoringAsciiCase(fields_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

bool DbfTable::hasMemoFields() const {
  return std::any_of(fields_.begin(), fields_.end(),
                     [](const FieldDescriptor& f) { return f.type == 'M'; });
}

// The window and lastRead_ stay as they are, so a scan can go on from where it was.
void DbfTable::clearRecord() { record_ = blank_.data(); }

void DbfTable::read(std::uint32_t recno) {
  if (recno < 1 || recno > count_) {
    throw FileDamaged(ErrorKind::OpenError, file_.name(),
                      "record " + std::to_string(recno) + " is not in the table");
  }
  if (recno < windowFirst_ || recno >= windowFirst_ + windowCount_) {
    // A scan reads ahead in its direction (after this record in record
    // order, before it backwards), twice as far at each step up to the
    // window; a jump, as records met in index order mostly are, reads the
    // one record.
    const auto most =
        static_cast<std::uint32_t>(std::max<std::size_t>(1, kWindowBytes / recordLength_));
    const bool backward = recno + 1 == lastRead_;
    const bool onward = recno == lastRead_ + 1;
    // lastRead_ starts at 0, so a first read of record 1 counts as onward and fetches 2 records;
    // the miss at 3 then fetches 4 and the one at 7 fetches 8, table size permitting.
    readAhead_ = onward || backward ? std::min(most, readAhead_ * 2) : 1;
    std::uint32_t first = recno;
    std::uint32_t want = std::min(readAhead_, count_ - recno + 1);
    if (backward) {
      want = std::min(readAhead_, recno);
      // Puts the wanted record last in the window: record 500 with a reach of 4 loads 497 to 500.
      first = recno - want + 1;
    }
    auto offsetOf = [&](std::uint32_t r) {
      return headerLength_ + static_cast<std::uint64_t>(r - 1) * recordLength_;
    };
    const std::size_t bytes = static_cast<std::size_t>(want) * recordLength_;
    // The window holds nothing while it is read: a read that fails leaves
    // no records behind that are not there.
    windowFirst_ = windowCount_ = 0;
    record_ = blank_.data();
    windowLead_ = leadOf(offsetOf(first));
    std::size_t got = 0;
    if (ahead_ && ahead_->take(offsetOf(first), bytes, window_)) {
      got = window_.size() - windowLead_;
    } else {
      // Every record the header counts was in the file when it was opened
      // (readHeader): one that is not there now is a read error.
      got = file_.readInto(offsetOf(first), bytes, window_, bytes);
    }
    windowFirst_ = first;
    // The division drops a record that came only in part.
    windowCount_ = static_cast<std::uint32_t>(got / recordLength_);
    // A scan in record order at the whole window: the next one is read
    // while this one is gone through.
    const std::uint32_t next = first + want;
    if (onward && readAhead_ == most && next <= count_) {
      if (!ahead_) ahead_ = std::make_unique<ReadAhead>(file_);
      // Same offset and size as the next miss of a continuing scan will work out for itself, so
      // that take() is asked for what was started here.
      const std::uint32_t nextWant = std::min(most, count_ - next + 1);
      const std::size_t nextBytes = static_cast<std::size_t>(nextWant) * recordLength_;
      ahead_->start(offsetOf(next), nextBytes, nextBytes);
    }
    if (recno - first >= windowCount_) throw readFailure(file_.name(), kFileCutShort);
  }
  // Set on hits as well, so that the first miss past the window's edge is still seen as a step of
  // the scan.
  lastRead_ = recno;
  record_ =
      window_.data() + windowLead_ + static_cast<std::size_t>(recno - windowFirst_) * recordLength_;
}

}  // namespace tobrix::table
