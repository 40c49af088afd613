#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tobrix {

// Code page 437 is the program's own character set; these convert at the
// edges (terminal output, typed input, UTF-8 views in tests).

// The glyph a PC shows for the byte, control codes included (1 is a smiley,
// 200 is a double-line corner). 0 shows as a blank.
char32_t cp437ToUnicode(std::uint8_t byte);

// The byte for a typed or shown character; empty when code page 437 has none.
std::optional<std::uint8_t> unicodeToCp437(char32_t code);

std::string cp437ToUtf8(std::string_view bytes);
// Characters without a code page 437 byte become "?"; malformed UTF-8 too.
std::string utf8ToCp437(std::string_view utf8);

void appendUtf8(std::string& out, char32_t code);

}  // namespace tobrix
