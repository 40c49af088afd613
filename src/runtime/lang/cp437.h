#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tobrix {

// Code page 437 is the program's own character set; these convert at the
// edges: the terminal, typed input, the catalogue tool's output, UTF-8 views
// in tests.

// The glyph a PC shows for the byte, control codes included (1 is a smiley,
// 200 is a double-line corner). 0 shows as a blank.
char32_t cp437ToUnicode(std::uint8_t byte);

// The byte for a typed or shown character; empty when code page 437 has none.
std::optional<std::uint8_t> unicodeToCp437(char32_t code);

std::string cp437ToUtf8(std::string_view bytes);
// Characters without a code page 437 byte become "?"; malformed UTF-8 too.
std::string utf8ToCp437(std::string_view utf8);

void appendUtf8(std::string& out, char32_t code);

// The text view, for data rather than the screen: bytes below 80h stay as
// they are (control bytes included), the bytes from 80h up become their
// characters.
void appendUtf8FromCp437(std::string_view cp437, std::string& out);
std::string utf8FromCp437(std::string_view cp437);
// UTF-8 to code page 437; empty when a character has no code page 437 form
// or the text is not UTF-8.
std::optional<std::string> cp437FromUtf8(std::string_view utf8);

}  // namespace tobrix
