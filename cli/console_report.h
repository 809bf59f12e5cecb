#pragma once
// What a command tells the user on a console: the progress line while it runs, each failed
// file or folder as it fails, a single file's wrong password, the size walk's refusal and
// the result, all as lines of text. Failures, the wrong password and the refusal are failure
// lines naming the whole path (failure_line.h); the result has the dialog's texts.
//
// The result of a command that succeeded goes to standard output, unless quiet; everything
// else to standard error, in the order it happens. Each failed file or folder is named with
// the reason and the system's text, so before the result's line.
//
// What it does not do: decide the exit status (exit_status.h) or ask anything of the user.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/arguments.h"
#include "cli/progress_line.h"
#include "files/commands.h"
#include "files/host.h"
#include "platform/system.h"

namespace sorvane::cli {

struct ConsoleStreams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

class ConsoleReport final : public files::Host {
 public:
  // With `progress` a progress line is drawn on the error stream while a command runs.
  // `system` gives the system's texts for error codes.
  ConsoleReport(ConsoleStreams streams, Verbosity verbosity, std::unique_ptr<ProgressLine> progress,
                platform::System& system);

  // A protect or restore begins: the progress line counts from here.
  void StartProgress();
  // The command's result line.
  void ShowResult(files::CommandKind command, const files::CommandResult& result);

  // files::Host
  void SetProgress(std::uint32_t position) override;
  void WrongPassword(const std::string& path) override;
  void RefuseSizing(const files::SizingRefusal& refusal) override;
  void ReportFailure(const files::Failure& failure) override;

 private:
  // A message line on `stream`; the progress line gives way and stays away until the next
  // command.
  void Message(std::FILE* stream, const std::string& text);
  // Takes the progress line away until the next command.
  void StopProgress();
  // The system's text for `error`; empty for 0.
  [[nodiscard]] std::string SystemText(platform::ErrorCode error);

  ConsoleStreams streams_;
  Verbosity verbosity_;
  std::unique_ptr<ProgressLine> progress_;
  platform::System& system_;
  bool progressActive_ = false;
};

// Overwrites the string's bytes before it is emptied, so the secret does not stay in memory.
void WipeSecret(std::string& secret);
// Overwrites the password's bytes.
void WipeSecret(files::Password& secret);

// Writes `text` and a line end to `stream` and flushes it.
void PrintLine(std::FILE* stream, const std::string& text);

}  // namespace sorvane::cli
