#include "cli/interruption.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

#include "cli/noted_files.h"
#include "files/replace_queue.h"

namespace sorvane::cli {

namespace {

static_assert(WorkFileCleanup::kMaxNoted >= 2 * files::ReplaceQueue::kMaxFiles);

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

constinit NotedFiles<char, WorkFileCleanup::kMaxNoted> g_workFiles;
// Whether a line end is to close a progress line on the terminal before the program ends.
constinit std::atomic<int> g_endLineOnSignal{0};
// Held while a work file is created and noted, and by the waiting thread once an ending
// signal came: the removal never runs between a creation and its note, and no work file is
// created after it.
constinit std::mutex g_creation;
// Raised by the destructor before it wakes the waiting thread to let it end.
constinit std::atomic<int> g_finishing{0};

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

// The waiting thread: takes the ending signals that every thread of the command blocks,
// removes the noted work files and ends the program as the signal would have. The command
// goes on meanwhile, but can create no further work file.
void WaitForEndingSignal() {
  const sigset_t set = EndingSignals();
  for (;;) {
    siginfo_t info{};
    const int signal = sigwaitinfo(&set, &info);
    if (signal < 0) continue;  // interrupted by another signal
    // The destructor's own wake-up, sent by this process to this thread alone.
    if (g_finishing.load() != 0 && info.si_pid == getpid()) return;
    g_creation.lock();  // kept: the program ends below
    g_workFiles.ForEach([](const char* path) { unlink(path); });
    if (g_endLineOnSignal.load() != 0) {
      const ssize_t written = write(STDERR_FILENO, "\n", 1);
      static_cast<void>(written);
    }
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
  }
}

// The mask the program had before the command blocked the ending signals.
sigset_t g_previousMask;
std::thread g_waiter;

}  // namespace

// The ending signals are blocked in every thread of the command (threads made later inherit
// the mask) and taken by one waiting thread, so that noting a work file costs no system call:
// a creation and its note only hold a lock that the waiting thread takes before it removes.
WorkFileCleanup::WorkFileCleanup() {
  g_endLineOnSignal.store(isatty(STDERR_FILENO) != 0 ? 1 : 0);
  g_finishing.store(0);
  const sigset_t set = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &set, &g_previousMask);
  g_waiter = std::thread(WaitForEndingSignal);
}

// A signal that arrives while the waiting thread ends stays pending and is delivered when
// the previous mask is back, after every work file has been settled.
WorkFileCleanup::~WorkFileCleanup() {
  g_finishing.store(1);
  pthread_kill(g_waiter.native_handle(), SIGINT);
  g_waiter.join();
  g_workFiles.ForgetAll();
  pthread_sigmask(SIG_SETMASK, &g_previousMask, nullptr);
}

WorkFileCleanup::CreationGuard::CreationGuard() { g_creation.lock(); }

WorkFileCleanup::CreationGuard::~CreationGuard() { g_creation.unlock(); }

void WorkFileCleanup::Created(const std::string& path) { g_workFiles.Note(path); }

void WorkFileCleanup::Settled(const std::string& path) { g_workFiles.Forget(path); }

}  // namespace sorvane::cli
