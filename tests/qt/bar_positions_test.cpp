// The bar skips the reports that repeat its position: it must still show every position a
// command reports, in order, and take a repeated position anew after its range changed.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "files/commands.h"
#include "platform/native.h"
#include "qt_support.h"
#include "resources/texts.h"
#include "ui/my_dlg.h"

namespace sorvane::test {
namespace {

using ui::ControlId;

// Records the positions a command reports, as the core gives them.
class PositionRecorder final : public files::Host {
 public:
  std::vector<std::uint32_t> positions;
  void SetProgress(std::uint32_t position) override { positions.push_back(position); }
  void WrongPassword(const std::string&) override {}
  void RefuseSizing(const files::SizingRefusal&) override {}
};

// What a bar of 0..100 showing `shown` shows one after another when given each of `reports`:
// the report clamped to the range, a repeat of the shown value adding nothing.
std::vector<int> ShownValues(int shown, const std::vector<std::uint32_t>& reports) {
  std::vector<int> values;
  for (const std::uint32_t report : reports) {
    const int value = static_cast<int>(std::min<std::uint32_t>(report, 100));
    if (value != shown) values.push_back(value);
    shown = value;
  }
  return values;
}

// Runs Encrypt on the dialog's target and records every value the bar takes meanwhile.
std::vector<int> BarValuesOfEncrypt(ui::qt::MainDialog& dialog, ModalDriver& driver) {
  std::vector<int> values;
  const QMetaObject::Connection watch =
      QObject::connect(dialog.ProgressBar(), &QProgressBar::valueChanged,
                       [&](int value) { values.push_back(value); });
  driver.Box(Q(texts::kButtonOk));
  dialog.Button(ControlId::kEncrypt)->click();
  QObject::disconnect(watch);
  EXPECT_EQ(driver.Pending(), 0u);
  return values;
}

TEST(BarPositions, EveryReportedPositionIsShownInOrderOverTheChunkAndBlockBoundaries) {
  const auto system = platform::MakeNativeSystem();
  const files::Password password = *ui::PasswordBytes("abcdefgh");
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{9'999}, std::size_t{10'000},
        std::size_t{10'001}, std::size_t{999'999}, std::size_t{1'000'000}, std::size_t{1'000'001},
        std::size_t{2'345'678}}) {
    SCOPED_TRACE(size);
    TempDir files;
    const std::string bytes = PatternBytes(size, 3);
    WriteFile(files / "core.bin", bytes);
    WriteFile(files / "dialog.bin", bytes);
    // The positions of the same command on a copy of the same file, from the core alone.
    PositionRecorder core;
    files::Commands commands(*system, core);
    ASSERT_EQ(commands.Protect(files / "core.bin", password).status, files::CommandStatus::kDone);
    std::vector<std::uint32_t> reports{0};  // the bar set back before the command
    reports.insert(reports.end(), core.positions.begin(), core.positions.end());

    SandboxedDialog dialog;
    ModalDriver driver;
    dialog->Start({files / "dialog.bin"});
    dialog->show();
    TypePassword(*dialog, "abcdefgh");
    // Twice in one dialog: the second command starts from the bar the first left.
    for (int round = 0; round < 2; ++round) {
      std::vector<std::uint32_t> expected = reports;
      expected.push_back(0);  // the bar set back once the result box is dismissed
      EXPECT_EQ(BarValuesOfEncrypt(*dialog, driver), ShownValues(0, expected)) << round;
      // The next round protects the file once more, 8 bytes longer: its reports are taken
      // from the core on a copy of the file as it is now.
      core.positions.clear();
      WriteFile(files / "core.bin", ReadFile(files / "dialog.bin"));
      ASSERT_EQ(commands.Protect(files / "core.bin", password).status, files::CommandStatus::kDone);
      reports.assign(1, 0);
      reports.insert(reports.end(), core.positions.begin(), core.positions.end());
    }
    EXPECT_EQ(driver.Unexpected(), 0);
    dialog->hide();
  }
}

TEST(BarPositions, APositionRepeatedAfterTheRangeChangedIsShownAnew) {
  SandboxedDialog dialog;
  QProgressBar* bar = dialog->ProgressBar();
  dialog->SetProgressRange(0, 100);
  dialog->SetProgressPos(80);
  ASSERT_EQ(bar->value(), 80);
  // A range that leaves the value outside resets the bar; the same position then shows
  // clamped to the new range.
  dialog->SetProgressRange(0, 50);
  dialog->SetProgressPos(80);
  EXPECT_EQ(bar->value(), 50);
  dialog->SetProgressRange(0, 100);
  dialog->SetProgressPos(80);
  EXPECT_EQ(bar->value(), 80);
}

}  // namespace
}  // namespace sorvane::test
