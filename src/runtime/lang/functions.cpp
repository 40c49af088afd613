/*
 * Implements the expression language's built-in functions and the registry that finds them by
 * name. The registry fills itself on first use, and later registrations add to the same map or
 * replace entries in it. A lookup returns a pointer to the callable, which takes its evaluated
 * arguments as a span and returns a new value. Argument helpers check presence and type, and raise
 * a type mismatch naming the function. A generation counter rises with each later registration, so
 * that a lookup kept from before can be recognised as stale.
 */
#include "runtime/lang/functions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>

#include "runtime/lang/error.h"
#include "runtime/lang/expr_nodes.h"
#include "runtime/lang/text_case.h"

namespace tobrix {

namespace {

// Being noreturn lets minMax end a branch here without setting its result.
[[noreturn]] void mismatch(const char* name) { throw RuntimeError(ErrorKind::TypeMismatch, name); }

// Registration and lookup both fold names through this, so the map needs only one spelling of
// each.
std::string upperName(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = upperAscii(c);
  return key;
}

Value whole(double number) { return Value::numeric(number, 10, 0); }

// A count taken from an argument, kept where arithmetic on it is safe.
long long countArg(std::span<const Value> args, std::size_t index, const char* name) {
  double n = numberArg(args, index, name);
  // NaN passes through clamp unchanged, and converting it to an integer is undefined, so it counts
  // as 0. Other values lose their fraction toward zero: 2.9 gives 2.
  if (!(n == n)) return 0;
  return static_cast<long long>(std::clamp(n, -1e12, 1e12));
}

// Negative lengths become 0, and one beyond the string limit raises the overflow here, before a
// caller allocates anything.
std::size_t lengthArg(std::span<const Value> args, std::size_t index, const char* name) {
  long long n = countArg(args, index, name);
  if (n <= 0) return 0;
  if (n > static_cast<long long>(expr::kMaxStringLength)) {
    throw RuntimeError(ErrorKind::StringOverflow);
  }
  return static_cast<std::size_t>(n);
}

// What EMPTY ignores. The trim functions are narrower and remove spaces only.
bool isBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Text of any value, as PADR and its kin pad it.
std::string padSource(const Value& v) {
  switch (v.type()) {
    case ValueType::Character: return v.text();
    case ValueType::Numeric: {
      std::string s = displayText(v);
      // Padding is to be measured from the first visible character, so the blanks that right-align
      // a number go first.
      s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
      return s;
    }
    case ValueType::Date: return dtoc(v.julian());
    case ValueType::Logical: return v.flag() ? "T" : "F";
    // Nil and arrays count as empty text, so the padded result is fill characters alone.
    default: return {};
  }
}

Value pad(std::span<const Value> args, const char* name, int where /* -1 left 0 centre 1 right */) {
  if (args.empty()) mismatch(name);
  std::string text = padSource(args[0]);
  std::size_t width = lengthArg(args, 1, name);
  char fill = ' ';
  if (!missingArg(args, 2)) {
    const std::string& f = textArg(args, 2, name);
    // Only the first character of the fill text is used; an empty one leaves the blank.
    if (!f.empty()) fill = f[0];
  }
  // Text that is too long loses its right end in all three variants, PADL included.
  if (text.size() >= width) {
    text.resize(width);
    return Value::character(std::move(text));
  }
  std::size_t room = width - text.size();
  // An odd blank goes to the right when centring: "ab" in width 5 leaves room 3, so 1 goes before
  // and 2 after.
  std::size_t before = where < 0 ? room : (where == 0 ? room / 2 : 0);
  std::string out(before, fill);
  out += text;
  out.append(room - before, fill);
  return Value::character(std::move(out));
}

Value strFunction(std::span<const Value> args) {
  double n = numberArg(args, 0, "STR");
  // Reading args[0] is valid only because numberArg has just checked that it exists. These
  // defaults stand when no width is given, and a decimals argument without a width is then
  // ignored.
  int width = defaultWidth(args[0]);
  int decimals = args[0].decimals();
  if (!missingArg(args, 1)) {
    width = static_cast<int>(std::clamp<long long>(countArg(args, 1, "STR"), 0, 255));
    // A width without decimals means none at all, not the value's own decimals.
    decimals = missingArg(args, 2)
                   ? 0
                   : static_cast<int>(std::clamp<long long>(countArg(args, 2, "STR"), 0, 30));
  }
  return Value::character(formatNumber(n, width, decimals));
}

// VAL: leading blanks, a sign, digits and one decimal point; stops at the
// first character that does not fit.
Value valFunction(std::span<const Value> args) {
  const std::string& s = textArg(args, 0, "VAL");
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  std::string number;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) number += s[i++];
  // -1 means no point seen yet; from the point on it counts the digits. "12.50abc" ends with
  // number "12.50" and decimals 2. An exponent is not read, so "1e5" gives 1.
  int decimals = -1;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (isAsciiDigit(c)) {
      number += c;
      if (decimals >= 0) ++decimals;
    } else if (c == '.' && decimals < 0) {
      number += c;
      decimals = 0;
    } else {
      break;
    }
  }
  // A sign or point with no digits also gives 0, since strtod then finds no number.
  double value = number.empty() ? 0 : std::strtod(number.c_str(), nullptr);
  int d = std::min(std::max(decimals, 0), 15);
  return Value::numeric(value, std::max(10, d + 2), d);
}

