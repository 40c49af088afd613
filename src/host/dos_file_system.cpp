/*
 * Translates DOS names into host paths and back, over a table of drives read from TOBRIX_DRIVES. A
 * name is first resolved lexically into a root and components, which are then matched against the
 * directories on disc without regard to case; finding, creating and changing directory all build
 * on these two steps. The current directory of the default drive is the process's working
 * directory, while other drives and disc images keep theirs in current_. reload must register the
 * images before names inside them can be looked up, which the constructor sees to.
 */
#include "host/dos_file_system.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/disc_images.h"
#include "text/ascii.h"

namespace tobrix::host {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool hasDrivePrefix(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && isAsciiLetter(name[0]);
}

// Adds a slash only where one is lacking, so the root "/" and "A" give "/A" and not "//A".
std::string join(const std::string& dir, std::string_view part) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += part;
  return path;
}

// Runs of separators count as one, and leading or trailing ones give no empty component: "\A\\B/"
// gives A and B.
std::vector<std::string> splitComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && isSeparator(path[i])) ++i;
    std::size_t start = i;
    while (i < path.size() && !isSeparator(path[i])) ++i;
    if (i > start) parts.emplace_back(path.substr(start, i - start));
  }
  return parts;
}

// Applies "." and ".." the way DOS does: lexically, never above the root.
void applyComponent(std::vector<std::string>& parts, const std::string& part) {
  if (part == ".") return;
  if (part == "..") {
    if (!parts.empty()) parts.pop_back();
    return;
  }
  parts.push_back(part);
}

std::string workingDirectory() {
  char buffer[PATH_MAX];
  // With no usable working directory the root stands in, so callers still get an absolute path,
  // which lies on drive C:.
  if (::getcwd(buffer, sizeof buffer) == nullptr) return "/";
  return buffer;
}

bool isDirectory(const std::string& path) {
  PathStatus st;
  return statPath(path, st) == 0 && st.isDirectory;
}

bool exists(const std::string& path) { return pathExists(path); }

// The part of `path` below `root`, when `root` is a component-wise prefix.
std::optional<std::string_view> below(std::string_view path, std::string_view root) {
  // The root already ends in the slash that the test further down looks for, so it needs a case of
  // its own. The path must not be empty here, as substr(1) would throw.
  if (root == "/") return path.substr(1);
  if (path.substr(0, root.size()) != root) return std::nullopt;
  if (path.size() == root.size()) return std::string_view();
  // Below /discs, "/discs/A/B" gives "A/B", while "/discs2" is refused here.
  if (path[root.size()] != '/') return std::nullopt;
  return path.substr(root.size() + 1);
}

// Trailing slashes would defeat the comparison in below, which expects the slash after the root. A
// lone "/" is kept.
std::string normalizeRoot(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// The entries of `dir` that `part` can name, best first: the exact name,
// then those that differ only in case, in byte order. A DOS name's trailing
// dots mean "no extension", so "README." also finds README. The directory is
// read only when the exact spellings lead nowhere.
class Candidates {
 public:
  // Both arguments are held by reference and must outlive the object. "README.." is wanted as
  // README, while "." and ".." stay as they are.
  Candidates(const std::string& dir, const std::string& part) : dir_(dir), part_(part) {
    std::string_view wanted = part;
    while (wanted.size() > 1 && wanted.back() == '.' && wanted != "..") wanted.remove_suffix(1);
    wanted_ = std::string(wanted);
  }
  // The exact spellings that exist.
  std::vector<std::string> exact() const {
    std::vector<std::string> found;
    if (exists(join(dir_, part_))) found.push_back(join(dir_, part_));
    if (wanted_ != part_ && exists(join(dir_, wanted_))) found.push_back(join(dir_, wanted_));
    return found;
  }
  // The case variants, exact spellings left out.
  std::vector<std::string> variants() const {
    std::vector<std::string> names;
    std::vector<NamedStatus> entries;
    // A directory that cannot be read has no variants to offer, and the caller sees simply that
    // nothing was found.
    if (listDirectory(dir_, entries) != 0) return names;
    for (const NamedStatus& e : entries) {
      const std::string& entry = e.name;
      if (entry == part_ || entry == wanted_) continue;
      if (sameIgnoringAsciiCase(entry, wanted_)) names.push_back(entry);
    }
    // Directories list their entries in no set order; sorting makes the same name find the same
    // file each time.
    std::sort(names.begin(), names.end());
    for (std::string& name : names) name = join(dir_, name);
    return names;
  }

 private:
  const std::string& dir_;
  const std::string& part_;
  std::string wanted_;
};

// Takes the best candidate for a last component, where no deeper names can decide between
// variants.
std::optional<std::string> matchEntry(const std::string& dir, const std::string& part) {
  Candidates c(dir, part);
  std::vector<std::string> found = c.exact();
  if (found.empty()) found = c.variants();
  if (found.empty()) return std::nullopt;
  return found.front();
}

// Walks `parts` from `dir`; where case variants of a directory exist side by
// side, the next one is tried when the first leads nowhere. `budget` bounds
// the search on a disc crowded with variants.
std::optional<std::string> walk(const std::string& dir, const std::vector<std::string>& parts,
                                std::size_t index, std::size_t count, int& budget) {
  // All components are placed. When there were none to place, dir comes back without a check that
  // it exists.
  if (index == count) return dir;
  Candidates c(dir, parts[index]);
  for (bool exactPass : {true, false}) {
    // With Games and games side by side, GAMES\X tries Games first. If X is only in games, the
    // inner call fails and the loop goes on to games.
    for (const std::string& next : exactPass ? c.exact() : c.variants()) {
      // The budget is shared by the whole recursion, so once it is spent every level gives up at
      // its next candidate.
      if (--budget < 0) return std::nullopt;
      if (auto found = walk(next, parts, index + 1, count, budget)) return found;
    }
  }
  return std::nullopt;
}

}  // namespace

