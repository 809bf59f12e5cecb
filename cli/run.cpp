#include "cli/run.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "cli/arguments.h"
#include "cli/console_view.h"
#include "cli/counting_system.h"
#include "cli/failure_line.h"
#include "cli/interruption.h"
#include "cli/password_input.h"
#include "cli/progress_line.h"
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

// The password the options call for, or nothing after a message on standard error.
std::optional<std::string> ObtainPassword(const Options& options) {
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
  if (input.password->find('\0') != std::string::npos || !ui::PasswordBytes(*input.password)) {
    WipeSecret(*input.password);
    PrintLine(stderr, texts::kEnterPassword8);
    return std::nullopt;
  }
  return std::move(input.password);
}

// The exit status of encrypt and decrypt: done when the result box was a plain one.
ExitStatus StatusOfResult(const ConsoleView& view) {
  return view.LastBox() == ui::BoxKind::kPlain ? ExitStatus::kDone : ExitStatus::kFailed;
}

// check's one line and status for the guard's verdict.
ExitStatus ReportVerdict(ui::GuardVerdict verdict, Verbosity verbosity) {
  switch (verdict) {
    case ui::GuardVerdict::kProtected:
      if (verbosity != Verbosity::kQuiet) PrintLine(stdout, texts::kCliCheckProtected);
      return ExitStatus::kDone;
    case ui::GuardVerdict::kFileNotProtected:
      PrintLine(stderr, texts::kCliCheckFileNotProtected);
      return ExitStatus::kFailed;
    case ui::GuardVerdict::kFolderNotProtected:
      PrintLine(stderr, texts::kCliCheckFolderNotProtected);
      return ExitStatus::kFailed;
    case ui::GuardVerdict::kInUse:
      PrintLine(stderr, texts::kCliCheckInUse);
      return ExitStatus::kNothingToJudge;
    case ui::GuardVerdict::kNothingToJudge:
      PrintLine(stderr, texts::kCliCheckNothing);
      return ExitStatus::kNothingToJudge;
    case ui::GuardVerdict::kCannotJudge:
      PrintLine(stderr, texts::kCliCheckCannotJudge);
      return ExitStatus::kNothingToJudge;
    case ui::GuardVerdict::kNotChecked:
      break;
  }
  // The path and the password were both validated before, so the guard always judges.
  PrintLine(stderr, texts::kEnterPassword8);
  return ExitStatus::kUsage;
}

ExitStatus RunCommand(const Options& options, std::string password) {
  std::unique_ptr<platform::System> native = platform::MakeNativeSystem();
  CountingSystem system(*native);

  std::unique_ptr<ProgressLine> progress;
  if (isatty(STDERR_FILENO) != 0) {
    progress = std::make_unique<ProgressLine>(stderr, [&system] { return system.BytesRead(); });
  }
  ConsoleView view(ConsoleStreams{}, options.verbosity, std::move(progress),
                   [&system](platform::ErrorCode error) { return system.ErrorText(error); });
  view.SetFieldText(ui::ControlId::kFileName, options.path);
  view.SetFieldText(ui::ControlId::kPassword, password);
  WipeSecret(password);

  // The dialog's logic, without its settings file: neither OnInitDialog nor OnClose runs.
  ui::CMyDlg dialog(view, system);
  const WorkFileCleanup cleanup;
  ExitStatus status = ExitStatus::kFailed;
  switch (options.command) {
    case Command::kEncrypt:
      dialog.OnEncrypt();
      status = StatusOfResult(view);
      break;
    case Command::kDecrypt:
      dialog.OnDecrypt();
      status = StatusOfResult(view);
      break;
    case Command::kCheck:
      if (!dialog.UpdateData(true)) {
        status = ExitStatus::kUsage;
        break;
      }
      status = ReportVerdict(dialog.JudgeTarget(), options.verbosity);
      break;
  }
  WipeSecret(dialog.m_strPassword);
  view.ForgetPassword();
  return status;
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
  std::optional<std::string> password = ObtainPassword(parsed.options);
  if (!password) return ExitStatus::kUsage;
  return RunCommand(parsed.options, std::move(*password));
}

}  // namespace sorvane::cli
