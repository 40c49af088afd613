/*
 * Turns colour strings such as W+/B,N/W into attribute bytes. applyColourString splits the text at
 * commas, parseColourPair splits each part at the slash, and parseSide gathers the letters of one
 * side. The bright and blink flags belong to the pair, so both sides set the same two.
 */
#include "runtime/screen/colour.h"

#include "text/ascii.h"

namespace tobrix {

namespace {

struct Side {
  int colour = 0;
  bool underline = false;
  bool inverse = false;
  bool hidden = false;
};

// Letters add up bit by bit, so order and repeats do not matter: GR is 2 | 4 = 6. The flags are
// only ever set here, so the caller must clear them first. Unknown characters are skipped.
Side parseSide(std::string_view text, bool& bright, bool& blink) {
  Side side;
  for (char raw : text) {
    switch (upperAscii(raw)) {
      case 'B': side.colour |= 1; break;
      case 'G': side.colour |= 2; break;
      case 'R': side.colour |= 4; break;
      case 'W': side.colour |= 7; break;
      case 'N': break;
      case 'U': side.underline = true; break;
      case 'I': side.inverse = true; break;
      case 'X': side.hidden = true; break;
      case '+': bright = true; break;
      case '*': blink = true; break;
      default: break;
    }
  }
  return side;
}

}  // namespace

ColourPair parseColourPair(std::string_view text) {
  std::string_view foreText = text;
  // Stays empty without a slash, which gives a black background.
  std::string_view backText;
  if (auto slash = text.find('/'); slash != std::string_view::npos) {
    foreText = text.substr(0, slash);
    backText = text.substr(slash + 1);
  }
  bool bright = false;
  bool blink = false;
  Side fore = parseSide(foreText, bright, blink);
  Side back = parseSide(backText, bright, blink);

  int foreground = fore.colour;
  int background = back.colour;
  // A lone U is the monochrome underline, shown in the normal white.
  if (fore.underline && foreground == 0) foreground = 7;
  if (fore.inverse || back.inverse) {
    foreground = 0;
    background = 7;
  }
  // Comes after the inverse step, so hidden wins over it.
  if (fore.hidden || back.hidden) foreground = background;

  ColourPair pair;
  // W+/B* gives 7 | 0x08 | 0x10 | 0x80 = 0x9F.
  pair.attribute = static_cast<std::uint8_t>((foreground & 7) | (bright ? 0x08 : 0) |
                                             ((background & 7) << 4) | (blink ? 0x80 : 0));
  pair.underline = fore.underline;
  return pair;
}

void applyColourString(std::string_view text, ColourSettings& settings) {
  if (text.find_first_not_of(' ') == std::string_view::npos) {
    settings = ColourSettings{};
    return;
  }
  std::size_t start = 0;
  for (int index = 0; index < 5 && start <= text.size(); ++index) {
    std::size_t comma = text.find(',', start);
    std::string_view part = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // A blank part leaves its pair as it was, so ,N/W changes only the second.
    if (part.find_first_not_of(' ') != std::string_view::npos) {
      settings.pairs[index] = parseColourPair(part);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

}  // namespace tobrix
