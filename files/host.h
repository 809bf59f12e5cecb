#pragma once
// What the file operations tell whoever runs them, as it happens. The operations make no text
// of their own: each event carries the path or name, the program's reason and the system's
// code, and the one who shows it (the dialog, the command-line tool) turns it into words.

#include <cstdint>
#include <string>

#include "files/failure.h"

namespace sorvane::files {

// Why the size walk refused a tree before anything of it was processed.
enum class SizingProblem {
  kCannotSize,   // a file cannot be opened or is in use; `error` holds why
  kUnlistable,   // a folder cannot be listed, from its start or midway; `error` holds why
  kPathTooLong,  // a folder's listing pattern exceeds the platform's path limit
  // The files an encryption would certainly fail on (Sizing::kRefuseCertainFailures):
  kNameTooLong,        // the work name exceeds the name or path limit
  kWorkFileLeft,       // the work name is taken, e.g. by a file left from an interrupted run
  kHardLinked,         // another name links to the file
  kOwnerNotKept,       // the process may not give the rewritten file its owner and group
  kPinned,             // the file is immutable or append-only
  kFolderNotWritable,  // the file's folder may not be written
};

struct SizingRefusal {
  // The file or folder as the walk names it: the target by its path, anything below it by
  // its name (the work file's name for kWorkFileLeft).
  std::string name;
  SizingProblem problem = SizingProblem::kCannotSize;
  platform::ErrorCode error = 0;  // the system's code for kCannotSize and kUnlistable, else 0
  // The same file or folder by its whole path, as the walk formed it (the work file's for
  // kWorkFileLeft): what a front end without the dialog's short box names.
  std::string path = {};
};

class Host {
 public:
  virtual ~Host() = default;
  // Moves the progress bar; the position may exceed 100 and is passed on unchanged.
  virtual void SetProgress(std::uint32_t position) = 0;
  // A single file's check block did not match the password (ReportWrongPassword::kYes): the
  // dialog tells the user so at once.
  virtual void WrongPassword(const std::string& path) = 0;
  // The size walk refused the tree (it then gives -1); sent once, for the first refusal.
  virtual void RefuseSizing(const SizingRefusal& refusal) = 0;
  // Tells of one file or folder that failed, at the moment it fails; it shows nothing and
  // asks nothing. The dialog ignores it (its result box reports the outcome); the
  // command-line tool names the path and the reason.
  virtual void ReportFailure(const Failure& failure) { (void)failure; }
};

}  // namespace sorvane::files
