#pragma once
// What the tool's tests share: the password they protect with, the tool run on a target
// with that password given in a file, and waiting for a state of a tool that runs.

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli_process.h"
#include "test_support.h"

namespace sorvane::test {

inline constexpr const char* kPassword = "abcd1234";

// A password file holding `password` and a line end, inside `dir`. Any user may read it, so
// that the tool may also run as another user.
inline std::string PasswordFile(const TempDir& dir, const std::string& password,
                                const std::string& name = "password.txt") {
  const std::string path = dir / name;
  WriteFile(path, password + "\n");
  chmod(path.c_str(), 0644);
  return path;
}

// Runs `command` on `target` with `password` read from a file in `dir`; a `launcher` runs
// the tool, as for RunCli.
inline CliResult RunWith(const std::string& command, const std::string& target, const TempDir& dir,
                         const std::string& password = kPassword,
                         const std::vector<std::string>& launcher = {}) {
  return RunCli({command, "--password-file", PasswordFile(dir, password), target}, std::nullopt,
                launcher);
}

// Waits while `tool` runs until `condition` holds, looking again every 200 µs. Gives whether
// it holds: false when the tool ended first, or at a safety limit of about a minute that only
// a hang reaches.
[[nodiscard]] inline bool WaitWhileRunning(CliOnTerminal& tool,
                                           const std::function<bool()>& condition) {
  for (int tries = 0; tries < 300000; ++tries) {
    if (condition()) return true;
    if (tool.Ended()) return false;
    usleep(200);
  }
  return false;
}

// Waits while `tool` runs under a StopAt launcher writing to `log` until it is stopped; the
// stopped process, or nothing when the tool ended first.
[[nodiscard]] inline std::optional<pid_t> WaitForStop(CliOnTerminal& tool, const std::string& log) {
  std::optional<pid_t> stopped;
  if (!WaitWhileRunning(tool, [&] { return (stopped = StoppedProcess(log)).has_value(); })) {
    return std::nullopt;
  }
  return stopped;
}

}  // namespace sorvane::test
