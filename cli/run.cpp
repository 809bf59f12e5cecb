#include "cli/run.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "cli/arguments.h"
#include "cli/console_report.h"
#include "cli/counting_system.h"
#include "cli/exit_status.h"
#include "cli/failure_line.h"
#include "cli/interruption.h"
#include "cli/password_input.h"
#include "cli/progress_line.h"
#include "files/commands.h"
#include "platform/native.h"
#include "resources/texts.h"
#include "ui/my_dlg.h"

namespace sorvane::cli {

namespace {

ExitStatus UsageError(const std::string& message) {
  PrintLine(stderr, message);
  PrintLine(stderr, texts::kCliHelpHint);
  return ExitStatus::kUsage;
}

// The password the options call for as the cipher takes it, or nothing after a message on
// standard error.
std::optional<files::Password> ObtainPassword(const Options& options) {
  const Confirmation confirmation =
      options.command == Command::kEncrypt ? Confirmation::kTwice : Confirmation::kOnce;
  PasswordInput input = options.passwordFile ? ReadPasswordFile(*options.passwordFile)
                                             : ReadPasswordFromInput(confirmation);
  if (!input.password) {
    PrintLine(stderr, input.error);
    return std::nullopt;
  }
  // The dialog's own rule: exactly 8 bytes once converted to CP932. A NUL byte cannot be
  // typed into the dialog's field, which would end the text there: no password holds one.
  std::optional<files::Password> password;
  if (input.password->find('\0') == std::string::npos) {
    password = ui::PasswordBytes(*input.password);
  }
  WipeSecret(*input.password);
  if (!password) PrintLine(stderr, texts::kEnterPassword8);
  return password;
}

// check's one line for the verdict.
void ReportVerdict(files::Judgement verdict, Verbosity verbosity) {
  switch (verdict) {
    case files::Judgement::kProtected:
      if (verbosity != Verbosity::kQuiet) PrintLine(stdout, texts::kCliCheckProtected);
      return;
    case files::Judgement::kFileNotProtected:
      PrintLine(stderr, texts::kCliCheckFileNotProtected);
      return;
    case files::Judgement::kFolderNotProtected:
      PrintLine(stderr, texts::kCliCheckFolderNotProtected);
      return;
    case files::Judgement::kInUse:
      PrintLine(stderr, texts::kCliCheckInUse);
      return;
    case files::Judgement::kNothingToJudge:
      PrintLine(stderr, texts::kCliCheckNothing);
      return;
    case files::Judgement::kCannotJudge:
      PrintLine(stderr, texts::kCliCheckCannotJudge);
      return;
  }
}

// Runs the command on the path the arguments gave (ParseArguments refuses an empty one).
ExitStatus RunCommand(const Options& options, const files::Password& password) {
  std::unique_ptr<platform::System> native = platform::MakeNativeSystem();
  // Made before the system and so ended after it: a creation hold the system still has is
  // ended, and an interruption held back by it delivered, while the cleanup is in place.
  const WorkFileCleanup cleanup;
  CountingSystem system(*native);

  std::unique_ptr<ProgressLine> progress;
  if (isatty(STDERR_FILENO) != 0) {
    progress = std::make_unique<ProgressLine>(stderr, [&system] { return system.BytesRead(); });
  }
  ConsoleReport report(ConsoleStreams{}, options.verbosity, std::move(progress), system);
  files::Commands commands(system, report);
  switch (options.command) {
    case Command::kEncrypt:
    case Command::kDecrypt: {
      const files::CommandKind kind = options.command == Command::kEncrypt
                                          ? files::CommandKind::kProtect
                                          : files::CommandKind::kRestore;
      report.StartProgress();
      const files::CommandResult result = commands.Run(kind, options.path, password);
      report.ShowResult(kind, result);
      return StatusOf(result.status);
    }
    case Command::kCheck: {
      const files::Judgement verdict = commands.Judge(options.path, password);
      ReportVerdict(verdict, options.verbosity);
      return StatusOf(verdict);
    }
  }
  return ExitStatus::kUsage;
}

}  // namespace

ExitStatus Run(const std::vector<std::string>& arguments) {
  const ParsedArguments parsed = ParseArguments(arguments);
  switch (parsed.request) {
    case Request::kHelp:
      std::fputs(texts::kCliHelp, stdout);
      std::fputs(FailureHelp().c_str(), stdout);
      return ExitStatus::kDone;
    case Request::kVersion:
      PrintLine(stdout, texts::kCliVersion);
      return ExitStatus::kDone;
    case Request::kUsageError:
      return UsageError(parsed.error);
    case Request::kRun:
      break;
  }
  std::optional<files::Password> password = ObtainPassword(parsed.options);
  if (!password) return ExitStatus::kUsage;
  const ExitStatus status = RunCommand(parsed.options, *password);
  WipeSecret(*password);
  return status;
}

}  // namespace sorvane::cli
