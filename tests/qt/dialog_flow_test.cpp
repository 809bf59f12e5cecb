// The real dialog over the real logic and real files: choosing a target, Enter, Escape
// versus close, drops, the context menu, the boxes, and input during a command.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "qt_support.h"
#include "resources/texts.h"
#include "ui/qt/boxes.h"

namespace sorvane::test {
namespace {

using ui::ControlId;

// Fixture for the dialog tests: each test gets its own temporary folder holding a plain 30000-byte
// target, a sandboxed dialog and a driver that answers the modal windows the test queues. Members
// are built in declaration order, so files_ exists before target_ is joined onto it in SetUp.
class DialogFlow : public ::testing::Test {
 protected:
  // SetUp runs after every member is built, so the folder already exists. The target stays
  // unprotected, so a close made after a password was typed makes the guard ask its question.
  void SetUp() override {
    target_ = files_ / "report.txt";
    WriteFile(target_, plain_);
  }
  // TearDown runs before the members are destroyed, so the count covers every window the driver
  // saw during the test, the boxes of later steps included.
  void TearDown() override { EXPECT_EQ(driver_.Unexpected(), 0) << "a window nobody expected"; }

  TempDir files_;
  std::string plain_ = PatternBytes(30000, 7);
  std::string target_;
  SandboxedDialog dialog_;
  ModalDriver driver_;
};

// Picking a file must move the focus to the password and make Encrypt the default button, so that
// a later Return protects the file and leaves the dialog open.
TEST_F(DialogFlow, EnterRunsEncryptOnceAFilePickMovedTheFocus) {
  dialog_->Start({});
  dialog_->show();
  // Key clicks and focus checks only work on the active window; the wait fails the test if the
  // window never becomes active.
  QApplication::setActiveWindow(&*dialog_);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&*dialog_));

  // Enter on the focused picker button presses it, as on Windows; the picker lists every
  // file under the one type "全てのファイル(*.*)".
  QStringList filters;
  QStringList patterns;
  // ChooseFile queues target_ as the answer and a callback that looks at the picker before
  // answering: the current text of its type combo and its model's name filters.
  driver_.ChooseFile(target_, [&](QWidget* widget) {
    auto* picker = static_cast<QFileDialog*>(widget);
    // The combo is found by its Qt object name; when no such child exists, filters stays empty and
    // the expectation below fails without dereferencing null.
    filters = picker->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) != nullptr
                  ? QStringList{picker->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))
                                    ->currentText()}
                  : QStringList{};
    if (auto* model = picker->findChild<QFileSystemModel*>()) patterns = model->nameFilters();
  });
  // With no path given to Start, the focus starts on the file picker button, which is why Return
  // lands on it here.
  ASSERT_EQ(QApplication::focusWidget(), dialog_->Button(ControlId::kSelectFile));
  QTest::keyClick(dialog_->Button(ControlId::kSelectFile), Qt::Key_Return);
  // No pending answer left means the picker really opened and consumed the queued choice.
  ASSERT_EQ(driver_.Pending(), 0u);
  EXPECT_EQ(filters, QStringList{Q(texts::kFilterAllFiles)});
  // The single pattern "*" also lists files that have no extension.
  EXPECT_EQ(patterns, QStringList{QStringLiteral("*")});

  EXPECT_EQ(dialog_->FileNameEdit()->text().toStdString(), target_);
  EXPECT_EQ(dialog_->focusWidget(), dialog_->PasswordEdit());
  EXPECT_TRUE(dialog_->Button(ControlId::kEncrypt)->isDefault());
  EXPECT_FALSE(dialog_->Button(ControlId::kSelectFile)->isDefault());

  TypePassword(*dialog_, "abcdefgh");
  // The OK answer is queued before the key click, because the result box is modal and the click
  // does not return until the box is answered.
  driver_.Box(Q(texts::kButtonOk));
  QTest::keyClick(dialog_->PasswordEdit(), Qt::Key_Return);

  ASSERT_EQ(driver_.Pending(), 0u);
  ASSERT_EQ(driver_.Boxes().size(), 1u);
  const SeenBox& box = driver_.Boxes()[0];
  EXPECT_EQ(box.text, Q(texts::kEncryptDone));
  EXPECT_EQ(box.caption, Q(texts::kCaptionOk));
  EXPECT_EQ(box.icon, QMessageBox::NoIcon);
  EXPECT_EQ(box.buttons, QStringList{Q(texts::kButtonOk)});
  ExpectProtected(target_, plain_);
  // The bar is back at zero once the result box is dismissed.
  EXPECT_EQ(dialog_->ProgressBar()->value(), 0);
  EXPECT_FALSE(dialog_->Ended()) << "Enter never ends the dialog";
  dialog_->hide();
}

