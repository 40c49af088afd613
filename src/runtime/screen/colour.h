#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tobrix {

// One colour pair as the screen stores it: a PC attribute byte (foreground in
// bits 0-3 with 3 the bright bit, background in bits 4-6, blink in bit 7) and
// the monochrome underline, which a PC attribute cannot say on its own.
struct ColourPair {
  std::uint8_t attribute = 0x07;
  bool underline = false;
  bool operator==(const ColourPair&) const = default;
};

// The five pairs of a colour string, in the order the string gives them.
enum class ColourRole { Standard = 0, Enhanced, Border, Background, Unselected };

struct ColourSettings {
  // Defaults: standard "W/N", enhanced and unselected black on white.
  std::array<ColourPair, 5> pairs = {ColourPair{0x07}, ColourPair{0x70}, ColourPair{0x00},
                                     ColourPair{0x00}, ColourPair{0x70}};
  const ColourPair& operator[](ColourRole role) const { return pairs[static_cast<int>(role)]; }
  ColourPair& operator[](ColourRole role) { return pairs[static_cast<int>(role)]; }
};

// Reads one pair such as "+gr/b", "w*/n", "n/w", "+wu/n" or "w" (background
// black). Letters B G R W N add up to a colour (GR is brown), U underlines,
// I is inverse (black on white), X hides the text; "+" brightens the
// foreground and "*" blinks, wherever they stand. Unknown characters are
// ignored, as a typed colour string should never stop the program.
ColourPair parseColourPair(std::string_view text);

// Applies a colour string of up to five pairs separated by ","; only the
// pairs given change, so ",n/w" changes only the enhanced pair. An empty
// string restores the defaults.
void applyColourString(std::string_view text, ColourSettings& settings);

}  // namespace tobrix
