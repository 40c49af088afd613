/*
 * Builds tagged values, reads and writes dates as text, and writes numbers and whole values for
 * display. Dates travel as day numbers: ctod and stod check the digits and the calendar before
 * they call julianFromDate, while dtoc and dtos go back through dateFromJulian. Text that is no
 * date becomes 0 on the way in, and a day number outside the years 1 to 9999, 0 included, is
 * written as the empty date on the way out.
 */
#include "runtime/lang/value.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace tobrix {

Value Value::character(std::string text) {
  Value v;
  v.type_ = ValueType::Character;
  v.text_ = std::move(text);
  return v;
}

Value Value::numeric(double number, int width, int decimals) {
  Value v;
  v.type_ = ValueType::Numeric;
  v.number_ = number;
  v.width_ = width;
  v.decimals_ = decimals;
  return v;
}

Value Value::date(std::int32_t julian) {
  Value v;
  v.type_ = ValueType::Date;
  v.julian_ = julian;
  return v;
}

Value Value::logical(bool flag) {
  Value v;
  v.type_ = ValueType::Logical;
  v.flag_ = flag;
  return v;
}

Value Value::array(std::size_t size) {
  Value v;
  v.type_ = ValueType::Array;
  // The elements start as Nil. Copies of the value share this one vector, so a change made through
  // one copy shows in the others.
  v.array_ = std::make_shared<Array>(size);
  return v;
}

char Value::typeLetter() const {
  switch (type_) {
    case ValueType::Character: return 'C';
    case ValueType::Numeric: return 'N';
    case ValueType::Date: return 'D';
    case ValueType::Logical: return 'L';
    case ValueType::Array: return 'A';
    case ValueType::Nil: break;
  }
  return 'U';
}

}  // namespace tobrix

