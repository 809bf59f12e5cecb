#pragma once
// sorvane5-cli from its arguments to its exit status.

#include <string>
#include <vector>

namespace sorvane::cli {

// The exit statuses of the tool.
enum class ExitStatus {
  kDone = 0,            // the command succeeded; check: protected with the password
  kFailed = 1,          // the command failed; check: not protected with the password
  kUsage = 2,           // bad usage, or a password that is not 8 bytes of CP932
  kNothingToJudge = 3,  // check only: no file to judge, or the target is in use
};

// Runs the tool for `arguments` (those after the program's name) on the native system.
[[nodiscard]] ExitStatus Run(const std::vector<std::string>& arguments);

}  // namespace sorvane::cli
