#include "cli/interruption.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <csignal>

#include "cli/noted_files.h"
#include "files/replace_queue.h"

namespace sorvane::cli {

namespace {

static_assert(WorkFileCleanup::kMaxNoted >= 2 * files::ReplaceQueue::kMaxWorkFiles);

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

constinit NotedFiles<char, WorkFileCleanup::kMaxNoted> g_workFiles;
// Whether a line end is to close a progress line on the terminal before the program ends.
volatile std::sig_atomic_t g_endLineOnSignal = 0;

extern "C" void RemoveWorkFilesAndEnd(int signal) {
  g_workFiles.ForEach([](const char* path) { unlink(path); });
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
  action.sa_handler = RemoveWorkFilesAndEnd;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], &action, &g_previous[i]);
  }
}

WorkFileCleanup::~WorkFileCleanup() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], &g_previous[i], nullptr);
  }
  g_workFiles.ForgetAll();
}

// The ending signals are blocked while work files are created and noted; one that arrives
// meanwhile is delivered when the mask is restored, with the files noted.
void WorkFileCleanup::CreationHold::Hold() {
  static_assert(sizeof saved_ >= sizeof(sigset_t));
  if (held_) return;
  sigset_t block;
  sigemptyset(&block);
  for (const int signal : kEndingSignals) sigaddset(&block, signal);
  // The mask of the holding thread only: another thread (the chunk loop's read-ahead) keeps
  // its own, with every signal blocked.
  pthread_sigmask(SIG_BLOCK, &block, reinterpret_cast<sigset_t*>(saved_));
  held_ = true;
}

void WorkFileCleanup::CreationHold::Release() {
  if (!held_) return;
  held_ = false;
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

void WorkFileCleanup::Created(const std::string& path) { g_workFiles.Note(path); }

void WorkFileCleanup::Settled(const std::string& path) { g_workFiles.Forget(path); }

}  // namespace sorvane::cli
