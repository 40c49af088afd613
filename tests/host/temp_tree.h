/*
 * Gives a host test its own directory under /tmp and helpers that take paths relative to it. The
 * constructor records the working directory and four environment variables; the destructor puts
 * them back, reloads the shared DosFileSystem and deletes the tree. drives() and cd() change
 * process-wide state and reload that same instance, so two live trees would disturb each other.
 */
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "host/dos_file_system.h"

namespace tobrix::host::testing {

// A scratch directory for one test, with the drive table pointed into it.
// Restores the working directory, the environment variables it touched and
// the drive table when the test ends.
class TempTree {
 public:
  TempTree() {
    char pattern[] = "/tmp/tobrix-dos-XXXXXX";
    root_ = ::mkdtemp(pattern);
    char cwd[4096];
    savedCwd_ = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    save("TOBRIX_DRIVES");
    save("PATH");
    save("COMSPEC");
    save("TOBRIX_PRINTER");
  }
  ~TempTree() {
    if (::chdir(savedCwd_.c_str()) != 0) std::perror("chdir");
    for (auto& [name, value] : saved_) {
      // An empty optional means the variable was unset before the test, which differs from set but
      // empty.
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    // Comes after the directory and variables are restored, so the reload runs under the earlier
    // settings.
    DosFileSystem::instance().reload();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }

  void dir(const std::string& rel) const { std::filesystem::create_directories(path(rel)); }
  void file(const std::string& rel, const std::string& content = "x") const {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    // The temporary stream closes at the end of the statement, so the content is written before
    // file() returns.
    std::ofstream(path(rel), std::ios::binary) << content;
  }
  void script(const std::string& rel, const std::string& body) const {
    file(rel, "#!/bin/sh\n" + body);
    ::chmod(path(rel).c_str(), 0755);
  }
  std::string read(const std::string& rel) const { return readHost(path(rel)); }
  bool has(const std::string& rel) const { return std::filesystem::exists(path(rel)); }

  static std::string readHost(const std::string& host) {
    // A file that cannot be opened reads as an empty string; has() tells the two apart.
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Maps drive letters ("D=d;A=a", relative to the root) and reloads.
  void drives(const std::string& spec) const {
    std::string value;
    std::size_t start = 0;
    while (start <= spec.size()) {
      std::size_t cut = spec.find(';', start);
      // On the last entry cut is npos, and substr clamps the huge count to the end.
      std::string entry = spec.substr(start, cut - start);
      // With root /tmp/t, "D=d;A=a" becomes "D=/tmp/t/d;A=/tmp/t/a".
      if (!entry.empty())
        value += (value.empty() ? "" : ";") + entry.substr(0, 2) + path(entry.substr(2));
      if (cut == std::string::npos) break;
      start = cut + 1;
    }
    ::setenv("TOBRIX_DRIVES", value.c_str(), 1);
    DosFileSystem::instance().reload();
  }
  void cd(const std::string& rel) const {
    if (::chdir(path(rel).c_str()) != 0) std::perror("chdir");
    DosFileSystem::instance().reload();
  }

 private:
  void save(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

  std::string root_;
  std::string savedCwd_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tobrix::host::testing
