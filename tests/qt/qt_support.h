#pragma once
// Helpers for the Qt front end's tests: the application object, a driver that answers the
// modal boxes, pickers and menus the dialog opens, and a dialog whose settings file lands in
// a temporary folder.

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "faulty_system.h"
#include "test_support.h"
#include "ui/qt/main_dialog.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace sorvane::test {

// One of the program's own texts (UTF-8) as Qt holds it.
inline QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Types the password into the dialog's field key by key, as a user does.
void TypePassword(ui::qt::MainDialog& dialog, const char* password);

// A plain file is protected when it has grown by the 8-byte check block and its body changed.
void ExpectProtected(const std::string& path, const std::string& plain);

// The one QApplication of the test process (offscreen platform), made on first use.
void EnsureApplication();

// What a message box showed when the driver met it.
struct SeenBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  QString defaultButton;
};

// Answers the windows that a handler opens modally (boxes, pickers, the about box) and the
// popup menus, in the order they appear: each queued action runs on the next one; one that
// comes with nothing queued is counted and closed. It watches
// from the event loop that the modal window itself runs, so a handler under test runs as it
// would for a user.
class ModalDriver {
 public:
  using Action = std::function<void(QWidget*)>;
  ModalDriver();
  ~ModalDriver();

  void Then(Action action);
  // Records the next message box and clicks the button with `buttonText`.
  void Box(const QString& buttonText, const Action& before = {});
  // Closes the next message box with Escape.
  void BoxEscape();
  // Chooses `path` in the next file picker and confirms it.
  void ChooseFile(const std::string& path, const Action& before = {});
  // Confirms the next folder browser on `folder`.
  void ChooseFolder(const std::string& folder, const Action& before = {});
  // Cancels the next picker.
  void Cancel();

  [[nodiscard]] std::size_t Pending() const { return actions_.size(); }
  [[nodiscard]] const std::vector<SeenBox>& Boxes() const { return boxes_; }
  // Modal windows and popups that came with no action queued (they were closed at once).
  [[nodiscard]] int Unexpected() const { return unexpected_; }

 private:
  void Poll();
  std::deque<Action> actions_;
  std::vector<SeenBox> boxes_;
  int unexpected_ = 0;
  QPointer<QWidget> last_;
  QTimer timer_;
};

// Takes the URLs that the desktop would open (QDesktopServices::setUrlHandler).
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;

 public slots:
  void Open(const QUrl& url) { urls << url; }
};

// A main dialog whose program path lies in a temporary folder, so its settings file
// (zqa.dat beside the program) never touches the build tree. Its System is the fault system
// over the real one, with an optional layer of the test's own in front of both.
class SandboxedDialog {
 public:
  // Makes the layer the dialog calls, over the System below it.
  using Layer = std::function<std::unique_ptr<platform::System>(platform::System& below)>;

  explicit SandboxedDialog(const Layer& layer = {});
  [[nodiscard]] ui::qt::MainDialog& operator*() { return *dialog_; }
  [[nodiscard]] ui::qt::MainDialog* operator->() { return dialog_.get(); }
  [[nodiscard]] const TempDir& Folder() const { return folder_; }
  [[nodiscard]] std::string SettingsPath() const { return folder_ / "zqa.dat"; }
  // The fault system under the dialog; set its faults before a command, not during one.
  [[nodiscard]] platform::FaultySystem& Faults() { return system_; }

 private:
  TempDir folder_;
  std::unique_ptr<platform::System> native_;
  platform::FaultySystem system_;
  std::unique_ptr<platform::System> layer_;
  std::unique_ptr<ui::qt::MainDialog> dialog_;
};

}  // namespace sorvane::test