Value emptyFunction(std::span<const Value> args) {
  // A call without arguments is an error, while an argument that is Nil counts as empty.
  if (args.empty()) mismatch("EMPTY");
  const Value& v = args[0];
  switch (v.type()) {
    case ValueType::Character:
      return Value::logical(std::all_of(v.text().begin(), v.text().end(), isBlankChar));
    case ValueType::Numeric: return Value::logical(v.number() == 0);
    case ValueType::Date: return Value::logical(v.julian() == 0);
    case ValueType::Logical: return Value::logical(!v.flag());
    case ValueType::Array: return Value::logical(v.elements().empty());
    case ValueType::Nil: break;
  }
  return Value::logical(true);
}

Value atFunction(std::span<const Value> args, bool last) {
  const char* name = last ? "RAT" : "AT";
  const std::string& needle = textArg(args, 0, name);
  const std::string& haystack = textArg(args, 1, name);
  // Without this an empty needle would be found everywhere, and AT would answer 1 instead of 0.
  // Positions count from 1, which leaves 0 free for "not found".
  if (needle.empty()) return whole(0);
  std::size_t at = last ? haystack.rfind(needle) : haystack.find(needle);
  return whole(at == std::string::npos ? 0 : static_cast<double>(at + 1));
}

Value stuffFunction(std::span<const Value> args) {
  std::string text = textArg(args, 0, "STUFF");
  long long start = countArg(args, 1, "STUFF");
  long long remove = countArg(args, 2, "STUFF");
  const std::string& insert = textArg(args, 3, "STUFF");
  long long length = static_cast<long long>(text.size());
  // The start must be clamped first, because the limit on the removed count depends on it. A start
  // of length + 1 appends. With "abcde", start 2, remove 3 and insert "X", the result is "aXe".
  start = std::clamp(start, 1LL, length + 1);
  remove = std::clamp(remove, 0LL, length - start + 1);
  text.replace(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(remove), insert);
  if (text.size() > expr::kMaxStringLength) throw RuntimeError(ErrorKind::StringOverflow);
  return Value::character(std::move(text));
}

Value roundFunction(std::span<const Value> args) {
  double n = numberArg(args, 0, "ROUND");
  long long places = std::clamp<long long>(countArg(args, 1, "ROUND"), -15, 15);
  double scale = std::pow(10.0, static_cast<double>(places));
  // Working on the absolute value rounds halves away from zero: -2.5 to 0 places becomes 3, then
  // -3 once the sign is back.
  double scaled = std::fabs(n) * scale;
  // Doubles near this size have no fraction left to round, so larger numbers pass unchanged, as
  // does NaN, which fails the comparison.
  if (scaled < 9e15) {
    // The tiny relative term lifts halves that binary storage left just short: 1.005 to 2 places
    // scales to slightly under 100.5, yet still floors to 101 and gives 1.01.
    scaled = std::floor(scaled + 0.5 + scaled * 1e-15);
    n = std::copysign(scaled / scale, n);
  }
  int decimals = static_cast<int>(std::max(0LL, places));
  return Value::numeric(n, std::max(args[0].width(), 10), decimals);
}