namespace tobrix {

namespace {

// The range in which a day number prints as a date: 0001-01-01 to 9999-12-31.
constexpr std::int32_t kFirstJulian = 1721426;
constexpr std::int32_t kLastJulian = 5373484;

bool inDateRange(std::int32_t julian) { return julian >= kFirstJulian && julian <= kLastJulian; }

// Fills the buffer from the right, so 7 in two digits gives 07, and higher digits that do not fit
// are dropped. `value` must not be negative and `digits` not above 8.
void putDigits(std::string& out, int value, int digits) {
  char buf[8];
  for (int i = digits - 1; i >= 0; --i) {
    buf[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(buf, digits);
}

// Reads exactly `count` decimal digits; false when any is not a digit.
bool readDigits(std::string_view text, std::size_t from, std::size_t count, int& value) {
  if (from + count > text.size()) return false;
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

bool isValidDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  // By this rule 1900 is a common year and 2000 a leap year.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

// Counts years from March, so that a leap day falls at the end: `a` is 1 for January and February
// only, and `m` runs from 0 for March to 11 for February. (153 * m + 2) / 5 is the number of days
// before month `m`, 31 for April and 61 for May. 2000-01-01 has a = 1, y = 6799, m = 10 and gives
// 2451545.
std::int32_t julianFromDate(int year, int month, int day) {
  int a = (14 - month) / 12;
  int y = year + 4800 - a;
  int m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// Undoes julianFromDate: `b` counts centuries, `d` years within the century, `e` days since 1
// March and `m` months since March. 2451545 gives b = 67, d = 99, e = 306, m = 10, which is
// 2000-01-01. The range check also keeps the products within an int.
CivilDate dateFromJulian(std::int32_t julian) {
  if (!inDateRange(julian)) return {};
  int a = julian + 32044;
  int b = (4 * a + 3) / 146097;
  int c = a - 146097 * b / 4;
  int d = (4 * c + 3) / 1461;
  int e = c - 1461 * d / 4;
  int m = (5 * e + 2) / 153;
  CivilDate date;
  date.day = e - (153 * m + 2) / 5 + 1;
  date.month = m + 3 - 12 * (m / 10);
  date.year = 100 * b + d - 4800 + m / 10;
  return date;
}

// Year first and fixed width make the text sort in date order, with the empty date ahead, as a
// blank sorts before a digit.
std::string dtos(std::int32_t julian) {
  if (!inDateRange(julian)) return std::string(8, ' ');
  CivilDate date = dateFromJulian(julian);
  std::string out;
  out.reserve(8);
  putDigits(out, date.year, 4);
  putDigits(out, date.month, 2);
  putDigits(out, date.day, 2);
  return out;
}

std::string dtoc(std::int32_t julian) {
  if (!inDateRange(julian)) return "  /  /  ";
  CivilDate date = dateFromJulian(julian);
  std::string out;
  out.reserve(8);
  putDigits(out, date.month, 2);
  out += '/';
  putDigits(out, date.day, 2);
  out += '/';
  // The century is lost here: a date in 2000 prints as 00, which ctod reads as 1900.
  putDigits(out, date.year % 100, 2);
  return out;
}

std::int32_t ctod(std::string_view text) {
  // Edit fields hand over the whole field, so trailing blanks are allowed.
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int month, day, year;
  // This check comes first because text[2] and text[5] are read below. The empty date as dtoc
  // writes it is down to six characters by now and ends here.
  if (text.size() != 8 && text.size() != 10) return 0;
  if (!readDigits(text, 0, 2, month) || text[2] != '/' || !readDigits(text, 3, 2, day) ||
      text[5] != '/')
    return 0;
  if (text.size() == 8) {
    if (!readDigits(text, 6, 2, year)) return 0;
    year += 1900;
  } else if (!readDigits(text, 6, 4, year)) {
    return 0;
  }
  if (!isValidDate(year, month, day)) return 0;
  return julianFromDate(year, month, day);
}

std::int32_t stod(std::string_view text) {
  int year, month, day;
  if (text.size() != 8 || !readDigits(text, 0, 4, year) || !readDigits(text, 4, 2, month) ||
      !readDigits(text, 6, 2, day) || !isValidDate(year, month, day))
    return 0;
  return julianFromDate(year, month, day);
}

std::int32_t today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return julianFromDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string formatNumber(double number, int width, int decimals) {
  if (width <= 0) return {};
  width = std::min(width, 65535);  // the longest string the language has
  // At most 30 decimals keep the longest finite double, 309 digits before the point, within the
  // 400 bytes of `buf`.
  decimals = std::clamp(decimals, 0, 30);
  if (!std::isfinite(number)) return std::string(width, '*');
  // Round half away from zero; the small nudge makes 2.675 round up as it
  // reads, not as the nearest double (2.67499...) would. It stays far below
  // half a unit: a few steps of a large double would be a whole one, and
  // 600000000000001 would be written as ...002.
  double scale = decimals == 0 ? 1.0 : std::pow(10.0, decimals);
  double scaled = std::fabs(number) * scale;
  // Close to 2^53 a double has no room left for a fraction, so larger values go to to_chars
  // unrounded. The sign is put back afterwards, so -2.5 becomes -3 without decimals.
  if (scaled < 9e15) {
    scaled = std::floor(scaled + 0.5 + std::min(scaled * 4 * DBL_EPSILON, 1e-6));
    number = std::copysign(scaled / scale, number);
  }
  // to_chars writes what printf's %.*f would, without its cost per call.
  char buf[400];
  const auto written =
      std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed, decimals);
  int length = written.ec == std::errc() ? static_cast<int>(written.ptr - buf) : -1;
  const char* text = buf;
  // A negative number rounded to zero loses its sign: -0.004 with two decimals is written 0.00.
  if (scaled == 0 && buf[0] == '-') {
    ++text;
    --length;
  }
  // Decimals are not given up to make a number fit: 1234.5 with two decimals needs seven places
  // and gives stars in a width of 6.
  if (length < 0 || length > width) return std::string(width, '*');
  std::string out(width - length, ' ');
  out.append(text, length);
  return out;
}

// A width of 0 would make formatNumber return an empty string, so 10 stands in for it.
int defaultWidth(const Value& number) { return number.width() > 0 ? number.width() : 10; }

std::string displayText(const Value& value) {
  switch (value.type()) {
    case ValueType::Character: return value.text();
    case ValueType::Numeric:
      return formatNumber(value.number(), defaultWidth(value), value.decimals());
    case ValueType::Date: return dtoc(value.julian());
    case ValueType::Logical: return value.flag() ? ".T." : ".F.";
    case ValueType::Array: return "{...}";
    case ValueType::Nil: break;
  }
  return "NIL";
}

}  // namespace tobrix
