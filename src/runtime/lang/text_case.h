#pragma once

#include <cstddef>
#include <string>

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

inline char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace tobrix
