#pragma once
// Starting a helper thread with every signal blocked (the read-ahead, closer and syncer threads
// of the file operations, the dialog's command thread).

#include <system_error>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <signal.h>
#endif

namespace sorvane::platform {

#ifndef _WIN32
// Blocks every signal on the calling thread for its lifetime, so that a thread started
// meanwhile begins with all of them blocked (and a signal meant for the process, an
// interruption or a broken lease, always reaches a thread that may handle it); then restores
// the old mask.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    (void)pthread_sigmask(SIG_SETMASK, &all, &old_);
  }
  ~AllSignalsBlocked() { (void)pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t old_{};
};
#else
// Win32 has no signal masks: a console's Ctrl+C comes on a thread of its own.
struct AllSignalsBlocked {};
#endif

// Starts `thread` on `run` with every signal blocked. False, with `thread` left as it was,
// when the system gives no thread: the caller then does the work itself.
template <class Run>
[[nodiscard]] bool StartWithSignalsBlocked(std::thread& thread, Run&& run) {
  try {
    [[maybe_unused]] const AllSignalsBlocked blocked;
    thread = std::thread(std::forward<Run>(run));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace sorvane::platform