TEST_F(DialogFlow, FilePickerStartsAtTheCurrentFileAndCancelChangesNothing) {
  dialog_->Start({target_});
  QString directory;
  QString typedName;
  // Then queues a callback for the next modal window, here the file picker; reject plays the
  // Cancel button.
  driver_.Then([&](QWidget* widget) {
    auto* picker = static_cast<QFileDialog*>(widget);
    directory = picker->directory().absolutePath();
    // The name field is found by its Qt object name; if it is missing, typedName stays empty and
    // the check below fails.
    if (auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      typedName = name->text();
    }
    picker->reject();
  });
  dialog_->Button(ControlId::kSelectFile)->click();
  ASSERT_EQ(driver_.Pending(), 0u);
  // The picker opens in the current file's folder with its name already typed, and Cancel leaves
  // the field as it was.
  EXPECT_EQ(directory.toStdString(), files_.path());
  EXPECT_EQ(typedName, QStringLiteral("report.txt"));
  EXPECT_EQ(dialog_->FileNameEdit()->text().toStdString(), target_);
}

TEST_F(DialogFlow, FolderBrowserOpensOnTheCurrentFolderWithTheTitle) {
  const std::string folder = files_ / "tree";
  MakeFolder(folder);
  dialog_->Start({folder});
  QString directory;
  QString title;
  driver_.Then([&](QWidget* widget) {
    auto* browser = static_cast<QFileDialog*>(widget);
    directory = browser->directory().absolutePath();
    title = browser->windowTitle();
    static_cast<QDialog*>(browser)->accept();  // confirms the folder it opened on
  });
  dialog_->Button(ControlId::kSelectFolder)->click();
  ASSERT_EQ(driver_.Pending(), 0u);
  EXPECT_EQ(directory.toStdString(), folder);
  EXPECT_EQ(title, Q(texts::kBrowseFolderTitle));
  EXPECT_EQ(dialog_->FileNameEdit()->text().toStdString(), folder);
  // A folder pick ends in the same focus and default button as a file pick.
  EXPECT_EQ(dialog_->focusWidget(), dialog_->PasswordEdit());
  EXPECT_TRUE(dialog_->Button(ControlId::kEncrypt)->isDefault());
}

// Escape must skip the guard question and the settings write that a close would do.
TEST_F(DialogFlow, EscapeEndsAtOnceWithoutStoringOrAsking) {
  dialog_->Start({target_});
  TypePassword(*dialog_, "abcdefgh");  // the target is plain: a close would ask
  QTest::keyClick(dialog_->PasswordEdit(), Qt::Key_Escape);
  EXPECT_TRUE(dialog_->Ended());
  EXPECT_TRUE(driver_.Boxes().empty());
  // No settings file means the path was not stored.
  EXPECT_FALSE(Exists(dialog_.SettingsPath()));
}

