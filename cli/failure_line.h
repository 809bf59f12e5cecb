#pragma once
// The line the command-line tool prints on standard error for one failed file or folder.

#include <string>

#include "files/failure.h"
#include "files/host.h"

namespace sorvane::cli {

// "path: reason: the system's text" when a system call failed, "path: reason" otherwise.
// `systemText` is the system's text for the failure's error code (unused when it is 0); when
// the system has none, "Error N" stands in for it.
[[nodiscard]] std::string FailureLine(const files::Failure& failure, const std::string& systemText);

// The size walk's refusal as a failure line: the whole path, the reason and, for a file or
// folder that cannot be sized or listed, the system's text, all on one line and never cut.
[[nodiscard]] std::string RefusalLine(const files::SizingRefusal& refusal,
                                      const std::string& systemText);

// The explanation of the failure lines for --help, with every reason the tool names.
[[nodiscard]] std::string FailureHelp();

}  // namespace sorvane::cli
