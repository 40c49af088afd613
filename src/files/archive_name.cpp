/*
 * Refuses two adjacent dots wherever they stand, so "A..B.ZIP" fails while "A.B.ZIP" passes.
 */
#include "files/archive_name.h"

namespace tobrix {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool isOneFileName(std::string_view name) {
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    // Without the cast, bytes above 127 could be negative and count as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || isSeparator(c) || c == ':') return false;
  }
  return true;
}

}  // namespace tobrix