// The result is a view into the argument and lives no longer than its text. "A:READ.ME" gives
// READ.ME, and a name ending in a separator gives an empty view.
std::string_view baseName(std::string_view name) {
  if (hasDrivePrefix(name)) name.remove_prefix(2);
  std::size_t cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

bool isPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The bytes are compared unsigned; as signed characters, those above 0x7f would be negative and
  // be refused as control characters.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?')
      return false;
  return true;
}

bool hasWildcard(std::string_view name) {
  // Only the last component counts: a star in a directory part does not make the name a pattern.
  return baseName(name).find_first_of("*?") != std::string_view::npos;
}

namespace {

// '*' any run, '?' one character or, at the end of the part, none.
bool matchPart(std::string_view p, std::string_view n) {
  // star is the place of the last '*' in the pattern, and mark is where the name goes on after
  // what that star has taken. On a mismatch the star takes one more character and matching resumes
  // behind it. For "A*C" on "ABCC" the star takes B, then BC, and the last C ends the match.
  std::size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || upperAscii(p[pi]) == upperAscii(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && (p[pi] == '*' || p[pi] == '?')) ++pi;
  return pi == p.size();
}

}  // namespace

bool matchesWildcard(std::string_view pattern, std::string_view name) {
  // A host's hidden name: the leading dot is no extension separator.
  if (!pattern.empty() && pattern[0] == '.' && !name.empty() && name[0] == '.') {
    // With both dots gone, ".*" finds .bashrc.old. Otherwise the part of the pattern before its
    // dot would be empty and could not match ".bashrc".
    pattern.remove_prefix(1);
    name.remove_prefix(1);
  }
  std::size_t pdot = pattern.rfind('.');
  // A pattern without an extension part matches the whole name, so "*" and
  // "READ*" find README.TXT as a user of a long-name system expects.
  if (pdot == std::string_view::npos) return matchPart(pattern, name);
  std::size_t ndot = name.rfind('.');
  // The last dot divides the name, so A.B.TXT has the base A.B. A name without a dot has an empty
  // extension, which is why "*.*" finds README and "*." finds only names with no extension.
  std::string_view nbase = ndot == std::string_view::npos ? name : name.substr(0, ndot);
  std::string_view next =
      ndot == std::string_view::npos ? std::string_view() : name.substr(ndot + 1);
  return matchPart(pattern.substr(0, pdot), nbase) && matchPart(pattern.substr(pdot + 1), next);
}

DosFileSystem& DosFileSystem::instance() {
  static DosFileSystem fs;
  return fs;
}

DosFileSystem::DosFileSystem() { reload(); }

