#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tobrix {

// The types a value can take. Character text is bytes in the catalogue's
// code page (text/code_page.h).
enum class ValueType : std::uint8_t { Nil, Character, Numeric, Date, Logical, Array };

class Value;
using Array = std::vector<Value>;

// A small tagged value as the database language knows it. Numbers carry the
// display width and decimals that a field or STR gave them; dates are Julian
// day numbers with 0 for the empty date.
class Value {
 public:
  Value() = default;
  static Value character(std::string text);
  static Value numeric(double number, int width = 10, int decimals = 0);
  static Value date(std::int32_t julian);
  static Value logical(bool flag);
  static Value array(std::size_t size);

  ValueType type() const { return type_; }
  bool isNil() const { return type_ == ValueType::Nil; }
  bool isCharacter() const { return type_ == ValueType::Character; }
  bool isNumeric() const { return type_ == ValueType::Numeric; }
  bool isDate() const { return type_ == ValueType::Date; }
  bool isLogical() const { return type_ == ValueType::Logical; }
  bool isArray() const { return type_ == ValueType::Array; }

  // REQUIRES: the value has the type asked for.
  const std::string& text() const { return text_; }
  std::string& text() { return text_; }
  double number() const { return number_; }
  int width() const { return width_; }
  int decimals() const { return decimals_; }
  std::int32_t julian() const { return julian_; }
  bool flag() const { return flag_; }
  Array& elements() { return *array_; }
  const Array& elements() const { return *array_; }

  // A numeric value with the same display shape and another number.
  Value withNumber(double number) const { return numeric(number, width_, decimals_); }

  // The one-letter type of the TYPE() function: C N D L A U.
  char typeLetter() const;

 private:
  ValueType type_ = ValueType::Nil;
  std::string text_;              // character value
  double number_ = 0;             // numeric value
  int width_ = 0;                 // numeric display width
  int decimals_ = 0;              // numeric display decimals
  std::int32_t julian_ = 0;       // date value, 0 when empty
  bool flag_ = false;             // logical value
  std::shared_ptr<Array> array_;  // arrays are shared, as the language passes them
};

// Dates are Julian day numbers; 0 is the empty date.
struct CivilDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};
// REQUIRES: a real calendar date (see isValidDate).
std::int32_t julianFromDate(int year, int month, int day);
// The Gregorian date of a day number; {0,0,0} for the empty date.
CivilDate dateFromJulian(std::int32_t julian);
bool isValidDate(int year, int month, int day);

// "YYYYMMDD", or 8 blanks for the empty date: the form index keys use.
std::string dtos(std::int32_t julian);
// "MM/DD/YY", or "  /  /  " for the empty date.
std::string dtoc(std::int32_t julian);
// Reads "MM/DD/YY" (two-digit years are 19YY) or "MM/DD/YYYY"; blanks or
// anything that is not a real date give the empty date.
std::int32_t ctod(std::string_view text);
// Reads "YYYYMMDD"; anything else gives the empty date.
std::int32_t stod(std::string_view text);
// Today's date on the host clock.
std::int32_t today();

// A number as STR or a numeric field writes it: rounded to `decimals`,
// right-aligned in `width`; a number that does not fit gives `width` stars.
std::string formatNumber(double number, int width, int decimals);
// The width STR gives a number when none is asked for.
int defaultWidth(const Value& number);

// A value as line output and display-only fields show it: text as it is,
// numbers at their width, dates MM/DD/YY, logicals .T./.F., NIL as "NIL".
std::string displayText(const Value& value);

}  // namespace tobrix
