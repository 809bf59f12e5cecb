/*
 * Stands in for the dialog's View on a console. The two text fields are kept in memory, boxes
 * become lines on the output or error stream, and the range and position calls drive a
 * ProgressLine. A box clears the progress line and records its kind. Position updates are ignored
 * from then until the next range is set. The password field is overwritten when it is replaced, on
 * ForgetPassword and on destruction.
 */
#include "cli/console_view.h"

#include <utility>

#include "cli/failure_line.h"

namespace sorvane::cli {

// Flushing makes each line appear at once, whatever the stream's buffering.
void PrintLine(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

void WipeSecret(std::string& secret) {
  // Writes through a volatile pointer so the compiler cannot drop the stores.
  volatile char* bytes = secret.data();
  // Only the first size() bytes are overwritten.
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = '\0';
  secret.clear();
}

ConsoleView::ConsoleView(ConsoleStreams streams, Verbosity verbosity,
                         std::unique_ptr<ProgressLine> progress, ErrorTexts errorTexts)
    : streams_(streams),
      verbosity_(verbosity),
      progress_(std::move(progress)),
      errorTexts_(std::move(errorTexts)) {}

ConsoleView::~ConsoleView() { ForgetPassword(); }

void ConsoleView::ForgetPassword() { WipeSecret(password_); }

std::string ConsoleView::FieldText(ui::ControlId field) {
  // Any field other than the password reads as the file name.
  return field == ui::ControlId::kPassword ? password_ : fileName_;
}

void ConsoleView::SetFieldText(ui::ControlId field, const std::string& text) {
  if (field == ui::ControlId::kPassword) {
    // The old value is overwritten first, so the assignment leaves no copy of it in the string's
    // old storage.
    WipeSecret(password_);
    password_ = text;
  } else if (field == ui::ControlId::kFileName) {
    fileName_ = text;
  }
}

ui::Answer ConsoleView::MessageBox(ui::BoxKind kind, const std::string& text,
                                   const std::string& /*caption*/) {
  if (progress_) progress_->Clear();
  // Later SetProgressPos calls do nothing until SetProgressRange starts the line again.
  progressActive_ = false;
  lastBox_ = kind;

  // Only plain boxes are successes. Example: a question box under quiet still prints, on the error
  // stream.
  const bool success = kind == ui::BoxKind::kPlain;
  if (!success || verbosity_ != Verbosity::kQuiet) {
    PrintLine(success ? streams_.out : streams_.err, text);
  }
  // A question would take its default button, Yes; the tool asks none.
  return kind == ui::BoxKind::kQuestion ? ui::Answer::kYes : ui::Answer::kOk;
}

void ConsoleView::ReportFailure(const files::Failure& failure) {
  if (progress_) progress_->Clear();
  // An error code of 0 gives an empty system text.
  const std::string systemText = failure.error != 0 ? errorTexts_(failure.error) : std::string();
  PrintLine(streams_.err, FailureLine(failure, systemText));
}

void ConsoleView::SetProgressRange(int /*low*/, int /*high*/) {
  // The logic always sets 0..100, and ProgressPercent gives positions in that scale.
  if (!progress_) return;
  progress_->Start();
  progressActive_ = true;
}

void ConsoleView::SetProgressPos(std::uint32_t position) {
  if (progress_ && progressActive_) progress_->Update(position);
}

}  // namespace sorvane::cli