Value minMax(std::span<const Value> args, bool max, const char* name) {
  // Exactly the first two arguments are compared, and they must have the same type; there is no
  // conversion between numbers and dates.
  if (args.size() < 2 || args[0].type() != args[1].type()) mismatch(name);
  const Value& a = args[0];
  const Value& b = args[1];
  bool firstIsLess;
  if (a.isNumeric()) {
    firstIsLess = a.number() < b.number();
  } else if (a.isDate()) {
    firstIsLess = a.julian() < b.julian();
  } else {
    mismatch(name);
  }
  // The chosen argument is returned whole, so it keeps its own width and decimals. On a tie MAX
  // gives the first and MIN the second.
  return (firstIsLess == max) ? b : a;
}

Value datePart(std::span<const Value> args, const char* name, int CivilDate::*part) {
  std::int32_t julian = dateArg(args, 0, name);
  // Day number 0 is the blank date; its year, month and day are all 0, without a calendar
  // conversion.
  return Value::numeric(julian == 0 ? 0 : dateFromJulian(julian).*part, 10, 0);
}

Value timeFunction(std::span<const Value>) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // Writes into the local struct, where plain localtime would use a buffer shared by the whole
  // process.
  localtime_r(&now, &local);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return Value::character(buf);
}

// Looks at the first character alone, and an empty string fails every test. The unsigned cast
// keeps bytes above 127 from turning negative.
Value firstCharTest(std::span<const Value> args, const char* name, int (*test)(int)) {
  const std::string& s = textArg(args, 0, name);
  return Value::logical(!s.empty() && test(static_cast<unsigned char>(s[0])) != 0);
}

