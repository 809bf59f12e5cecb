#pragma once
// Threads that close the sources the replace queue has replaced, so that the freeing of their
// old content overlaps the work that follows instead of holding it up.
//
// A source stays open, and guarded, until its work file has taken its name; the close that
// follows is its last reference, and it frees the file's blocks (on a file system that hands
// each free to the device, it waits for the device). That close has no outcome anyone needs:
// the file has no name left, nothing was written through the descriptor, and the descriptor
// is released whatever the close gives. So the queue hands the descriptor over here and goes
// on; the closer's threads make System::CloseReplaced on each, taking them in the order
// handed, several at a time (a device answers several frees at once about as fast as one),
// and look at nothing it gives.
//
// What stays as it was: the threads make no other call of the System, so every other kind of
// call keeps its order and its count whatever the timing (the fault system counts and fails
// calls per kind); they start with every signal blocked, so an interruption is handled where
// it always was; and AwaitClosed gives a point after which every descriptor handed over is
// closed. A process that ends with descriptors still waiting loses nothing: the kernel
// closes them as it closes every other.
//
// Not for use from more than one calling thread. Made once and kept for many files: nothing
// is allocated per file.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/system.h"

namespace sorvane::files {

class ReplacedCloser {
 public:
  // Closes at most this many descriptors at a time. Each close that frees blocks on a device
  // waits for the device alone; one that takes several requests at once answers eight
  // about three times as fast as one after the other (measured on a virtual disk that
  // passes each free on). Threads that find nothing to close sleep.
  static constexpr std::size_t kThreads = 8;

  // The closer, or nothing when not even one of its threads can be started (the caller then
  // closes at once). At most `capacity` descriptors are handed over and not yet closed at a
  // time, so that the closer never holds more open files than that.
  [[nodiscard]] static std::unique_ptr<ReplacedCloser> Start(platform::System& system,
                                                             std::size_t capacity);

  // Closes every descriptor still waiting, then ends the threads.
  ~ReplacedCloser();
  ReplacedCloser(const ReplacedCloser&) = delete;
  ReplacedCloser& operator=(const ReplacedCloser&) = delete;

  // Takes over `file`, the open descriptor of a file a Replace has taken the name of, to be
  // closed with System::CloseReplaced; the caller never touches it again. Returns at once,
  // unless `capacity` descriptors are open here already: then it first waits for one to close.
  void Hand(platform::FileHandle file);

  // Returns when every descriptor handed over is closed.
  void AwaitClosed();

 private:
  ReplacedCloser(platform::System& system, std::size_t capacity);
  void Run();

  platform::System& system_;
  std::mutex mutex_;
  std::condition_variable handed_;  // a descriptor or the end was handed over
  std::condition_variable closed_;  // a descriptor was closed
  // Under mutex_: the descriptors not yet taken by a thread, oldest first from `first_` round
  // the ring; how many are handed over and not yet closed (those taken included); and whether
  // the threads are to end.
  std::vector<platform::FileHandle> ring_;
  std::size_t first_ = 0;
  std::size_t waiting_ = 0;
  std::size_t open_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;  // last: started once everything above is made
};

}  // namespace sorvane::files
