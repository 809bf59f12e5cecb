#include "cli/console_report.h"

#include <type_traits>
#include <utility>

#include "cli/failure_line.h"
#include "ui/command_texts.h"

namespace sorvane::cli {

void PrintLine(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

namespace {

// Zeroes the bytes through a volatile pointer, so the compiler cannot drop the stores.
template <class Bytes>
void Zero(Bytes& secret) {
  using Byte = std::remove_reference_t<decltype(*secret.data())>;
  volatile Byte* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = Byte{};
}

}  // namespace

void WipeSecret(std::string& secret) {
  Zero(secret);
  secret.clear();
}

void WipeSecret(files::Password& secret) { Zero(secret); }

ConsoleReport::ConsoleReport(ConsoleStreams streams, Verbosity verbosity,
                             std::unique_ptr<ProgressLine> progress, platform::System& system)
    : streams_(streams), verbosity_(verbosity), progress_(std::move(progress)), system_(system) {}

void ConsoleReport::StartProgress() {
  if (!progress_) return;
  progress_->Start();
  progressActive_ = true;
  progress_->Update(0);
}

void ConsoleReport::SetProgress(std::uint32_t position) {
  // Positions are in the scale 0..100 of ProgressPercent.
  if (progress_ && progressActive_) progress_->Update(position);
}

void ConsoleReport::StopProgress() {
  if (progress_) progress_->Clear();
  progressActive_ = false;
}

void ConsoleReport::Message(std::FILE* stream, const std::string& text) {
  StopProgress();
  PrintLine(stream, text);
}

void ConsoleReport::ShowResult(files::CommandKind command, const files::CommandResult& result) {
  const std::string text = ui::ResultText(command, result);
  if (result.status != files::CommandStatus::kDone) {
    Message(streams_.err, text);
  } else if (verbosity_ != Verbosity::kQuiet) {
    Message(streams_.out, text);
  } else {
    StopProgress();
  }
}

// Named like every other failed file; the dialog's notice names none, as its box stands
// beside the path field.
void ConsoleReport::WrongPassword(const std::string& path) {
  Message(streams_.err, FailureLine({path, files::FailureReason::kWrongPassword, 0}, {}));
}

// One line with the whole path: a console has no box to fit, and a line of its own per
// failure is what a reader of the output (or a script) expects.
void ConsoleReport::RefuseSizing(const files::SizingRefusal& refusal) {
  Message(streams_.err, RefusalLine(refusal, SystemText(refusal.error)));
}

void ConsoleReport::ReportFailure(const files::Failure& failure) {
  if (progress_) progress_->Clear();
  PrintLine(streams_.err, FailureLine(failure, SystemText(failure.error)));
}

std::string ConsoleReport::SystemText(platform::ErrorCode error) {
  return error != 0 ? system_.ErrorText(error) : std::string();
}

}  // namespace sorvane::cli
