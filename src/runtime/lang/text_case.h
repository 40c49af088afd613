#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tobrix {

// UPPER and LOWER: only a to z change; code page 437 letters above 127 stay
// as they are, as the tables and indexes hold them.
void toUpperAscii(char* data, std::size_t size);
void toLowerAscii(char* data, std::size_t size);

// Character classes of the language's own syntax and of ISALPHA and its
// kin: ASCII only, whatever the host's locale says about other bytes.
inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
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

inline char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace tobrix
