/*
 * Shows a notice in a box and waits for a key. The lines are first turned into screen rows that
 * fit the box, and the number of rows then sets its height and place. The screen is saved before
 * anything is drawn and restored after the key.
 */
#include "look/message_box.h"

#include <algorithm>
#include <string>

#include "look/frame.h"
#include "runtime/lang/settings.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"

namespace tobrix {

namespace {

// Columns 2 to 77, so that the full-screen frame stays whole beside it;
// the text inside from column 4 to 75.
constexpr int kLeft = 2;
constexpr int kRight = 77;
constexpr std::size_t kWidth = kRight - kLeft - 3;
// Rows 2 to 22 at most: the text, a blank row and the key line inside.
constexpr std::size_t kMostRows = 21 - 4;

std::vector<std::string> wrapped(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    std::string text = bytesFromUtf8Lossy(codePage(), line);
    for (char& c : text)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
      rows.emplace_back();
      continue;
    }
    // Leading blanks indent every row of the line.
    const std::string margin(std::min(first, kWidth / 2), ' ');
    std::size_t at = margin.size();
    do {
      std::size_t room = kWidth - margin.size();
      std::size_t take = std::min(room, text.size() - at);
      if (at + take < text.size()) {
        // The search includes the position just past the row, so a word ending at the edge stays
        // whole. A word longer than the row is cut, and take stays above zero, so the loop ends.
        const std::size_t blank = text.rfind(' ', at + take);
        if (blank != std::string::npos && blank > at) take = blank - at;
      }
      rows.push_back(margin + text.substr(at, take));
      at += take;
      while (at < text.size() && text[at] == ' ') ++at;
    } while (at < text.size());
  }
  if (rows.size() > kMostRows) {
    // Of 20 rows, 16 are kept and the 17th says 4 more.
    const std::size_t more = rows.size() - (kMostRows - 1);
    rows.resize(kMostRows - 1);
    rows.push_back("... and " + std::to_string(more) + " more lines");
  }
  return rows;
}

}  // namespace

void showMessageBox(const std::vector<std::string>& lines) {
  Screen& s = screen();
  const ScreenImage saved = s.save();
  const std::vector<std::string> rows = wrapped(lines);
  const int height = static_cast<int>(rows.size()) + 4;
  // 17 rows give height 21 and top 2, so the bottom is row 22; a single row gives a box from row
  // 10 to 14.
  const int top = std::max(2, 12 - height / 2);
  setColourOf("NORM");
  s.box(top, kLeft, top + height - 1, kRight, std::string(kSingleFrame) + " ");
  for (std::size_t i = 0; i < rows.size(); ++i)
    s.writeAt(top + 1 + static_cast<int>(i), kLeft + 2, rows[i]);
  s.writeAt(top + height - 2, kLeft + 2, "Press any key to continue.");
  // Keys typed ahead would otherwise close the box before it is read.
  keyboard().flush();
  keyboard().waitKey();
  s.restore(saved);
}

}  // namespace tobrix
