/*
 * Exports a work area's records as text lines, walking from the top to the end in the area's own
 * order and leaving it there. Each field is brought to its storage form, then joined at full width
 * for Sdf or trimmed and separated by commas otherwise. Lines gather in a local buffer that goes
 * to TextOutput in large pieces.
 */
#include "runtime/table/table_copy.h"

#include <string>
#include <vector>

#include "runtime/table/field_value.h"
#include "runtime/table/text_output.h"
#include "runtime/table/work_area.h"

namespace tobrix::table {

namespace {

// Appends the delimited item of one field's storage form.
void appendItem(const FieldDescriptor& field, const std::string& storage, std::string& line) {
  switch (field.type) {
    case 'C': {
      // An all-blank value still gives a pair of quotes.
      std::size_t end = storage.find_last_not_of(' ');
      line.push_back('"');
      if (end != std::string::npos) line.append(storage, 0, end + 1);
      line.push_back('"');
      return;
    }
    case 'N': {
      // Only leading blanks go: "   12.50" gives 12.50, and a blank number leaves its place
      // between the commas empty.
      std::size_t start = storage.find_first_not_of(' ');
      if (start != std::string::npos) line.append(storage, start, std::string::npos);
      return;
    }
    case 'D':
      if (storage.find_first_not_of(' ') != std::string::npos) line.append(storage, 0, 8);
      return;
    default: line.append(storage, 0, 1); return;
  }
}

}  // namespace

std::uint64_t copyToText(WorkArea& area, std::string_view name, TextFormat format) {
  TextOutput out(name);
  std::vector<int> columns;
  const FieldList& fields = area.table().fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Fields of type M are left out in both formats.
    if (fields[i].type != 'M') columns.push_back(static_cast<int>(i));
  }
  std::string buffer;
  buffer.reserve(128 * 1024);
  std::uint64_t lines = 0;
  std::string storage;
  for (area.goTop(); !area.eof(); area.skip(1)) {
    const DbfTable& table = area.table();
    bool firstItem = true;
    for (int c : columns) {
      const FieldDescriptor& f = fields[static_cast<std::size_t>(c)];
      storageForm(f, table.fieldBytes(c), storage);
      if (format == TextFormat::Sdf) {
        buffer.append(storage);
      } else {
        if (!firstItem) buffer.push_back(',');
        appendItem(f, storage, buffer);
      }
      firstItem = false;
    }
    buffer.append("\r\n");
    ++lines;
    if (buffer.size() >= 64 * 1024) {
      out.write(buffer);
      buffer.clear();
    }
  }
  // With no records the file stays empty, without even the closing 0x1A byte.
  if (lines > 0) buffer.push_back('\x1A');
  out.write(buffer);
  // Raises OutputIncomplete if the file is not whole, so a returned count means every line was
  // written.
  out.finish();
  return lines;
}

}  // namespace tobrix::table
