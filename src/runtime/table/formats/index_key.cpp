/*
 * Turns values into fixed-size index keys whose plain byte order is the order of the values. A
 * shape is taken once from a sample value, and keys are then encoded to it; a value of another
 * type is refused. Seeking encodes the sought value the same way, except that text stays at its
 * own length, which the comparison allows for.
 */
#include "runtime/table/formats/index_key.h"

#include <cmath>
#include <cstring>

#include "runtime/lang/error.h"
#include "runtime/table/formats/ntx_format.h"

namespace tobrix::table {

KeyShape keyShapeOf(const Value& value) {
  KeyShape shape;
  switch (value.type()) {
    case ValueType::Character:
      if (value.text().empty()) throw RuntimeError(ErrorKind::ZeroLengthIndexKey);
      shape.size = static_cast<int>(std::min(value.text().size(), ntx::kMaxKeySize));
      break;
    case ValueType::Numeric:
      shape.type = 'N';
      shape.size = value.width() > 0 ? value.width() : 10;
      shape.decimals = value.decimals();
      if (shape.size > 32) shape.size = 32;
      // Capping the size can leave no room for the point: width 40 with 35 decimals becomes 32
      // with none.
      if (shape.decimals >= shape.size) shape.decimals = 0;
      break;
    case ValueType::Date:
      shape.type = 'D';
      shape.size = 8;
      break;
    case ValueType::Logical:
      shape.type = 'L';
      shape.size = 1;
      break;
    default: throw RuntimeError(ErrorKind::TypeMismatch);
  }
  return shape;
}

namespace {

void encodeNumber(double number, const KeyShape& shape, std::string& out) {
  const auto size = static_cast<std::size_t>(shape.size);
  double magnitude = std::fabs(number);
  std::string text = formatNumber(magnitude, shape.size, shape.decimals);
  // A negative that rounds to zero, such as -0.001 with two decimals, must get the same key as 0.
  // The asterisks of an overflow count as nonzero here, so its sign is kept.
  bool negative = number < 0 && text.find_first_not_of(" 0.") != std::string::npos;
  bool overflow = text.find('*') != std::string::npos;
  if (!negative) {
    if (overflow) {
      // Formatting zero gives the place of the point; size 5 with 2 decimals ends as 99.99.
      text = formatNumber(0, shape.size, shape.decimals);
      for (char& c : text) {
        if (c != '.') c = '9';
      }
    }
    out = text;
    return;
  }
  if (overflow) {
    // 0x10 is the byte for digit 9, so this is the lowest negative key. The point needs decimals
    // below the size, as keyShapeOf ensures.
    out.assign(size, '\x10');
    if (shape.decimals > 0) out[size - static_cast<std::size_t>(shape.decimals) - 1] = '.';
    return;
  }
  out.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    // With size 6 and 2 decimals, -12.5 is first " 12.50", then the bytes 19 18 17, the point, 14
    // 19 in hex.
    char c = text[i] == ' ' ? '0' : text[i];
    out[i] = c == '.' ? '.' : static_cast<char>(0x10 + (9 - (c - '0')));
  }
}

}  // namespace

void encodeKey(const Value& value, const KeyShape& shape, std::string& out) {
  const auto size = static_cast<std::size_t>(shape.size);
  switch (shape.type) {
    case 'C':
      if (!value.isCharacter()) throw RuntimeError(ErrorKind::TypeMismatch);
      out.assign(value.text(), 0, std::min(size, value.text().size()));
      out.resize(size, ' ');
      return;
    case 'D':
      if (!value.isDate()) throw RuntimeError(ErrorKind::TypeMismatch);
      out = dtos(value.julian());
      out.resize(size, ' ');
      return;
    case 'N':
      if (!value.isNumeric()) throw RuntimeError(ErrorKind::TypeMismatch);
      encodeNumber(value.number(), shape, out);
      return;
    case 'L':
      if (!value.isLogical()) throw RuntimeError(ErrorKind::TypeMismatch);
      out.assign(size, ' ');
      out[0] = value.flag() ? 'T' : 'F';
      return;
  }
  throw RuntimeError(ErrorKind::TypeMismatch);
}

std::string seekKey(const Value& value, const KeyShape& shape) {
  // Neither padded nor cut: blanks added here would have to match and spoil the prefix search.
  if (value.isCharacter()) return value.text();
  std::string key;
  encodeKey(value, shape, key);
  return key;
}

int compareSought(std::string_view sought, std::string_view key) {
  std::size_t common = std::min(sought.size(), key.size());
  int c = std::memcmp(sought.data(), key.data(), common);
  if (c != 0 || sought.size() <= key.size()) return c;
  for (std::size_t i = common; i < sought.size(); ++i) {
    auto s = static_cast<unsigned char>(sought[i]);
    // Trailing blanks in the sought text do not count: "AB  " matches the key "AB", while "ABC"
    // sorts after it.
    if (s != ' ') return s < ' ' ? -1 : 1;
  }
  return 0;
}

}  // namespace tobrix::table
