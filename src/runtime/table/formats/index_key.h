#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/lang/value.h"

namespace tobrix::table {

// The shape of an index's keys, from the type of the key expression.
struct KeyShape {
  char type = 'C';   // C N D L
  int size = 0;      // bytes per key
  int decimals = 0;  // numeric keys
};

// The shape a key value gives a new index: character keys take the text's
// length, numeric keys their width and decimals, dates 8, logicals 1.
// Raises "zero length index key" for an empty character key and "type
// mismatch" for a type no index can hold.
KeyShape keyShapeOf(const Value& value);

// Writes the key bytes of `value` for an index of `shape` into `out`:
// character keys padded with blanks (or cut) to the size, dates as YYYYMMDD
// (blanks when empty), numbers as below, logicals T or F.
//
// Numbers: a non-negative number is its text right-aligned at the key width
// with the key's decimals, as the key of any xBase tool. A negative number
// is written as its magnitude with leading zeros, each digit d replaced by
// the byte 0x10 + (9 - d); so every negative key sorts below every blank or
// digit, and a larger magnitude sorts lower. A number too wide for the key
// is clamped to the largest key of its sign.
void encodeKey(const Value& value, const KeyShape& shape, std::string& out);

// The key of a SEEK value: the bytes that must match, and how many of
// them. Character values compare over their own length (a prefix); other
// types over the whole key.
std::string seekKey(const Value& value, const KeyShape& shape);

// Compares a sought key with an index key: the sought bytes against the
// key's, a key shorter than what is sought being extended with blanks.
int compareSought(std::string_view sought, std::string_view key);

}  // namespace tobrix::table
