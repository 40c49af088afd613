#pragma once

#include <cstdint>

namespace tobrix::table {

std::uint16_t readLe16(const unsigned char* p);
std::uint32_t readLe32(const unsigned char* p);
void writeLe16(unsigned char* p, std::uint16_t v);
void writeLe32(unsigned char* p, std::uint32_t v);
// The same over the bytes of a string or buffer.
inline std::uint32_t readLe32(const char* p) {
  return readLe32(reinterpret_cast<const unsigned char*>(p));
}
inline void writeLe32(char* p, std::uint32_t v) {
  writeLe32(reinterpret_cast<unsigned char*>(p), v);
}

}  // namespace tobrix::table
