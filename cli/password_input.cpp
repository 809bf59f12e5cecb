#include "cli/password_input.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "cli/password_lines.h"

namespace sorvane::cli {

namespace {

// The signals that end the program by default while a prompt is waiting.
constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The terminal's settings to put back when a signal ends the program during a hidden
// prompt. A signal handler can reach nothing but static storage, hence these two.
struct termios g_savedTerminal;
volatile std::sig_atomic_t g_echoIsOff = 0;

extern "C" void RestoreTerminalAndEnd(int signal) {
  if (g_echoIsOff != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    g_echoIsOff = 0;
    // The typed line never got its line end; start the shell's prompt on a fresh line.
    const ssize_t written = write(STDERR_FILENO, "\n", 1);
    static_cast<void>(written);
  }
  // End the way the signal would have ended the program without this handler.
  std::signal(signal, SIG_DFL);
  raise(signal);
}

// One byte of `fd`, for ReadFirstLineWith; errno tells why on kError.
ByteRead ReadByte(int fd, char& byte) {
  for (;;) {
    const ssize_t n = read(fd, &byte, 1);
    if (n > 0) return ByteRead::kByte;
    if (n == 0) return ByteRead::kEnd;
    if (errno != EINTR) return ByteRead::kError;
  }
}

std::optional<std::string> ReadFirstLine(int fd) {
  return ReadFirstLineWith([fd](char& byte) { return ReadByte(fd, byte); });
}

// Turns the terminal's echo off for its lifetime, and puts it back also when one of the
// ending signals arrives meanwhile.
class HiddenInput {
 public:
  HiddenInput() {
    if (tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0) return;
    struct sigaction action {};
    action.sa_handler = RestoreTerminalAndEnd;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      sigaction(kEndingSignals[i], &action, &previous_[i]);
    }
    struct termios hidden = g_savedTerminal;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    hidden.c_lflag |= ECHONL;  // the Enter key still moves to the next line
    g_echoIsOff = 1;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden) != 0) g_echoIsOff = 0;
    active_ = true;
  }
  ~HiddenInput() {
    if (!active_) return;
    if (g_echoIsOff != 0) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    g_echoIsOff = 0;
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
  }
  HiddenInput(const HiddenInput&) = delete;
  HiddenInput& operator=(const HiddenInput&) = delete;

 private:
  bool active_ = false;
  std::array<struct sigaction, kEndingSignals.size()> previous_{};
};

std::optional<std::string> PromptHidden(const char* prompt) {
  // The echo goes off before the prompt shows, so nothing typed at the prompt is ever echoed.
  HiddenInput hidden;
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  return ReadFirstLine(STDIN_FILENO);
}

}  // namespace

// Opened directly rather than through the System: the file may be a pipe (a shell's process
// substitution), which the System's OpenRead refuses by design.
PasswordInput ReadPasswordFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return UnreadablePasswordFile(path, std::strerror(errno));
  std::optional<std::string> line = ReadFirstLine(fd);
  const int error = errno;
  close(fd);
  if (!line) return UnreadablePasswordFile(path, std::strerror(error));
  return PasswordOfFileLine(std::move(*line));
}

PasswordInput ReadPasswordFromInput(Confirmation confirmation) {
  if (isatty(STDIN_FILENO) == 0) {
    return FirstLineOfInput([](char& byte) { return ReadByte(STDIN_FILENO, byte); });
  }
  return AskOnTerminal(confirmation, PromptHidden);
}

}  // namespace sorvane::cli
