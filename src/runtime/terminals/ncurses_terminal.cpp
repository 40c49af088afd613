#include "runtime/terminals/ncurses_terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <stdexcept>
#include <string_view>

#include "host/process.h"
#include "host/signal_cleanup.h"
#include "runtime/lang/error.h"
#include "runtime/lang/settings.h"
#include "runtime/screen/placement.h"
#include "runtime/terminals/terminal_streams.h"
#include "runtime/terminals/terminfo.h"
#include "text/ascii.h"

namespace tobrix {

namespace {

// Whether curses owns the terminal right now; read by the signal handlers.
volatile std::sig_atomic_t cursesActive = 0;

void giveBack() {
  if (cursesActive) {
    cursesActive = 0;
    endwin();
  }
}

// A signal that ends the program: put the terminal back and empty the
// work folder, then let the signal do what it would have done. While a
// command runs, the command is ended instead (it would fill the folder
// again), and the program ends on its own way out, which empties the
// folder and gives the terminal back.
void onEndingSignal(int sig) {
  const bool asked = sig == SIGTERM || sig == SIGHUP || sig == SIGINT || sig == SIGQUIT;
  if (asked && host::endCommandForSignal(sig)) return;
  giveBack();
  host::cleanUpForEndingSignal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                  SIGBUS, SIGFPE,  SIGILL, SIGABRT};

void installSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kEndingSignals) std::signal(sig, onEndingSignal);
  std::atexit(giveBack);
}

int keyOf(const char* capability) {
  char* sequence = tigetstr(capability);
  if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) return 0;
  int code = key_defined(sequence);
  return code > 0 ? code : 0;
}

constexpr const char* kUnknownTerminal = "cannot use this terminal (TERM is not set or not known)";

// A full-screen program on a terminal that cannot place the cursor (TERM=dumb,
// an editor's shell buffer) would stream its screens as unreadable text.
void requireCursorAddressing(std::FILE* output) {
  switch (describeTerminal(fileno(output))) {
    case TerminalKind::Unknown: throw std::runtime_error(kUnknownTerminal);
    case TerminalKind::NoCursorAddressing:
      throw std::runtime_error("cannot use this terminal (it cannot place the cursor)");
    case TerminalKind::Usable: break;
  }
}

// The wheel and the left button, pressed: only button events are asked of
// the terminal, never motion, so that Shift with the mouse still selects
// text in xterm and most terminals. TOBRIX_MOUSE=0 asks for nothing at all.
constexpr mmask_t kMouseEvents = BUTTON1_PRESSED | BUTTON4_PRESSED | BUTTON5_PRESSED;

bool mouseWanted() {
  const char* setting = std::getenv("TOBRIX_MOUSE");
  return !(setting && std::string_view(setting) == "0");
}

constexpr int kCtrlC = 3;

// PC colour numbers (blue is 1, red 4) to curses ones (red is 1, blue 4).
int cursesColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8); }

}  // namespace

NcursesTerminal::NcursesTerminal() {
  // Box characters need a UTF-8 character set; a terminal today almost
  // always takes UTF-8 even where the locale was left at plain C.
  std::setlocale(LC_CTYPE, "");
  if (MB_CUR_MAX == 1) std::setlocale(LC_CTYPE, "C.UTF-8");
  if (!std::getenv("ESCDELAY")) set_escdelay(25);
  const TerminalStreams streams = openTerminalStreams();
  requireCursorAddressing(streams.output);
  if (newterm(nullptr, streams.output, streams.input) == nullptr) {
    throw std::runtime_error(kUnknownTerminal);
  }
  cursesActive = 1;
  installSignalHandlers();
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  const char* noColour = std::getenv("NO_COLOR");
  if (has_colors() && !(noColour && *noColour)) {
    start_color();
    colours_ = COLORS >= 8;
    brightColours_ = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
    if (colours_) {
      int fgCount = brightColours_ ? 16 : 8;
      for (int fg = 0; fg < fgCount; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
          int pair = brightColours_ ? 1 + fg * 8 + bg : fg * 8 + bg;
          if (pair > 0 && pair < COLOR_PAIRS) init_pair(pair, cursesColour(fg), cursesColour(bg));
        }
      }
    }
  }
  if (mouseWanted()) {
    // Presses come as they happen, not held back to be told from clicks.
    mouseinterval(0);
    mousemask(kMouseEvents, nullptr);
  }
  ctrlLeft_ = keyOf("kLFT5");
  ctrlRight_ = keyOf("kRIT5");
  ctrlHome_ = keyOf("kHOM5");
  ctrlEnd_ = keyOf("kEND5");
  ctrlPgUp_ = keyOf("kPRV5");
  ctrlPgDn_ = keyOf("kNXT5");
}

