#pragma once
// A second thread that closes the sources the replace queue has replaced, so that the freeing
// of their old content overlaps the work that follows instead of holding it up.
//
// A source stays open, and guarded, until its work file has taken its name; the close that
// follows is its last reference, and it frees the file's blocks (on a file system that hands
// each free to the device, it waits for the device). That close has no outcome anyone needs:
// the file has no name left, nothing was written through the descriptor, and the descriptor
// is released whatever the close gives. So the queue hands the descriptor over here and goes
// on; this thread makes System::CloseReplaced on each, in the order handed, and looks at
// nothing it gives.
//
// What stays as it was: the thread makes no other call of the System, so every other kind of
// call keeps its order and its count whatever the timing (the fault system counts and fails
// calls per kind); it starts with every signal blocked, so an interruption is handled where it
// always was; and AwaitClosed gives a point after which every descriptor handed over is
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
  // The closer, or nothing when its thread cannot be started (the caller then closes at
  // once). At most `capacity` descriptors wait at a time, so that the closer never holds
  // more open files than that.
  [[nodiscard]] static std::unique_ptr<ReplacedCloser> Start(platform::System& system,
                                                             std::size_t capacity);

  // Closes every descriptor still waiting, then ends the thread.
  ~ReplacedCloser();
  ReplacedCloser(const ReplacedCloser&) = delete;
  ReplacedCloser& operator=(const ReplacedCloser&) = delete;

  // Takes over `file`, the open descriptor of a file a Replace has taken the name of, to be
  // closed with System::CloseReplaced; the caller never touches it again. Returns at once,
  // unless `capacity` descriptors wait already: then it first waits for the oldest to close.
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
  // Under mutex_: the waiting descriptors, oldest first from `first_` round the ring (the
  // one being closed included), and whether the thread is to end.
  std::vector<platform::FileHandle> ring_;
  std::size_t first_ = 0;
  std::size_t waiting_ = 0;
  bool stop_ = false;
  std::thread thread_;  // last: started once everything above is made
};

}  // namespace sorvane::files
