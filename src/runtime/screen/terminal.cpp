#include "runtime/screen/terminal.h"

#include <cstdlib>
#include <stdexcept>

#include "runtime/screen/screen.h"

namespace tobrix {

namespace {

// Stands in until a backend is installed: shows nothing, and refuses to
// wait for a key that no device can give.
class NoTerminal : public Terminal {
 public:
  void present(const Screen&) override {}
  std::optional<KeyEvent> readKey(int) override {
    throw std::runtime_error("no terminal is installed to read a key from");
  }
  void bell() override {}
  bool hasColours() const override { return true; }
};

std::unique_ptr<Terminal>& current() {
  static std::unique_ptr<Terminal> instance = std::make_unique<NoTerminal>();
  return instance;
}

}  // namespace

Terminal& terminal() { return *current(); }

Terminal& setTerminal(std::unique_ptr<Terminal> next) {
  if (current()) current()->shutdown();
  current() = next ? std::move(next) : std::make_unique<NoTerminal>();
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
