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

#include "cli/console_view.h"
#include "resources/fill.h"
#include "resources/texts.h"

namespace sorvane::cli {

namespace {

// More than any password can be; a longer line is cut here and is refused for its length.
constexpr std::size_t kLineLimit = 1024;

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

// Reads up to the first line end from `fd`, one byte at a time so that nothing after the
// line is consumed. Gives nothing on a read error.
std::optional<std::string> ReadFirstLine(int fd) {
  std::string line;
  while (line.size() < kLineLimit) {
    char byte = 0;
    const ssize_t n = read(fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      WipeSecret(line);
      return std::nullopt;
    }
    if (n == 0 || byte == '\n') break;
    line.push_back(byte);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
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
  if (fd < 0) {
    const int error = errno;
    return PasswordInput::Failure(texts::Fill(texts::kCliPasswordFileUnreadable, "%s", {path}) +
                                  " (" + std::strerror(error) + ")");
  }
  std::optional<std::string> line = ReadFirstLine(fd);
  const int error = errno;
  close(fd);
  if (!line) {
    return PasswordInput::Failure(texts::Fill(texts::kCliPasswordFileUnreadable, "%s", {path}) +
                                  " (" + std::strerror(error) + ")");
  }
  return PasswordInput::Success(std::move(*line));
}

PasswordInput ReadPasswordFromInput(Confirmation confirmation) {
  if (isatty(STDIN_FILENO) == 0) {
    std::optional<std::string> line = ReadFirstLine(STDIN_FILENO);
    if (!line) return PasswordInput::Failure(texts::kCliPasswordUnreadable);
    return PasswordInput::Success(std::move(*line));
  }
  std::optional<std::string> first = PromptHidden(texts::kCliPasswordPrompt);
  if (!first) return PasswordInput::Failure(texts::kCliPasswordUnreadable);
  if (confirmation == Confirmation::kOnce) return PasswordInput::Success(std::move(*first));

  std::optional<std::string> second = PromptHidden(texts::kCliPasswordPromptAgain);
  const bool same = second && *second == *first;
  if (second) WipeSecret(*second);
  if (!same) {
    WipeSecret(*first);
    return PasswordInput::Failure(texts::kCliPasswordMismatch);
  }
  return PasswordInput::Success(std::move(*first));
}

}  // namespace sorvane::cli
