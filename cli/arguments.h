#pragma once
// The command line of sorvane5-cli: one command, one path and a few options.
//
// Does not read the password: no argument may carry it (it would show in the process list),
// so an option that looks like one is refused with a message of its own.

#include <optional>
#include <string>
#include <vector>

namespace sorvane::cli {

enum class Command { kEncrypt, kDecrypt, kCheck };
enum class Verbosity { kNormal, kQuiet };

struct Options {
  Command command = Command::kCheck;
  std::string path;
  std::optional<std::string> passwordFile;
  Verbosity verbosity = Verbosity::kNormal;
};

enum class Request { kRun, kHelp, kVersion, kUsageError };

struct ParsedArguments {
  Request request = Request::kUsageError;
  Options options;    // meaningful for kRun
  std::string error;  // the usage error's message, for kUsageError
};

// `arguments` are those after the program's name. Options may come before or after the
// command; "--" ends them, so a path may begin with "-". --help and --version win over
// everything else on the line.
[[nodiscard]] ParsedArguments ParseArguments(const std::vector<std::string>& arguments);

}  // namespace sorvane::cli
