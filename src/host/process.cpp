#include "host/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/dos_file_system.h"

extern char** environ;

namespace tobrix::host {

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

namespace {

// The process group of the command running now, 0 when none; and the
// ending signal that came while it ran. Both are read by signal handlers.
volatile std::sig_atomic_t runningGroup = 0;
volatile std::sig_atomic_t endingSignal = 0;

// Orphans of our commands (a daemon, a child put in a session of its own)
// come back to us instead of to init, so that none outlives the program
// unseen. Set for every command: a fork of ours does not inherit it.
void becomeReaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

// Our children other than those runProcess waits for: what commands left.
std::vector<pid_t> strayChildren() {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  const pid_t self = ::getpid();
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* stat = std::fopen(path, "re");
    if (!stat) continue;
    char text[512];
    const std::size_t got = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    text[got] = '\0';
    // pid (name) state ppid ...: the name may hold anything, so the fields
    // are counted from its closing parenthesis.
    const char* close = std::strrchr(text, ')');
    char state = 0;
    long parent = 0;
    if (close && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 && parent == self)
      found.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  return found;
}

// Kills and waits for every process our commands left, and what those
// leave as they die; a bounded number of rounds, so that nothing a command
// does can keep us here.
void endStrays() {
  for (int round = 0; round < 64; ++round) {
    const std::vector<pid_t> strays = strayChildren();
    if (strays.empty()) return;
    for (pid_t pid : strays) {
      ::kill(pid, SIGKILL);
      const pid_t group = ::getpgid(pid);
      if (group > 1 && group != ::getpgrp()) ::kill(-group, SIGKILL);
    }
    for (pid_t pid : strays) {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

// Reaps what commands left and has ended since, so no zombie is kept.
void reapEnded() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// Our terminal, when we hold it: the child's group has it while it runs,
// as it had when the child ran in our group, whatever its input is.
int terminalToLend() {
  return ::isatty(0) && ::tcgetpgrp(0) == ::getpgrp() ? 0 : -1;
}

// How often a child stopped at the terminal is sent on before it is taken
// as stuck there.
constexpr int kMostStops = 100;

winsize sizeOf(int fd) {
  winsize size{};
  ::ioctl(fd, TIOCGWINSZ, &size);
  return size;
}

// `before` is the terminal's size when it was lent.
void takeTerminalBack(int fd, const winsize& before) {
  // From a background group, tcsetpgrp would stop us with SIGTTOU.
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &ttou, &old);
  ::tcsetpgrp(fd, ::getpgrp());
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // A resize while it was lent went to the child's group alone: the screen
  // layer hears of it now.
  const winsize now = sizeOf(fd);
  if (now.ws_row != before.ws_row || now.ws_col != before.ws_col) ::raise(SIGWINCH);
}

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

}  // namespace

bool endCommandForSignal(int signal) noexcept {
  const pid_t group = runningGroup;
  if (group == 0) return false;
  endingSignal = signal;
  ::kill(-group, SIGKILL);
  return true;
}

int pendingEndingSignal() { return endingSignal; }

ProcessResult runProcess(const std::vector<std::string>& argv, ProcessIo io,
                         const std::string& directory) {
  ProcessResult result;
  if (argv.empty()) {
    result.startError = ENOENT;
    return result;
  }
  if (endingSignal != 0) {
    result.startError = EINTR;
    return result;
  }
  becomeReaper();
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's group has the terminal while it runs, so that what it reads
  // there and Ctrl-C reach it; done in the child, before it can read.
  const int lent = terminalToLend();
  const winsize lentSize = lent >= 0 ? sizeOf(lent) : winsize{};
  if (lent >= 0) posix_spawn_file_actions_addtcsetpgrp_np(&actions, lent);
  const int wanted[3] = {io.in, io.out, io.err};
  for (int fd = 0; fd < 3; ++fd)
    if (wanted[fd] >= 0 && wanted[fd] != fd)
      posix_spawn_file_actions_adddup2(&actions, wanted[fd], fd);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

  // The child starts with default signal handling, whatever the terminal
  // layer has set up for us, in a process group of its own.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGWINCH, SIGTERM})
    sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  // While the child runs, Ctrl-C and Ctrl-\ at the terminal are its business:
  // we ignore them as system() does, so they cannot end the whole program.
  struct sigaction ignore = {}, oldInt = {}, oldQuit = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  struct Restore {
    struct sigaction *i, *q;
    ~Restore() {
      ::sigaction(SIGINT, i, nullptr);
      ::sigaction(SIGQUIT, q, nullptr);
    }
  } restore{&oldInt, &oldQuit};

  // An ending signal between the start and the note of the group would
  // end the program with the child left running: held until it is noted.
  sigset_t ending, old;
  sigemptyset(&ending);
  for (int sig : kEndingSignals) sigaddset(&ending, sig);
  ::pthread_sigmask(SIG_BLOCK, &ending, &old);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc == 0) runningGroup = pid;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (rc != 0) {
    result.startError = rc;
    return result;
  }
  int status = 0;
  for (int stops = 0;;) {
    const pid_t done = ::waitpid(pid, &status, WUNTRACED);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) {
      status = -1;
      break;
    }
    // Stopped by Ctrl-Z at the terminal it was lent: there is no shell here
    // to bring it back, so it goes on; one that stops again and again (at a
    // terminal it may not read) is ended.
    if (WIFSTOPPED(status)) {
      if (++stops >= kMostStops) ::kill(-pid, SIGKILL);
      ::kill(-pid, SIGCONT);
      continue;
    }
    break;
  }
  // Whatever of its group is left goes with it.
  ::kill(-pid, SIGKILL);
  runningGroup = 0;
  if (lent >= 0) takeTerminalBack(lent, lentSize);
  if (endingSignal != 0) endStrays();
  reapEnded();
  if (status == -1) {
    result.exitStatus = -1;
  } else if (WIFEXITED(status)) {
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

}  // namespace tobrix::host
