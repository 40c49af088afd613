/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8 by way of two glyph tables
 * and a reverse table sorted from the upper one. The screen view turns control bytes into their
 * glyphs, while the text view passes everything below 80h unchanged. On the way back decodeUtf8
 * yields one code point at a time and unicodeToCp437 looks up its byte. A character that fails
 * becomes a question mark in utf8ToCp437, but makes cp437FromUtf8 give up the whole text.
 */
#include "runtime/lang/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tobrix {

namespace {

// Glyphs of the bytes 0-31 and 127-255; 32-126 are ASCII.
constexpr char32_t kLow[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                               0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                               0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                               0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// The index is the byte less 127, so 80h is entry 1, U+00C7, and FFh is entry 128.
constexpr char32_t kHigh[129] = {
    0x2302,  // 127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Unicode -> byte for 127-255, sorted by code point for a binary search.
const std::array<std::pair<char32_t, std::uint8_t>, 129>& reverseTable() {
  // Built and sorted on the first call only; later calls share the same array.
  static const auto table = [] {
    std::array<std::pair<char32_t, std::uint8_t>, 129> t{};
    for (int i = 0; i < 129; ++i) t[i] = {kHigh[i], static_cast<std::uint8_t>(127 + i)};
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

// Decodes the character at in[i]; false for malformed UTF-8 (i then moves
// past one byte).
bool decodeUtf8(std::string_view in, std::size_t& i, char32_t& code) {
  auto lead = static_cast<unsigned char>(in[i]);
  int extra = lead < 0x80         ? 0
              : (lead >> 5) == 6  ? 1
              : (lead >> 4) == 14 ? 2
              : (lead >> 3) == 30 ? 3
                                  : -1;
  // A sequence cut off by the end of the text is malformed: a lead byte C3h at position 4 of 5
  // needs position 5, and 5 >= 5 fails. A single byte always passes, as its limit is one higher.
  if (extra < 0 || i + extra >= in.size() + (extra == 0 ? 1 : 0)) {
    ++i;
    return false;
  }
  code = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
  for (int k = 1; k <= extra; ++k) {
    auto next = static_cast<unsigned char>(in[i + k]);
    if ((next & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence is tried next as the
      // start of a character of its own.
      ++i;
      return false;
    }
    // Each continuation byte adds six bits: C3h A9h starts as 3, then (3 << 6) | 29h gives E9h.
    code = (code << 6) | (next & 0x3F);
  }
  i += extra + 1;
  return true;
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte < 127) return byte;
  return kHigh[byte - 127];
}

std::optional<std::uint8_t> unicodeToCp437(char32_t code) {
  if (code >= 32 && code < 127) return static_cast<std::uint8_t>(code);
  // The glyphs in kLow are not in the reverse table, so U+263A, shown for byte 1, has no byte
  // here.
  if (code < 32) return static_cast<std::uint8_t>(code);  // control keys pass as they are
  const auto& table = reverseTable();
  // Byte 0 sorts before every real entry with the same code point, so the search lands on that
  // entry if there is one.
  auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(code, std::uint8_t{0}));
  if (it != table.end() && it->first == code) return it->second;
  return std::nullopt;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(b)));
  return out;
}

std::string utf8ToCp437(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    char32_t code = 0;
    std::optional<std::uint8_t> byte;
    if (decodeUtf8(in, i, code)) byte = unicodeToCp437(code);
    // Malformed input gives one question mark for each byte that decodeUtf8 skips.
    out += byte ? static_cast<char>(*byte) : '?';
  }
  return out;
}

void appendUtf8FromCp437(std::string_view cp437, std::string& out) {
  for (char b : cp437) {
    auto byte = static_cast<std::uint8_t>(b);
    if (byte < 0x80) {
      out += b;
    } else {
      appendUtf8(out, kHigh[byte - 127]);
    }
  }
}

std::string utf8FromCp437(std::string_view cp437) {
  std::string out;
  appendUtf8FromCp437(cp437, out);
  return out;
}

std::optional<std::string> cp437FromUtf8(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t code = 0;
    if (!decodeUtf8(utf8, i, code)) return std::nullopt;
    // Codes below 80h bypass the lookup because 7Fh would fail in it: the table holds byte 127
    // under its glyph U+2302.
    auto byte = code < 0x80 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(code))
                            : unicodeToCp437(code);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
  }
  return out;
}

}  // namespace tobrix
