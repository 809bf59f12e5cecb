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
// closed (with nothing, standard input is empty).
[[nodiscard]] CliResult RunCli(const std::vector<std::string>& arguments,
                               const std::optional<std::string>& input = std::nullopt);

// The tool on a new pseudo-terminal that is its controlling terminal and all three of its
// standard streams. The test keeps its own descriptor of the terminal, so the terminal's
// settings can be read after the tool has ended.
class CliOnTerminal {
 public:
  explicit CliOnTerminal(const std::vector<std::string>& arguments);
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
  // Sends `signal` to the tool.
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