NcursesTerminal::~NcursesTerminal() { shutdown(); }

void NcursesTerminal::shutdown() {
  if (!cursesActive) return;
  curs_set(1);
  giveBack();
}

bool NcursesTerminal::tooSmall() const { return LINES < kLeastRows || COLS < kLeastCols; }

bool NcursesTerminal::shortOfRows() const { return LINES == kLeastRows; }

void NcursesTerminal::repaint() {
  if (!cursesActive) return;
  clearok(curscr, TRUE);
  shownValid_ = false;
}

void NcursesTerminal::present(const Screen& screen) {
  last_ = screen.save();
  cursorVisible_ = screen.cursorVisible();
  drawAll();
}

void NcursesTerminal::drawAll() {
  if (!cursesActive) return;
  if (tooSmall()) {
    shownValid_ = false;
    attrset(A_NORMAL);
    erase();
    mvaddnstr(0, 0, kTooSmallMessage, COLS);
    if (LINES > 1) mvaddnstr(1, 0, kTooSmallWayOut, COLS);
    curs_set(0);
    refresh();
    return;
  }
  const Placement placed = placeScreen(last_, LINES, COLS).value_or(Placement{});
  if (placed != placement_) shownValid_ = false;
  placement_ = placed;
  if (!shownValid_) erase();
  const CodePage page = codePage();
  for (int r = 0; r < Screen::kRows; ++r) {
    const int y = placed.terminalRow(r);
    if (y < 0) continue;
    for (int c = 0; c < Screen::kCols; ++c) {
      const Cell& cell = last_.cells[r * Screen::kCols + c];
      if (shownValid_ && cell == shown_.cells[r * Screen::kCols + c]) continue;
      int fg = cell.attribute & 0x0F;
      int bg = (cell.attribute >> 4) & 0x07;
      attr_t attrs = A_NORMAL;
      short pair = 0;
      if (colours_) {
        if (!brightColours_ && (fg & 8)) attrs |= A_BOLD;
        pair = static_cast<short>(brightColours_ ? 1 + fg * 8 + bg : (fg & 7) * 8 + bg);
      } else {
        // Without colours, dark text on a light or coloured ground reads
        // as reverse video, everything else as plain text.
        if (bg == 7 || (bg != 0 && (fg & 7) == 0)) attrs |= A_REVERSE;
        if (fg & 8) attrs |= A_BOLD;
      }
      if (cell.underline) attrs |= A_UNDERLINE;
      if (cell.attribute & 0x80) attrs |= A_BLINK;
      wchar_t text[2] = {static_cast<wchar_t>(glyphOf(page, cell.ch)), 0};
      cchar_t shown;
      setcchar(&shown, text, attrs, pair, nullptr);
      mvadd_wch(y, placed.left + c, &shown);
    }
  }
  shown_ = last_;
  shownValid_ = true;
  int col = last_.cursorCol < Screen::kCols ? last_.cursorCol : Screen::kCols - 1;
  // A cursor on the row left out is not shown.
  const int y = placed.terminalRow(last_.cursorRow);
  move(std::max(y, 0), placed.left + col);
  curs_set(cursorVisible_ && y >= 0 ? 1 : 0);
  refresh();
}

