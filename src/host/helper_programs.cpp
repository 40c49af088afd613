#include "host/helper_programs.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "host/dos_file_system.h"
#include "host/file_copy.h"
#include "host/process.h"

// Set by the build: the helper folder relative to the program folder, and
// the build folder.
#ifndef TOBRIX_HELPER_DIR
#define TOBRIX_HELPER_DIR "../libexec/tobrix"
#endif
#ifndef TOBRIX_BUILD_DIR
#define TOBRIX_BUILD_DIR ""
#endif

namespace tobrix::host {

namespace {

// The helpers, by the names their command lines give them.
constexpr std::string_view kHelpers[] = {"unzip"};

std::string folderOf(const std::string& path) {
  std::size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

std::string resolved(const std::string& path) {
  if (path.empty()) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string result = real;
  std::free(real);
  return result;
}

// The helper a file name stands for, in any case.
std::optional<std::string_view> helperNamed(std::string_view name) {
  for (std::string_view helper : kHelpers)
    if (sameIgnoringAsciiCase(name, helper)) return helper;
  return std::nullopt;
}

}  // namespace

std::string_view helperFolder() { return TOBRIX_HELPER_DIR; }

std::string runningExecutable() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::optional<std::string> installedHelper(std::string_view name, const std::string& executable) {
  if (executable.empty()) return std::nullopt;
  const std::string folder = folderOf(resolved(executable));
  std::string installed = std::filesystem::path(folder + "/" + std::string(helperFolder()) + "/" +
                                                std::string(name))
                              .lexically_normal()
                              .string();
  if (isExecutableFile(installed)) return installed;
  // A program of the build folder, or a test below it, has the build's own.
  const std::string build = resolved(TOBRIX_BUILD_DIR);
  if (build.empty() || !(folder == build || folder.starts_with(build + "/"))) return std::nullopt;
  std::string built = build + "/" + std::string(name);
  if (isExecutableFile(built)) return built;
  return std::nullopt;
}

std::optional<std::string> programForWord(std::string_view word, std::optional<std::string> found,
                                          const std::string& executable) {
  const std::optional<std::string_view> helper = helperNamed(baseName(word));
  if (!helper || executable.empty()) return found;
  if (found && isExecutableFile(*found) &&
      !sameFile(folderOf(*found), folderOf(resolved(executable))))
    return found;
  if (auto installed = installedHelper(*helper, executable)) return installed;
  return found;
}

}  // namespace tobrix::host
