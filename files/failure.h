#pragma once
// What the file operations tell their caller about one file or folder that failed, as it
// happens: which path, and why in terms of the program (the reason) and of the system (the
// error code, where a system call failed). The operations make no text of their own for it;
// whoever shows the failure turns it into words.

#include <string>

#include "platform/system.h"

namespace sorvane::files {

enum class FailureReason {
  kSystem,          // a system call failed; `error` holds its code
  kWrongPassword,   // the file does not begin with the password's check block
  kWorkFileExists,  // the work name is taken, e.g. by a file left from an interrupted run
  kPathTooLong,     // the work name or the path exceeds the platform's limit
  kHardLinked,      // another name links to the file: rewriting it would split the two names
  kOwnerNotKept,    // the process may not give the rewritten file its owner and group
  kNotReplaceable,  // the file may not be replaced: its folder is not writable, or an
                    // attribute (immutable, append-only) forbids it; `error` tells which
};

struct Failure {
  std::string path;  // the file or folder that failed, as the walk formed it
  FailureReason reason = FailureReason::kSystem;
  platform::ErrorCode error = 0;  // the system's code behind the reason; 0 when none
};

}  // namespace sorvane::files