TEST_F(DialogFlow, CloseStoresThePathAndTheGuardsNoKeepsTheDialog) {
  dialog_->Start({target_});
  dialog_->show();
  TypePassword(*dialog_, "abcdefgh");

  // The guard's No makes the close event be ignored, so close() returns false and the dialog stays
  // shown with its password.
  driver_.Box(Q(texts::kButtonNo));
  EXPECT_FALSE(dialog_->close());
  ASSERT_EQ(driver_.Pending(), 0u);
  EXPECT_FALSE(dialog_->Ended());
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(dialog_->PasswordEdit()->text(), QStringLiteral("abcdefgh"));
  // The path is stored before the question is asked, so even a kept dialog has written it; the
  // line is searched for, not compared with the whole file.
  EXPECT_NE(ReadFile(dialog_.SettingsPath()).find("DefaultFilePath=" + target_), std::string::npos);
  ASSERT_EQ(driver_.Boxes().size(), 1u);
  const SeenBox& question = driver_.Boxes()[0];
  EXPECT_EQ(question.text, Q(texts::kFileNotProtected));
  EXPECT_EQ(question.caption, Q(texts::kCaptionError));
  EXPECT_EQ(question.icon, QMessageBox::NoIcon);
  EXPECT_EQ(question.buttons, (QStringList{Q(texts::kButtonYes), Q(texts::kButtonNo)}));
  EXPECT_EQ(question.defaultButton, Q(texts::kButtonYes));

  // Alt+F4 is the same close request: asked again; Yes ends the dialog.
  QApplication::setActiveWindow(&*dialog_);
  // Alt+F4 is sent as a key to the password edit, and the dialog must take it as a close request;
  // it only reaches the dialog once the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&*dialog_));
  driver_.Box(Q(texts::kButtonYes));
  QTest::keyClick(dialog_->PasswordEdit(), Qt::Key_F4, Qt::AltModifier);
  ASSERT_EQ(driver_.Pending(), 0u);
  EXPECT_EQ(driver_.Boxes().size(), 2u);
  EXPECT_TRUE(dialog_->Ended());
  EXPECT_FALSE(dialog_->isVisible());
  // Yes ends the dialog without protecting anything: the target is still plain.
  EXPECT_EQ(ReadFile(target_), plain_);
}

TEST_F(DialogFlow, DropTakesTheFirstLocalFileAndGivesBackTheHeldPassword) {
  const std::string second = files_ / "second.txt";
  WriteFile(second, "x");
  dialog_->Start({});
  TypePassword(*dialog_, "typed123");  // not exchanged yet: the drop shows the held one

  // Only the dialog takes drops; the two edits refuse them, so text is never dropped into a field.
  EXPECT_FALSE(dialog_->FileNameEdit()->acceptDrops());
  EXPECT_FALSE(dialog_->PasswordEdit()->acceptDrops());
  EXPECT_TRUE(dialog_->acceptDrops());

  QMimeData data;
  // The first URL is not local, so the dialog must pass over it to target_; the second local file
  // must be ignored.
  data.setUrls({QUrl(QStringLiteral("https://example.org/remote.txt")),
                QUrl::fromLocalFile(QString::fromStdString(target_)),
                QUrl::fromLocalFile(QString::fromStdString(second))});
  const QPointF where(dialog_->FileNameEdit()->geometry().center());
  QDragEnterEvent enter(where.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&*dialog_, &enter);
  // An accepted enter event is what allows the drop that follows.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&*dialog_, &drop);

  EXPECT_EQ(dialog_->FileNameEdit()->text().toStdString(), target_);
  // The typed text is replaced, not kept: the field now shows the held password, and that one is
  // empty here.
  EXPECT_TRUE(dialog_->PasswordEdit()->text().isEmpty());
  EXPECT_EQ(dialog_->focusWidget(), dialog_->PasswordEdit());
  EXPECT_TRUE(dialog_->Button(ControlId::kEncrypt)->isDefault());
}

// Names that are not UTF-8, as archives from Japanese Windows unpack them (CP932 bytes), and
// bytes that no encoding reads.
struct LegacyName {
  // Label for SCOPED_TRACE.
  const char* label;
  // The raw bytes of the name, joined onto the folder unchanged.
  std::string bytes;
  QString shown;  // what the path field shows for the name; empty: replacement characters
};

