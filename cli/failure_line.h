#pragma once
// The line the command-line tool prints on standard error for one failed file or folder.

#include <string>

#include "files/failure.h"

namespace sorvane::cli {

// "path: reason: the system's text" when a system call failed, "path: reason" otherwise.
// `systemText` is the system's text for the failure's error code (unused when it is 0).
[[nodiscard]] std::string FailureLine(const files::Failure& failure, const std::string& systemText);

// The explanation of the failure lines for --help, with every reason the tool names.
[[nodiscard]] std::string FailureHelp();

}  // namespace sorvane::cli
