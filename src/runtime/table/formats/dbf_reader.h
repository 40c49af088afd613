#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/table/formats/dbf_format.h"
#include "runtime/table/io/file.h"
#include "runtime/table/io/read_ahead.h"
#include "runtime/table/io/read_buffer.h"

namespace tobrix::table {

// A dBASE III table opened for reading: header and field descriptors checked
// against the file, one current record buffer, positioned reads with a
// read-ahead window for scans in record order.
// How tables are opened: exclusive, unless the program says otherwise
// (a tool that only reads them takes them shared). Every DbfTable::open
// after the call takes its hold so.
void setTableSharing(host::Sharing sharing);
host::Sharing tableSharing();

class DbfTable {
 public:
  // Opens `name` (a DOS name, ".DBF" already added by the caller), held
  // against other programs as tableSharing() says for as long as it is
  // open. Open failures go to the retry prompt, a table another program
  // holds among them (error 32); a damaged header is an open error naming
  // the file (FileDamaged).
  static std::unique_ptr<DbfTable> open(std::string_view name, bool writable = false);
  // Reads the header of an already open file; raises FileDamaged.
  explicit DbfTable(File file);
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;

  const std::string& name() const { return file_.name(); }
  // Where the file is on the host.
  const std::string& hostPath() const { return file_.hostPath(); }
  const FieldList& fields() const { return fields_; }
  int fieldIndex(std::string_view name) const;  // -1 when none; case-blind
  bool hasMemoFields() const;
  std::uint32_t recordCount() const { return count_; }
  std::uint32_t headerLength() const { return headerLength_; }
  std::uint32_t recordLength() const { return recordLength_; }
  unsigned char version() const { return version_; }
  // The header's language driver byte (text/code_page.h reads it).
  unsigned char languageDriver() const { return languageDriver_; }
  // How the memo file that goes with this table is laid out.
  MemoFormat memoFormat() const {
    return (version_ & dbf::kVersionDBase4MemoBit) != 0 ? MemoFormat::DBase4 : MemoFormat::DBase3;
  }

  // Loads record `recno` (1-based, 1..recordCount()) into the record
  // buffer. A record the file does not hold raises FileDamaged.
  void read(std::uint32_t recno);
  // The record buffer: flag byte then the fields. All blanks when no record
  // has been read (the phantom record past the end).
  const char* record() const { return record_; }
  void clearRecord();
  bool deleted() const { return record_[0] == dbf::kDeleted; }
  std::string_view fieldBytes(int index) const {
    const FieldDescriptor& f = fields_[static_cast<std::size_t>(index)];
    return std::string_view(record_ + 1 + f.offset, static_cast<std::size_t>(f.length));
  }

  // Whether this program holds the table exclusively.
  bool heldExclusively() const { return file_.heldExclusively(); }

  // The file, for appending (dbf_writer); a reader on a thread of its own
  // takes a duplicate of it.
  File& file() { return file_; }

 private:
  void readHeader();

  File file_;
  unsigned char version_ = 0;
  unsigned char languageDriver_ = 0;
  std::uint32_t count_ = 0;         // records in the table (the header's count)
  std::uint32_t headerLength_ = 0;  // where records start
  std::uint32_t recordLength_ = 0;  // bytes per record, flag included
  FieldList fields_;
  ReadBuffer window_;  // records [windowFirst_, windowFirst_+windowCount_), after windowLead_ bytes
  std::size_t windowLead_ = 0;
  std::uint32_t windowFirst_ = 0;
  std::uint32_t windowCount_ = 0;
  std::uint32_t lastRead_ = 0;    // to tell a scan from a jump
  std::uint32_t readAhead_ = 1;   // records the last miss read
  const char* record_ = nullptr;  // into window_ or blank_
  std::vector<char> blank_;       // the all-blank record
  // The window after this one, for a scan in record order; goes before
  // file_ does.
  std::unique_ptr<ReadAhead> ahead_;
};

}  // namespace tobrix::table
