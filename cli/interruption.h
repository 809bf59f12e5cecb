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
  static constexpr std::size_t kMaxNoted = 256;

  WorkFileCleanup();
  ~WorkFileCleanup();
  WorkFileCleanup(const WorkFileCleanup&) = delete;
  WorkFileCleanup& operator=(const WorkFileCleanup&) = delete;

  // Holds off the removal while a work file is being created and noted, so that an
  // interruption never falls between the creation and the note (which would leave the new
  // file behind) — and a file is noted only once this program has created it.
  class CreationGuard {
   public:
    CreationGuard();
    ~CreationGuard();
    CreationGuard(const CreationGuard&) = delete;
    CreationGuard& operator=(const CreationGuard&) = delete;
  };

  // `path` has just been created by this program and is not yet in its final place.
  static void Created(const std::string& path);
  // `path` has been renamed into place or removed: it is not to be removed any more.
  static void Settled(const std::string& path);
};

}  // namespace sorvane::cli