// Plain ASCII ranges, so the answers do not change with the C locale and accented letters are not
// alphabetic.
int asciiAlpha(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int asciiDigit(int c) { return c >= '0' && c <= '9'; }
int asciiUpper(int c) { return c >= 'A' && c <= 'Z'; }
int asciiLower(int c) { return c >= 'a' && c <= 'z'; }
char upperChar(char c) { return upperAscii(c); }

// TRANSFORM with the pictures the program uses: the function "@!" (all
// upper case) and templates where "!" upper-cases one position; numbers
// take a template of 9s with an optional point.
Value transformFunction(std::span<const Value> args) {
  if (args.empty()) mismatch("TRANSFORM");
  const Value& v = args[0];
  std::string picture = missingArg(args, 1) ? std::string() : textArg(args, 1, "TRANSFORM");
  bool allUpper = false;
  if (!picture.empty() && picture[0] == '@') {
    std::size_t end = picture.find(' ');
    // The function part runs from "@" to the first space and the template follows it: "@! XXX"
    // splits into "!" and "XXX". Function letters other than "!" have no effect.
    std::string functions = picture.substr(1, end == std::string::npos ? end : end - 1);
    allUpper = functions.find('!') != std::string::npos;
    picture = end == std::string::npos ? std::string() : picture.substr(end + 1);
  }
  if (v.isNumeric()) {
    if (picture.empty()) return Value::character(displayText(v));
    std::size_t point = picture.find('.');
    // Only the picture's length and its first point matter for numbers: "999.99" gives width 6 and
    // 2 decimals.
    int decimals = point == std::string::npos ? 0 : static_cast<int>(picture.size() - point - 1);
    return Value::character(formatNumber(v.number(), static_cast<int>(picture.size()), decimals));
  }
  // Values that are neither numbers nor text ignore the picture.
  if (!v.isCharacter()) {
    std::string text = v.isLogical() ? (v.flag() ? "T" : "F") : displayText(v);
    return Value::character(text);
  }
  const std::string& source = v.text();
  std::string out;
  if (picture.empty()) {
    out = source;
    if (allUpper) std::transform(out.begin(), out.end(), out.begin(), upperChar);
    return Value::character(std::move(out));
  }
  std::size_t next = 0;
  for (char p : picture) {
    // These characters each consume one source character, or give a blank once the source runs
    // out. Others are copied without consuming any, so "12345" through "999-99" gives "123-45".
    // Source text beyond the template is dropped.
    if (std::strchr("!X9ANL#Y", p) != nullptr) {
      char c = next < source.size() ? source[next] : ' ';
      ++next;
      out += (p == '!' || allUpper) ? upperChar(c) : c;
    } else {
      out += p;
    }
  }
  return Value::character(std::move(out));
}

struct Registered {
  NativeFunction function;
  // Impure unless stated, so an unmarked function stays out of reach of findPureFunction.
  Purity purity = Purity::Impure;
};

// The registered functions by upper-case name; entries are never erased,
// so pointers into the map stay good.
struct Registry {
  // The sorted order is what lets find resolve abbreviations with a single lower_bound.
  std::map<std::string, Registered, std::less<>> functions;
  unsigned generation = 1;
  Registry();
  const Registered* find(std::string_view name, std::string* fullName) const;
};

Value textResult(std::span<const Value> args, const char* name,
                 std::string (*change)(std::string)) {
  return Value::character(change(textArg(args, 0, name)));
}

Registry::Registry() {
  std::map<std::string, NativeFunction> f;
  f["UPPER"] = [](std::span<const Value> a) {
    return textResult(a, "UPPER", [](std::string s) {
      toUpperAscii(s.data(), s.size());
      return s;
    });
  };
  f["LOWER"] = [](std::span<const Value> a) {
    return textResult(a, "LOWER", [](std::string s) {
      toLowerAscii(s.data(), s.size());
      return s;
    });
  };
  auto trimRight = [](std::string s) {
    // For an all-blank string the search returns npos, and adding 1 wraps it to 0, so everything
    // is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  auto trimLeft = [](std::string s) {
    std::size_t first = s.find_first_not_of(' ');
    s.erase(0, first == std::string::npos ? s.size() : first);
    return s;
  };
  f["TRIM"] = [trimRight](std::span<const Value> a) {
    return Value::character(trimRight(textArg(a, 0, "TRIM")));
  };
  f["RTRIM"] = f["TRIM"];
  f["LTRIM"] = [trimLeft](std::span<const Value> a) {
    return Value::character(trimLeft(textArg(a, 0, "LTRIM")));
  };
  f["ALLTRIM"] = [trimLeft, trimRight](std::span<const Value> a) {
    return Value::character(trimLeft(trimRight(textArg(a, 0, "ALLTRIM"))));
  };
  f["LEN"] = [](std::span<const Value> a) {
    // Arrays give their element count; anything else must be text and gives its length in bytes.
    if (!a.empty() && a[0].isArray()) return whole(static_cast<double>(a[0].elements().size()));
    return whole(static_cast<double>(textArg(a, 0, "LEN").size()));
  };
  f["CHR"] = [](std::span<const Value> a) {
    long long code = countArg(a, 0, "CHR");
    // The second modulo brings negative codes into 0 to 255: -1 becomes 255, while 321 becomes 65.
    return Value::character(std::string(1, static_cast<char>(((code % 256) + 256) % 256)));
  };
  f["ASC"] = [](std::span<const Value> a) {
    const std::string& s = textArg(a, 0, "ASC");
    return whole(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
  };
  f["STR"] = strFunction;
  f["VAL"] = valFunction;
  f["DTOC"] = [](std::span<const Value> a) {
    return Value::character(dtoc(dateArg(a, 0, "DTOC")));
  };
  f["DTOS"] = [](std::span<const Value> a) {
    return Value::character(dtos(dateArg(a, 0, "DTOS")));
  };
  f["CTOD"] = [](std::span<const Value> a) { return Value::date(ctod(textArg(a, 0, "CTOD"))); };
  f["DATE"] = [](std::span<const Value>) { return Value::date(today()); };
  f["TIME"] = timeFunction;
  f["EMPTY"] = emptyFunction;
  f["SPACE"] = [](std::span<const Value> a) {
    return Value::character(std::string(lengthArg(a, 0, "SPACE"), ' '));
  };
  f["REPLICATE"] = [](std::span<const Value> a) {
    const std::string& s = textArg(a, 0, "REPLICATE");
    long long times = std::max(0LL, countArg(a, 1, "REPLICATE"));
    // Dividing the limit avoids multiplying two large numbers. Two characters allow 65535 / 2 =
    // 32767 repeats. Empty text skips both this check and the loop, whatever the count.
    if (!s.empty() && times > static_cast<long long>(expr::kMaxStringLength / s.size())) {
      throw RuntimeError(ErrorKind::StringOverflow);
    }
    std::string out;
    if (!s.empty()) {
      out.reserve(s.size() * static_cast<std::size_t>(times));
      for (long long i = 0; i < times; ++i) out += s;
    }
    return Value::character(std::move(out));
  };
  f["PADR"] = [](std::span<const Value> a) { return pad(a, "PADR", 1); };
  f["PADL"] = [](std::span<const Value> a) { return pad(a, "PADL", -1); };
  f["PADC"] = [](std::span<const Value> a) { return pad(a, "PADC", 0); };
  f["AT"] = [](std::span<const Value> a) { return atFunction(a, false); };
  f["RAT"] = [](std::span<const Value> a) { return atFunction(a, true); };
  f["STUFF"] = stuffFunction;
  f["SUBSTR"] = [](std::span<const Value> a) {
    const std::string& s = textArg(a, 0, "SUBSTR");
    long long length = static_cast<long long>(s.size());
    long long from = countArg(a, 1, "SUBSTR");
    // A negative start counts from the end: -2 in a text of 6 gives 5, the last two characters.
    // Zero, or a start before the beginning, is then raised to 1.
    if (from < 0) from = length + from + 1;
    from = std::max(from, 1LL);
    long long count = missingArg(a, 2) ? length : countArg(a, 2, "SUBSTR");
    if (from > length || count <= 0) return Value::character("");
    count = std::min(count, length - from + 1);
    return Value::character(
        s.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count)));
  };
  f["LEFT"] = [](std::span<const Value> a) {
    const std::string& s = textArg(a, 0, "LEFT");
    long long n = std::clamp(countArg(a, 1, "LEFT"), 0LL, static_cast<long long>(s.size()));
    return Value::character(s.substr(0, static_cast<std::size_t>(n)));
  };
  f["RIGHT"] = [](std::span<const Value> a) {
    const std::string& s = textArg(a, 0, "RIGHT");
    long long n = std::clamp(countArg(a, 1, "RIGHT"), 0LL, static_cast<long long>(s.size()));
    // A count of 0 makes the start equal the size, which substr accepts and answers with an empty
    // string.
    return Value::character(s.substr(s.size() - static_cast<std::size_t>(n)));
  };
  f["INT"] = [](std::span<const Value> a) {
    double n = numberArg(a, 0, "INT");  // checks that a[0] exists
    // Truncates toward zero, so -2.7 gives -2 rather than -3.
    return Value::numeric(std::trunc(n), std::max(a[0].width(), 10), 0);
  };
  f["ROUND"] = roundFunction;
  f["ABS"] = [](std::span<const Value> a) {
    double n = numberArg(a, 0, "ABS");
    return a[0].withNumber(std::fabs(n));
  };
  f["MAX"] = [](std::span<const Value> a) { return minMax(a, true, "MAX"); };
  f["MIN"] = [](std::span<const Value> a) { return minMax(a, false, "MIN"); };
  f["VALTYPE"] = [](std::span<const Value> a) {
    return Value::character(std::string(1, a.empty() ? 'U' : a[0].typeLetter()));
  };
  f["YEAR"] = [](std::span<const Value> a) { return datePart(a, "YEAR", &CivilDate::year); };
  f["MONTH"] = [](std::span<const Value> a) { return datePart(a, "MONTH", &CivilDate::month); };
  f["DAY"] = [](std::span<const Value> a) { return datePart(a, "DAY", &CivilDate::day); };
  f["ISALPHA"] = [](std::span<const Value> a) { return firstCharTest(a, "ISALPHA", asciiAlpha); };
  f["ISDIGIT"] = [](std::span<const Value> a) { return firstCharTest(a, "ISDIGIT", asciiDigit); };
  f["ISUPPER"] = [](std::span<const Value> a) { return firstCharTest(a, "ISUPPER", asciiUpper); };
  f["ISLOWER"] = [](std::span<const Value> a) { return firstCharTest(a, "ISLOWER", asciiLower); };
  f["TRANSFORM"] = transformFunction;
  // Every built-in depends on its arguments alone, except the two that read
  // the clock.
  for (auto& [name, function] : f) {
    bool clock = name == "DATE" || name == "TIME";
    // Stored directly, because registerFunction would call registry() while its static instance is
    // still being constructed.
    functions[name] = Registered{std::move(function), clock ? Purity::Impure : Purity::Pure};
  }
}

