/*
 * Converts 16-bit and 32-bit integers to and from little-endian bytes, whatever the host's byte
 * order and the pointer's alignment.
 */
#include "runtime/table/io/little_endian.h"

namespace tobrix::table {

std::uint16_t readLe16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t readLe32(const unsigned char* p) {
  // Widened before shifting: as an int, a top byte of 0x80 or more would not fit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void writeLe16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void writeLe32(unsigned char* p, std::uint32_t v) {
  // 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace tobrix::table
