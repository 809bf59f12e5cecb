#include "ui/qt/main_dialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QThread>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/blocked_signals.h"
#include "resources/texts.h"
#include "ui/qt/boxes.h"
#include "ui/qt/desktop.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/password_validator.h"
#include "ui/qt/path_text.h"

namespace sorvane::ui::qt {
namespace {

QString FromUtf8(const char* text) { return QString::fromUtf8(text); }
QString FromStd(const std::string& text) { return QString::fromStdString(text); }

// The local paths among the dropped URLs, in their order, with the bytes the URLs carry.
std::vector<std::string> LocalPaths(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (std::optional<std::string> path = LocalPathBytes(url)) paths.push_back(std::move(*path));
  }
  return paths;
}

// Keeps the user's input away from the dialog while a running command lets the window
// system's events through: clicks, keys, the wheel and drops aimed at its window are dropped.
// A close request still arrives (the close button, or Alt+F4 through its shortcut, which is
// matched before the key reaches the window), so closeEvent can keep it for later.
class InputBlocker final : public QObject {
 public:
  explicit InputBlocker(QWindow* window) : window_(window) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputBlocker(const InputBlocker&) = delete;
  InputBlocker& operator=(const InputBlocker&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (window_ == nullptr || watched != window_) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return true;
      default:
        return false;
    }
  }

 private:
  QWindow* window_;
};

// A picker that also confirms a name Qt could not decode (one that is not UTF-8, such as a
// CP932 name from Japanese Windows): Qt's own check looks for the decoded text, which names
// nothing, so a choice that holds replacement characters is confirmed here when its bytes,
// found again in the folder's listing, name something that exists.
class PathPicker final : public QFileDialog {
 public:
  PathPicker(QWidget* parent, platform::System& system, const QString& caption = {})
      : QFileDialog(parent, caption), system_(system) {}

  void accept() override {
    const QStringList chosen = selectedFiles();
    if (chosen.size() == 1 && chosen.first().contains(QChar::ReplacementCharacter) &&
        system_.Access(PathBytesOf(system_, chosen.first()), platform::AccessMode::Read)) {
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }

 private:
  platform::System& system_;
};

// Whether a picker that starts at a file's path also fills in the file's name.
enum class StartName { kSelect, kLeave };

// Points a picker at the current path: a folder opens itself; a file (or a name that does
// not exist yet) opens its folder, with the name filled in when asked.
void StartPickerAt(QFileDialog& dialog, const std::string& initialPath, StartName name) {
  if (initialPath.empty()) return;
  const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(initialPath)));
  if (info.isDir()) {
    dialog.setDirectory(info.absoluteFilePath());
    return;
  }
  dialog.setDirectory(info.absolutePath());
  if (name == StartName::kSelect) dialog.selectFile(info.fileName());
}

// Runs a picker; the path chosen, as the file system's bytes, or nothing when it was
// cancelled or gave no path.
std::optional<std::string> RunPicker(QFileDialog& dialog, platform::System& system) {
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  return PathBytesOf(system, chosen.first());
}

}  // namespace

MainDialog::MainDialog(platform::System& system, QWidget* parent)
    : QDialog(parent), system_(system) {
  setWindowTitle(FromUtf8(texts::kDialogTitle));
  // A fixed frame with a title, a system menu and a close button; no minimise or maximise.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setWindowIcon(AppIcon());
  setFont(DialogFont());
  setAcceptDrops(true);
  BuildControls();

  // Alt+F4 where no window manager takes it first: the same close request as the close button.
  auto* altF4 = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
  connect(altF4, &QShortcut::activated, this, &QWidget::close);

  logic_ = std::make_unique<CMyDlg>(*this, system);
}

MainDialog::~MainDialog() = default;