const Registered* Registry::find(std::string_view name, std::string* fullName) const {
  std::string key = upperName(name);
  auto it = functions.find(key);
  // Names of four letters or more may be abbreviated: "REPL" finds REPLICATE, "REP" finds nothing.
  // An exact match has already won by now. Keys starting with the abbreviation sort together from
  // lower_bound on, so checking one entry is enough; if several match, the alphabetically first is
  // taken.
  if (it == functions.end() && key.size() >= 4) {
    it = functions.lower_bound(key);
    if (it != functions.end() && it->first.compare(0, key.size(), key) != 0) {
      it = functions.end();
    }
  }
  // On failure fullName is left as it was.
  if (it == functions.end()) return nullptr;
  if (fullName) *fullName = it->first;
  return &it->second;
}

// Built on first call, so registering from another file's static initialiser works whatever the
// order of initialisation.
Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

void registerFunction(std::string name, NativeFunction function, Purity purity) {
  Registry& r = registry();
  // An existing name, built-ins included, is overwritten in place, so pointers handed out earlier
  // now reach the new function.
  r.functions[upperName(name)] = Registered{std::move(function), purity};
  // A new name can also change what an abbreviation resolves to, so additions count as well as
  // replacements.
  ++r.generation;
}

const NativeFunction* findFunction(std::string_view name, std::string* fullName) {
  const Registered* found = registry().find(name, fullName);
  return found ? &found->function : nullptr;
}

