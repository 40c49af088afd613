#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tobrix::table {

// Code page 437 text to UTF-8. Control bytes (below 20h and 7Fh) stay as
// they are; the bytes from 80h up become their characters.
void appendUtf8FromCp437(std::string_view cp437, std::string& out);
std::string utf8FromCp437(std::string_view cp437);
// UTF-8 to code page 437; empty when a character has no code page 437 form
// or the text is not UTF-8.
std::optional<std::string> cp437FromUtf8(std::string_view utf8);

}  // namespace tobrix::table
