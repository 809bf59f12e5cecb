#pragma once
// What the file operations tell their caller about one file or folder that failed, as it
// happens: which path, and why in terms of the program (the reason) and of the system (the
// error code, where a system call failed). The operations make no text of their own for it;
// whoever shows the failure turns it into words.

#include <string>

#include "platform/system.h"

namespace sorvane::files {

enum class FailureReason {
  kSystem,            // a system call failed; `error` holds its code
  kWrongPassword,     // the file does not begin with the password's check block
  kWorkFileExists,    // the work name is taken, e.g. by a file left from an interrupted run;
                      // `path` is the work file's
  kPathTooLong,       // the work name or the path exceeds the platform's limit
  kNoAccess,          // the file may be neither read nor written; `error` holds the system's
                      // refusal (a file it cannot reach at all is kCannotOpen)
  kCannotOpen,        // the source cannot be opened; `error` holds why
  kCannotRead,        // reading the source failed, or asking its guard whether another
                      // program changed it meanwhile
  kCannotWrite,       // writing the work file failed (a full disk, a size limit)
  kCannotReplace,     // the finished work file could not be made durable or take the source's
                      // place (flush, close or rename failed); the source is as it was
  kFolderUnlistable,  // the folder cannot be listed, from its start or midway
  kChangedMeanwhile,  // another program opened or changed the file during its rewrite; the
                      // source keeps that program's content
  kHardLinked,        // another name links to the file: rewriting it would split the two names
  kOwnerNotKept,      // the process may not give the rewritten file its owner and group
};

struct Failure {
  std::string path;  // the file or folder that failed, as the walk formed it
  FailureReason reason = FailureReason::kSystem;
  platform::ErrorCode error = 0;  // the system's code behind the reason; 0 when none
};

}  // namespace sorvane::files
