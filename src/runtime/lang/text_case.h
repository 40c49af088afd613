#pragma once

#include <cstddef>
#include <string>

namespace tobrix {

// UPPER and LOWER: only a to z change; code page 437 letters above 127 stay
// as they are, as the tables and indexes hold them.
void toUpperAscii(char* data, std::size_t size);
void toLowerAscii(char* data, std::size_t size);

inline char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace tobrix
