#pragma once

#include <string>
#include <string_view>

#include "runtime/lang/value.h"
#include "runtime/table/formats/dbf_format.h"
#include "runtime/table/formats/memo_file.h"

namespace tobrix::table {

// The number a numeric field holds; blanks (or no digits) read as 0.
double parseNumber(std::string_view fieldBytes);
// A logical field: T t Y y are true, everything else false.
bool parseLogical(std::string_view fieldBytes);

// A field of the current record as a value: character text as stored,
// numbers with the field's width and decimals, dates (empty when blank or not
// a real date), logicals, memo texts read from `memo` (empty without one,
// and when the memo cannot be read: MemoFile::readField).
Value fieldValue(const FieldDescriptor& field, std::string_view bytes, MemoFile* memo);

// The storage form of a value in a field: what a record holds, the columnar
// export writes and the delimited export trims. Character values are padded
// or cut to the width; numbers right-aligned with the field's decimals;
// dates YYYYMMDD or blanks; logicals T or F.
void storageForm(const FieldDescriptor& field, std::string_view bytes, std::string& out);

}  // namespace tobrix::table
