#include "files/replaced_closer.h"

#include <algorithm>
#include <system_error>

#include "platform/blocked_signals.h"

namespace sorvane::files {

std::unique_ptr<ReplacedCloser> ReplacedCloser::Start(platform::System& system,
                                                      std::size_t capacity) {
  std::unique_ptr<ReplacedCloser> closer(new ReplacedCloser(system, capacity));
  try {
    [[maybe_unused]] const platform::AllSignalsBlocked blocked;
    closer->thread_ = std::thread(&ReplacedCloser::Run, closer.get());
  } catch (const std::system_error&) {
    return nullptr;
  }
  return closer;
}

ReplacedCloser::ReplacedCloser(platform::System& system, std::size_t capacity)
    : system_(system), ring_(std::max<std::size_t>(capacity, 1), platform::kNoFile) {}

ReplacedCloser::~ReplacedCloser() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  handed_.notify_one();
  thread_.join();
}

void ReplacedCloser::Hand(platform::FileHandle file) {
  {
    std::unique_lock lock(mutex_);
    closed_.wait(lock, [this] { return waiting_ < ring_.size(); });
    ring_[(first_ + waiting_) % ring_.size()] = file;
    ++waiting_;
  }
  handed_.notify_one();
}

void ReplacedCloser::AwaitClosed() {
  std::unique_lock lock(mutex_);
  closed_.wait(lock, [this] { return waiting_ == 0; });
}

// The end is taken only once nothing waits: the destructor closes everything handed over.
void ReplacedCloser::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    handed_.wait(lock, [this] { return waiting_ > 0 || stop_; });
    if (waiting_ == 0) return;
    const platform::FileHandle file = ring_[first_];
    lock.unlock();
    (void)system_.CloseReplaced(file);
    lock.lock();
    first_ = (first_ + 1) % ring_.size();
    --waiting_;
    closed_.notify_one();
  }
}

}  // namespace sorvane::files
