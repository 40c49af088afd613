/*
 * Tests the two standard descriptors and, when only the input is a terminal, opens that terminal's
 * device by name; the resulting stream is kept for later calls.
 */
#include "runtime/terminals/terminal_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tobrix {

TerminalStreams openTerminalStreams() {
  if (!::isatty(STDIN_FILENO))
    throw std::runtime_error(
        "the standard input is not a terminal: start tobrix in a terminal, without redirecting "
        "its input");
  if (::isatty(STDOUT_FILENO)) return {stdin, stdout};
  static std::FILE* output = nullptr;
  // A failed attempt leaves this null, so the next call tries again.
  if (output == nullptr) {
    const char* name = ::ttyname(STDIN_FILENO);
    // O_NOCTTY keeps the open from changing the controlling terminal.
    const int fd = name ? ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd < 0 || !::isatty(fd)) {
      // The text is copied before close(), which may change errno.
      const std::string reason = std::strerror(fd < 0 ? errno : ENOTTY);
      if (fd >= 0) ::close(fd);
      throw std::runtime_error(
          "the standard output is not a terminal, and the terminal of the standard input cannot "
          "be written to (" +
          reason + ")");
    }
    output = ::fdopen(fd, "w");
    if (output == nullptr) {
      ::close(fd);
      throw std::runtime_error("the standard output is not a terminal, and no other is to be had");
    }
  }
  return {stdin, output};
}

}  // namespace tobrix
