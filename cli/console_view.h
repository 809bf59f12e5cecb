#pragma once
// The dialog's View on a console: the fields hold what the command line and the password
// input gave, boxes become lines of text, and the progress bar becomes a progress line.
//
// Each box prints its text followed by a line end: plain boxes (the success results) on
// standard output, unless quiet; every other kind on standard error, in the order the
// dialog shows them. The view remembers the kind of the last box, from which the command's
// exit status follows. Each failed file or folder is named on standard error, with the
// reason and the system's text, as it fails: so before the result text.
//
// What it does not do: pickers, the shell's open action, the about box and the end of the
// dialog have no console form and do nothing; it never asks a question of the user (the
// tool never runs the close guard, whose question is the only one).

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/arguments.h"
#include "cli/progress_line.h"
#include "ui/view.h"

namespace sorvane::cli {

struct ConsoleStreams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

class ConsoleView final : public ui::View {
 public:
  // The system's text for an error code.
  using ErrorTexts = std::function<std::string(platform::ErrorCode)>;

  // With `progress` the view draws a progress line on the error stream while a command runs.
  ConsoleView(ConsoleStreams streams, Verbosity verbosity, std::unique_ptr<ProgressLine> progress,
              ErrorTexts errorTexts);
  ~ConsoleView() override;

  // The kind of the last box shown, if any.
  [[nodiscard]] std::optional<ui::BoxKind> LastBox() const { return lastBox_; }
  // Overwrites the password's field in memory; to be called once the command is over.
  void ForgetPassword();

  std::string FieldText(ui::ControlId field) override;
  void SetFieldText(ui::ControlId field, const std::string& text) override;
  void SetPasswordLimit(int) override {}
  void SetFocus(ui::ControlId) override {}
  void SetButtonStyle(ui::ControlId, ui::ButtonStyle) override {}
  ui::Answer MessageBox(ui::BoxKind kind, const std::string& text,
                        const std::string& caption) override;
  void SetProgressRange(int low, int high) override;
  void SetProgressPos(std::uint32_t position) override;
  std::optional<std::string> PickFile(const std::string&) override { return std::nullopt; }
  std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  void ShellOpen(const std::string&) override {}
  void ShowAbout() override {}
  void EndDialog() override {}
  void ReportFailure(const files::Failure& failure) override;

 private:
  ConsoleStreams streams_;
  Verbosity verbosity_;
  std::unique_ptr<ProgressLine> progress_;
  ErrorTexts errorTexts_;
  // The bar moves from the range's setting until the next box: after a box the dialog only
  // puts the bar back to 0, which has nothing to show on a console.
  bool progressActive_ = false;
  std::optional<ui::BoxKind> lastBox_;
  std::string fileName_;
  std::string password_;
};

// Overwrites the string's bytes before it is emptied, so the secret does not stay in memory.
void WipeSecret(std::string& secret);

// Writes `text` and a line end to `stream` and flushes it.
void PrintLine(std::FILE* stream, const std::string& text);

}  // namespace sorvane::cli
