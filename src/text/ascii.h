#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// ASCII text, exact: only the bytes 00h-7Fh have a case or a class here, and
// every other byte stays what it is, whatever the host's locale says. For
// names the system itself reads (commands, variables, fields, aliases, file
// names, colours, keys); the catalogue's own text goes by its code page
// (text/code_page.h).

namespace tobrix {

inline char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// In place, eight bytes at a time (the free-text filter upper-cases about a
// kilobyte a record).
void toUpperAscii(char* data, std::size_t size);
void toLowerAscii(char* data, std::size_t size);

std::string upperAscii(std::string_view text);
// Whether two names are the same but for ASCII case.
bool sameIgnoringAsciiCase(std::string_view a, std::string_view b);

inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool isNameCharacter(char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '_'; }

// TRIM and LTRIM: only blanks go, not tabs or line breaks.
inline std::string_view trimRight(std::string_view s) {
  const std::size_t last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}
inline std::string_view trimLeft(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

}  // namespace tobrix
