/*
 * Supplies key and mouse input from three sources in order of precedence: keys queued by the
 * program, the rest of a wheel step, then the terminal. Before reading the terminal, the waits
 * present the screen so that pending drawing is visible. Events handed out pass through take,
 * which keeps LASTKEY current.
 */
#include "runtime/screen/keyboard.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "runtime/screen/screen.h"
#include "runtime/screen/terminal.h"

namespace tobrix {

Keyboard& keyboard() {
  static Keyboard instance;
  return instance;
}

namespace {

constexpr int kCtrlL = 12;

}  // namespace

KeyEvent Keyboard::take(KeyEvent event) {
  if (!event.isMouse()) lastKey_ = event.code;
  return event;
}

std::optional<KeyEvent> Keyboard::fromTerminal(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so a redraw does not restart the wait: Ctrl-L after 500 of 2000 ms
  // leaves at most 1500. A negative timeout is passed on unchanged.
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    int wait = timeoutMs;
    if (timeoutMs >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = static_cast<int>(std::max<long long>(left, 0));
    }
    std::optional<KeyEvent> event = terminal().readKey(wait);
    if (!event) return std::nullopt;
    if (event->code != kCtrlL || event->scan != 0 || event->isMouse()) return event;
    // Whatever else wrote to the terminal goes: the program's own picture again.
    terminal().repaint();
    terminal().present(screen());
  }
}

KeyEvent Keyboard::waitInput() {
  if (!queue_.empty()) {
    // A queued key cancels what is left of a wheel step.
    wheelSteps_ = 0;
    KeyEvent next = queue_.front();
    queue_.pop_front();
    return take(next);
  }
  if (wheelSteps_ > 0) {
    --wheelSteps_;
    return take(extendedKey(wheelScan_));
  }
  terminal().present(screen());
  for (;;) {
    std::optional<KeyEvent> event = fromTerminal(-1);
    if (!event) continue;
    if (event->mouse == MouseAction::WheelUp || event->mouse == MouseAction::WheelDown) {
      wheelScan_ = event->mouse == MouseAction::WheelUp ? scan::kUp : scan::kDown;
      // One key is returned now and two stay counted; later calls hand those out without
      // presenting the screen in between.
      wheelSteps_ = kWheelLines - 1;
      return take(extendedKey(wheelScan_));
    }
    return take(*event);
  }
}

KeyEvent Keyboard::waitKeyEvent() {
  // A wheel step's keys are for the screen that took the wheel.
  wheelSteps_ = 0;
  if (!queue_.empty()) {
    KeyEvent next = queue_.front();
    queue_.pop_front();
    return take(next);
  }
  terminal().present(screen());
  for (;;) {
    std::optional<KeyEvent> event = fromTerminal(-1);
    if (event && !event->isMouse()) return take(*event);
  }
}

int Keyboard::waitKey() { return waitKeyEvent().code; }

int Keyboard::inkey() { return inkey(-1); }

int Keyboard::inkey(double seconds) {
  if (seconds == 0) return waitKey();
  if (!queue_.empty()) return waitKey();
  terminal().present(screen());
  // Negative or non-finite seconds poll, 0.5 gives 500 ms, and the cap of 86400 seconds keeps the
  // product within an int.
  int timeoutMs = seconds < 0 || !std::isfinite(seconds)
                      ? 0
                      : static_cast<int>(std::min(seconds, 86400.0) * 1000);
  // INKEY's value for "no key" is 0; LASTKEY is left alone then. The mouse
  // is no key here either.
  std::optional<KeyEvent> event = fromTerminal(timeoutMs);
  if (!event || event->isMouse()) return 0;
  return take(*event).code;
}

void Keyboard::keyboard(std::string_view chars) {
  flush();
  // The cast keeps bytes above 127 positive where char is signed: 200 stays 200 instead of -56.
  for (char ch : chars) queue_.push_back(charKey(static_cast<unsigned char>(ch)));
}

void Keyboard::push(int code) { queue_.push_back(KeyEvent{code, 0}); }

void Keyboard::flush() {
  queue_.clear();
  wheelSteps_ = 0;
  terminal().discardPending();
}

}  // namespace tobrix
