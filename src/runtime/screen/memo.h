#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tobrix {

// The lines of a memo text as MEMOLINE and MEMOEDIT lay it out: hard breaks
// at CR LF (a lone CR or LF counts too, as does the soft return 8Dh 0Ah),
// tabs expanded to stops every `tab` columns, and with `wrap` on lines
// broken after the last blank that fits in `width` (a word longer than the
// line is cut). Without wrap a long line is cut at the width. Each line is
// blank-padded to the width. Stops after `limit` lines.
std::vector<std::string> memoLines(std::string_view text, int width, int tab = 4, bool wrap = true,
                                   std::size_t limit = static_cast<std::size_t>(-1));

// MEMOLINE: line n (from 1) of the text. A line past the end comes back as
// blanks of the full width, so that writing it wipes what stood there.
std::string MEMOLINE(std::string_view text, int width, int n, int tab = 4, bool wrap = true);

// MEMOEDIT with editing off: shows the text in the window in the standard
// colour, wrapped at `lineLength` (default: the window width less one),
// and scrolls it with Up, Down, PgUp, PgDn, Ctrl-PgUp and Ctrl-PgDn until
// Esc or Ctrl-W. Returns the text unchanged.
std::string MEMOEDIT(std::string_view text, int top, int left, int bottom, int right,
                     int lineLength = 0, int tab = 4);

}  // namespace tobrix
