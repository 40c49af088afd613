#include "dos/program_home_hold.h"

#include <stdexcept>

#include "dos/commands.h"
#include "host/data_file.h"
#include "host/folder_hold.h"
#include "host/program_home.h"
#include "runtime/lang/error.h"

namespace tobrix::dos {

namespace {

struct HomeState {
  std::optional<host::ProgramHome> home;
  std::string catalogueFolder;
  host::FolderHold hold;
  std::optional<std::string> inUse;  // why the last try to hold it failed
};

HomeState& state() {
  static HomeState s;
  return s;
}

// The folder's own name, for the open error on row 0, where a whole path
// would run into the prompt: cut to a DOS name's length, a "~" saying so.
constexpr std::size_t kShortName = 12;
std::string shortName(const std::string& folder) {
  const std::size_t cut = folder.find_last_of('/');
  std::string name = cut == std::string::npos ? folder : folder.substr(cut + 1);
  if (name.empty()) name = "/";
  if (name.size() > kShortName) name = name.substr(0, kShortName - 1) + "~";
  return name + "\\";
}

}  // namespace

void setProgramHome(const host::ProgramHome& home, const std::string& catalogueFolder) {
  state().home = home;
  state().catalogueFolder = catalogueFolder;
}

void holdProgramHome(std::source_location where) {
  HomeState& s = state();
  if (!s.home) return;
  withRetry([&] {
    std::optional<host::FolderUser> holder;
    const int error = s.hold.take(s.home->folder, host::FolderUser::Browser, holder);
    if (error == 0) {
      s.inUse.reset();
      return;
    }
    if (error == host::kSharingViolation) {
      s.inUse = "the program's directory " + s.home->folder + " is in use by another program" +
                (holder ? ": " + host::folderUserName(*holder) : std::string());
    }
    throw RuntimeError(ErrorKind::OpenError, shortName(s.home->folder), error, where);
  });
  // Said once the terminal is given back, the folder's name shown as text.
  if (std::string trouble = host::claimIndexFiles(*s.home, s.catalogueFolder); !trouble.empty())
    throw std::runtime_error(displayName(trouble));
}

void programChangedCatalogue() {
  HomeState& s = state();
  if (!s.home || !s.hold.held()) return;
  if (std::string trouble = host::noteCatalogueChanged(*s.home, s.catalogueFolder);
      !trouble.empty())
    throw std::runtime_error(displayName(trouble));
}

std::optional<std::string> programHomeInUse() {
  const HomeState& s = state();
  return s.hold.held() ? std::nullopt : s.inUse;
}

}  // namespace tobrix::dos