void MainDialog::BuildControls() {
  // Every rectangle is the shared layout's (resources/dialog_layout.h), as in the template.
  using layout::Control;
  const DialogUnits units = DialogUnits::ForFont(font());
  setFixedSize(units.Rect(layout::kMainDialog).size());

  // Created in the template's order, which is also the order of the tab chain.
  selectFile_ = new QPushButton(FromUtf8(texts::kButtonSelectFile), this);
  selectFile_->setGeometry(units.Rect(layout::RectOf(Control::kSelectFile)));
  selectFolder_ = new QPushButton(FromUtf8(texts::kButtonSelectFolder), this);
  selectFolder_->setGeometry(units.Rect(layout::RectOf(Control::kSelectFolder)));

  password_ = new QLineEdit(this);
  password_->setGeometry(units.Rect(layout::RectOf(Control::kPassword)));
  password_->setEchoMode(QLineEdit::Password);
  validator_ = new Cp932LimitValidator(kPasswordBytes, password_);
  password_->setValidator(validator_);

  encrypt_ = new QPushButton(FromUtf8(texts::kButtonEncrypt), this);
  encrypt_->setGeometry(units.Rect(layout::RectOf(Control::kEncrypt)));
  decrypt_ = new QPushButton(FromUtf8(texts::kButtonDecrypt), this);
  decrypt_->setGeometry(units.Rect(layout::RectOf(Control::kDecrypt)));

  fileName_ = new QLineEdit(this);
  fileName_->setGeometry(units.Rect(layout::RectOf(Control::kFileName)));

  auto* fileNameLabel = new QLabel(FromUtf8(texts::kLabelFileName), this);
  fileNameLabel->setTextFormat(Qt::PlainText);
  fileNameLabel->setGeometry(units.Rect(layout::RectOf(Control::kFileNameLabel)));
  auto* passwordLabel = new QLabel(FromUtf8(texts::kLabelPassword), this);
  passwordLabel->setTextFormat(Qt::PlainText);
  passwordLabel->setGeometry(units.Rect(layout::RectOf(Control::kPasswordLabel)));

  progress_ = new QProgressBar(this);
  progress_->setGeometry(units.Rect(layout::RectOf(Control::kProgress)));
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setFocusPolicy(Qt::NoFocus);

  open_ = new QPushButton(FromUtf8(texts::kButtonOpen), this);
  open_->setGeometry(units.Rect(layout::RectOf(Control::kOpen)));

  // Every push button presses on Enter while it has the focus; otherwise Encrypt does.
  for (QPushButton* button : {selectFile_, selectFolder_, encrypt_, decrypt_, open_}) {
    button->setAutoDefault(true);
  }
  encrypt_->setDefault(true);

  // A drop over a field is the dialog's drop of a target, never text for the field.
  fileName_->setAcceptDrops(false);
  password_->setAcceptDrops(false);

  QWidget::setTabOrder(selectFile_, selectFolder_);
  QWidget::setTabOrder(selectFolder_, password_);
  QWidget::setTabOrder(password_, encrypt_);
  QWidget::setTabOrder(encrypt_, decrypt_);
  QWidget::setTabOrder(decrypt_, fileName_);
  QWidget::setTabOrder(fileName_, open_);

  connect(selectFile_, &QPushButton::clicked, this,
          [this] { Dispatch([this] { logic_->OnSelectFile(); }); });
  connect(selectFolder_, &QPushButton::clicked, this,
          [this] { Dispatch([this] { logic_->OnSelectFolder(); }); });
  connect(encrypt_, &QPushButton::clicked, this,
          [this] { Dispatch([this] { logic_->OnEncrypt(); }, HandlerThread::kCommand); });
  connect(decrypt_, &QPushButton::clicked, this,
          [this] { Dispatch([this] { logic_->OnDecrypt(); }, HandlerThread::kCommand); });
  connect(open_, &QPushButton::clicked, this, [this] { Dispatch([this] { logic_->OnOpen(); }); });
}

void MainDialog::Start(const std::vector<std::string>& arguments) {
  bool placeFocus = false;
  Dispatch([&] { placeFocus = logic_->OnInitDialog(arguments); });
  if (placeFocus) selectFile_->setFocus(Qt::TabFocusReason);
}

QWidget* MainDialog::Control(ControlId id) const {
  switch (id) {
    case ControlId::kFileName:
      return fileName_;
    case ControlId::kPassword:
      return password_;
    case ControlId::kProgress:
      return progress_;
    case ControlId::kSelectFile:
    case ControlId::kSelectFolder:
    case ControlId::kEncrypt:
    case ControlId::kDecrypt:
    case ControlId::kOpen:
      return Button(id);
  }
  return nullptr;
}

QPushButton* MainDialog::Button(ControlId id) const {
  switch (id) {
    case ControlId::kSelectFile:
      return selectFile_;
    case ControlId::kSelectFolder:
      return selectFolder_;
    case ControlId::kEncrypt:
      return encrypt_;
    case ControlId::kDecrypt:
      return decrypt_;
    case ControlId::kOpen:
      return open_;
    case ControlId::kFileName:
    case ControlId::kPassword:
    case ControlId::kProgress:
      break;
  }
  return nullptr;
}

