#pragma once
// The main dialog of the Qt front end: the widgets of the dialog template, and the View that
// the dialog's logic (CMyDlg) drives. Every event is routed to the CMyDlg handler named after
// it; the dialog decides nothing on its own.
//
// Threads: the commands (OnEncrypt, OnDecrypt) run on a thread of their own, one at a time,
// while the window's thread answers the window system (the bar is painted, the window manager
// answered) but takes no user input; the handler that started the command returns only once
// the command has ended, its result box included. Every other handler runs on the window's
// thread. While a command runs, the window's thread does not touch CMyDlg: a button pressed
// meanwhile does nothing, and a close request is kept and carried out afterwards. Each View
// call made from the command's thread is carried out on the window's thread before it
// returns (boxes and pickers included), except SetProgressPos: it drops a position that
// repeats the last one where it is called, and queues each new one for the window's thread,
// in order, none merged with another.
//
// What it does not do: it does not validate, store settings or touch files (CMyDlg does), and
// it never ends itself except through View::EndDialog.

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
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
  // Where a handler of the logic runs.
  enum class HandlerThread {
    kWindow,   // on the window's thread, in the call
    kCommand,  // on a thread of its own, the window's thread answering the window meanwhile
  };

  void BuildControls();
  QLineEdit* FieldOf(ControlId field) const;
  // Runs one handler of the logic unless another is still running (a button pressed during a
  // command is not re-entered), and returns once it has ended. A close request that came
  // meanwhile is handled afterwards.
  void Dispatch(const std::function<void()>& handler, HandlerThread where = HandlerThread::kWindow);
  // Runs the handler on a thread of its own and, until it has ended and the window has carried
  // out every call it made, lets the window system's events through without the user's input.
  void RunOnCommandThread(const std::function<void()>& handler);
  // Runs `work` on the window's thread and gives its result: at once when called there,
  // otherwise queued to that thread, the caller waiting for its end.
  template <typename Work>
  std::invoke_result_t<Work&> OnWindowThread(Work&& work);
  // While a handler runs on the window's thread: lets the window system's events through,
  // without the user's input.
  void LetWindowSystemThrough();
  // The bar takes a position, clamped to its range (on the window's thread).
  void ShowPosition(std::uint32_t position);
  // The pickers, on the window's thread.
  std::optional<std::string> PickFileHere(const std::string& initialPath);
  std::optional<std::string> BrowseForFolderHere(const std::string& initialPath,
                                                 const std::string& title);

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

  // Touched on the window's thread only.
  bool busy_ = false;
  // While a command runs on its own thread: this thread answers the window system all along.
  // False on the fallback where the command runs on the window's thread.
  bool answeringDuringCommand_ = false;
  bool ended_ = false;
  bool closePending_ = false;
  // The last position given to the bar, so that a repeated one costs no work. Touched only by
  // the thread that runs the logic's handler of the moment (SetProgressPos, SetProgressRange).
  std::optional<std::uint32_t> lastPosition_;
};

}  // namespace sorvane::ui::qt