// An impure function and an unknown name both give null; a caller needing to tell them apart must
// also ask findFunction.
const NativeFunction* findPureFunction(std::string_view name) {
  const Registered* found = registry().find(name, nullptr);
  return found && found->purity == Purity::Pure ? &found->function : nullptr;
}

unsigned functionGeneration() { return registry().generation; }

// Nil counts as left out, which lets a call skip an argument in the middle.
bool missingArg(std::span<const Value> args, std::size_t index) {
  return index >= args.size() || args[index].isNil();
}

// The reference points into the argument, so it is good only as long as args is; callers that
// alter the text copy it first.
const std::string& textArg(std::span<const Value> args, std::size_t index, const char* name) {
  if (index >= args.size() || !args[index].isCharacter()) mismatch(name);
  return args[index].text();
}

double numberArg(std::span<const Value> args, std::size_t index, const char* name) {
  if (index >= args.size() || !args[index].isNumeric()) mismatch(name);
  return args[index].number();
}

// Unlike the optional-argument test, these three getters treat Nil as a mismatch. A blank date
// passes and yields 0.
std::int32_t dateArg(std::span<const Value> args, std::size_t index, const char* name) {
  if (index >= args.size() || !args[index].isDate()) mismatch(name);
  return args[index].julian();
}

}  // namespace tobrix
