// A command runs off the window's thread: the window keeps answering while the command
// waits in a system call, input made meanwhile starts nothing, a close request made meanwhile
// is carried out once the command is done, and a box the command raises is shown on the
// window's thread while the command waits for its answer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/forwarding_system.h"
#include "qt_support.h"
#include "resources/texts.h"

namespace sorvane::test {
namespace {

using ui::ControlId;

// A System whose next Read, once armed, stays in the call until the test releases it. A
// dialog that never lets the test run would wait for ever: the hold then ends by itself
// after a few seconds, and the test fails instead of hanging.
class HeldRead final : public platform::ForwardingSystem {
 public:
  using ForwardingSystem::ForwardingSystem;

  void Arm() {
    const std::lock_guard lock(mutex_);
    armed_ = true;
  }
  // Whether a Read is in the call, held, now.
  [[nodiscard]] bool Holding() {
    const std::lock_guard lock(mutex_);
    return holding_;
  }
  void Release() {
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

  platform::Result<std::size_t> Read(platform::FileHandle file, void* buffer,
                                     std::size_t size) override {
    {
      std::unique_lock lock(mutex_);
      if (armed_) {
        armed_ = false;
        holding_ = true;
        changed_.wait_for(lock, std::chrono::seconds(3), [this] { return released_; });
        holding_ = false;
      }
    }
    return ForwardingSystem::Read(file, buffer, size);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool holding_ = false;
  bool released_ = false;
};

TEST(CommandThread, TheWindowAnswersWhileTheCommandWaitsInAReadAndKeepsACloseForLater) {
  TempDir files;
  const std::string target = files / "report.txt";
  const std::string plain = PatternBytes(30000, 5);
  WriteFile(target, plain);
  HeldRead* held = nullptr;
  SandboxedDialog dialog([&](platform::System& below) {
    auto layer = std::make_unique<HeldRead>(below);
    held = layer.get();
    return layer;
  });
  ModalDriver driver;
  dialog->Start({target});
  dialog->show();
  TypePassword(*dialog, "abcdefgh");

  // A timer of the window's thread, looking for the command held in its read.
  bool answeredWhileHeld = false;
  bool closedDuringCommand = true;
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (answeredWhileHeld || !held->Holding()) return;
    answeredWhileHeld = true;
    // Escape and a second command now: neither acts while the command runs.
    QTest::keyClick(&*dialog, Qt::Key_Escape);
    dialog->Button(ControlId::kDecrypt)->click();
    // The close button now: kept until the command and its result box are done.
    closedDuringCommand = dialog->close() || dialog->Ended();
    held->Release();
  });
  probe.start();
  held->Arm();
  driver.Box(Q(texts::kButtonOk));
  dialog->Button(ControlId::kEncrypt)->click();
  probe.stop();

  EXPECT_TRUE(answeredWhileHeld) << "the window's thread stood still while the command read";
  EXPECT_FALSE(closedDuringCommand);
  ASSERT_EQ(driver.Pending(), 0u);
  ASSERT_EQ(driver.Boxes().size(), 1u) << "one command, one result box";
  EXPECT_EQ(driver.Boxes()[0].text, Q(texts::kEncryptDone));
  ExpectProtected(target, plain);
  // The close request, carried out now: the target has the password, so the guard asks
  // nothing and the dialog ends.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->Ended(); }));
  EXPECT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Unexpected(), 0);
}

// A command that raises a box of its own before its result box.
struct BoxCase {
  const char* label;
  ControlId button;
  QString caption;
  QString text;  // the box's text; empty: not pinned here
  // Prepares a target in `files` (and the dialog's faults); gives the target and a file the
  // command must leave as it was.
  std::function<std::pair<std::string, std::string>(const TempDir& files, SandboxedDialog& dialog)>
      prepare;
};

TEST(CommandThread, ABoxOfTheCommandIsShownOnTheWindowsThreadAndTheCommandWaitsForIt) {
  const std::vector<BoxCase> cases = {
      {"a single file's wrong password", ControlId::kDecrypt,
       QStringLiteral("sorvane5"),  // the program's name
       Q(texts::kWrongPassword),
       [](const TempDir& files, SandboxedDialog&) {
         const std::string target = files / "plain.txt";
         WriteFile(target, PatternBytes(30000, 9));
         return std::pair{target, target};
       }},
      {"the size walk's refusal", ControlId::kEncrypt, Q(texts::kCaptionError), QString(),
       [](const TempDir& files, SandboxedDialog& dialog) {
         const std::string tree = files / "tree";
         MakeFolder(tree);
         WriteFile(tree + "/a.txt", PatternBytes(100, 9));
         dialog.Faults().FailAt(platform::Op::kListFolder, 1, EACCES);
         return std::pair{tree, tree + "/a.txt"};
       }},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir files;
    SandboxedDialog dialog;
    const auto [target, untouched] = c.prepare(files, dialog);
    const std::string before = ReadFile(untouched);
    ModalDriver driver;
    dialog->Start({target});
    dialog->show();
    TypePassword(*dialog, "abcdefgh");

    bool onWindowsThread = false;
    bool stillOnTop = false;
    driver.Box(Q(texts::kButtonOk), [&](QWidget* box) {
      onWindowsThread = box->thread() == QApplication::instance()->thread();
      // Given the time, a command that did not wait would raise its result box over this one.
      QTest::qWait(150);
      stillOnTop = QApplication::activeModalWidget() == box && driver.Boxes().size() == 1;
    });
    driver.Box(Q(texts::kButtonOk));
    dialog->Button(c.button)->click();

    ASSERT_EQ(driver.Pending(), 0u);
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_TRUE(onWindowsThread);
    EXPECT_TRUE(stillOnTop) << "the command went on while its box was up";
    EXPECT_EQ(driver.Boxes()[0].caption, c.caption);
    if (!c.text.isEmpty()) {
      EXPECT_EQ(driver.Boxes()[0].text, c.text);
    }
    EXPECT_EQ(driver.Boxes()[1].caption, Q(texts::kCaptionError)) << "the result box";
    EXPECT_EQ(ReadFile(untouched), before);
    EXPECT_EQ(driver.Unexpected(), 0);
    dialog->hide();
  }
}

}  // namespace
}  // namespace sorvane::test
