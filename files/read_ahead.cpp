/*
 * Moves the reading and transforming of one block at a time onto a second thread. ReadAndTransform
 * puts the block under mutex_ and wakes Run. Run copies the block, reads and XORs it without the
 * lock, then stores the result and clears system_. Wait returns once system_ is null.
 */
#include "files/read_ahead.h"

#include "cipher/kernels.h"
#include "platform/blocked_signals.h"
#include "platform/io.h"

namespace sorvane::files {

std::unique_ptr<ReadAheadWorker> ReadAheadWorker::Start(std::size_t spareBytes) {
  std::unique_ptr<ReadAheadWorker> worker(new ReadAheadWorker(spareBytes));
  ReadAheadWorker* const started = worker.get();
  if (!platform::StartWithSignalsBlocked(worker->thread_, [started] { started->Run(); })) {
    return nullptr;
  }
  return worker;
}

ReadAheadWorker::ReadAheadWorker(std::size_t spareBytes) : spare_(spareBytes) {}

ReadAheadWorker::~ReadAheadWorker() {
  // A worker whose thread never started has no block to wait for and no thread to join.
  if (!thread_.joinable()) return;
  (void)Wait();
  {
    // stop_ is set only after Wait, so Run never sees it with a block still in hand.
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  handed_.notify_one();
  thread_.join();
}

void ReadAheadWorker::ReadAndTransform(platform::System& system, platform::FileHandle file,
                                       const cipher::KeystreamState& from, std::uint8_t* bytes,
                                       std::size_t size) {
  {
    const std::lock_guard lock(mutex_);
    system_ = &system;
    file_ = file;
    from_ = from;
    bytes_ = bytes;
    size_ = size;
  }
  handed_.notify_one();
}

platform::Result<std::size_t> ReadAheadWorker::Wait() {
  std::unique_lock lock(mutex_);
  // A null system_ means no block is in hand, so Wait returns the last stored result at once when
  // none was handed over.
  finished_.wait(lock, [this] { return system_ == nullptr; });
  return got_;
}

void ReadAheadWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    handed_.wait(lock, [this] { return system_ != nullptr || stop_; });
    // stop_ ends the loop only when no block is pending.
    if (system_ == nullptr) return;  // the end, with nothing in hand
    platform::System& system = *system_;
    const platform::FileHandle file = file_;
    cipher::KeystreamState state = from_;
    std::uint8_t* const bytes = bytes_;
    const std::size_t size = size_;
    // The fields are copied first, so the read and transform run without holding mutex_.
    lock.unlock();
    const platform::Result<std::size_t> got = platform::ReadFull(system, file, bytes, size);
    if (got.ok()) cipher::XorKeystream(cipher::BestKernel(), state, bytes, got.value);
    lock.lock();
    got_ = got;
    // Clearing system_ both marks this block done for Wait and lets the next block be handed over.
    system_ = nullptr;
    finished_.notify_one();
  }
}

}  // namespace sorvane::files
