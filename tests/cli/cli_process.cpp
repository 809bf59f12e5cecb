/*
 * Starts the tool in one of two ways: RunCli spawns it with posix_spawn on three pipes and
 * collects its output, while CliOnTerminal forks it onto a new pseudo-terminal that the test
 * drives by reading and typing. Both build the command line with Argv, so a launcher such as the
 * strace prefix from StopAt runs in front of the tool, and StoppedProcess reads that strace log.
 * StatusOf turns a wait status into the exit code or minus the signal. In CliOnTerminal, Wait and
 * Ended share the cached status_ and reset pid_ to -1 once the child is reaped, so the destructor
 * and Signal act only on a child that has not been reaped.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace sorvane::test {

namespace {

// Long enough for any run of the tool on the small fixtures; only a hang reaches it.
constexpr int kSafetyLimitMs = 60000;

// Exit code 3 gives 3, and death by SIGINT (2) gives -2; -1000 falls outside both ranges and marks
// a status that is neither.
int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return -WTERMSIG(waitStatus);
  return -1000;
}

// The tool's command line, after the `launcher`'s when there is one; `program` is the file
// to execute.
std::vector<char*> Argv(const std::vector<std::string>& arguments, std::string& program,
                        const std::vector<std::string>& launcher = {}) {
  // The pointers point into the strings of `arguments` and `launcher`, so argv is valid only while
  // the caller keeps them alive and unchanged; `program` is the first entry, either the launcher's
  // program or the tool itself.
  std::vector<char*> argv;
  for (const std::string& argument : launcher) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(const_cast<char*>(SORVANE_CLI));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  program = argv.front();
  return argv;
}

// Close-on-exec keeps every pipe end out of the exec'd child; the dup2 copies onto 0, 1 and 2 do
// not carry the flag, so they are the only ones that survive.
void MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

// PATH "/a::/b" checks /a/name and then /b/name, and the empty entry is skipped; at the last entry
// `colon` equals the string's size, so `begin` moves past it and the loop ends.
std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t begin = 0;
  while (begin <= folders.size()) {
    const std::size_t colon = std::min(folders.find(':', begin), folders.size());
    const std::string candidate = folders.substr(begin, colon - begin) + "/" + name;
    if (colon > begin && access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = colon + 1;
  }
  return std::nullopt;
}

std::vector<std::string> StopAt(const std::string& strace, const StopPoint& point,
                                const std::string& log) {
  // With -f each log line starts with the pid of the thread it concerns, and that leading number
  // is what StoppedProcess parses.
  std::vector<std::string> launcher = {strace, "-f", "-qq", "-I", "never", "-o", log};
  for (const std::string& path : point.paths) launcher.insert(launcher.end(), {"-P", path});
  launcher.insert(launcher.end(),
                  {"-e", "trace=" + point.calls, "-e", "signal=SIGSTOP", "-e",
                   "inject=" + point.calls + ":signal=SIGSTOP:when=" + std::to_string(point.when)});
  return launcher;
}

// Rereads the whole log on each call and takes the first stop line; std::stol parses the pid at
// the start of that line.
std::optional<pid_t> StoppedProcess(const std::string& log) {
  std::ifstream file(log);
  std::string line;
  while (std::getline(file, line)) {
    if (line.find(" --- stopped by SIGSTOP ---") != std::string::npos) {
      return static_cast<pid_t>(std::stol(line));
    }
  }
  return std::nullopt;
}

CliResult RunCli(const std::vector<std::string>& arguments, const std::optional<std::string>& input,
                 const std::vector<std::string>& launcher) {
  int in[2], out[2], err[2];
  MakePipe(in);
  MakePipe(out);
  MakePipe(err);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // The child gets the default action for SIGPIPE whatever this process does with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::string program;
  std::vector<char*> argv = Argv(arguments, program, launcher);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent must drop its copies of the child's ends: otherwise the child would never see end
  // of input, and reads of out/err would never reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (rc != 0) throw std::runtime_error("cannot start " + program);

  // The tool may end without reading its input: a write to the closed pipe must not kill us.
  signal(SIGPIPE, SIG_IGN);
  if (input) {
    std::size_t written = 0;
    while (written < input->size()) {
      const ssize_t n = write(in[1], input->data() + written, input->size() - written);
      // On an error, or once the tool has closed its input, writing stops and the rest of `input`
      // is dropped.
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
  }
  close(in[1]);

  CliResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    // A poll error or a silent minute leaves the loop; the descriptors still open are closed
    // below.
    if (poll(fds, 2, kSafetyLimitMs) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      // End of file (0) or an error closes that stream and stops polling it; the loop ends when
      // both are closed.
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int waitStatus = 0;
  // Reaped only after both streams close, so the output is complete before the status is read.
  waitpid(pid, &waitStatus, 0);
  result.status = StatusOf(waitStatus);
  return result;
}

CliOnTerminal::CliOnTerminal(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& launcher) {
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  std::string program;
  std::vector<char*> argv = Argv(arguments, program, launcher);
  // Argv is built before the fork, so the child allocates nothing before execve.
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    dup2(slave_, STDERR_FILENO);
    close(master_);
    close(slave_);
    // An ignored SIGPIPE would survive exec, so this undoes any SIG_IGN that RunCli left in this
    // process.
    signal(SIGPIPE, SIG_DFL);
    execve(program.c_str(), argv.data(), environ);
    // 127 reports an execve that failed.
    _exit(127);
  }
}

CliOnTerminal::~CliOnTerminal() {
  // pid_ stays positive only while no Wait or Ended has reaped the child.
  if (pid_ > 0) {
    // The whole group: a launcher's tool must not outlive the test either.
    killpg(pid_, SIGKILL);
    int waitStatus = 0;
    waitpid(pid_, &waitStatus, 0);
  }
  close(master_);
  close(slave_);
}

std::string CliOnTerminal::ReadUntil(const std::string& text) {
  // shown_ accumulates across calls, so text that was already read returns at once.
  while (shown_.find(text) == std::string::npos) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, kSafetyLimitMs) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    shown_.append(buffer, static_cast<std::size_t>(n));
  }
  return shown_;
}

void CliOnTerminal::Type(const std::string& keys) {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("cannot type at the terminal");
  }
}

int CliOnTerminal::Wait() {
  if (status_) return *status_;
  int waitStatus = 0;
  // On a failed waitpid nothing is cached, and a later call tries again.
  if (waitpid(pid_, &waitStatus, 0) != pid_) return -1000;
  pid_ = -1;
  status_ = StatusOf(waitStatus);
  return *status_;
}

std::optional<int> CliOnTerminal::Ended() {
  if (!status_) {
    int waitStatus = 0;
    // WNOHANG returns 0 while the child still runs.
    if (waitpid(pid_, &waitStatus, WNOHANG) != pid_) return std::nullopt;
    pid_ = -1;
    status_ = StatusOf(waitStatus);
  }
  return status_;
}

// The child made itself a session leader, so its process group (the terminal's foreground
// group) has its pid as id.
void CliOnTerminal::Signal(int signal) {
  if (pid_ > 0) killpg(pid_, signal);
}

bool CliOnTerminal::EchoIsOn() const {
  termios settings{};
  // Reads the slave end, which this object holds open even after the tool has ended.
  if (tcgetattr(slave_, &settings) != 0) throw std::runtime_error("tcgetattr failed");
  return (settings.c_lflag & ECHO) != 0;
}

}  // namespace sorvane::test
