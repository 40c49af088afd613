#include "runtime/screen/terminal.h"

#include <cstdlib>

#include "runtime/screen/headless_terminal.h"
#include "runtime/screen/screen.h"

namespace tobrix {

namespace {

std::unique_ptr<Terminal>& current() {
  static std::unique_ptr<Terminal> instance = std::make_unique<HeadlessTerminal>();
  return instance;
}

}  // namespace

Terminal& terminal() { return *current(); }

Terminal& setTerminal(std::unique_ptr<Terminal> next) {
  if (current()) current()->shutdown();
  current() = next ? std::move(next) : std::make_unique<HeadlessTerminal>();
  return *current();
}

bool ISCOLOR() {
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour && *noColour) return false;
  return terminal().hasColours();
}

void releaseTerminal() { terminal().release(); }

void reclaimTerminal() {
  terminal().reclaim();
  terminal().present(screen());
}

}  // namespace tobrix
