#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The DOS code pages a catalogue's text may be written in. Inside the program
// text is the catalogue's own bytes; it becomes Unicode only at the edges
// (the terminal, typed input, the catalogue tool's JSON, tests), through
// these tables. The bytes 20h-7Eh are ASCII in every one of them; 00h-1Fh
// and 7Fh show the PC's glyphs for them (1 a smiley, 7Fh a house), the same
// in all four.

namespace tobrix {

enum class CodePage : std::uint16_t { Cp437 = 437, Cp850 = 850, Cp852 = 852, Cp866 = 866 };

// "437", "850", "852" or "866"; empty for anything else.
std::optional<CodePage> parseCodePage(std::string_view number);

// The code page a table's language driver byte (byte 29 of a dBASE IV or
// later header) stands for, when it is one of ours: 01h and the national
// 437 drivers 437, 02h and the national 850 drivers 850, 64h and the 852
// drivers 852, 65h and 26h 866. Empty for 0 (not set), for Windows and other
// code pages, and for unknown bytes.
std::optional<CodePage> codePageOfLanguageDriver(std::uint8_t languageDriver);

// --- exact: every byte has a character ---

// The character a PC shows for the byte.
char32_t glyphOf(CodePage page, std::uint8_t byte);
// The bytes as the screen shows them, in UTF-8.
std::string utf8FromScreenBytes(CodePage page, std::string_view bytes);
// Data rather than the screen: bytes below 80h stay as they are (control
// bytes included), the bytes from 80h up become their characters.
void appendUtf8FromData(CodePage page, std::string_view bytes, std::string& out);

void appendUtf8(std::string& out, char32_t code);

// --- exact or nothing ---

// The byte for a typed or shown character; empty when the code page has
// none. Control codes (below 20h) pass as the byte of the same value.
std::optional<std::uint8_t> byteFor(CodePage page, char32_t code);
// UTF-8 to the code page; empty when a character has no byte in it or the
// text is not UTF-8.
std::optional<std::string> bytesFromUtf8Exact(CodePage page, std::string_view utf8);

// --- lossy ---

// UTF-8 to the code page: a character without a byte, and malformed UTF-8,
// become "?".
std::string bytesFromUtf8Lossy(CodePage page, std::string_view utf8);

// --- letter case in a code page ---
//
// a-z and A-Z in every code page; above 7Fh the letters that have both forms
// in 850, 852 and 866 (the accented Latin letters, Cyrillic а-я and ё). Code
// page 437 changes ASCII letters only, as the tools of its day did, so that
// what the program wrote for a 437 catalogue before stays byte for byte.
void toUpperIn(CodePage page, char* data, std::size_t size);
void toLowerIn(CodePage page, char* data, std::size_t size);
char upperIn(CodePage page, char c);
// Whether a byte is a letter, upper or lower case, in the code page's casing.
bool isUpperIn(CodePage page, char c);
bool isLowerIn(CodePage page, char c);

}  // namespace tobrix
