// The dialog template as the Qt dialog builds it: sizes from dialog units, the controls,
// the frame, the tab order and the bar.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "qt_support.h"
#include "resources/texts.h"
#include "ui/qt/dialog_units.h"

namespace sorvane::test {
namespace {

using ui::ControlId;
using ui::qt::DialogUnits;

TEST(DialogUnits, ConvertsByTheWindowsRulesRoundingHalvesUp) {
  const DialogUnits units(7, 13);  // base width 7, base height 13
  struct Case {
    int units, x, y;
  };
  for (const Case c : {Case{0, 0, 0}, Case{1, 2, 2}, Case{2, 4, 3}, Case{4, 7, 7}, Case{52, 91, 85},
                       Case{171, 299, 278}}) {
    EXPECT_EQ(units.X(c.units), c.x) << c.units;
    EXPECT_EQ(units.Y(c.units), c.y) << c.units;
  }
}

TEST(DialogUnits, BaseWidthIsHalfTheMeanAlphabetAdvanceRoundedUp) {
  EnsureApplication();
  const QFont font = ui::qt::DialogFont();
  const QFontMetrics metrics(font);
  const int advance = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  const DialogUnits units = DialogUnits::ForFont(font);
  EXPECT_EQ(units.BaseWidth(), (advance / 26 + 1) / 2);
  EXPECT_EQ(units.BaseHeight(), metrics.height());
  EXPECT_EQ(font.pointSize(), 9);
  EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("IPAPGothic"));
}

TEST(MainDialogLayout, FollowsTheTemplate) {
  SandboxedDialog dialog;
  const DialogUnits units = DialogUnits::ForFont(dialog->font());
  EXPECT_EQ(dialog->size(), units.Size(171, 153));
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "the frame is fixed";
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(texts::kDialogTitle));
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(dialog->windowIcon().isNull());

  struct Control {
    ControlId id;
    const char* text;
    QRect rect;
  };
  const Control controls[] = {
      {ControlId::kSelectFile, texts::kButtonSelectFile, units.Rect(56, 49, 52, 20)},
      {ControlId::kSelectFolder, texts::kButtonSelectFolder, units.Rect(112, 49, 52, 20)},
      {ControlId::kPassword, "", units.Rect(55, 80, 109, 15)},
      {ControlId::kEncrypt, texts::kButtonEncrypt, units.Rect(55, 103, 53, 20)},
      {ControlId::kDecrypt, texts::kButtonDecrypt, units.Rect(112, 103, 53, 20)},
      {ControlId::kFileName, "", units.Rect(7, 25, 157, 15)},
      {ControlId::kProgress, "", units.Rect(7, 133, 157, 13)},
      {ControlId::kOpen, texts::kButtonOpen, units.Rect(7, 103, 44, 20)},
  };
  for (const Control& c : controls) {
    QWidget* widget = dialog->Control(c.id);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.rect) << static_cast<int>(c.id);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(button->text(), QString::fromUtf8(c.text));
    }
  }

  // The two labels, by their texts.
  const QRect fileLabel = units.Rect(10, 13, 44, 11);
  const QRect passwordLabel = units.Rect(7, 83, 44, 11);
  int labels = 0;
  for (const QLabel* label : dialog->findChildren<QLabel*>()) {
    if (label->text() == QString::fromUtf8(texts::kLabelFileName)) {
      EXPECT_EQ(label->geometry(), fileLabel);
      ++labels;
    } else if (label->text() == QString::fromUtf8(texts::kLabelPassword)) {
      EXPECT_EQ(label->geometry(), passwordLabel);
      ++labels;
    }
  }
  EXPECT_EQ(labels, 2);

  // Encrypt is the default button from the start; the others are plain.
  EXPECT_TRUE(dialog->Button(ControlId::kEncrypt)->isDefault());
  for (const ControlId id :
       {ControlId::kSelectFile, ControlId::kSelectFolder, ControlId::kDecrypt, ControlId::kOpen}) {
    EXPECT_FALSE(dialog->Button(id)->isDefault()) << static_cast<int>(id);
  }
}

TEST(MainDialogLayout, TabWalksTheTemplateOrderAndWraps) {
  SandboxedDialog dialog;
  dialog->Start({});
  dialog->show();
  QApplication::setActiveWindow(&*dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&*dialog));

  const ControlId order[] = {ControlId::kSelectFile, ControlId::kSelectFolder, ControlId::kPassword,
                             ControlId::kEncrypt,    ControlId::kDecrypt,      ControlId::kFileName,
                             ControlId::kOpen,       ControlId::kSelectFile};
  // Without a path the focus starts on the first control in tab order.
  ASSERT_EQ(QApplication::focusWidget(), dialog->Control(order[0]));
  for (std::size_t i = 1; i < std::size(order); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->Control(order[i])) << "step " << i;
  }
  dialog->hide();
}

TEST(MainDialogLayout, BarRunsFromZeroToHundredWithoutTextAndClampsAbove) {
  SandboxedDialog dialog;
  QProgressBar* bar = dialog->ProgressBar();
  EXPECT_FALSE(bar->isTextVisible());
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);

  dialog->SetProgressRange(0, 100);
  dialog->SetProgressPos(42);
  EXPECT_EQ(bar->value(), 42);
  dialog->SetProgressPos(250);
  EXPECT_EQ(bar->value(), 100);
  dialog->SetProgressPos(0xFFFFFFFFu);
  EXPECT_EQ(bar->value(), 100);
  dialog->SetProgressPos(0);
  EXPECT_EQ(bar->value(), 0);
}

}  // namespace
}  // namespace sorvane::test