// The first name must show as the given readable text; the second has an empty shown value, so
// only replacement characters are expected.
std::vector<LegacyName> LegacyNames() {
  return {{"CP932", "\x93\xfa\x96\x7b.txt", Q("日本.txt")},
          {"no encoding", "x\x81\x20\xff.bin", QString()}};
}

// The five ways a path can reach the dialog; each one is tried with each legacy name.
enum class Route { kArgument, kStoredPath, kDrop, kFilePicker, kFolderPicker };

// Label of a route for the trace. The return after the switch only gives a value on a path that no
// enumerator takes.
const char* RouteName(Route route) {
  switch (route) {
    case Route::kArgument:
      return "argument";
    case Route::kStoredPath:
      return "stored path";
    case Route::kDrop:
      return "drop";
    case Route::kFilePicker:
      return "file picker";
    case Route::kFolderPicker:
      return "folder picker";
  }
  return "";
}

// Every way a path reaches the dialog keeps its bytes: the field shows the name readably,
// Encrypt protects that very file (or folder), and the close stores the same bytes.
TEST_F(DialogFlow, PathsThatAreNotUtf8KeepTheirBytes) {
  // Two names times five routes make ten runs, each with its own folder and dialog; the fixture's
  // driver_ is shared by all of them.
  for (const LegacyName& name : LegacyNames()) {
    for (const Route route : {Route::kArgument, Route::kStoredPath, Route::kDrop,
                              Route::kFilePicker, Route::kFolderPicker}) {
      SCOPED_TRACE(std::string(name.label) + ", " + RouteName(route));
      TempDir files;
      const std::string target = files / name.bytes;
      // The folder picker's target is a folder of that name with one file inside.
      const std::string file = route == Route::kFolderPicker ? target + "/inner.txt" : target;
      if (route == Route::kFolderPicker) MakeFolder(target);
      WriteFile(file, plain_);

      SandboxedDialog dialog;
      switch (route) {
        case Route::kArgument:
          dialog->Start({target});
          break;
        case Route::kStoredPath:
          // The settings file is written in the dialog's own format, a section line and CRLF
          // endings, before Start reads the stored path.
          WriteFile(dialog.SettingsPath(), "[Section]\r\nDefaultFilePath=" + target + "\r\n");
          dialog->Start({});
          break;
        case Route::kDrop: {
          dialog->Start({});
          // The desktop's URI list carries the name's bytes percent-encoded.
          QMimeData data;
          data.setData(
              QStringLiteral("text/uri-list"),
              "file://" + QByteArray::fromStdString(target).toPercentEncoding("/") + "\r\n");
          QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton,
                                Qt::NoModifier);
          QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
          QApplication::sendEvent(&*dialog, &enter);
          QApplication::sendEvent(&*dialog, &drop);
          break;
        }
        case Route::kFilePicker:
        case Route::kFolderPicker:
          dialog->Start({});
          // The picker lists the name as Qt decodes it; the user picks that entry.
          if (route == Route::kFilePicker) {
            driver_.ChooseFile(target);
            dialog->Button(ControlId::kSelectFile)->click();
          } else {
            driver_.ChooseFolder(target);
            dialog->Button(ControlId::kSelectFolder)->click();
          }
          // An ASSERT here returns from the whole test, ending the remaining runs too.
          ASSERT_EQ(driver_.Pending(), 0u);
          break;
      }

      const QString shown = dialog->FileNameEdit()->text();
      // When shown is empty only replacement characters are checked; otherwise the field must end
      // with '/' followed by the readable name.
      if (name.shown.isEmpty()) {
        EXPECT_TRUE(shown.contains(QChar::ReplacementCharacter)) << shown.toStdString();
      } else {
        EXPECT_TRUE(shown.endsWith(QChar('/') + name.shown)) << shown.toStdString();
      }
      TypePassword(*dialog, "abcdefgh");
      driver_.Box(Q(texts::kButtonOk));
      dialog->Button(ControlId::kEncrypt)->click();
      ASSERT_EQ(driver_.Pending(), 0u);
      ASSERT_EQ(driver_.Boxes().back().text, Q(texts::kEncryptDone));
      ExpectProtected(file, plain_);

      // The close must store the original bytes; the whole settings file is compared, so any
      // re-encoding of the path fails.
      dialog->close();
      EXPECT_TRUE(dialog->Ended());
      EXPECT_EQ(ReadFile(dialog.SettingsPath()), "[Section]\r\nDefaultFilePath=" + target + "\r\n");
    }
  }
}

