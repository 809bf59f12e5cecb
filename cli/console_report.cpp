#include "cli/console_report.h"

#include <utility>

#include "cli/failure_line.h"
#include "resources/texts.h"
#include "ui/command_texts.h"

namespace sorvane::cli {

void PrintLine(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

void WipeSecret(std::string& secret) {
  // Writes through a volatile pointer so the compiler cannot drop the stores.
  volatile char* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = '\0';
  secret.clear();
}

void WipeSecret(files::Password& secret) {
  volatile std::uint8_t* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
}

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

void ConsoleReport::Message(std::FILE* stream, const std::string& text) {
  if (progress_) progress_->Clear();
  progressActive_ = false;
  PrintLine(stream, text);
}

void ConsoleReport::ShowResult(files::CommandKind command, const files::CommandResult& result) {
  const std::string text = ui::ResultText(command, result);
  if (result.status != files::CommandStatus::kDone) {
    Message(streams_.err, text);
  } else if (verbosity_ != Verbosity::kQuiet) {
    Message(streams_.out, text);
  } else {
    if (progress_) progress_->Clear();
    progressActive_ = false;
  }
}

void ConsoleReport::WrongPassword(const std::string& /*path*/) {
  Message(streams_.err, texts::kWrongPassword);
}

void ConsoleReport::RefuseSizing(const files::SizingRefusal& refusal) {
  Message(streams_.err, ui::SizingRefusalText(system_, refusal));
}

void ConsoleReport::ReportFailure(const files::Failure& failure) {
  if (progress_) progress_->Clear();
  const std::string systemText =
      failure.error != 0 ? system_.ErrorText(failure.error) : std::string();
  PrintLine(streams_.err, FailureLine(failure, systemText));
}

}  // namespace sorvane::cli
