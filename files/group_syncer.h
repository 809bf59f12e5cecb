#pragma once
// A second thread that makes one group of a folder walk durable (System::SyncFileSystemOf)
// while the walk prepares the next group, private to the replace queue.
//
// The flush of a whole file system waits for the device, and on a tree of small files it is
// a large part of the walk's time. The work files of the next group are read, transformed and
// written meanwhile; the group's renames still wait for its flush's result, so a rename is
// made only after its work file's data is on the device, as before.
//
// What it does not do: it makes no other call of the System, so every other kind of call keeps
// its thread and its order; it starts with every signal blocked, so an interruption is handled
// where it always was; it flushes one group at a time (the caller takes each result before it
// begins the next); and it never touches the file it is given beyond that call.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/system.h"

namespace sorvane::files {

class GroupSyncer {
 public:
  // The syncer, or nothing when its thread cannot be started (the caller then flushes on
  // its own thread, one group at a time).
  [[nodiscard]] static std::unique_ptr<GroupSyncer> Start(platform::System& system);

  // Waits for a flush under way, then ends the thread.
  ~GroupSyncer();
  GroupSyncer(const GroupSyncer&) = delete;
  GroupSyncer& operator=(const GroupSyncer&) = delete;

  // Starts System::SyncFileSystemOf(file) on the syncer's thread and returns at once. `file`
  // stays open until Result has given the outcome.
  void Begin(platform::FileHandle file);
  // Waits for the flush begun last and gives its result.
  [[nodiscard]] platform::ErrorCode Result();

 private:
  explicit GroupSyncer(platform::System& system) : system_(system) {}
  void Run();

  platform::System& system_;
  std::mutex mutex_;
  std::condition_variable changed_;  // a flush was begun or ended, or the thread is to end
  // Under mutex_:
  platform::FileHandle file_ = platform::kNoFile;  // the file of the flush begun, until it ends
  platform::ErrorCode result_ = 0;                 // the result of the flush that ended last
  bool stop_ = false;
  std::thread thread_;  // last: started once everything above is made
};

}  // namespace sorvane::files
