#pragma once
// A second thread for the chunk loop of a large file: it reads the next block of the source
// and applies the keystream to it while the calling thread writes the block before.
//
// What it runs on the worker thread is one System::Read after another (ReadFull) on the
// source, then the transform of what they gave; everything else of the rewrite (writes, the
// guard, the bar, failure reports) stays on the calling thread. The two never read at the
// same time, so the calls of each kind (the reads, the writes) keep one order, and the fault
// system's counts per kind stay those of the one-threaded loop. The worker never touches
// TheKeystream(): each block comes with the generator state it starts from. It starts with
// every signal blocked, so that a signal meant for the process (an interruption, a broken
// lease) always reaches a thread that may handle it, and its reads are never interrupted.
//
// Not for use from more than one calling thread: the caller hands over one block and waits
// for it before it hands over the next one or touches the bytes. Made once and kept for many
// files: nothing is allocated per file or per block.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cipher/keystream.h"
#include "platform/system.h"

namespace sorvane::files {

class ReadAheadWorker {
 public:
  // The worker with a spare buffer of `spareBytes`, or nothing when the thread cannot be
  // started (the caller then does everything on its own thread).
  [[nodiscard]] static std::unique_ptr<ReadAheadWorker> Start(std::size_t spareBytes);

  // Waits for the block in hand, then ends the thread.
  ~ReadAheadWorker();
  ReadAheadWorker(const ReadAheadWorker&) = delete;
  ReadAheadWorker& operator=(const ReadAheadWorker&) = delete;

  // A second block buffer, to read the next block into while the last one is written.
  [[nodiscard]] std::uint8_t* Spare() { return spare_.data(); }

  // Hands over reading up to `size` bytes of `file` into `bytes` (platform::ReadFull through
  // `system`), then XORing what was read with the key bytes that follow `from`; returns at
  // once. The bytes are the worker's until Wait returns. Nothing may be in hand.
  void ReadAndTransform(platform::System& system, platform::FileHandle file,
                        const cipher::KeystreamState& from, std::uint8_t* bytes, std::size_t size);

  // Waits until the block handed over last is done (at once when none is in hand) and gives
  // what its read gave: the count read, or the error (then nothing was transformed).
  platform::Result<std::size_t> Wait();

 private:
  explicit ReadAheadWorker(std::size_t spareBytes);
  void Run();

  std::vector<std::uint8_t> spare_;
  std::mutex mutex_;
  std::condition_variable handed_;    // a block or the end was handed over
  std::condition_variable finished_;  // the block in hand is done
  // Under mutex_: the block in hand (system_ null when none), what it gave, and whether the
  // thread is to end.
  platform::System* system_ = nullptr;
  platform::FileHandle file_ = platform::kNoFile;
  cipher::KeystreamState from_;
  std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
  platform::Result<std::size_t> got_{0, 0};
  bool stop_ = false;
  std::thread thread_;  // last: started once everything above is made
};

}  // namespace sorvane::files