QLineEdit* MainDialog::FieldOf(ControlId field) const {
  switch (field) {
    case ControlId::kFileName:
      return fileName_;
    case ControlId::kPassword:
      return password_;
    default:
      return nullptr;
  }
}

void MainDialog::Dispatch(const std::function<void()>& handler, HandlerThread where) {
  if (busy_ || ended_) return;
  busy_ = true;
  if (where == HandlerThread::kCommand) {
    RunOnCommandThread(handler);
  } else {
    handler();
  }
  busy_ = false;
  if (closePending_ && !ended_) {
    // The close request made while the handler ran: handled now, through the usual route.
    closePending_ = false;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

void MainDialog::RunOnCommandThread(const std::function<void()>& handler) {
  // The window system is answered all along (the bar is painted, the window manager's
  // questions answered), but no user input is taken: the command runs to its end before
  // anything the user does is handled. A close request is kept and carried out once the
  // command and its result box are done (see Dispatch).
  const InputBlocker blocker(windowHandle());
  bool ended = false;
  std::thread command;
  // Started with every signal blocked: a signal meant for the process reaches the window's
  // thread, as it did when commands ran there.
  const bool started = platform::StartWithSignalsBlocked(command, [this, &handler, &ended] {
    handler();
    // Queued behind every position and call the handler sent, so once this has run the
    // window has carried out all of them.
    QMetaObject::invokeMethod(
        this, [&ended] { ended = true; }, Qt::QueuedConnection);
  });
  if (!started) {
    // No thread to be had: the handler runs here, and the window stands still meanwhile.
    handler();
    return;
  }
  // Not a QEventLoop: one ended by the application's exit would return at once from then
  // on, and this thread must go on carrying out the command's calls until it has ended.
  answeringDuringCommand_ = true;
  while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  answeringDuringCommand_ = false;
  command.join();
}

template <typename Work>
std::invoke_result_t<Work&> MainDialog::OnWindowThread(Work&& work) {
  using Result = std::invoke_result_t<Work&>;
  if (QThread::currentThread() == thread()) return work();
  if constexpr (std::is_void_v<Result>) {
    QMetaObject::invokeMethod(
        this, [&work] { work(); }, Qt::BlockingQueuedConnection);
  } else {
    std::optional<Result> result;
    QMetaObject::invokeMethod(
        this, [&work, &result] { result.emplace(work()); }, Qt::BlockingQueuedConnection);
    return std::move(*result);
  }
}

// --- View --------------------------------------------------------------------------------

std::string MainDialog::FieldText(ControlId field) {
  return OnWindowThread([this, field]() -> std::string {
    const QLineEdit* edit = FieldOf(field);
    if (edit == nullptr) return {};
    // The path field still showing the path it was given: that path's own bytes.
    if (edit == fileName_ && edit->text() == shownPath_) return heldPath_;
    return edit->text().toStdString();
  });
}

void MainDialog::SetFieldText(ControlId field, const std::string& text) {
  OnWindowThread([this, field, &text] {
    QLineEdit* edit = FieldOf(field);
    if (edit == nullptr) return;
    if (edit == fileName_) {
      heldPath_ = text;
      shownPath_ = ReadablePath(text);
      edit->setText(shownPath_);
      return;
    }
    edit->setText(FromStd(text));
  });
}

void MainDialog::SetPasswordLimit(int bytes) {
  OnWindowThread([this, bytes] { validator_->SetLimit(bytes); });
}

void MainDialog::SetFocus(ControlId control) {
  OnWindowThread([this, control] {
    if (QWidget* widget = Control(control);
        widget != nullptr && widget->focusPolicy() != Qt::NoFocus) {
      widget->setFocus(Qt::OtherFocusReason);
    }
  });
}

void MainDialog::SetButtonStyle(ControlId button, ButtonStyle style) {
  OnWindowThread([this, button, style] {
    if (QPushButton* push = Button(button)) push->setDefault(style == ButtonStyle::kDefault);
  });
}

Answer MainDialog::MessageBox(BoxKind kind, const std::string& text, const std::string& caption) {
  return OnWindowThread([&] {
    // A close request still queued from the work of a handler that runs on this thread would
    // reach the dialog while the box blocks it, and be lost: it is taken in first. A command
    // on its own thread needs none of that: this thread took in each request as it came.
    if (busy_ && !answeringDuringCommand_) LetWindowSystemThrough();
    const auto box = MakeMessageBox(this, kind, text, caption);
    return RunMessageBox(*box);
  });
}

void MainDialog::SetProgressRange(int low, int high) {
  // The range may clamp the value anew: the next position is shown even when it repeats.
  lastPosition_.reset();
  OnWindowThread([this, low, high] { progress_->setRange(low, high); });
}

void MainDialog::SetProgressPos(std::uint32_t position) {
  // A command reports every chunk, and most reports repeat the last position: those cost
  // nothing. Each new one is queued for the window's thread, never merged with another.
  if (position == lastPosition_) return;
  lastPosition_ = position;
  if (QThread::currentThread() == thread()) {
    ShowPosition(position);
    return;
  }
  QMetaObject::invokeMethod(
      this, [this, position] { ShowPosition(position); }, Qt::QueuedConnection);
}

void MainDialog::ShowPosition(std::uint32_t position) {
  const auto clamped = std::min<std::uint32_t>(
      position, static_cast<std::uint32_t>(std::max(progress_->maximum(), 0)));
  progress_->setValue(std::max(static_cast<int>(clamped), progress_->minimum()));
}

void MainDialog::LetWindowSystemThrough() {
  // Answer the window system, but take no user input (see RunOnCommandThread).
  const InputBlocker blocker(windowHandle());
  QCoreApplication::processEvents();
}

std::optional<std::string> MainDialog::PickFile(const std::string& initialPath) {
  return OnWindowThread([this, &initialPath] { return PickFileHere(initialPath); });
}

std::optional<std::string> MainDialog::BrowseForFolder(const std::string& initialPath,
                                                       const std::string& title) {
  return OnWindowThread(
      [this, &initialPath, &title] { return BrowseForFolderHere(initialPath, title); });
}

std::optional<std::string> MainDialog::PickFileHere(const std::string& initialPath) {
  PathPicker dialog(this, system_);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // One type, shown as "全てのファイル(*.*)", listing every file: names without a dot too.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilter(FromUtf8(texts::kFilterAllFiles) + QStringLiteral(" (*)"));
  StartPickerAt(dialog, initialPath, StartName::kSelect);
  return RunPicker(dialog, system_);
}

std::optional<std::string> MainDialog::BrowseForFolderHere(const std::string& initialPath,
                                                           const std::string& title) {
  PathPicker dialog(this, system_, FromStd(title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  StartPickerAt(dialog, initialPath, StartName::kLeave);
  return RunPicker(dialog, system_);
}

void MainDialog::ShellOpen(const std::string& path) {
  OnWindowThread([&path] {
    // The path goes to the desktop as a file URL, never through a shell command line.
    const QUrl url = path.empty() ? QUrl() : LocalFileUrl(path);
    if (url.isValid()) QDesktopServices::openUrl(url);
  });
}

void MainDialog::ShowAbout() {
  OnWindowThread([this] {
    AboutBox box(this);
    box.exec();
  });
}

void MainDialog::EndDialog() {
  OnWindowThread([this] {
    ended_ = true;
    QDialog::done(QDialog::Rejected);
  });
}

// --- Events ------------------------------------------------------------------------------

void MainDialog::reject() {
  Dispatch([this] { logic_->OnCancel(); });
}

void MainDialog::closeEvent(QCloseEvent* event) {
  if (ended_) {
    event->accept();
    return;
  }
  if (busy_) {
    // Not acted on in the middle of a command; Dispatch hands it on once the command is done.
    closePending_ = true;
    event->ignore();
    return;
  }
  Dispatch([this] { logic_->OnClose(); });
  // The dialog ends only through EndDialog; a guard's "No" keeps it open.
  if (ended_) {
    event->accept();
  } else {
    event->ignore();
  }
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
  if (busy_) return;
  QMenu menu(this);
  QAction* about = menu.addAction(FromUtf8(texts::kAboutItem));
  if (menu.exec(event->globalPos()) == about) {
    Dispatch([this] { logic_->OnSysCommand(IDM_ABOUTBOX); });
  }
}

void MainDialog::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalPaths(event->mimeData()).empty()) event->acceptProposedAction();
}

void MainDialog::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalPaths(event->mimeData()).empty()) event->acceptProposedAction();
}

void MainDialog::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = LocalPaths(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  Dispatch([this, &paths] { logic_->OnDropFiles(paths); });
}

}  // namespace sorvane::ui::qt
