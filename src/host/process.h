#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tobrix::host {

// How a child process is wired: -1 keeps our own descriptor.
struct ProcessIo {
  int in = -1;
  int out = -1;
  int err = -1;
};

struct ProcessResult {
  int startError = 0;  // errno when the program could not be started, else 0
  int exitStatus = 0;  // its exit code; 128 + signal when a signal ended it
};

// Runs `argv[0]` (a host path) with the argument vector as it stands, never
// through a shell, and waits for it. The child gets our environment, and
// runs in `directory` when one is given (else in our working directory).
//
// It runs in a process group of its own, which has the terminal while it
// runs when its input is our terminal; whatever of the group is left when
// it ends is killed, so a command leaves nothing running behind it. After
// a signal that ends the program (see endCommandForSignal) nothing more is
// started: the result is then startError EINTR.
ProcessResult runProcess(const std::vector<std::string>& argv, ProcessIo io = {},
                         const std::string& directory = {});

// For the handler of a signal that ends the program (SIGTERM, SIGHUP, ...),
// and safe to call there: when a command is running, kills its process
// group, notes the signal and returns true; the handler then returns, and
// runProcess, once the command is gone, ends every process it left (also
// those that moved to a session of their own, which come back to us as
// their reaper) before it returns. False when no command runs: the
// handler ends the program itself.
bool endCommandForSignal(int signal) noexcept;

// The signal noted by endCommandForSignal, 0 none: the program is to end,
// as that signal would have ended it, once its own clean-up has run.
int pendingEndingSignal();

// The host path of a program named by a bare word, searched along PATH
// (each directory's entries matched exactly first, then without regard to
// case). Only regular files we may execute count.
std::optional<std::string> findOnPath(std::string_view name);

// Whether a host path is a regular file we may execute.
bool isExecutableFile(const std::string& path);

}  // namespace tobrix::host
