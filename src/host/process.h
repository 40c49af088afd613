#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tobrix::dos {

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
ProcessResult runProcess(const std::vector<std::string>& argv, ProcessIo io = {},
                         const std::string& directory = {});

// The host path of a program named by a bare word, searched along PATH
// (each directory's entries matched exactly first, then without regard to
// case). Only regular files we may execute count.
std::optional<std::string> findOnPath(std::string_view name);

// Whether a host path is a regular file we may execute.
bool isExecutableFile(const std::string& path);

}  // namespace tobrix::dos
