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

// Where StopAt stops the tool: as the `when`-th call of `calls` (strace's list of system
// calls) returns, counting only the calls on one of `paths` (by name, or by a descriptor open
// on it) when any are given. strace counts the calls of each thread on its own.
struct StopPoint {
  std::string calls;
  int when = 1;
  std::vector<std::string> paths = {};
};

// strace as a launcher that stops the tool with SIGSTOP at `point` and then writes
// "PID --- stopped by SIGSTOP ---" to `log` (StoppedProcess reads it); the test acts while the
// tool stands still, then sends SIGCONT. It traces nothing but `point.calls`, never gives way
// to an ending signal itself (so the signal reaches the tool), and ends as the tool ends.
[[nodiscard]] std::vector<std::string> StopAt(const std::string& strace, const StopPoint& point,
                                              const std::string& log);

// The process (the thread, in a process of several) that the launcher of StopAt stopped, once
// it is stopped; nothing before.
[[nodiscard]] std::optional<pid_t> StoppedProcess(const std::string& log);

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
