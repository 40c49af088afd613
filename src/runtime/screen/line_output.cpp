/*
 * Turns values into text and sends the bytes two ways: to the screen, played like a teletype from
 * the current cursor, and unchanged to the alternate file. Both print forms go through write,
 * which checks the switches on each call. The file side falls silent once the file is closed,
 * abandoned or lost to a failed write, until a new name is set.
 */
#include "runtime/screen/line_output.h"

#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/terminal.h"

namespace tobrix {

namespace {

// Scrolls the whole screen up one row, blanking the bottom row in the
// standard colour: what a teletype does at the last row.
void scrollUp(Screen& s) {
  ScreenImage image = s.save();
  for (int r = 0; r + 1 < Screen::kRows; ++r) {
    for (int c = 0; c < Screen::kCols; ++c) {
      image.cells[r * Screen::kCols + c] = image.cells[(r + 1) * Screen::kCols + c];
    }
  }
  ColourPair blank = s.colour(ColourRole::Standard);
  for (int c = 0; c < Screen::kCols; ++c) {
    image.cells[(Screen::kRows - 1) * Screen::kCols + c] =
        Cell{' ', blank.attribute, blank.underline};
  }
  s.restore(image);
}

// Only the part after the last separator counts: "A.B\LIST" has no extension, while "LIST." has
// one because any dot will do.
bool hasExtension(std::string_view name) {
  auto slash = name.find_last_of("\\/:");
  auto base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  return base.find('.') != std::string_view::npos;
}

}  // namespace

LineOutput& lineOutput() {
  static LineOutput instance;
  return instance;
}

LineOutput::~LineOutput() {
  try {
    closeAlternateFile();
  } catch (...) {
    // At the very end no one is left to tell.
  }
}

void LineOutput::print(std::span<const Value> values, std::source_location where) {
  write("\r\n", where);
  printMore(values, where);
}

void LineOutput::printMore(std::span<const Value> values, std::source_location where) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) write(" ", where);
    write(displayText(values[i]), where);
  }
}

void LineOutput::write(std::string_view bytes, std::source_location where) {
  if (console_) toScreen(bytes);
  if (alternate_ && file_) toFile(bytes, where);
}

void LineOutput::toScreen(std::string_view bytes) {
  Screen& s = screen();
  int row = s.row();
  int col = s.col();
  auto newLine = [&] {
    if (++row >= Screen::kRows) {
      scrollUp(s);
      row = Screen::kRows - 1;
    }
  };
  for (char raw : bytes) {
    auto ch = static_cast<unsigned char>(raw);
    switch (ch) {
      case 7: terminal().bell(); break;
      case '\r': col = 0; break;
      case '\n': newLine(); break;
      case '\b':
        if (col > 0) --col;
        break;
      default:
        // The wrap waits for the next printable character. After 80 characters the column rests at
        // 80, so a CR LF that follows moves down one row, not two.
        if (col >= Screen::kCols) {
          col = 0;
          newLine();
        }
        s.setCursor(row, col);
        s.writeNext(std::string_view(&raw, 1));
        ++col;
    }
  }
  s.setCursor(row, col);
}

void LineOutput::toFile(std::string_view bytes, std::source_location where) {
  CallSite site(where);
  try {
    file_->write(bytes);
  } catch (const OutputIncomplete&) {
    // Dropped before the error goes on, so later writes and the destructor find no file to work
    // on.
    file_.reset();
    throw;
  }
}

void LineOutput::closeAlternateFile(std::source_location where) {
  if (!file_) return;
  CallSite site(where);
  // Taken out of the member first: if the write or the finish throws, the object already holds no
  // file and a second close returns at once.
  std::unique_ptr<table::TextOutput> closing = std::move(file_);
  closing->write("\x1A");
  closing->finish();
}

void LineOutput::abandonAlternateFile() {
  if (!file_) return;
  std::unique_ptr<table::TextOutput> closing = std::move(file_);
  closing->abandon();
}

void LineOutput::setAlternateFile(std::string_view name, std::source_location where) {
  // The old file is closed before the name is looked at, so a blank name just closes; if closing
  // throws, no new file is made.
  closeAlternateFile(where);
  auto first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return;
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  std::string dosName(name);
  if (!hasExtension(dosName)) dosName += ".TXT";
  CallSite site(where);
  file_ = std::make_unique<table::TextOutput>(dosName);
}

}  // namespace tobrix