std::optional<KeyEvent> NcursesTerminal::readKey(int timeoutMs) {
  int failedReads = 0;
  for (;;) {
    if (interruptPending_) {
      interruptPending_ = false;
      throw ProgramInterrupt{};
    }
    if (!cursesActive) return charKey(27);
    timeout(timeoutMs < 0 ? -1 : timeoutMs);
    wint_t ch = 0;
    errno = 0;
    int kind = get_wch(&ch);
    if (kind == ERR) {
      if (timeoutMs >= 0) return std::nullopt;
      if (errno == EINTR) continue;
      // The keyboard is gone (end of input, a closed terminal): waiting on
      // would spin for ever.
      if (++failedReads >= 3) throw std::runtime_error("the terminal gives no more keys");
      continue;
    }
    failedReads = 0;
    std::optional<KeyEvent> event;
    if (kind == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        shownValid_ = false;
        drawAll();
        continue;
      }
      if (ch == KEY_MOUSE) {
        event = decodeMouse();
        if (!event) continue;
      } else {
        event = decodeFunctionKey(static_cast<int>(ch));
      }
    } else if (ch == 26) {
      suspend();
      continue;
    } else {
      event = decodeCharacter(ch);
    }
    const bool plain = event && event->scan == 0 && !event->isMouse();
    if (plain && tooSmall() && (event->code == 27 || event->code == kCtrlC)) {
      // Esc or Ctrl-C (a plain character in raw mode): the user would
      // rather leave than resize. The program ends as after N at a prompt.
      throw ProgramEnd{1};
    }
    // The PgDn key comes as its own sequence: the character is Ctrl-C.
    if (plain && event->code == kCtrlC) throw ProgramInterrupt{};
    if (!event || tooSmall()) continue;  // keys mean nothing while the screen cannot be seen
    return event;
  }
}

std::optional<KeyEvent> NcursesTerminal::decodeCharacter(wint_t ch) {
  if (ch == 27) {
    // Esc followed at once by a key is that key with Alt.
    timeout(0);
    wint_t next = 0;
    int kind = get_wch(&next);
    if (kind == OK && (next == '[' || next == 'O')) return decodeSequence(static_cast<char>(next));
    if (kind == OK && next < 128 && next > ' ') {
      const int upper = upperAscii(static_cast<char>(next));
      int s = 0;
      if (isAsciiUpper(static_cast<char>(upper)))
        s = scan::ofLetter(static_cast<char>(upper));
      else if (upper >= '1' && upper <= '9')
        s = scan::kAlt1 + (upper - '1');
      else if (upper == '0')
        s = scan::kAlt1 + 9;
      else if (upper == '-')
        s = scan::kAltMinus;
      else if (upper == '=')
        s = scan::kAltEquals;
      if (s != 0) return extendedKey(s);
      unget_wch(next);
    } else if (kind == OK) {
      unget_wch(next);
    } else if (kind == KEY_CODE_YES) {
      return decodeFunctionKey(static_cast<int>(next));  // Alt with a function key: as without
    }
    return charKey(27);
  }
  if (ch == 127) return charKey(8);  // the Backspace key of most terminals
  auto byte = byteFor(codePage(), static_cast<char32_t>(ch));
  if (!byte) return std::nullopt;
  return charKey(*byte);
}

// A sequence that the terminal description does not list (xterm's modified
// keys under TERM=screen or linux) reaches us byte by byte after its Esc.
// It is read to its end and decoded, or dropped whole when it names no key:
// read as Esc it would leave the screen. "Esc O" with nothing after it is
// Alt-O.
std::optional<KeyEvent> NcursesTerminal::decodeSequence(char introducer) {
  constexpr std::size_t kLongest = 16;
  constexpr int kGapMs = 25;  // the rest of a sequence comes at once
  std::string sequence(1, introducer);
  while (!escapeSequenceComplete(sequence) && sequence.size() < kLongest) {
    timeout(kGapMs);
    wint_t more = 0;
    int kind = get_wch(&more);
    if (kind != OK) break;
    if (more >= 128) {
      unget_wch(more);
      break;
    }
    sequence += static_cast<char>(more);
  }
  if (sequence == "O") return extendedKey(scan::ofLetter('O'));
  if (!escapeSequenceComplete(sequence)) return std::nullopt;
  return decodeEscapeSequence(sequence);
}

