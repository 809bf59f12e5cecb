#pragma once
// Keeps an interrupted command from leaving its work file behind.
//
// While a command runs, a signal that ends the program (Ctrl+C, a hang-up, kill) would stop
// it between the creation of a work file and its rename over the source; the source is
// still whole then, but the leftover work file would make every later run on that file
// fail, since work files are created exclusively. A folder command keeps many finished work
// files waiting for their renames (files/replace_queue.h). While a WorkFileCleanup exists,
// such a signal first removes every work file noted here, then ends the program as it
// would have.
//
// What it does not do: it never touches the source or any file it was not told about, and
// it does not let the command finish first. It notes at most kMaxNoted files at a time; one
// more is left alone (its source is whole, as for every work file).

#include <cstddef>
#include <string>

namespace sorvane::cli {

class WorkFileCleanup {
 public:
  // Twice the most work files a command keeps at once.
  static constexpr std::size_t kMaxNoted = 512;

  WorkFileCleanup();
  ~WorkFileCleanup();
  WorkFileCleanup(const WorkFileCleanup&) = delete;
  WorkFileCleanup& operator=(const WorkFileCleanup&) = delete;

  // Holds off the removal while work files are being created and noted, so that an
  // interruption never falls between a creation and its note (which would leave the new file
  // behind) — and a file is noted only once this program has created it. Starting and ending
  // a hold costs a system call each, so one hold spans many creations: its holder ends it
  // before anything that may take long, and an interruption that came meanwhile takes effect
  // then, with every file created so far noted. One thread holds it; it ends when destroyed.
  class CreationHold {
   public:
    CreationHold() = default;
    ~CreationHold() { Release(); }
    CreationHold(const CreationHold&) = delete;
    CreationHold& operator=(const CreationHold&) = delete;

    // Starts the hold; nothing when it is held already.
    void Hold();
    // Ends the hold; nothing when it is not held.
    void Release();
    [[nodiscard]] bool Held() const { return held_; }

   private:
    bool held_ = false;
    alignas(16) unsigned char saved_[128];  // the platform's saved state (a signal mask on POSIX)
  };

  // `path` has just been created by this program and is not yet in its final place.
  static void Created(const std::string& path);
  // `path` has been renamed into place or removed: it is not to be removed any more.
  static void Settled(const std::string& path);
};

}  // namespace sorvane::cli
