/*
 * Builds a new dBASE III table front to back. The constructor writes a complete header with a
 * count of 0, the setters fill the pending record, add moves it to the buffer, and flush places
 * the buffer after the records already written. finish must come last: without it the buffered
 * records are lost and the header still counts none.
 */
#include "runtime/table/formats/dbf_writer.h"

#include <algorithm>
#include <cstring>

#include "runtime/lang/value.h"
#include "runtime/table/io/little_endian.h"
#include "text/ascii.h"

namespace tobrix::table {

DbfWriter::DbfWriter(std::string_view name, FieldList fields) : fields_(std::move(fields)) {
  int offset = 0;
  bool memo = false;
  for (FieldDescriptor& f : fields_) {
    toUpperAscii(f.name.data(), f.name.size());
    f.offset = offset;
    offset += f.length;
    memo = memo || f.type == 'M';
  }
  headerLength_ =
      static_cast<std::uint32_t>(dbf::kHeaderSize + fields_.size() * dbf::kDescriptorSize + 1);
  recordLength_ = static_cast<std::uint32_t>(offset + 1);
  record_.assign(recordLength_, ' ');

  std::vector<unsigned char> header(headerLength_, 0);
  header[dbf::kVersionOffset] = memo ? dbf::kVersionWithMemo : dbf::kVersionPlain;
  CivilDate d = dateFromJulian(today());
  header[dbf::kDateOffset] = static_cast<unsigned char>(std::clamp(d.year - 1900, 0, 255));
  header[dbf::kDateOffset + 1] = static_cast<unsigned char>(d.month);
  header[dbf::kDateOffset + 2] = static_cast<unsigned char>(d.day);
  writeLe16(header.data() + dbf::kHeaderLengthOffset, static_cast<std::uint16_t>(headerLength_));
  writeLe16(header.data() + dbf::kRecordLengthOffset, static_cast<std::uint16_t>(recordLength_));
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    unsigned char* d32 = header.data() + dbf::kHeaderSize + i * dbf::kDescriptorSize;
    const FieldDescriptor& f = fields_[i];
    // At most 10 of the 11 name bytes are filled, so the zeroed header leaves a closing zero.
    std::memcpy(d32, f.name.data(), std::min<std::size_t>(f.name.size(), 10));
    d32[dbf::kFieldTypeOffset] = static_cast<unsigned char>(f.type);
    d32[dbf::kFieldLengthOffset] = static_cast<unsigned char>(f.length & 0xFF);
    // A character field of 300 bytes is stored as 44 in the length byte and 1 here, which is how
    // DbfTable reads it back.
    d32[dbf::kFieldDecimalsOffset] =
        static_cast<unsigned char>(f.type == 'C' ? (f.length >> 8) : f.decimals);
  }
  header[headerLength_ - 1] = dbf::kDescriptorEnd;
  file_ = File::create(name);
  file_.writeAt(0, header.data(), header.size());
  unsigned char end = dbf::kFileEnd;
  // Makes the empty table complete; the first flush writes over this mark.
  file_.writeAt(headerLength_, &end, 1);
}

void DbfWriter::set(int index, std::string_view stored) {
  const FieldDescriptor& f = fields_[static_cast<std::size_t>(index)];
  char* to = record_.data() + 1 + f.offset;
  std::size_t n = std::min(stored.size(), static_cast<std::size_t>(f.length));
  std::memcpy(to, stored.data(), n);
  std::memset(to + n, ' ', static_cast<std::size_t>(f.length) - n);
}

void DbfWriter::setNumber(int index, double value) {
  const FieldDescriptor& f = fields_[static_cast<std::size_t>(index)];
  set(index, formatNumber(value, f.length, f.decimals));
}

void DbfWriter::setMemoBlock(int index, std::uint32_t block) {
  const FieldDescriptor& f = fields_[static_cast<std::size_t>(index)];
  // Block 0 stands for no memo and is stored as blanks. Other numbers are right-aligned: 12 in a
  // field of 10 becomes eight blanks and 12.
  if (block == 0) {
    set(index, "");
    return;
  }
  std::string number = std::to_string(block);
  std::string padded(static_cast<std::size_t>(f.length) -
                         std::min(number.size(), static_cast<std::size_t>(f.length)),
                     ' ');
  set(index, padded + number);
}

void DbfWriter::setDeleted(bool deleted) { record_[0] = deleted ? dbf::kDeleted : dbf::kLive; }

void DbfWriter::add() {
  buffer_.insert(buffer_.end(), record_.begin(), record_.end());
  // The flag byte is blanked too, and a blank is kLive, so setDeleted holds for one record only.
  std::fill(record_.begin(), record_.end(), ' ');
  ++count_;
  if (buffer_.size() >= 256 * 1024) flush();
}

void DbfWriter::flush() {
  file_.writeAt(headerLength_ + written_, buffer_.data(), buffer_.size());
  written_ += buffer_.size();
  buffer_.clear();
}

void DbfWriter::finish() {
  // Goes through the buffer so that it lands directly after the last record.
  buffer_.push_back(static_cast<char>(dbf::kFileEnd));
  flush();
  unsigned char count[4];
  writeLe32(count, count_);
  // The records must be on the disk before the header counts them; a count beyond the end of the
  // file makes DbfTable refuse the table.
  file_.sync();
  file_.writeAt(dbf::kCountOffset, count, 4);
  file_.sync();
  file_.close();
}

}  // namespace tobrix::table
