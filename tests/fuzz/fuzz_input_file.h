#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/lang/error.h"
#include "runtime/table/io/file.h"

namespace tobrix::table::fuzz {

// A file name of this process's own for `what`, removed when it exits.
inline std::string scratchPath(const std::string& what) {
  static std::vector<std::string> made;
  static const bool cleanup = [] {
    std::atexit([] {
      for (const std::string& p : made) {
        std::remove(p.c_str());
        std::remove((p + ".DBF").c_str());
        std::remove((p + ".NTX").c_str());
        std::remove((p + ".DBT").c_str());
      }
    });
    return true;
  }();
  (void)cleanup;
  const char* dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  made.push_back(std::string(dir) + "/tobrix-fuzz-" + std::to_string(::getpid()) + "-" + what);
  return made.back();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// Answers every retry and disk-full question with "no", once per process,
// so that a damaged input never waits for a user.
inline void answerNoToPrompts() {
  static const bool installed = [] {
    ErrorPrompts prompts;
    prompts.retry = [](const RuntimeError&) { return false; };
    prompts.diskFullGoOn = prompts.retry;
    setErrorPrompts(prompts);
    return true;
  }();
  (void)installed;
}

// The fuzz input as an open file: the readers under test read files.
inline File inputFile(const std::uint8_t* data, std::size_t size) {
  static const std::string path = scratchPath("input");
  writeFile(path, std::string(reinterpret_cast<const char*>(data), size));
  File file;
  file.openHost(path, false);
  return file;
}

}  // namespace tobrix::table::fuzz
