#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/table/formats/dbf_format.h"
#include "runtime/table/io/file.h"

namespace tobrix::table {

// Writes a new dBASE III table: header and descriptors, then records one at
// a time through a buffer; finish() writes the end mark and the record count
// (the commit). Memo texts go through MemoFile; put their block numbers in
// the memo fields with setMemoBlock.
class DbfWriter {
 public:
  // Creates `name`, replacing a file of that name. Field offsets are
  // computed here; names are stored upper case.
  DbfWriter(std::string_view name, FieldList fields);
  ~DbfWriter() = default;
  DbfWriter(const DbfWriter&) = delete;
  DbfWriter& operator=(const DbfWriter&) = delete;

  const FieldList& fields() const { return fields_; }
  // Sets a field of the pending record: text padded with blanks (or cut) to
  // the width, as it is stored.
  void set(int index, std::string_view stored);
  // Numbers right-aligned with the field's decimals.
  void setNumber(int index, double value);
  void setMemoBlock(int index, std::uint32_t block);
  void setDeleted(bool deleted);
  // Appends the pending record and starts a blank one.
  void add();
  // Writes the end mark and the header's count; puts the file on the disk.
  void finish();
  std::uint32_t count() const { return count_; }

 private:
  void flush();

  File file_;
  FieldList fields_;
  std::uint32_t headerLength_ = 0;
  std::uint32_t recordLength_ = 0;
  std::uint32_t count_ = 0;
  std::uint64_t written_ = 0;  // bytes of records already in the file
  std::vector<char> record_;   // the pending record
  std::vector<char> buffer_;   // records not yet written
};

}  // namespace tobrix::table
