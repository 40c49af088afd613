/*
 * Gives procedures the drive and directory functions, by way of the shared DosFileSystem, and
 * keeps the program's argument vector. The upper-case functions check their Value arguments, call
 * the typed functions and wrap the result; registerDosFunctions binds them to their names. The
 * argument vector is state shared by the whole file: setArgumentVector fills it, and
 * argumentVector does so from the system's record on first use if nothing has yet.
 */
#include "dos/dos_functions.h"

#include <fstream>
#include <iterator>

#include "dos/file_services.h"
#include "host/dos_file_system.h"
#include "host/process.h"
#include "runtime/lang/functions.h"
#include "text/ascii.h"

namespace tobrix::dos {

namespace {

// Indexed by drive number with 0 = A:, so the default drive has to lie in 0 to 25.
constexpr char kDriveLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

int status(int error) { return error == 0 ? 0 : -1; }

std::vector<std::string>& vector() {
  static std::vector<std::string> words;
  return words;
}

// Becomes true in setArgumentVector; from then on the vector has at least element 0.
bool vectorSet = false;

std::string programPath(const char* argv0) {
  if (argv0 == nullptr || *argv0 == '\0') return "C";
  return host::DosFileSystem::instance().dosForm(programHostPath(argv0));
}

}  // namespace

std::string programHostPath(std::string_view argv0) {
  std::string path(argv0);
  // Just a name without a slash is looked up on PATH, as a shell does. One not found there stays
  // as it is and is taken as relative to the working directory.
  if (path.find('/') == std::string::npos) {
    if (auto found = host::findOnPath(path)) path = *found;
  }
  if (!path.starts_with('/')) {
    const std::optional<std::string> cwd = host::DosFileSystem::instance().currentHostDirectory(
        host::DosFileSystem::instance().defaultDrive());
    // With /home/u as directory, "./bin/x" becomes "/home/u/./bin/x", and the loop below makes it
    // "/home/u/bin/x". A directory that already ends in a slash gets no second one; with no
    // directory at all the root stands in.
    path = cwd.value_or("/") + (cwd && cwd->ends_with('/') ? "" : "/") + path;
  }
  // "." means nothing with or without links; ".." is left as it is.
  for (std::size_t at; (at = path.find("/./")) != std::string::npos;) path.erase(at, 2);
  if (path.starts_with("./")) path.erase(0, 2);
  return path;
}

void setProgramDirectory(const std::string& hostFolder) {
  // Called for its effect: it fills the vector if need be, and front() below needs an element 0.
  argumentVector();
  std::vector<std::string>& words = vector();
  const std::string& program = words.front();
  const std::string name(host::baseName(program == "C" ? "TOBRIX" : program));
  words.front() = host::DosFileSystem::instance().dosForm(
      hostFolder + (hostFolder.ends_with('/') ? "" : "/") + name);
}

void setArgumentVector(int argc, const char* const* argv) {
  std::vector<std::string>& words = vector();
  words.clear();
  // Pushed even when argc is 0, so element 0 exists whatever the caller passes.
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
    // Each word ends in a zero byte: "a", 0, "b", 0 gives words at 0 and 2, and start 4 ends the
    // loop. Two zeros in a row keep an empty word. An unreadable record gives no words, and
    // element 0 becomes "C".
    while (start < all.size()) {
      std::size_t end = all.find('\0', start);
      if (end == std::string::npos) end = all.size();
      words.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    // These pointers borrow from the local words, which live until setArgumentVector has copied
    // them.
    std::vector<const char*> pointers;
    for (const std::string& w : words) pointers.push_back(w.c_str());
    setArgumentVector(static_cast<int>(pointers.size()), pointers.data());
  }
  return vector();
}

int changeDirectory(std::string_view path) {
  return status(host::DosFileSystem::instance().changeDirectory(path));
}

int makeDirectory(std::string_view path) {
  return status(host::DosFileSystem::instance().makeDirectory(path));
}

int currentDrive() { return host::DosFileSystem::instance().defaultDrive(); }

void setCurrentDrive(long long drive) {
  host::DosFileSystem::instance().setDefaultDrive(static_cast<int>(drive & 0xFF));
}

std::string currentDirectory() {
  host::DosFileSystem& fs = host::DosFileSystem::instance();
  return fs.currentDirectory(fs.defaultDrive()).value_or("");
}

std::string currentDirectoryOf(std::string_view drive) {
  host::DosFileSystem& fs = host::DosFileSystem::instance();
  int number = fs.defaultDrive();
  // The system's numbering: 0 the default drive, 1 A:. An empty string
  // passes its terminating zero byte, which names no drive.
  const unsigned char c = drive.empty() ? 0 : static_cast<unsigned char>(drive[0]);
  // The mask drops the lower-case bit: 'c' (0x63) becomes 0x43, less 0x40 is 3, so drive 2, C:.
  // The zero of an empty string gives 192, hence drive 191.
  const int given = ((c & 0x5F) - 0x40) & 0xFF;
  if (given != 0) number = given - 1;
  return fs.currentDirectory(number).value_or("");
}

std::optional<std::string> currentHostDirectory() {
  host::DosFileSystem& fs = host::DosFileSystem::instance();
  return fs.currentHostDirectory(fs.defaultDrive());
}

std::optional<std::string> hostPathOf(std::string_view name) {
  return host::DosFileSystem::instance().findExisting(name);
}

std::string argument(long long n) {
  const std::vector<std::string>& words = argumentVector();
  if (n < 0 || n >= static_cast<long long>(words.size())) return "";
  return words[static_cast<std::size_t>(n)];
}

std::string currentDriveName() { return std::string(1, kDriveLetters[currentDrive()]) + ":"; }

void selectDriveNamed(std::string_view drive) {
  int position = 0;
  if (!drive.empty()) {
    // "c:" gives position 3 and so drive 2. Without a letter position stays 0, and the -1 passed
    // on is cut to 255, a drive that does not exist, so nothing is selected.
    const char c = upperAscii(drive[0]);
    if (isAsciiUpper(c)) position = c - 'A' + 1;
  }
  setCurrentDrive(position - 1);
}

Value CD(std::span<const Value> args) {
  // A missing or wrongly typed path answers like a failed call, without raising an error.
  if (args.empty() || !args[0].isCharacter()) return Value::numeric(-1);
  return Value::numeric(changeDirectory(args[0].text()));
}

Value MD(std::span<const Value> args) {
  if (args.empty() || !args[0].isCharacter()) return Value::numeric(-1);
  return Value::numeric(makeDirectory(args[0].text()));
}

Value CURDRIVE(std::span<const Value>) { return Value::numeric(currentDrive()); }

Value SETDRIVE(std::span<const Value> args) {
  if (!args.empty() && args[0].isNumeric())
    setCurrentDrive(static_cast<long long>(args[0].number()));
  return Value();
}

Value CURDIR(std::span<const Value> args) {
  if (args.empty() || !args[0].isCharacter()) return Value::character(currentDirectory());
  return Value::character(currentDirectoryOf(args[0].text()));
}

Value GETARGV(std::span<const Value> args) {
  return Value::character(argument(
      !args.empty() && args[0].isNumeric() ? static_cast<long long>(args[0].number()) : 0));
}

Value CURDRV(std::span<const Value>) { return Value::character(currentDriveName()); }

Value SETDRV(std::span<const Value> args) {
  // Anything but a string becomes an empty view, which selects nothing; the result is true all the
  // same.
  selectDriveNamed(!args.empty() && args[0].isCharacter() ? std::string_view(args[0].text())
                                                          : std::string_view());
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
