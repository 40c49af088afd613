#include "reports/ecnparse.h"

#include <string_view>

#include "runtime/lang/call_stack.h"
#include "runtime/screen/line_output.h"
#include "text/ascii.h"

namespace tobrix {

namespace {

constexpr std::size_t kWidth = 78;   // a listing line
constexpr std::size_t kStart = 32;   // column of the description on the entry line
constexpr std::size_t kIndent = 14;  // blanks before a continuation line
constexpr int kContinuations = 5;

// The position (from 1) of the rightmost break character (blank , ; : / -)
// in the window, or 0 when it holds none.
std::size_t breakIn(std::string_view window) {
  for (std::size_t at = window.size(); at > 0; --at) {
    switch (window[at - 1]) {
      case ' ':
      case ',':
      case ';':
      case ':':
      case '/':
      case '-': return at;
      default: break;
    }
  }
  return 0;
}

// The first `last` characters of the window without their leading blanks.
std::string_view segment(std::string_view window, std::size_t last) {
  return trimLeft(window.substr(0, last));
}

void continuationLine(std::string& out, std::string_view text) {
  out.append("\r\n");
  out.append(kIndent, ' ');
  out.append(text);
}

}  // namespace

void ECNPARSE(std::string_view string) {
  ProcedureFrame frame("ECNPARSE");
  std::size_t lineLength = kWidth - kStart;
  if (string.size() < lineLength) {
    lineOutput().write(trimRight(string));
    return;
  }
  // The lines are gathered and go to line output in one piece; the buffer
  // is kept from one description to the next.
  static std::string out;
  out.clear();
  std::string_view window = string.substr(0, lineLength - 1);
  std::size_t last = breakIn(window);
  if (last > 0) out.append(segment(window, last));

  // How much of the text is written.
  std::size_t taken = 0;
  lineLength = kWidth - kIndent;
  for (int i = 0; i < kContinuations; ++i) {
    taken += last;
    const std::string_view rest = string.substr(taken);
    if (trimRight(rest).size() <= lineLength) {
      continuationLine(out, trimLeft(trimRight(rest)));
      lineOutput().write(out);
      return;
    }
    window = rest.substr(0, lineLength - 1);
    last = breakIn(window);
    // A window without a break writes nothing and removes nothing, so the
    // next one starts at the same place.
    if (last > 0) continuationLine(out, segment(window, last));
  }
  lineOutput().write(out);
}

}  // namespace tobrix
