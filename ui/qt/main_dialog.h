#pragma once
// The main dialog of the Qt front end: the widgets of the dialog template, and the View that
// the dialog's logic (CMyDlg) drives. Every event is routed to the CMyDlg handler named after
// it; the dialog decides nothing on its own.
//
// What it does not do: it does not validate, store settings or touch files (CMyDlg does), and
// it never ends itself except through View::EndDialog.

#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"
#include "ui/my_dlg.h"
#include "ui/view.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace sorvane::ui::qt {

class Cp932LimitValidator;

class MainDialog final : public QDialog, public View {
  Q_OBJECT

 public:
  explicit MainDialog(platform::System& system, QWidget* parent = nullptr);
  ~MainDialog() override;
  MainDialog(const MainDialog&) = delete;
  MainDialog& operator=(const MainDialog&) = delete;

  // Runs the logic's initialisation with the command-line arguments after the program's
  // name, and places the focus on the first control in tab order when the logic leaves that
  // to the front end. Call once, before the dialog is shown.
  void Start(const std::vector<std::string>& arguments);

  // True once the logic has ended the dialog.
  [[nodiscard]] bool Ended() const { return ended_; }

  [[nodiscard]] QWidget* Control(ControlId id) const;
  [[nodiscard]] QLineEdit* FileNameEdit() const { return fileName_; }
  [[nodiscard]] QLineEdit* PasswordEdit() const { return password_; }
  [[nodiscard]] QPushButton* Button(ControlId id) const;
  [[nodiscard]] QProgressBar* ProgressBar() const { return progress_; }
  [[nodiscard]] CMyDlg& Logic() { return *logic_; }

  // View
  [[nodiscard]] std::string FieldText(ControlId field) override;
  void SetFieldText(ControlId field, const std::string& text) override;
  void SetPasswordLimit(int bytes) override;
  void SetFocus(ControlId control) override;
  void SetButtonStyle(ControlId button, ButtonStyle style) override;
  Answer MessageBox(BoxKind kind, const std::string& text, const std::string& caption) override;
  void SetProgressRange(int low, int high) override;
  void SetProgressPos(std::uint32_t position) override;
  [[nodiscard]] std::optional<std::string> PickFile(const std::string& initialPath) override;
  [[nodiscard]] std::optional<std::string> BrowseForFolder(const std::string& initialPath,
                                                           const std::string& title) override;
  void ShellOpen(const std::string& path) override;
  void ShowAbout() override;
  void EndDialog() override;

  // Escape: the logic's cancel, which ends the dialog at once.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  QLineEdit* FieldOf(ControlId field) const;
  // Runs one handler of the logic unless another is still running (a button pressed during a
  // command is not re-entered). A close request that came meanwhile is handled afterwards.
  void Dispatch(const std::function<void()>& handler);
  // While a handler runs: lets the window system's events through, without the user's input.
  void LetWindowSystemThrough();

  QPushButton* selectFile_ = nullptr;
  QPushButton* selectFolder_ = nullptr;
  QLineEdit* password_ = nullptr;
  QPushButton* encrypt_ = nullptr;
  QPushButton* decrypt_ = nullptr;
  QLineEdit* fileName_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* open_ = nullptr;
  Cp932LimitValidator* validator_ = nullptr;
  platform::System& system_;
  std::unique_ptr<CMyDlg> logic_;
  // The path last given to the path field, as bytes, and the text shown for it: while the
  // field shows that text unedited, the path is those bytes (a name need not be UTF-8).
  std::string heldPath_;
  QString shownPath_;

  bool busy_ = false;
  bool ended_ = false;
  bool closePending_ = false;
  // When events were last let through during a command (see SetProgressPos).
  QElapsedTimer lastPump_;
  // The last position given to the bar, and whether the bar changed since it was last
  // painted during a command: repeated positions cost no work, and an unchanged bar is not
  // painted again.
  std::optional<std::uint32_t> lastPosition_;
  bool barChanged_ = false;
};

}  // namespace sorvane::ui::qt
