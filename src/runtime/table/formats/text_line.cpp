/*
 * Turns a record into one line of export text, in columns or comma-separated. The constructor
 * drops memo fields, groups neighbours into runs and fixes the buffer sizes; write then tests
 * whether stored bytes can be copied as they are and otherwise has them reformatted through
 * storageForm. The output pointer passes from helper to helper, each returning the end of what it
 * wrote. scratch_ and padded_ are shared between calls, so one builder can't serve two threads at
 * once.
 */
#include "runtime/table/formats/text_line.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "runtime/lang/value.h"
#include "runtime/table/formats/field_value.h"

namespace tobrix::table {

namespace {

// formatNumber rounds with a nudge that grows with the number; below 10^13
// it cannot move a value that is already at the field's decimals.
constexpr std::size_t kMostCopiedDigits = 13;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the bytes without trailing blanks, eight bytes at a time: the
// last byte that is not a blank is the highest one left set by the xor.
std::size_t trimmedLength(const char* p, std::size_t n) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
  // Only on little-endian machines is the last byte in memory the highest of the word; others take
  // the byte loop.
  while (std::endian::native == std::endian::little && n >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p + n - 8, 8);
    if (const std::uint64_t other = word ^ kBlanks; other != 0) {
      // For "AB" and six blanks the highest set bit is 14, in byte 1, so the length is 0 + 1 + 1 =
      // 2.
      return n - 8 + static_cast<std::size_t>(63 - std::countl_zero(other)) / 8 + 1;
    }
    n -= 8;
  }
  while (n > 0 && p[n - 1] == ' ') --n;
  return n;
}

char* put(char* out, const char* bytes, std::size_t n) {
  std::memcpy(out, bytes, n);
  return out + n;
}

// Copies in blocks of 16 bytes, so may read and write up to 15 bytes past
// the `n` asked for: for the padded record copy and the line's slack.
constexpr std::size_t kBlock = 16;
char* putBlocks(char* out, const char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; i += kBlock) std::memcpy(out + i, bytes + i, kBlock);
  // 18 bytes are copied as 32, but the end returned is out + 18, so what is written next covers
  // the surplus.
  return out + n;
}

bool logicalIsStoredForm(std::string_view bytes) {
  if (bytes.empty() || (bytes[0] != 'T' && bytes[0] != 'F')) return false;
  return bytes.find_first_not_of(' ', 1) == std::string_view::npos;
}

}  // namespace

bool numberIsStoredForm(std::string_view bytes, int decimals) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n && bytes[i] == ' ') ++i;
  const bool negative = i < n && bytes[i] == '-';
  if (negative) ++i;
  const std::size_t whole = i;
  while (i < n && isDigit(bytes[i])) ++i;
  const std::size_t wholeDigits = i - whole;
  // A lone zero before the point passes, as in 0.50, but .50 and 007 do not; an all-blank field
  // fails here too.
  if (wholeDigits == 0 || (wholeDigits > 1 && bytes[whole] == '0')) return false;
  std::size_t fractionDigits = 0;
  if (decimals > 0) {
    if (i == n || bytes[i] != '.') return false;
    const std::size_t fraction = ++i;
    while (i < n && isDigit(bytes[i])) ++i;
    fractionDigits = i - fraction;
    if (fractionDigits != static_cast<std::size_t>(decimals)) return false;
  }
  // Trailing bytes, blanks included, mean the number isn't right-aligned. 99999999999.99 has 11 +
  // 2 = 13 digits and still passes.
  if (i != n || wholeDigits + fractionDigits > kMostCopiedDigits) return false;
  // A negative zero is written without its sign.
  if (negative && bytes.find_first_of("123456789", whole) == std::string_view::npos) return false;
  return true;
}

bool dateIsStoredForm(std::string_view bytes) {
  if (bytes.size() != 8) return false;
  if (bytes == "        ") return true;
  for (char c : bytes) {
    if (!isDigit(c)) return false;
  }
  auto number = [&](std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t k = from; k < from + count; ++k) value = value * 10 + (bytes[k] - '0');
    return value;
  };
  const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
  // Every month has its first 28 days.
  if (year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= 28) return true;
  // Reached by days from 29 on and by out-of-range parts: 20240229 needs the full check, 20240228
  // does not.
  return isValidDate(year, month, day);
}

