/*
 * Closes handed-over descriptors on background threads. Start launches up to kThreads workers
 * running Run; Hand puts a descriptor into a fixed ring under the mutex, waiting while open_
 * equals the ring's size, and wakes a worker. A worker takes the oldest entry, closes it outside
 * the lock, then lowers open_ and signals closed_, which Hand and AwaitClosed both wait on. The
 * destructor sets stop_ and joins.
 */
#include "files/replaced_closer.h"

#include <algorithm>

#include "platform/blocked_signals.h"

namespace sorvane::files {

std::unique_ptr<ReplacedCloser> ReplacedCloser::Start(platform::System& system,
                                                      std::size_t capacity) {
  std::unique_ptr<ReplacedCloser> closer(new ReplacedCloser(system, capacity));
  ReplacedCloser* const started = closer.get();
  closer->threads_.reserve(kThreads);
  for (std::size_t i = 0; i < kThreads; ++i) {
    std::thread thread;
    // A thread that fails to start ends the loop; the closer runs with those already started.
    if (!platform::StartWithSignalsBlocked(thread, [started] { started->Run(); })) break;
    closer->threads_.push_back(std::move(thread));
  }
  if (closer->threads_.empty()) return nullptr;
  return closer;
}

// Capacity 0 becomes 1, so the ring's modulo never divides by zero.
ReplacedCloser::ReplacedCloser(platform::System& system, std::size_t capacity)
    : system_(system), ring_(std::max<std::size_t>(capacity, 1), platform::kNoFile) {}

ReplacedCloser::~ReplacedCloser() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  handed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ReplacedCloser::Hand(platform::FileHandle file) {
  {
    std::unique_lock lock(mutex_);
    // Since open_ also counts taken descriptors, open_ < size means a free slot: size 4, first_ 3,
    // waiting_ 2 writes slot 1.
    closed_.wait(lock, [this] { return open_ < ring_.size(); });
    ring_[(first_ + waiting_) % ring_.size()] = file;
    ++waiting_;
    ++open_;
  }
  handed_.notify_one();
}

void ReplacedCloser::AwaitClosed() {
  std::unique_lock lock(mutex_);
  closed_.wait(lock, [this] { return open_ == 0; });
}

// The end is taken only once nothing waits: the destructor closes everything handed over.
void ReplacedCloser::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    handed_.wait(lock, [this] { return waiting_ > 0 || stop_; });
    // Once stop_ is set, threads keep closing until the ring is empty.
    if (waiting_ == 0) return;
    const platform::FileHandle file = ring_[first_];
    first_ = (first_ + 1) % ring_.size();
    --waiting_;
    // Closing outside the lock lets the threads close several at once while Hand keeps queuing.
    lock.unlock();
    (void)system_.CloseReplaced(file);
    lock.lock();
    --open_;
    // Waking all threads matters because Hand and AwaitClosed wait on closed_ for different
    // conditions.
    closed_.notify_all();
  }
}

}  // namespace sorvane::files
