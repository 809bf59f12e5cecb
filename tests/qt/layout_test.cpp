// The dialog template as the Qt dialog builds it: sizes from dialog units, the controls of the
// shared layout table, the frame, the tab order and the bar.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "qt_support.h"
#include "resources/dialog_layout.h"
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
  EXPECT_EQ(dialog->size(), units.Rect(layout::kMainDialog).size());
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "the frame is fixed";
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(texts::kDialogTitle));
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(dialog->windowIcon().isNull());

  // Every control of the shared table where it says, with its text; the labels by their texts.
  int labels = 0;
  for (const layout::ControlLayout& c : layout::kMainDialogControls) {
    SCOPED_TRACE(c.text);
    const QRect rect = units.Rect(c.rect);
    if (c.kind == layout::Kind::kLabel) {
      for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text() != QString::fromUtf8(c.text)) continue;
        EXPECT_EQ(label->geometry(), rect);
        ++labels;
      }
      continue;
    }
    QWidget* widget = dialog->Control(static_cast<ControlId>(c.id));
    ASSERT_NE(widget, nullptr) << c.id;
    EXPECT_EQ(widget->geometry(), rect) << c.id;
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(button->text(), QString::fromUtf8(c.text));
      EXPECT_EQ(button->isDefault(), c.kind == layout::Kind::kDefaultButton) << c.id;
    }
  }
  EXPECT_EQ(labels, 2);

  // Encrypt is the default button from the start; the others are plain.
  EXPECT_TRUE(dialog->Button(ControlId::kEncrypt)->isDefault());
}

TEST(MainDialogLayout, TabWalksTheTemplateOrderAndWraps) {
  SandboxedDialog dialog;
  dialog->Start({});
  dialog->show();
  QApplication::setActiveWindow(&*dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&*dialog));

  // The table's order without the labels and the bar, which take no focus, back to the first.
  std::vector<ControlId> order;
  for (const layout::ControlLayout& c : layout::kMainDialogControls) {
    if (c.kind != layout::Kind::kLabel && c.kind != layout::Kind::kProgress) {
      order.push_back(static_cast<ControlId>(c.id));
    }
  }
  order.push_back(order.front());
  // Without a path the focus starts on the first control in tab order.
  ASSERT_EQ(QApplication::focusWidget(), dialog->Control(order[0]));
  for (std::size_t i = 1; i < order.size(); ++i) {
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
