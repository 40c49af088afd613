#include "runtime/screen/memo.h"

#include <algorithm>

#include "runtime/screen/keyboard.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"

namespace tobrix {

namespace {

// Length of the line break at `i`, 0 when there is none.
std::size_t breakAt(std::string_view text, std::size_t i) {
  auto ch = static_cast<unsigned char>(text[i]);
  bool next = i + 1 < text.size() && text[i + 1] == '\n';
  if (ch == '\r' || ch == 0x8D) return next ? 2 : 1;
  if (ch == '\n') return 1;
  return 0;
}

}  // namespace

std::vector<std::string> memoLines(std::string_view text, int width, int tab, bool wrap,
                                   std::size_t limit) {
  std::vector<std::string> lines;
  if (width <= 0) return lines;
  if (tab <= 0) tab = 1;
  std::size_t i = 0;
  while (i < text.size() && lines.size() < limit) {
    std::string line;
    std::size_t lastBlankEnd = 0;  // line length just after the last blank
    std::size_t resumeAfterBlank = 0;
    bool hardBreak = false;
    while (i < text.size()) {
      if (std::size_t b = breakAt(text, i)) {
        i += b;
        hardBreak = true;
        break;
      }
      char ch = text[i];
      if (static_cast<int>(line.size()) >= width) {
        if (!wrap) {
          while (i < text.size() && !breakAt(text, i)) ++i;  // the rest is cut off
          continue;
        }
        // A break that falls on blanks drops them; inside a word, go back
        // to the last blank of the line.
        if (ch == ' ') {
          while (i < text.size() && text[i] == ' ') ++i;
          if (i < text.size()) {
            if (std::size_t b = breakAt(text, i)) i += b;
          }
        } else if (lastBlankEnd > 0) {
          line.resize(lastBlankEnd);
          i = resumeAfterBlank;
        }
        break;
      }
      ++i;
      if (ch == '\t') {
        int stop = (static_cast<int>(line.size()) / tab + 1) * tab;
        line.append(std::min(stop, width) - line.size(), ' ');
      } else {
        line += ch;
      }
      if (ch == ' ' || ch == '\t') {
        lastBlankEnd = line.size();
        resumeAfterBlank = i;
      }
    }
    line.resize(width, ' ');
    lines.push_back(std::move(line));
    if (hardBreak && i == text.size()) break;
  }
  return lines;
}

std::string MEMOLINE(std::string_view text, int width, int n, int tab, bool wrap) {
  if (width <= 0) return {};
  // Only the lines up to n are laid out: a screen asks for the first few
  // lines of what may be a very long text.
  auto lines = memoLines(text, width, tab, wrap, n < 1 ? 0 : static_cast<std::size_t>(n));
  if (n < 1 || n > static_cast<int>(lines.size())) return std::string(width, ' ');
  return lines[n - 1];
}

std::string MEMOEDIT(std::string_view text, int top, int left, int bottom, int right,
                     int lineLength, int tab) {
  Screen& s = screen();
  int height = bottom - top + 1;
  int width = right - left + 1;
  if (height <= 0 || width <= 0) return std::string(text);
  if (lineLength <= 0) lineLength = std::max(width - 1, 1);
  auto lines = memoLines(text, lineLength, tab, true);
  int count = static_cast<int>(lines.size());
  int first = 0;
  int lastFirst = std::max(count - height, 0);
  for (;;) {
    for (int r = 0; r < height; ++r) {
      std::string shown = first + r < count ? lines[first + r] : std::string();
      shown.resize(width, ' ');
      s.writeAt(top + r, left, shown);
    }
    s.setCursor(top, left);
    // The wheel scrolls as the Up and Down keys do; a click does nothing.
    const KeyEvent input = keyboard().waitInput();
    if (input.isMouse()) continue;
    switch (input.code) {
      case key::kEsc:
      case key::kCtrlW: return std::string(text);
      case key::kUp: first = std::max(first - 1, 0); break;
      case key::kDown: first = std::min(first + 1, lastFirst); break;
      case key::kPgUp: first = std::max(first - height, 0); break;
      case key::kPgDn: first = std::min(first + height, lastFirst); break;
      case key::kCtrlPgUp:
      case key::kCtrlHome: first = 0; break;
      case key::kCtrlPgDn: first = lastFirst; break;
      default: break;
    }
  }
}

}  // namespace tobrix
