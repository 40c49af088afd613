/*
 * Runs other programs and finds them along PATH. runProcess hands an argument vector to
 * posix_spawn, with descriptors, working folder and signal state prepared for the child, then
 * blocks until that child ends. It changes the SIGINT and SIGQUIT handling of the whole process
 * meanwhile and puts it back on return. findOnPath turns a bare word into a host path and relies
 * on isExecutableFile to accept a candidate.
 */
#include "host/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/dos_file_system.h"

extern char** environ;

namespace tobrix::dos {

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Look at startError first: exitStatus stays 0 when the start failed, and is -1 when the wait
// itself failed.
ProcessResult runProcess(const std::vector<std::string>& argv, ProcessIo io,
                         const std::string& directory) {
  ProcessResult result;
  if (argv.empty()) {
    result.startError = ENOENT;
    return result;
  }
  std::vector<char*> args;
  // The pointers borrow the strings of argv, so argv must stay unchanged until the spawn is done.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int wanted[3] = {io.in, io.out, io.err};
  // The copies are made in the order 0, 1, 2, and a later one sees the earlier ones: {-1, 5, 1}
  // puts 5 on 1 and then 1 on 2, so both outputs go to 5.
  for (int fd = 0; fd < 3; ++fd)
    if (wanted[fd] >= 0 && wanted[fd] != fd)
      posix_spawn_file_actions_adddup2(&actions, wanted[fd], fd);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

  // The child starts with default signal handling, whatever the terminal
  // layer has set up for us.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGWINCH, SIGTERM})
    sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A blocked signal would stay blocked across the exec, so the child gets an empty mask.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // While the child runs, Ctrl-C and Ctrl-\ at the terminal are its business:
  // we ignore them as system() does, so they cannot end the whole program.
  struct sigaction ignore = {}, oldInt = {}, oldQuit = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  // The destructor restores both handlers on each return below, after a failed spawn as well as
  // after the wait.
  struct Restore {
    struct sigaction *i, *q;
    ~Restore() {
      ::sigaction(SIGINT, i, nullptr);
      ::sigaction(SIGQUIT, q, nullptr);
    }
  } restore{&oldInt, &oldQuit};

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    result.startError = rc;
    return result;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      result.exitStatus = -1;
      return result;
    }
  }
  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exitStatus = 128 + WTERMSIG(status);
  }
  return result;
}

std::optional<std::string> findOnPath(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  const DosFileSystem& fs = DosFileSystem::instance();
  while (true) {
    std::size_t cut = rest.find(':');
    // Without a further colon, cut is npos and substr takes all that is left. "/a::/b" gives "/a",
    // then "." for the empty entry, then "/b".
    std::string dir(rest.substr(0, cut));
    if (dir.empty()) dir = ".";
    std::string exact = dir + "/" + std::string(name);
    if (isExecutableFile(exact)) return exact;
    // A name typed in DOS capitals still finds its program.
    if (dir[0] == '/') {
      if (auto found = fs.findExisting(exact); found && isExecutableFile(*found)) return found;
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return std::nullopt;
}

}  // namespace tobrix::dos
