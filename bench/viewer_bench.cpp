// viewer-bench FILE [ROUNDS]: how quickly the text viewer opens a file and
// answers Ctrl-PgDn (end of file) and Ctrl-PgUp (start of file). A terminal
// of our own feeds the keys and notes when each screen is presented, which
// is when the user would see the answer. Prints key=value lines of
// milliseconds, the best of the rounds and the worst.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "files/dispfile.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

// Gives Ctrl-PgDn, Ctrl-PgUp, then Q; notes when each key was taken and
// when the screen was presented next.
class StopwatchTerminal : public tobrix::Terminal {
 public:
  void present(const tobrix::Screen&) override {
    const Clock::time_point now = Clock::now();
    if (!firstPresent) firstPresent = now;
    if (!answered.empty() && !answered.back()) answered.back() = now;
  }
  std::optional<tobrix::KeyEvent> readKey(int) override {
    static const tobrix::KeyEvent script[] = {tobrix::extendedKey(tobrix::scan::kCtrlPgDn),
                                              tobrix::extendedKey(tobrix::scan::kCtrlPgUp)};
    if (taken.size() == std::size(script)) return tobrix::charKey('Q');
    taken.push_back(Clock::now());
    answered.emplace_back();
    return script[taken.size() - 1];
  }
  void bell() override {}
  bool hasColours() const override { return true; }

  std::optional<Clock::time_point> firstPresent;
  std::vector<Clock::time_point> taken;
  std::vector<std::optional<Clock::time_point>> answered;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void report(const char* name, std::vector<double>& figures) {
  std::sort(figures.begin(), figures.end());
  std::printf("%s_ms=%.3f worst=%.3f\n", name, figures.front(), figures.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: viewer-bench FILE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  using tobrix::Value;
  const Value args[] = {Value::character(argv[1]), Value::numeric(0),  Value::numeric(0),
                        Value::numeric(23),        Value::numeric(79), Value::numeric(1),
                        Value::numeric(23),        Value::numeric(31), Value::character("Q"),
                        Value::logical(false),     Value::numeric(5),  Value::numeric(90)};
  std::vector<double> open, end, home;
  for (int r = 0; r < rounds; ++r) {
    auto fresh = std::make_unique<StopwatchTerminal>();
    StopwatchTerminal& term = *fresh;
    tobrix::setTerminal(std::move(fresh));
    const Clock::time_point started = Clock::now();
    if (tobrix::DISPFILE(args).text() != "Q" || !term.firstPresent || term.answered.size() != 2 ||
        !term.answered[0] || !term.answered[1]) {
      std::fprintf(stderr, "viewer-bench: %s could not be shown\n", argv[1]);
      return 1;
    }
    open.push_back(ms(*term.firstPresent - started));
    end.push_back(ms(*term.answered[0] - term.taken[0]));
    home.push_back(ms(*term.answered[1] - term.taken[1]));
  }
  report("open", open);
  report("end", end);
  report("home", home);
  return 0;
}
