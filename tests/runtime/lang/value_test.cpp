/*
 * Checks the conversions between values and text: day numbers to calendar dates and back, dates in
 * their written forms, numbers at a fixed width, and what each type displays. Day number 0 is the
 * empty date, with blank written forms of its own. The tests call plain functions and share no
 * state.
 */
#include "runtime/lang/value.h"

#include <gtest/gtest.h>

namespace tobrix {
namespace {

TEST(DateTest, JulianRoundTrip) {
  EXPECT_EQ(julianFromDate(2000, 1, 1), 2451545);
  // 1996 has a 29 February between the two dates. 1900, a century year not divisible by 400, has
  // none, so the next line expects 1.
  EXPECT_EQ(julianFromDate(1996, 3, 1) - julianFromDate(1996, 2, 28), 2);
  EXPECT_EQ(julianFromDate(1900, 3, 1) - julianFromDate(1900, 2, 28), 1);
  for (std::int32_t j : {1721426, 2415021, 2451545, 2451604, 5373484}) {
    CivilDate d = dateFromJulian(j);
    EXPECT_EQ(julianFromDate(d.year, d.month, d.day), j);
  }
  EXPECT_EQ(dateFromJulian(0).year, 0);
}

TEST(DateTest, TextForms) {
  std::int32_t leapDay = julianFromDate(1996, 2, 29);
  EXPECT_EQ(dtos(leapDay), "19960229");
  EXPECT_EQ(dtoc(leapDay), "02/29/96");
  EXPECT_EQ(dtos(0), "        ");
  EXPECT_EQ(dtoc(0), "  /  /  ");
  EXPECT_EQ(dtoc(julianFromDate(2005, 1, 1)), "01/01/05");
  EXPECT_EQ(stod("19960229"), leapDay);
  EXPECT_EQ(stod("        "), 0);
}

// A two-digit year falls in the 1900s: 01/01/05 is read as 1905, although dtoc writes 2005 the
// same way, so later years need four digits here. Impossible dates and one-digit parts give the
// empty date, and trailing blanks do no harm.
TEST(DateTest, Ctod) {
  const struct {
    const char* text;
    int year, month, day;  // 0 for the empty date
  } cases[] = {
      {"02/29/96", 1996, 2, 29},  {"01/01/05", 1905, 1, 1},
      {"12/31/99", 1999, 12, 31}, {"02/29/2000", 2000, 2, 29},
      {"02/30/96", 0, 0, 0},      {"02/29/95", 0, 0, 0},
      {"13/01/96", 0, 0, 0},      {"00/10/96", 0, 0, 0},
      {"  /  /  ", 0, 0, 0},      {"", 0, 0, 0},
      {"1/1/96", 0, 0, 0},        {"ab/cd/ef", 0, 0, 0},
      {"01/02/96  ", 1996, 1, 2},
  };
  for (const auto& c : cases) {
    std::int32_t expected = c.year ? julianFromDate(c.year, c.month, c.day) : 0;
    EXPECT_EQ(ctod(c.text), expected) << c.text;
  }
}

TEST(NumberFormatTest, Table) {
  // Halves round away from zero, judged by the decimal figure: 2.675 is slightly less in binary
  // but still gives 2.68. A number that does not fit fills its width with asterisks, as 12.50 does
  // in 4 places, and a negative that rounds to zero loses its sign.
  const struct {
    double number;
    int width, decimals;
    const char* expected;
  } cases[] = {
      {3, 10, 0, "         3"},
      {12.5, 6, 2, " 12.50"},
      {2.5, 3, 0, "  3"},
      {-2.5, 3, 0, " -3"},
      {2.675, 5, 2, " 2.68"},
      {1.005, 4, 2, "1.01"},
      {-0.001, 5, 2, " 0.00"},
      {999, 3, 0, "999"},
      {1000, 3, 0, "***"},
      {-99, 3, 0, "-99"},
      {-100, 3, 0, "***"},
      {12.5, 4, 2, "****"},
      {0, 1, 0, "0"},
      {1e300, 5, 0, "*****"},
      {123456789012.0, 12, 0, "123456789012"},
      {600000000000001.0, 15, 0, "600000000000001"},
      {4503599627370495.0, 16, 0, "4503599627370495"},
      {300000000000000.25, 15, 0, "300000000000000"},
      {12345678.675, 11, 2, "12345678.68"},
      {7, 0, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatNumber(c.number, c.width, c.decimals), c.expected)
        << c.number << " " << c.width << " " << c.decimals;
  }
  EXPECT_EQ(formatNumber(std::numeric_limits<double>::quiet_NaN(), 3, 0), "***");
}

TEST(DisplayTextTest, EachType) {
  EXPECT_EQ(displayText(Value::character("ab ")), "ab ");
  EXPECT_EQ(displayText(Value::numeric(42, 5, 1)), " 42.0");
  // A width of 0 falls back to 10 places.
  EXPECT_EQ(displayText(Value::numeric(42, 0, 0)), "        42");
  EXPECT_EQ(displayText(Value::date(julianFromDate(1996, 1, 2))), "01/02/96");
  EXPECT_EQ(displayText(Value::date(0)), "  /  /  ");
  EXPECT_EQ(displayText(Value::logical(true)), ".T.");
  EXPECT_EQ(displayText(Value::logical(false)), ".F.");
  EXPECT_EQ(displayText(Value()), "NIL");
}

}  // namespace
}  // namespace tobrix
