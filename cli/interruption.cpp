#include "cli/interruption.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

namespace sorvane::cli {

namespace {

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A signal handler can reach nothing but static storage, hence the noted path lives here.
// The flag is raised only once the path is completely written, and lowered before the path
// changes, so the handler never reads a half-written name.
std::array<char, 4096> g_workFile{};
volatile std::sig_atomic_t g_workFileNoted = 0;
// Whether a line end is to close a progress line on the terminal before the program ends.
volatile std::sig_atomic_t g_endLineOnSignal = 0;

extern "C" void RemoveWorkFileAndEnd(int signal) {
  if (g_workFileNoted != 0) unlink(g_workFile.data());
  if (g_endLineOnSignal != 0) {
    const ssize_t written = write(STDERR_FILENO, "\n", 1);
    static_cast<void>(written);
  }
  std::signal(signal, SIG_DFL);
  raise(signal);
}

std::array<struct sigaction, kEndingSignals.size()> g_previous{};

}  // namespace

WorkFileCleanup::WorkFileCleanup() {
  g_endLineOnSignal = isatty(STDERR_FILENO) != 0 ? 1 : 0;
  struct sigaction action {};
  action.sa_handler = RemoveWorkFileAndEnd;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], &action, &g_previous[i]);
  }
}

WorkFileCleanup::~WorkFileCleanup() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], &g_previous[i], nullptr);
  }
  g_workFileNoted = 0;
}

void WorkFileCleanup::Created(const std::string& path) {
  g_workFileNoted = 0;
  // A name too long to note is left alone rather than cut into some other name.
  if (path.size() >= g_workFile.size()) return;
  std::memcpy(g_workFile.data(), path.c_str(), path.size() + 1);
  g_workFileNoted = 1;
}

void WorkFileCleanup::Settled(const std::string& path) {
  if (g_workFileNoted != 0 && path == g_workFile.data()) g_workFileNoted = 0;
}

}  // namespace sorvane::cli