TextLineBuilder::TextLineBuilder(const FieldList& fields, TextFormat format) : format_(format) {
  bool inRun = false;
  for (const FieldDescriptor& f : fields) {
    if (f.type == 'M') {
      inRun = false;
      continue;
    }
    // A run grows only while the next field begins where it ends; the 1 is the flag byte. Fields
    // of 10 bytes at offset 0 and 5 at offset 10 make one run at 1, 15 long.
    if (inRun && runs_.back().offset + runs_.back().length == 1 + f.offset) {
      ++runs_.back().count;
      runs_.back().length += f.length;
    } else {
      runs_.push_back(Run{fields_.size(), 1, 1 + f.offset, f.length});
    }
    inRun = true;
    fields_.push_back(f);
    recordSpan_ = std::max(recordSpan_, static_cast<std::size_t>(1 + f.offset + f.length));
    const auto width = static_cast<std::size_t>(f.length);
    // Room for the widest item a field can give: quotes and a comma, or a
    // date's eight digits in a narrower field.
    maxLine_ += (width > 8 ? width : 8) + 3;
  }
  // CR LF, and room for the last block copy to overshoot. Fields of 10 and 1 bytes give 13 + 11 +
  // 18 = 42.
  maxLine_ += 2 + kBlock;
  // The blanks behind the span let a block copy of the last field read past its end.
  padded_.assign(recordSpan_ + kBlock, ' ');
}

char* TextLineBuilder::writeFormatted(const FieldDescriptor& field, std::string_view bytes,
                                      char* out) {
  storageForm(field, bytes, scratch_);
  if (format_ == TextFormat::Sdf) return put(out, scratch_.data(), scratch_.size());
  switch (field.type) {
    case 'N': {
      const std::size_t start = scratch_.find_first_not_of(' ');
      // A blank number becomes an empty item, with nothing between its commas.
      if (start == std::string::npos) return out;
      return put(out, scratch_.data() + start, scratch_.size() - start);
    }
    case 'D':
      if (scratch_.find_first_not_of(' ') == std::string::npos) return out;
      return put(out, scratch_.data(), scratch_.size() < 8 ? scratch_.size() : 8);
    default: return put(out, scratch_.data(), scratch_.empty() ? 0 : 1);
  }
}

char* TextLineBuilder::writeField(const FieldDescriptor& field, const char* record, char* out) {
  const char* bytes = record + 1 + field.offset;
  const auto width = static_cast<std::size_t>(field.length);
  const std::string_view stored(bytes, width);
  if (format_ == TextFormat::Sdf) {
    switch (field.type) {
      case 'C': return put(out, bytes, width);
      case 'N':
        if (numberIsStoredForm(stored, field.decimals)) return put(out, bytes, width);
        break;
      case 'D':
        if (dateIsStoredForm(stored)) return put(out, bytes, width);
        break;
      default:
        if (logicalIsStoredForm(stored)) return put(out, bytes, width);
        break;
    }
    return writeFormatted(field, stored, out);
  }
  switch (field.type) {
    case 'C':
      *out++ = '"';
      out = putBlocks(out, bytes, trimmedLength(bytes, width));
      *out++ = '"';
      return out;
    case 'N':
      if (numberIsStoredForm(stored, field.decimals)) {
        // An accepted number holds a digit, so the blank skip ends inside the field: "  12.50"
        // starts at 2 and copies 5 bytes.
        std::size_t start = 0;
        while (bytes[start] == ' ') ++start;
        return putBlocks(out, bytes + start, width - start);
      }
      break;
    case 'D':
      // A leading blank in an accepted date means all eight are blank, which gives an empty item.
      if (dateIsStoredForm(stored)) return bytes[0] == ' ' ? out : put(out, bytes, 8);
      break;
    default:
      // Just the first byte is written, so what follows it isn't checked, unlike in the columnar
      // form.
      if (width > 0 && (bytes[0] == 'T' || bytes[0] == 'F')) {
        *out++ = bytes[0];
        return out;
      }
      break;
  }
  return writeFormatted(field, stored, out);
}

char* TextLineBuilder::write(const char* record, char* out) {
  if (format_ == TextFormat::Sdf) {
    for (const Run& run : runs_) {
      bool asStored = true;
      for (std::size_t i = run.first; i < run.first + run.count && asStored; ++i) {
        const FieldDescriptor& f = fields_[i];
        if (f.type == 'C') continue;
        const std::string_view stored(record + 1 + f.offset, static_cast<std::size_t>(f.length));
        asStored = f.type == 'N'   ? numberIsStoredForm(stored, f.decimals)
                   : f.type == 'D' ? dateIsStoredForm(stored)
                                   : logicalIsStoredForm(stored);
      }
      // The fields lie side by side in record and line alike, so one copy does for the run; a
      // single field out of form sends the whole run field by field.
      if (asStored) {
        out = put(out, record + run.offset, static_cast<std::size_t>(run.length));
        continue;
      }
      for (std::size_t i = run.first; i < run.first + run.count; ++i) {
        out = writeField(fields_[i], record, out);
      }
    }
  } else {
    // From a copy with room behind it, so that fields are copied in blocks.
    std::memcpy(padded_.data(), record, recordSpan_);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      // Written before every field but the first, so an empty item still keeps its place in the
      // line.
      if (i > 0) *out++ = ',';
      out = writeField(fields_[i], padded_.data(), out);
    }
  }
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

}  // namespace tobrix::table