// Once the user edits the path field, the path is what the field's text says.
TEST_F(DialogFlow, AnEditedPathIsTakenFromItsText) {
  // The legacy path is given at Start; setText then replaces the field, and Encrypt must use the
  // path in the text, leaving the legacy file plain.
  const std::string legacy = files_ / "\x93\xfa\x96\x7b.txt";
  WriteFile(legacy, plain_);
  dialog_->Start({legacy});
  dialog_->FileNameEdit()->setText(QString::fromStdString(target_));
  TypePassword(*dialog_, "abcdefgh");
  driver_.Box(Q(texts::kButtonOk));
  dialog_->Button(ControlId::kEncrypt)->click();
  ExpectProtected(target_, plain_);
  EXPECT_EQ(ReadFile(legacy), plain_);
}

TEST_F(DialogFlow, DragOfNoLocalFileIsRefused) {
  dialog_->Start({});
  QMimeData data;
  data.setText(QStringLiteral("/not/a/url"));
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // The accepted flag is cleared before sending, so isAccepted shows only what the dialog did with
  // text that is no URL.
  enter.setAccepted(false);
  QApplication::sendEvent(&*dialog_, &enter);
  EXPECT_FALSE(enter.isAccepted());
}

TEST_F(DialogFlow, ContextMenuOpensTheAboutBox) {
  dialog_->Start({});
  QString item;
  // The first callback handles the context menu: it must hold exactly one item, and the A key
  // triggers that item, which opens the about box handled by the second callback.
  driver_.Then([&](QWidget* widget) {
    auto* menu = qobject_cast<QMenu*>(widget);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    item = menu->actions().first()->text();
    QTest::keyClick(menu, Qt::Key_A);  // the item's access key
  });
  QString caption;
  QStringList lines;
  driver_.Then([&](QWidget* widget) {
    auto* about = qobject_cast<ui::qt::AboutBox*>(widget);
    ASSERT_NE(about, nullptr);
    caption = about->windowTitle();
    // Empty labels are skipped, so only text lines are collected and measured.
    for (const QLabel* label : about->findChildren<QLabel*>()) {
      if (label->text().isEmpty()) continue;
      lines << label->text();
      // Each line fits its box from the template: nothing is clipped.
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
          << label->text().toStdString();
    }
    QTest::keyClick(about, Qt::Key_Return);  // OK is its default button
  });
  // The event carries both the local position and its global form, and the menu it opens is the
  // modal window that the first callback receives.
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3),
                          dialog_->mapToGlobal(QPoint(3, 3)));
  QApplication::sendEvent(&*dialog_, &event);

  ASSERT_EQ(driver_.Pending(), 0u);
  EXPECT_EQ(item, Q(texts::kAboutItem));
  EXPECT_EQ(caption, Q(texts::kAboutTitle));
  EXPECT_EQ(lines, (QStringList{Q(texts::kAboutVersion), Q(texts::kAboutNotice)}));
  EXPECT_FALSE(dialog_->Ended());
}

