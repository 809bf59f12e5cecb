/*
 * Builds the Qt front end's message boxes and its about box. MakeMessageBox sets up a box of the
 * given kind with plain-text content and either Yes and No buttons or a single OK. RunMessageBox
 * then shows it modally and turns the button that ended it into an Answer. AboutBox places its
 * icon, texts and OK button in dialog units of the dialog font.
 */
#include "ui/qt/boxes.h"

#include <QLabel>
#include <QPushButton>

#include "resources/texts.h"
#include "ui/qt/desktop.h"
#include "ui/qt/dialog_units.h"

namespace sorvane::ui::qt {
namespace {

QString FromUtf8(const char* text) { return QString::fromUtf8(text); }

// Only the error and warning kinds get an icon; plain, question and notice boxes show none.
QMessageBox::Icon IconOf(BoxKind kind) {
  switch (kind) {
    case BoxKind::kError:
      return QMessageBox::Critical;
    case BoxKind::kWarning:
      return QMessageBox::Warning;
    case BoxKind::kPlain:
    case BoxKind::kQuestion:
    case BoxKind::kNotice:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, BoxKind kind, const std::string& text,
                                            const std::string& caption) {
  auto box = std::make_unique<QMessageBox>(parent);
  // Blocks input to every other window of the program until the box is closed.
  box->setWindowModality(Qt::ApplicationModal);
  box->setWindowTitle(QString::fromStdString(caption));
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(text));
  box->setIcon(IconOf(kind));
  if (kind == BoxKind::kQuestion) {
    QPushButton* yes = box->addButton(FromUtf8(texts::kButtonYes), QMessageBox::YesRole);
    QPushButton* no = box->addButton(FromUtf8(texts::kButtonNo), QMessageBox::NoRole);
    // Enter answers Yes; making No the escape button means Escape or the close button answers No.
    box->setDefaultButton(yes);
    box->setEscapeButton(no);
  } else {
    QPushButton* ok = box->addButton(FromUtf8(texts::kButtonOk), QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    // One button serves as both default and escape, so Enter, Escape and the close button all end
    // the box the same way.
    box->setEscapeButton(ok);
  }
  return box;
}

Answer RunMessageBox(QMessageBox& box) {
  box.exec();
  const auto role = box.buttonRole(box.clickedButton());
  switch (role) {
    case QMessageBox::YesRole:
      return Answer::kYes;
    case QMessageBox::NoRole:
      return Answer::kNo;
    default:
      break;
  }
  // A question closed without a click answers No: the answer that keeps things as they are.
  for (QAbstractButton* button : box.buttons()) {
    if (box.buttonRole(button) == QMessageBox::NoRole) return Answer::kNo;
  }
  return Answer::kOk;
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(FromUtf8(texts::kAboutTitle));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFont(DialogFont());
  // Every size and position below is in dialog units of this font, so the layout grows with the
  // font.
  const DialogUnits units = DialogUnits::ForFont(font());
  setFixedSize(units.Size(235, 55));

  auto* icon = new QLabel(this);
  const QRect iconRect = units.Rect(11, 17, 20, 20);
  icon->setGeometry(iconRect);
  // The pixmap is drawn at the size of the label's rectangle.
  icon->setPixmap(AppIcon().pixmap(iconRect.size()));
  icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* version = new QLabel(FromUtf8(texts::kAboutVersion), this);
  version->setTextFormat(Qt::PlainText);
  version->setGeometry(units.Rect(40, 10, 119, 8));

  auto* notice = new QLabel(FromUtf8(texts::kAboutNotice), this);
  notice->setTextFormat(Qt::PlainText);
  notice->setGeometry(units.Rect(40, 25, 119, 8));

  auto* ok = new QPushButton(FromUtf8(texts::kButtonOk), this);
  ok->setObjectName(QStringLiteral("aboutOk"));
  ok->setGeometry(units.Rect(178, 7, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace sorvane::ui::qt
