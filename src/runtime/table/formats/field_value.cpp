/*
 * Decodes the raw bytes of a table field by its type letter, either into a typed value or into
 * bytes normalised to the field's width. Both routes use the same number, logical and date
 * parsers, so they read a field alike. Nothing is kept between calls; only a memo field read as a
 * value reaches beyond its own bytes, into the memo file passed in.
 */
#include "runtime/table/formats/field_value.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tobrix::table {

double parseNumber(std::string_view bytes) {
  // Whole numbers, as most numeric fields hold, without strtod: up to 15
  // digits are exact either way.
  std::size_t i = bytes.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  const bool negative = bytes[i] == '-';
  if (negative) ++i;
  std::int64_t whole = 0;
  std::size_t digits = 0;
  // Stopping after 15 digits leaves a sixteenth unread; it fails the blank check below and sends
  // the text on to strtod.
  for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && digits < 15; ++i, ++digits) {
    whole = whole * 10 + (bytes[i] - '0');
  }
  if (digits > 0 && bytes.find_first_not_of(' ', i) == std::string_view::npos) {
    return negative ? -static_cast<double>(whole) : static_cast<double>(whole);
  }
  char buffer[64];
  std::size_t n = 0;
  for (char c : bytes) {
    // Blanks are dropped even between characters, so "- 5" becomes "-5"; a decimal comma becomes a
    // point, "12,5" going to strtod as "12.5".
    if (c == ' ' || c == '\0') continue;
    if (n + 1 >= sizeof buffer) break;
    buffer[n++] = c == ',' ? '.' : c;
  }
  if (n == 0) return 0;
  buffer[n] = '\0';
  char* end = nullptr;
  double v = std::strtod(buffer, &end);
  // strtod stops at the first character it cannot use: "12ab" gives 12, "***" gives 0.
  return end == buffer ? 0 : v;
}

bool parseLogical(std::string_view bytes) {
  if (bytes.empty()) return false;
  char c = bytes[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

Value fieldValue(const FieldDescriptor& field, std::string_view bytes, MemoFile* memo) {
  switch (field.type) {
    case 'N': return Value::numeric(parseNumber(bytes), field.length, field.decimals);
    case 'D': return Value::date(stod(bytes));
    case 'L': return Value::logical(parseLogical(bytes));
    case 'M': {
      std::string text;
      // One that cannot be read is empty: a damaged memo must not stop a
      // screen, a search or a listing.
      if (memo) memo->readField(bytes, text);
      return Value::character(std::move(text));
    }
    default: return Value::character(std::string(bytes));
  }
}

void storageForm(const FieldDescriptor& field, std::string_view bytes, std::string& out) {
  const auto width = static_cast<std::size_t>(field.length);
  switch (field.type) {
    case 'N': out = formatNumber(parseNumber(bytes), field.length, field.decimals); return;
    case 'D': {
      std::int32_t day = stod(bytes);
      out = day == 0 ? std::string(8, ' ') : dtos(day);
      out.resize(width, ' ');
      return;
    }
    case 'L':
      out.assign(width, ' ');
      if (width > 0) out[0] = parseLogical(bytes) ? 'T' : 'F';
      return;
    // Memo fields land here too: their pointer bytes are copied, not the text they lead to.
    default:
      out.assign(bytes.substr(0, width));
      out.resize(width, ' ');
      return;
  }
}

}  // namespace tobrix::table