std::optional<KeyEvent> NcursesTerminal::decodeFunctionKey(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(10)) return extendedKey(scan::kF1 + code - KEY_F(1));
  if (code >= KEY_F(13) && code <= KEY_F(22)) return extendedKey(scan::kShiftF1 + code - KEY_F(13));
  if (code >= KEY_F(25) && code <= KEY_F(34)) return extendedKey(scan::kCtrlF1 + code - KEY_F(25));
  if (code >= KEY_F(49) && code <= KEY_F(58)) return extendedKey(scan::kAltF1 + code - KEY_F(49));
  if (code != 0) {
    if (code == ctrlLeft_) return extendedKey(scan::kCtrlLeft);
    if (code == ctrlRight_) return extendedKey(scan::kCtrlRight);
    if (code == ctrlHome_) return extendedKey(scan::kCtrlHome);
    if (code == ctrlEnd_) return extendedKey(scan::kCtrlEnd);
    if (code == ctrlPgUp_) return extendedKey(scan::kCtrlPgUp);
    if (code == ctrlPgDn_) return extendedKey(scan::kCtrlPgDn);
  }
  switch (code) {
    case KEY_UP: return extendedKey(scan::kUp);
    case KEY_DOWN: return extendedKey(scan::kDown);
    case KEY_LEFT: return extendedKey(scan::kLeft);
    case KEY_RIGHT: return extendedKey(scan::kRight);
    case KEY_PPAGE: return extendedKey(scan::kPgUp);
    case KEY_NPAGE: return extendedKey(scan::kPgDn);
    case KEY_HOME: return extendedKey(scan::kHome);
    case KEY_END: return extendedKey(scan::kEnd);
    case KEY_IC: return extendedKey(scan::kIns);
    case KEY_DC: return extendedKey(scan::kDel);
    case KEY_BTAB: return extendedKey(scan::kShiftTab);
    case KEY_BACKSPACE: return charKey(8);
    case KEY_ENTER: return charKey(13);
    default: return std::nullopt;
  }
}

void NcursesTerminal::suspend() {
  giveBack();
  auto previous = std::signal(SIGTSTP, SIG_DFL);
  // The whole job stops, as it does when the terminal sends the signal.
  kill(0, SIGTSTP);
  // Running again.
  std::signal(SIGTSTP, previous);
  reclaim();
}

// What the mouse did, on the cell of the screen it happened on; empty for
// an event of no use or off the screen.
std::optional<KeyEvent> NcursesTerminal::decodeMouse() {
  MEVENT happened{};
  if (getmouse(&happened) != OK || tooSmall()) return std::nullopt;
  MouseAction action = MouseAction::None;
  if (happened.bstate & BUTTON4_PRESSED) {
    action = MouseAction::WheelUp;
  } else if (happened.bstate & BUTTON5_PRESSED) {
    action = MouseAction::WheelDown;
  } else if (happened.bstate & BUTTON1_PRESSED) {
    action = MouseAction::Click;
  } else {
    return std::nullopt;
  }
  const auto cell = placement_.screenCell(happened.y, happened.x);
  if (!cell) return std::nullopt;
  return mouseEvent(action, cell->first, cell->second);
}

// Keys typed ahead are dropped, but a Ctrl-C among them still ends the
// program at the next wait.
void NcursesTerminal::discardPending() {
  if (!cursesActive) return;
  timeout(0);
  for (;;) {
    wint_t ch = 0;
    const int kind = get_wch(&ch);
    if (kind == ERR) break;
    if (kind == OK && ch == kCtrlC) interruptPending_ = true;
    if (kind == KEY_CODE_YES && ch == KEY_RESIZE) shownValid_ = false;
    if (kind == KEY_CODE_YES && ch == KEY_MOUSE) {
      MEVENT dropped{};
      getmouse(&dropped);
    }
  }
}

void NcursesTerminal::bell() {
  if (cursesActive) beep();
}

void NcursesTerminal::release() {
  if (!cursesActive) return;
  def_prog_mode();
  curs_set(1);
  giveBack();
}

void NcursesTerminal::reclaim() {
  if (cursesActive) return;
  reset_prog_mode();
  cursesActive = 1;
  clearok(curscr, TRUE);
  shownValid_ = false;
  drawAll();
}

}  // namespace tobrix
