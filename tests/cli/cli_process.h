#pragma once
// Runs the real sorvane5-cli as a child process: with pipes for its three standard streams,
// or on a pseudo-terminal as a user at a terminal would.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace sorvane::test {

struct CliResult {
  int status = -1;  // the exit status, or minus the signal that ended the process
  std::string out;
  std::string err;
};

// Runs the tool with `arguments`; `input` is written to its standard input, which is then
// closed (with nothing, standard input is empty). A `launcher` (a program's absolute path and
// its own arguments) runs the tool, as for CliOnTerminal below.
[[nodiscard]] CliResult RunCli(const std::vector<std::string>& arguments,
                               const std::optional<std::string>& input = std::nullopt,
                               const std::vector<std::string>& launcher = {});

// The executable `name` found along PATH.
[[nodiscard]] std::optional<std::string> FindOnPath(const std::string& name);

// strace as a launcher that pauses each write call of the tool (file and terminal alike, by
// write or pwrite) by `delayMicroseconds`. It traces nothing but the writes, logs nothing, never
// gives way to an ending signal itself (so the signal reaches the tool), and ends as the tool ends.
[[nodiscard]] std::vector<std::string> SlowWrites(const std::string& strace, int delayMicroseconds);

// The tool on a new pseudo-terminal that is its controlling terminal and all three of its
// standard streams. The test keeps its own descriptor of the terminal, so the terminal's
// settings can be read after the tool has ended.
//
// A `launcher` (a program's absolute path and its own arguments) runs the tool instead of
// the tool being started directly, in the terminal's session and process group: a tracer
// that slows the tool down, say. It must end as the tool ends (with its exit status, or by
// its ending signal), since Wait and Ended see the launcher.
class CliOnTerminal {
 public:
  explicit CliOnTerminal(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& launcher = {});
  ~CliOnTerminal();
  CliOnTerminal(const CliOnTerminal&) = delete;
  CliOnTerminal& operator=(const CliOnTerminal&) = delete;

  // Reads what the tool shows until `text` has appeared (or the tool's end); gives all read
  // so far. A generous safety limit stops a hung tool from hanging the test.
  std::string ReadUntil(const std::string& text);
  // Types `keys` at the terminal.
  void Type(const std::string& keys);
  // Waits for the tool's end; the exit status, or minus the ending signal.
  [[nodiscard]] int Wait();
  // The same when the tool has ended already; nothing while it runs.
  [[nodiscard]] std::optional<int> Ended();
  // Sends `signal` to the terminal's foreground process group, as the terminal does for
  // Ctrl+C: the tool and its launcher, if any.
  void Signal(int signal);
  // Whether the terminal echoes what is typed, now.
  [[nodiscard]] bool EchoIsOn() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  std::string shown_;
  std::optional<int> status_;
};

}  // namespace sorvane::test