void DosFileSystem::reload() {
  // Everything is cleared first, so a drive dropped from the setting does not linger. The
  // remembered current directories go too.
  roots_.fill(std::nullopt);
  realRoots_.fill(std::string());
  current_.fill(std::string());
  images_.fill(false);
  clearDiscImages();
  roots_[kDriveC] = "/";
  if (const char* spec = std::getenv("TOBRIX_DRIVES")) {
    std::string_view rest = spec;
    while (!rest.empty()) {
      std::size_t cut = rest.find(';');
      std::string_view entry = rest.substr(0, cut);
      rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
      // Entries that are too short or lack the form of a letter, "=" and a full path are passed
      // over, as are the empty ones that ";;" leaves.
      if (entry.size() < 3 || entry[1] != '=' || entry[2] != '/') continue;
      char letter = upperAscii(entry[0]);
      // C: stays the host's root, so every host path keeps a DOS name.
      if (letter < 'A' || letter > 'Z' || letter == 'C') continue;
      // "D=/mnt/cd/" sets index 3 to /mnt/cd. A later entry for the same letter replaces an
      // earlier one.
      roots_[letter - 'A'] = normalizeRoot(std::string(entry.substr(2)));
    }
  }
  for (int d = 0; d < kDriveCount; ++d) {
    if (!roots_[d]) continue;
    char buffer[PATH_MAX];
    // getcwd gives paths with links resolved, so a drive whose root is a link is recognised only
    // by this second spelling. A root that cannot be resolved keeps its own.
    realRoots_[d] = ::realpath(roots_[d]->c_str(), buffer) ? buffer : *roots_[d];
    // A drive that names a file is a disc image, read in place.
    struct stat st;
    if (::stat(roots_[d]->c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      images_[d] = true;
      addDiscImage(*roots_[d]);
    }
  }
  // This comes last because the search reads both root tables.
  default_ = driveForHostPath(workingDirectory());
}

int DosFileSystem::driveForHostPath(const std::string& absolute) const {
  int best = kDriveC;
  std::size_t bestLength = 0;
  for (int d = 0; d < kDriveCount; ++d) {
    if (!roots_[d]) continue;
    for (const std::string* root : {&*roots_[d], &realRoots_[d]}) {
      // The longest root wins: with D at /mnt and E at /mnt/cd, /mnt/cd/X belongs to E. A root of
      // "/" is left out, so C: remains as the answer when no other drive fits.
      if (below(absolute, *root) && root->size() > bestLength && *root != "/") {
        best = d;
        bestLength = root->size();
      }
    }
  }
  return best;
}

int DosFileSystem::defaultDrive() const {
  // Someone may have changed the working directory behind our back; the
  // default drive is always the one that holds it.
  // A disc image holds no working directory: while one is the default
  // drive, its current directory is kept here.
  if (images_[default_]) return default_;
  std::string cwd = workingDirectory();
  // The default drive is kept as long as it holds the working directory, even if another drive's
  // root lies closer. With C: as the default this holds for every absolute path, so C: stays until
  // setDefaultDrive or reload changes it.
  if (!roots_[default_] || (!below(cwd, *roots_[default_]) && !below(cwd, realRoots_[default_])))
    default_ = driveForHostPath(cwd);
  return default_;
}

bool DosFileSystem::driveExists(int drive) const {
  // An image that cannot be read is a drive still, whose names all give
  // the image's error.
  return drive >= 0 && drive < kDriveCount && roots_[drive] &&
         (images_[drive] || isDirectory(*roots_[drive]));
}

bool DosFileSystem::isImageDrive(int drive) const {
  return drive >= 0 && drive < kDriveCount && images_[drive];
}

std::optional<std::string> DosFileSystem::driveRoot(int drive) const {
  if (drive < 0 || drive >= kDriveCount) return std::nullopt;
  return roots_[drive];
}

std::optional<std::string> DosFileSystem::currentHostDirectory(int drive) const {
  if (!driveExists(drive)) return std::nullopt;
  // For the default drive the working directory is the one truth, and current_ is not consulted.
  // An image cannot be a working directory, so it uses current_ even as the default.
  if (drive == defaultDrive() && !images_[drive]) return workingDirectory();
  // An empty entry means that the drive is at its root.
  return current_[drive].empty() ? *roots_[drive] : current_[drive];
}

std::optional<std::string> DosFileSystem::currentDirectory(int drive) const {
  std::optional<std::string> host = currentHostDirectory(drive);
  if (!host) return std::nullopt;
  std::optional<std::string_view> rest = below(*host, *roots_[drive]);
  // With D at /cd, a link to /mnt/cd, the working directory reads /mnt/cd/ARC. The first
  // comparison fails and this one gives ARC.
  if (!rest) rest = below(*host, realRoots_[drive]);
  // A directory outside both spellings of the root is shown as the root. The result has neither a
  // drive nor a leading backslash.
  if (!rest) return std::string();
  // The host's own spelling: an upper-cased name could find a sibling that
  // differs only in case before the directory itself.
  std::string text(*rest);
  std::replace(text.begin(), text.end(), '/', '\\');
  while (!text.empty() && text.back() == '\\') text.pop_back();
  return text;
}

bool DosFileSystem::setDefaultDrive(int drive) {
  if (!driveExists(drive)) return false;
  int old = defaultDrive();
  if (drive == old) return true;
  if (images_[drive]) {
    // The working directory stays where it is; the image's current
    // directory is its own.
    if (!images_[old]) current_[old] = workingDirectory();
    default_ = drive;
    return true;
  }
  std::string target = current_[drive].empty() ? *roots_[drive] : current_[drive];
  // Read before the change of directory, which overwrites it, and stored only after that
  // succeeded, so a failure leaves the state as it was.
  std::string cwd = workingDirectory();
  // If the remembered directory is gone or closed to us, the drive's root is tried before giving
  // up.
  if (::chdir(target.c_str()) != 0 && ::chdir(roots_[drive]->c_str()) != 0) return false;
  if (!images_[old]) current_[old] = cwd;
  // From here on the working directory speaks for this drive, and a remembered one would be out of
  // date.
  current_[drive].clear();
  default_ = drive;
  return true;
}

// Works out a root and components without looking the typed names up. With hostRoot the components
// count from the host's "/" instead of the drive's root.
std::optional<DosFileSystem::Resolved> DosFileSystem::resolveLexically(std::string_view name,
                                                                       bool hostRoot) const {
  Resolved r;
  if (hasDrivePrefix(name)) {
    r.drive = upperAscii(name[0]) - 'A';
    name.remove_prefix(2);
  } else {
    r.drive = defaultDrive();
  }
  if (!roots_[r.drive]) return std::nullopt;
  r.root = hostRoot ? "/" : *roots_[r.drive];
  // "D:NAME" starts from the current directory of D:, "D:\NAME" from its root.
  bool absolute = !name.empty() && isSeparator(name[0]);
  if (!absolute) {
    std::optional<std::string> cwd = currentHostDirectory(r.drive);
    if (!cwd) return std::nullopt;
    std::optional<std::string_view> rest = below(*cwd, r.root);
    if (!rest) rest = below(*cwd, realRoots_[r.drive]);
    // If the current directory lies below neither spelling, the parts stay empty and the name
    // counts from the root.
    if (rest) r.parts = splitComponents(*rest);
  }
  // fixed counts the leading components taken from the current directory. In ARC\OLD it starts at
  // 2; for "..\NEW" the ".." drops OLD and lowers it to 1, so NEW, though again the second
  // component, is searched for as a typed name.
  r.fixed = r.parts.size();
  for (const std::string& part : splitComponents(name)) {
    applyComponent(r.parts, part);
    r.fixed = std::min(r.fixed, r.parts.size());
  }
  return r;
}

std::optional<std::string> DosFileSystem::matchExisting(const Resolved& r,
                                                        std::size_t count) const {
  // The components that came from the drive's current directory are host
  // names already and are taken as they are.
  std::string path = r.root;
  // A count below the number of parts leaves off the last ones, which is how a parent directory is
  // found.
  std::size_t fixed = std::min(r.fixed, count);
  for (std::size_t i = 0; i < fixed; ++i) path = join(path, r.parts[i]);
  // One budget of 256 candidates serves the whole name, not each component.
  int budget = 256;
  return walk(path, r.parts, fixed, count, budget);
}

namespace {
// Off drive C:, a name with a leading separator and no drive may be a host
// path typed by the user ("/media/cd\NAME.ZIP").
bool mayBeHostPath(std::string_view name) { return !name.empty() && isSeparator(name[0]); }
}  // namespace

std::optional<std::string> DosFileSystem::find(std::string_view name, std::size_t dropLast) const {
  for (bool hostRoot : {false, true}) {
    // On C: the drive's root is already "/", so a second pass would only repeat the first.
    if (hostRoot && (!mayBeHostPath(name) || defaultDrive() == kDriveC)) break;
    std::optional<Resolved> r = resolveLexically(name, hostRoot);
    // A name with fewer components than are to be dropped finds nothing; this also keeps the
    // unsigned subtraction below from wrapping.
    if (!r || r->parts.size() < dropLast) return std::nullopt;
    if (auto found = matchExisting(*r, r->parts.size() - dropLast)) return found;
  }
  return std::nullopt;
}

std::optional<std::string> DosFileSystem::findExisting(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  // The device is recognised by its last component, so it is found in any directory, even one that
  // does not exist.
  if (deviceOf(name) == Device::Nul) return std::string("/dev/null");
  return find(name, 0);
}

bool DosFileSystem::isFile(std::string_view name) const {
  std::optional<std::string> path = findExisting(name);
  PathStatus st;
  // The search accepts a link whose target is missing, but statPath follows it and fails, so such
  // a name is no file.
  return path && statPath(*path, st) == 0 && st.isRegular;
}

bool DosFileSystem::isDevice(std::string_view name) const {
  std::optional<std::string> path = findExisting(name);
  PathStatus st;
  return path && statPath(*path, st) == 0 && st.isDevice;
}

std::optional<std::string> DosFileSystem::findDirectory(std::string_view name) const {
  std::optional<std::string> path = findExisting(name);
  if (!path || !isDirectory(*path)) return std::nullopt;
  return path;
}

std::optional<std::string> DosFileSystem::pathForCreate(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  if (deviceOf(name) == Device::Nul) return std::string("/dev/null");
  for (bool hostRoot : {false, true}) {
    if (hostRoot && (!mayBeHostPath(name) || defaultDrive() == kDriveC)) break;
    std::optional<Resolved> r = resolveLexically(name, hostRoot);
    // A name that comes down to the root, such as "\", leaves nothing to create.
    if (!r || r->parts.empty()) return std::nullopt;
    std::optional<std::string> dir = matchExisting(*r, r->parts.size() - 1);
    // With D: at /mnt/cd as the default, "/tmp/X" is first tried in /mnt/cd/tmp. If that is no
    // directory, the second pass takes /tmp/X on the host.
    if (!dir || !isDirectory(*dir)) continue;
    // An existing entry is reused, so readme.txt reaches README.TXT instead of making a second
    // file beside it.
    if (auto existing = matchEntry(*dir, r->parts.back())) return existing;
    std::string_view last = r->parts.back();
    while (last.size() > 1 && last.back() == '.') last.remove_suffix(1);
    // A new name loses its trailing dots, so "NOTES." becomes NOTES. Nothing is made on disc here.
    return join(*dir, last);
  }
  return std::nullopt;
}

// The name is taken as a single component of a host directory, with no drive or path in it. Unlike
// pathForCreate, a new name keeps its trailing dots.
std::string DosFileSystem::entryForCreate(const std::string& hostDir, std::string_view name) {
  if (auto existing = matchEntry(hostDir, std::string(name))) return *existing;
  return join(hostDir, name);
}

Device DosFileSystem::deviceOf(std::string_view name) {
  std::string base = upperAscii(baseName(name));
  // The colon of "LPT1:" is dropped. What remains must match in full, so NUL.TXT is an ordinary
  // name.
  if (!base.empty() && base.back() == ':') base.pop_back();
  if (base == "NUL") return Device::Nul;
  if (base == "PRN" || base == "LPT1" || base == "LPT2" || base == "LPT3") return Device::Printer;
  if (base == "CON") return Device::Console;
  return Device::None;
}

int DosFileSystem::changeDirectory(std::string_view name) {
  std::string_view path = hasDrivePrefix(name) ? name.substr(2) : name;
  // A bare "D:" names no directory to change to.
  if (path.empty()) return ENOENT;
  int drive = hasDrivePrefix(name) ? upperAscii(name[0]) - 'A' : defaultDrive();
  if (!driveExists(drive)) return ENODEV;
  // Only the drive itself is searched: a change of directory never moves
  // to another drive.
  std::optional<Resolved> r = resolveLexically(name, false);
  if (!r) return ENOENT;
  std::optional<std::string> target = matchExisting(*r, r->parts.size());
  if (!target) return ENOENT;
  PathStatus st;
  if (int error = statPath(*target, st)) return error;
  if (!st.isDirectory) return ENOTDIR;
  // On a drive that is not the default no chdir follows, so permission to enter is tested now
  // instead of at a later drive change. The system knows no paths inside images, so they skip the
  // test.
  if (!images_[drive] && ::access(target->c_str(), X_OK) != 0) return errno;
  if (drive == defaultDrive() && !images_[drive]) return ::chdir(target->c_str()) == 0 ? 0 : errno;
  // For another drive, or an image, the change is only remembered; the working directory does not
  // move.
  current_[drive] = *target;
  return 0;
}

int DosFileSystem::makeDirectory(std::string_view name) const {
  std::optional<std::string> path = pathForCreate(name);
  if (!path) return ENOENT;
  // pathForCreate returns an existing entry in its own spelling, so a directory differing only in
  // case is met here too.
  if (exists(*path)) return EEXIST;
  // Asked before mkdir, which would see the image as a plain file in the path and report ENOTDIR.
  if (isInDiscImage(*path)) return EROFS;
  return ::mkdir(path->c_str(), 0777) == 0 ? 0 : errno;
}

std::string DosFileSystem::dosForm(std::string_view hostPath) const {
  std::vector<std::string> parts;
  if (hostPath.empty() || hostPath[0] != '/')
    for (const std::string& part : splitComponents(workingDirectory())) parts.push_back(part);
  // With D at /mnt/cd, "/mnt/cd/ARC/../A.ZIP" becomes /mnt/cd/A.ZIP and in the end D:\A.ZIP. The
  // disc is not consulted, so the path need not exist.
  for (const std::string& part : splitComponents(hostPath)) applyComponent(parts, part);
  std::string absolute = "/";
  for (std::size_t i = 0; i < parts.size(); ++i) absolute += (i ? "/" : "") + parts[i];

  int drive = driveForHostPath(absolute);
  std::string_view rest = std::string_view(absolute).substr(1);
  if (drive != kDriveC) {
    auto a = below(absolute, *roots_[drive]);
    // The drive was chosen because one of its two spellings holds the path, so when the first does
    // not, the second must.
    rest = a ? *a : *below(absolute, realRoots_[drive]);
  }
  std::string text = std::string(1, static_cast<char>('A' + drive)) + ":\\" + std::string(rest);
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::vector<DirEntry> DosFileSystem::list(std::string_view pattern) const {
  std::vector<DirEntry> entries;
  std::string_view mask = baseName(pattern);
  std::string dirName(pattern.substr(0, pattern.size() - mask.size()));
  // An empty name would find nothing, so "." stands for the current directory. "ARC\*.ZIP" gives
  // the directory "ARC\" and needs no such help.
  if (dirName.empty() || (dirName.size() == 2 && hasDrivePrefix(dirName))) dirName += ".";
  if (mask.empty()) mask = "*.*";
  std::optional<std::string> dir = findDirectory(dirName);
  if (!dir) return entries;
  std::vector<NamedStatus> found;
  if (listDirectory(*dir, found) != 0) return entries;
  for (NamedStatus& e : found) {
    const std::string& name = e.name;
    // Hidden host names are listed only for a mask that itself begins with a dot; "*.*" leaves
    // them out.
    if (name[0] == '.' && mask[0] != '.') continue;
    if (!matchesWildcard(mask, name)) continue;
    DirEntry entry;
    entry.name = name;
    entry.hostPath = join(*dir, name);
    // Only names that passed the mask cost a stat. An entry that has vanished since, or a link
    // without a target, is left out.
    if (!e.statusKnown && statPath(entry.hostPath, e.status) != 0) continue;
    entry.size = e.status.size;
    entry.modified = e.status.modified;
    entry.isDirectory = e.status.isDirectory;
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

std::optional<std::uint64_t> DosFileSystem::freeSpace(std::string_view name) const {
  std::optional<std::string> path = findExisting(name.empty() ? "." : name);
  if (!path) return std::nullopt;
  // Nothing can be written to an image, so it has no free space, whatever the file system around
  // it has left.
  if (isInDiscImage(*path)) return 0;
  struct statvfs vfs;
  if (::statvfs(path->c_str(), &vfs) != 0) return std::nullopt;
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Widening before the
  // multiplication keeps large discs from overflowing where these types have 32 bits.
  return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

std::string drivesSettingTrouble() {
  const char* spec = std::getenv("TOBRIX_DRIVES");
  if (!spec) return {};
  std::string_view rest = spec;
  while (!rest.empty()) {
    std::size_t cut = rest.find(';');
    std::string_view entry = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    // Only an entry with "=" in second place and no slash after it is reported, such as "D=cd" or
    // "D=". Other odd entries pass without a word, and the first one reported ends the search.
    if (entry.size() < 2 || entry[1] != '=' || (entry.size() > 2 && entry[2] == '/')) continue;
    return "TOBRIX_DRIVES: " + std::string(entry) +
           " does not give a full path (such as " + std::string(1, entry[0]) +
           "=/mnt/cdrom or " + std::string(1, entry[0]) + "=/discs/SHARE.ISO)";
  }
  return {};
}

}  // namespace tobrix::host
