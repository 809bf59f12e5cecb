// The password field of the real dialog keeps at most 8 bytes of CP932 text, whatever brings
// the text in, and never splits a double-byte character: the cases of the shared table
// (tests/ui/password_fit_cases.h) through each way text reaches the field.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include "platform/codepage.h"
#include "qt_support.h"
#include "tests/ui/password_fit_cases.h"
#include "ui/password_fit.h"

namespace sorvane::test {
namespace {

enum class Route { kKeys, kInputMethod, kPaste, kSetText };

// Sends each character as the key event a keyboard or a simple input method gives.
void TypeKeys(QLineEdit* edit, const QString& text) {
  for (int i = 0; i < text.size(); ++i) {
    const int units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text.mid(i, units), Qt::NoModifier);
    i += units - 1;
  }
}

QString Qt16(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

void Bring(QLineEdit* edit, Route route, const QString& text) {
  switch (route) {
    case Route::kKeys:
      TypeKeys(edit, text);
      break;
    case Route::kInputMethod: {
      QInputMethodEvent commit;
      commit.setCommitString(text);
      QApplication::sendEvent(edit, &commit);
      break;
    }
    case Route::kPaste:
      QGuiApplication::clipboard()->setText(text);
      edit->paste();
      break;
    case Route::kSetText:
      edit->setText(text);
      break;
  }
}

// Every insertion of the shared table through keys, an input method and paste, and every set
// text through setText.
struct RoutedCase {
  PasswordFitCase fit;
  Route route;
};

void PrintTo(const RoutedCase& c, std::ostream* out) { *out << c.fit.name; }

std::vector<RoutedCase> RoutedCases() {
  std::vector<RoutedCase> cases;
  for (const PasswordFitCase& fit : kPasswordFitCases) {
    if (fit.change == Change::kReplace) {
      cases.push_back({fit, Route::kSetText});
      continue;
    }
    for (Route route : {Route::kKeys, Route::kInputMethod, Route::kPaste}) {
      cases.push_back({fit, route});
    }
  }
  return cases;
}

class PasswordLimit : public ::testing::TestWithParam<RoutedCase> {};

TEST_P(PasswordLimit, KeepsWholeCharactersWithinEightBytes) {
  const PasswordFitCase& c = GetParam().fit;
  SandboxedDialog dialog;
  dialog->Start({});
  QLineEdit* edit = dialog->PasswordEdit();
  edit->setText(Qt16(c.before));
  if (c.cursor >= 0) edit->setCursorPosition(c.cursor);

  Bring(edit, GetParam().route, Qt16(c.input));

  const QString fitted = Qt16(c.fitted);
  EXPECT_EQ(edit->text(), fitted);
  EXPECT_EQ(edit->cursorPosition(),
            c.caret < 0 || c.change == Change::kReplace ? fitted.size() : c.caret);
  const auto cp932 = platform::Utf8ToCp932(edit->text().toStdString());
  ASSERT_TRUE(cp932.has_value());
  EXPECT_LE(cp932->size(), 8u);
}

std::string RoutedCaseName(const ::testing::TestParamInfo<RoutedCase>& info) {
  static const char* const kRouteNames[] = {"Keys", "InputMethod", "Paste", "SetText"};
  return std::string(info.param.fit.name) + "_" + kRouteNames[static_cast<int>(info.param.route)];
}

INSTANTIATE_TEST_SUITE_P(Routes, PasswordLimit, ::testing::ValuesIn(RoutedCases()), RoutedCaseName);

TEST(PasswordField, IsMaskedAndReachesTheLogicAsTyped) {
  SandboxedDialog dialog;
  dialog->Start({});
  QLineEdit* edit = dialog->PasswordEdit();
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  TypeKeys(edit, QString::fromUtf8("ﾊﾟｽ暗号a"));
  ASSERT_TRUE(dialog->Logic().UpdateData(true));
  EXPECT_EQ(dialog->Logic().m_strPassword, "ﾊﾟｽ暗号a");
  EXPECT_EQ(ui::Cp932Length(dialog->Logic().m_strPassword), 8);
}

}  // namespace
}  // namespace sorvane::test
