#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/table/formats/dbf_format.h"

namespace tobrix::table {

enum class TextFormat {
  Sdf,        // columnar: every field at its full width, nothing between
  Delimited,  // comma-separated, character fields in double quotes
};

// Whether the bytes of a field already are its storage form (see
// storageForm), so that the text exports can copy them as they stand: a
// number right-aligned in the field with exactly its decimals, no leading
// zeros and at most 15 digits (what formatNumber writes back for the value
// it reads); a date of eight digits that is a real date, or eight blanks.
bool numberIsStoredForm(std::string_view bytes, int decimals);
bool dateIsStoredForm(std::string_view bytes);

// The line of one record in a text export: the fields of `fields` other
// than memos, laid out as `format` says, then CR LF. Bytes that are their
// own storage form are copied, runs of neighbouring fields at once; others
// are read and formatted as the record copy always did, so the line is the
// same either way.
class TextLineBuilder {
 public:
  TextLineBuilder(const FieldList& fields, TextFormat format);

  // Room a line needs: the longest a record can give, and some slack.
  std::size_t maxLineBytes() const { return maxLine_; }
  // Writes the line of `record` (the flag byte, then the fields) at `out`,
  // which has room for maxLineBytes(); returns the end of what it wrote.
  char* write(const char* record, char* out);

 private:
  // Neighbouring exported fields; copied whole in the columnar form when
  // every field that needs looking at holds its storage form.
  struct Run {
    std::size_t first;  // in fields_
    std::size_t count;
    int offset;  // in the record, flag byte included
    int length;
  };

  char* writeField(const FieldDescriptor& field, const char* record, char* out);
  char* writeFormatted(const FieldDescriptor& field, std::string_view bytes, char* out);

  TextFormat format_;
  std::vector<FieldDescriptor> fields_;  // the exported ones, in table order
  std::vector<Run> runs_;
  std::size_t maxLine_ = 0;
  std::size_t recordSpan_ = 1;  // bytes of the record up to the last exported field
  std::string scratch_;         // a storage form being formatted
  std::vector<char> padded_;    // the record being written, blanks behind it
};

}  // namespace tobrix::table
