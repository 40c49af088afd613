#include "dos/dos_functions.h"

#include <fstream>
#include <iterator>

#include "dos/file_services.h"
#include "dos/host/dos_file_system.h"
#include "dos/host/process.h"
#include "runtime/lang/functions.h"
#include "text/ascii.h"

namespace tobrix::dos {

namespace {

constexpr char kDriveLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

Value status(int error) { return Value::numeric(error == 0 ? 0 : -1); }

std::vector<std::string>& vector() {
  static std::vector<std::string> words;
  return words;
}

bool vectorSet = false;

std::string programPath(const char* argv0) {
  if (argv0 == nullptr || *argv0 == '\0') return "C";
  return DosFileSystem::instance().dosForm(programHostPath(argv0));
}

}  // namespace

std::string programHostPath(std::string_view argv0) {
  std::string path(argv0);
  if (path.find('/') == std::string::npos) {
    if (auto found = findOnPath(path)) path = *found;
  }
  if (!path.starts_with('/')) {
    const std::optional<std::string> cwd =
        DosFileSystem::instance().currentHostDirectory(DosFileSystem::instance().defaultDrive());
    path = cwd.value_or("/") + (cwd && cwd->ends_with('/') ? "" : "/") + path;
  }
  // "." means nothing with or without links; ".." is left as it is.
  for (std::size_t at; (at = path.find("/./")) != std::string::npos;) path.erase(at, 2);
  if (path.starts_with("./")) path.erase(0, 2);
  return path;
}

void setProgramDirectory(const std::string& hostFolder) {
  argumentVector();
  std::vector<std::string>& words = vector();
  const std::string& program = words.front();
  const std::string name(baseName(program == "C" ? "TOBRIX" : program));
  words.front() =
      DosFileSystem::instance().dosForm(hostFolder + (hostFolder.ends_with('/') ? "" : "/") + name);
}

void setArgumentVector(int argc, const char* const* argv) {
  std::vector<std::string>& words = vector();
  words.clear();
  words.push_back(programPath(argc > 0 ? argv[0] : nullptr));
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i] ? argv[i] : "");
  vectorSet = true;
}

const std::vector<std::string>& argumentVector() {
  if (!vectorSet) {
    // Read our own command line as the system recorded it.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < all.size()) {
      std::size_t end = all.find('\0', start);
      if (end == std::string::npos) end = all.size();
      words.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    std::vector<const char*> pointers;
    for (const std::string& w : words) pointers.push_back(w.c_str());
    setArgumentVector(static_cast<int>(pointers.size()), pointers.data());
  }
  return vector();
}

Value CD(std::span<const Value> args) {
  if (args.empty() || !args[0].isCharacter()) return Value::numeric(-1);
  return status(DosFileSystem::instance().changeDirectory(args[0].text()));
}

Value MD(std::span<const Value> args) {
  if (args.empty() || !args[0].isCharacter()) return Value::numeric(-1);
  return status(DosFileSystem::instance().makeDirectory(args[0].text()));
}

Value CURDRIVE(std::span<const Value>) {
  return Value::numeric(DosFileSystem::instance().defaultDrive());
}

Value SETDRIVE(std::span<const Value> args) {
  if (!args.empty() && args[0].isNumeric()) {
    int drive = static_cast<int>(static_cast<long long>(args[0].number()) & 0xFF);
    DosFileSystem::instance().setDefaultDrive(drive);
  }
  return Value();
}

Value CURDIR(std::span<const Value> args) {
  DosFileSystem& fs = DosFileSystem::instance();
  int drive = fs.defaultDrive();
  if (!args.empty() && args[0].isCharacter()) {
    // The system's numbering: 0 the default drive, 1 A:. An empty string
    // passes its terminating zero byte, which names no drive.
    unsigned char c = args[0].text().empty() ? 0 : static_cast<unsigned char>(args[0].text()[0]);
    int number = ((c & 0x5F) - 0x40) & 0xFF;
    if (number != 0) drive = number - 1;
  }
  return Value::character(fs.currentDirectory(drive).value_or(""));
}

Value GETARGV(std::span<const Value> args) {
  long long n = !args.empty() && args[0].isNumeric() ? static_cast<long long>(args[0].number()) : 0;
  const std::vector<std::string>& words = argumentVector();
  if (n < 0 || n >= static_cast<long long>(words.size())) return Value::character("");
  return Value::character(words[static_cast<std::size_t>(n)]);
}

Value CURDRV(std::span<const Value>) {
  int drive = static_cast<int>(CURDRIVE({}).number());
  return Value::character(std::string(1, kDriveLetters[drive]) + ":");
}

Value SETDRV(std::span<const Value> args) {
  int position = 0;
  if (!args.empty() && args[0].isCharacter() && !args[0].text().empty()) {
    const char c = upperAscii(args[0].text()[0]);
    if (isAsciiUpper(c)) position = c - 'A' + 1;
  }
  Value drive = Value::numeric(position - 1);
  SETDRIVE(std::span<const Value>(&drive, 1));
  return Value::logical(true);
}

void registerDosFunctions() {
  registerFunction("CD", CD);
  registerFunction("MD", MD);
  registerFunction("CURDRIVE", CURDRIVE);
  registerFunction("SETDRIVE", SETDRIVE);
  registerFunction("CURDIR", CURDIR);
  registerFunction("_GETARGV", GETARGV);
  registerFunction("CURDRV", CURDRV);
  registerFunction("SETDRV", SETDRV);
  registerFileFunctions();
}

}  // namespace tobrix::dos
