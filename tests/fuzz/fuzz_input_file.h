#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/lang/error.h"
#include "runtime/table/file_io.h"

namespace tobrix::table::fuzz {

// The fuzz input as an open file: the readers under test read files.
inline File inputFile(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    const char* dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/tobrix-fuzz-" + std::to_string(::getpid());
  }();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  File file;
  file.openHost(path, false);
  return file;
}

}  // namespace tobrix::table::fuzz