TEST_F(DialogFlow, CloseAndClicksDuringACommandWaitForItsEnd) {
  dialog_->Start({target_});
  dialog_->show();
  TypePassword(*dialog_, "abcdefgh");

  // While the result box is up the command is still running: a close request and a second
  // click on Encrypt must not act now.
  bool endedDuringCommand = true;
  // This callback runs while the result box is up and the command has not returned, so the close
  // and the second click inside it must not act yet.
  driver_.Box(Q(texts::kButtonOk), [&](QWidget*) {
    dialog_->close();
    dialog_->Button(ControlId::kEncrypt)->click();
    endedDuringCommand = dialog_->Ended();
  });
  dialog_->Button(ControlId::kEncrypt)->click();
  ASSERT_EQ(driver_.Pending(), 0u);
  EXPECT_FALSE(endedDuringCommand);
  ASSERT_EQ(driver_.Boxes().size(), 1u) << "the second click started no second command";
  ExpectProtected(target_, plain_);

  // The close request is handled once the command is done: the target is protected with
  // the password, so the guard lets the dialog end without a question.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog_->Ended(); }));
  EXPECT_EQ(driver_.Boxes().size(), 1u);
  // The deferred close stores the settings just like a direct close.
  EXPECT_TRUE(Exists(dialog_.SettingsPath()));
}

TEST_F(DialogFlow, OpenHandsTheHeldPathToTheDesktop) {
  dialog_->Start({target_});
  // setText does not exchange the text, so Open must still hand over target_, the held path.
  dialog_->FileNameEdit()->setText(QStringLiteral("/typed/but/not/exchanged"));
  UrlCatcher catcher;
  // The catcher's Open slot takes file URLs instead of a desktop application; it is removed right
  // after, so later tests open nothing through it.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
  dialog_->Button(ControlId::kOpen)->click();
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(target_))});
  EXPECT_TRUE(driver_.Boxes().empty());
}

// A case for each box kind: the icon it must show and the texts of its buttons, in order.
struct BoxCase {
  ui::BoxKind kind;
  QMessageBox::Icon icon;
  QStringList buttons;
};

TEST(MessageBoxes, KindsGiveTheirIconsAndJapaneseButtons) {
  // A message box is a widget, and Qt needs a QApplication before any widget is made.
  EnsureApplication();
  const QStringList ok{Q(texts::kButtonOk)};
  const QStringList yesNo{Q(texts::kButtonYes), Q(texts::kButtonNo)};
  for (const BoxCase& c : {BoxCase{ui::BoxKind::kError, QMessageBox::Critical, ok},
                           BoxCase{ui::BoxKind::kPlain, QMessageBox::NoIcon, ok},
                           BoxCase{ui::BoxKind::kNotice, QMessageBox::NoIcon, ok},
                           BoxCase{ui::BoxKind::kWarning, QMessageBox::Warning, ok},
                           BoxCase{ui::BoxKind::kQuestion, QMessageBox::NoIcon, yesNo}}) {
    // The text mixes markup, an ampersand and a newline, so any reading of it as rich text would
    // show up in the format check.
    const auto box = ui::qt::MakeMessageBox(nullptr, c.kind, "<b>a&b</b>\nline", "caption");
    QStringList buttons;
    for (QAbstractButton* button : box->buttons()) buttons << button->text();
    EXPECT_EQ(box->icon(), c.icon) << static_cast<int>(c.kind);
    EXPECT_EQ(buttons, c.buttons) << static_cast<int>(c.kind);
    // The first button is the default one: OK, or Yes for a question.
    EXPECT_EQ(box->defaultButton()->text(), c.buttons.first());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("caption"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText) << "a file name is never read as markup";
  }
}

TEST(MessageBoxes, QuestionClosedWithEscapeAnswersNo) {
  ModalDriver driver;
  // BoxEscape queues an Escape for the next box: a question closed that way must give No, while
  // the second box, answered with Yes, gives Yes.
  driver.BoxEscape();
  const auto box = ui::qt::MakeMessageBox(nullptr, ui::BoxKind::kQuestion, "q", "Error");
  EXPECT_EQ(ui::qt::RunMessageBox(*box), ui::Answer::kNo);

  driver.Box(Q(texts::kButtonYes));
  const auto again = ui::qt::MakeMessageBox(nullptr, ui::BoxKind::kQuestion, "q", "Error");
  EXPECT_EQ(ui::qt::RunMessageBox(*again), ui::Answer::kYes);
}

}  // namespace
}  // namespace sorvane::test
