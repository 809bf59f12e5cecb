#include "qt_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "platform/native.h"
#include "ui/qt/desktop.h"

namespace sorvane::test {

namespace {

// The QApplication lives from the first test that needs it to the end of the test program,
// and is destroyed before the program's static objects are (a static QApplication is not).
class QtEnvironment final : public ::testing::Environment {
 public:
  void TearDown() override { delete QApplication::instance(); }
};
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void TypePassword(ui::qt::MainDialog& dialog, const char* password) {
  QTest::keyClicks(dialog.PasswordEdit(), QString::fromLatin1(password));
}

void ExpectProtected(const std::string& path, const std::string& plain) {
  const std::string now = ReadFile(path);
  ASSERT_EQ(now.size(), plain.size() + 8);
  EXPECT_NE(now.substr(8), plain);
}

void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  // ctest sets the offscreen platform; a run by hand gets it too rather than a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "qt_test";
  static char* argv[] = {name, nullptr};
  auto* application = new QApplication(argc, argv);
  ui::qt::ApplyApplicationLook(*application);
  ui::qt::InstallJapaneseQtTexts(*application);
}

ModalDriver::ModalDriver() {
  EnsureApplication();
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start();
}

ModalDriver::~ModalDriver() { timer_.stop(); }

void ModalDriver::Then(Action action) { actions_.push_back(std::move(action)); }

void ModalDriver::Poll() {
  QWidget* top = QApplication::activePopupWidget();
  if (top == nullptr) top = QApplication::activeModalWidget();
  if (top == nullptr || !top->isVisible()) return;
  // The main dialog runs modally in the program, never here: a modal window is a box.
  if (top == last_) return;
  last_ = top;
  if (actions_.empty()) {
    // Nobody expected this window: note it and close it, so the test fails instead of hanging.
    ++unexpected_;
    if (auto* box = qobject_cast<QMessageBox*>(top)) {
      boxes_.push_back({box->windowTitle(), box->text(), box->icon(), {}, {}});
    }
    if (auto* dialog = qobject_cast<QDialog*>(top)) {
      dialog->reject();
    } else {
      top->close();
    }
    return;
  }
  // Run outside this timer's callback: a window that the action opens in turn (a nested
  // modal loop) is then still watched, since a timer never fires inside its own callback.
  QTimer::singleShot(0, top, [action = std::move(actions_.front()), top] { action(top); });
  actions_.pop_front();
}

void ModalDriver::Box(const QString& buttonText, const Action& before) {
  Then([this, buttonText, before](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    ASSERT_NE(box, nullptr) << "expected a message box, found "
                            << widget->metaObject()->className();
    SeenBox seen{box->windowTitle(), box->text(), box->icon(), {}, {}};
    QAbstractButton* target = nullptr;
    for (QAbstractButton* button : box->buttons()) {
      seen.buttons << button->text();
      if (button->text() == buttonText) target = button;
    }
    if (box->defaultButton() != nullptr) seen.defaultButton = box->defaultButton()->text();
    boxes_.push_back(seen);
    if (before) before(widget);
    ASSERT_NE(target, nullptr) << "no button " << buttonText.toStdString();
    target->click();
  });
}

void ModalDriver::BoxEscape() {
  Then([this](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    ASSERT_NE(box, nullptr);
    boxes_.push_back({box->windowTitle(), box->text(), box->icon(), {}, {}});
    QTest::keyClick(box, Qt::Key_Escape);
  });
}

namespace {

// Does what a user does in a picker: goes to the folder, types the name, confirms.
// (selectFile() leaves the name field alone while it has the focus.)
void TypeIntoPicker(QFileDialog& dialog, const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  dialog.setDirectory(info.absolutePath());
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setText(info.fileName());
  static_cast<QDialog&>(dialog).accept();  // QFileDialog::accept, reached through QDialog
}

}  // namespace

void ModalDriver::ChooseFile(const std::string& path, const Action& before) {
  Then([path, before](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    if (before) before(widget);
    TypeIntoPicker(*dialog, path);
  });
}

void ModalDriver::ChooseFolder(const std::string& folder, const Action& before) {
  Then([folder, before](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    if (before) before(widget);
    TypeIntoPicker(*dialog, folder);
  });
}

void ModalDriver::Cancel() {
  Then([](QWidget* widget) {
    if (auto* dialog = qobject_cast<QDialog*>(widget)) dialog->reject();
  });
}

SandboxedDialog::SandboxedDialog(const Layer& layer)
    : native_((EnsureApplication(), platform::MakeNativeSystem())), system_(*native_) {
  system_.SetProgramPath(folder_ / "sorvane5");
  if (layer) layer_ = layer(system_);
  dialog_ = std::make_unique<ui::qt::MainDialog>(layer_ ? *layer_ : system_);
}

}  // namespace sorvane::test
