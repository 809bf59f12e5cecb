/*
 * Runs one file-system flush at a time on a second thread, with the caller and that thread meeting
 * through `file_` and `result_` under `mutex_` and `changed_`. Begin puts a handle in `file_` and
 * wakes Run, which unlocks for the SyncFileSystemOf call, then stores the result, puts `file_`
 * back to kNoFile and notifies. Result and the destructor both wait for that reset, so neither
 * returns while a flush is under way.
 */
#include "files/group_syncer.h"

#include "platform/blocked_signals.h"

namespace sorvane::files {

std::unique_ptr<GroupSyncer> GroupSyncer::Start(platform::System& system) {
  std::unique_ptr<GroupSyncer> syncer(new GroupSyncer(system));
  // The lambda keeps a raw pointer because the unique_ptr is returned by move; the object itself
  // stays at the same address.
  GroupSyncer* const started = syncer.get();
  if (!platform::StartWithSignalsBlocked(syncer->thread_, [started] { started->Run(); })) {
    return nullptr;
  }
  return syncer;
}

GroupSyncer::~GroupSyncer() {
  // A syncer whose thread never started is destroyed here, inside Start, and has nothing to join.
  if (!thread_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return file_ == platform::kNoFile; });
    // `stop_` is set only once no flush is pending, so Run always ends between flushes and never
    // drops a begun one.
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void GroupSyncer::Begin(platform::FileHandle file) {
  {
    const std::lock_guard lock(mutex_);
    file_ = file;
  }
  changed_.notify_all();
}

platform::ErrorCode GroupSyncer::Result() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return file_ == platform::kNoFile; });
  return result_;
}

void GroupSyncer::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return file_ != platform::kNoFile || stop_; });
    // Woken with no file means `stop_` was set.
    if (file_ == platform::kNoFile) return;
    const platform::FileHandle file = file_;
    // The flush runs unlocked so that Begin, Result and the destructor can take the lock
    // meanwhile.
    lock.unlock();
    const platform::ErrorCode result = system_.SyncFileSystemOf(file);
    lock.lock();
    result_ = result;
    file_ = platform::kNoFile;
    changed_.notify_all();
  }
}

}  // namespace sorvane::files
