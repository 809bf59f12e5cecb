// The password field of the real dialog keeps at most 8 bytes of CP932 text, whatever brings
// the text in, and never splits a double-byte character.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include "platform/codepage.h"
#include "qt_support.h"

namespace sorvane::test {
namespace {

enum class Route { kKeys, kInputMethod, kPaste, kSetText };

struct LimitCase {
  const char* name;
  Route route;
  const char* before;  // the field's text first (set with the cursor at its end)
  int cursor;          // where the new text goes in; -1 at the end
  const char* input;
  const char* expected;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

// Sends each character as the key event a keyboard or a simple input method gives.
void TypeKeys(QLineEdit* edit, const QString& text) {
  for (int i = 0; i < text.size(); ++i) {
    const int units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text.mid(i, units), Qt::NoModifier);
    i += units - 1;
  }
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

class PasswordLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(PasswordLimit, KeepsWholeCharactersWithinEightBytes) {
  const LimitCase& c = GetParam();
  SandboxedDialog dialog;
  dialog->Start({});
  QLineEdit* edit = dialog->PasswordEdit();
  edit->setText(QString::fromUtf8(c.before));
  if (c.cursor >= 0) edit->setCursorPosition(c.cursor);

  Bring(edit, c.route, QString::fromUtf8(c.input));

  EXPECT_EQ(edit->text().toStdString(), c.expected);
  const auto cp932 = platform::Utf8ToCp932(edit->text().toStdString());
  ASSERT_TRUE(cp932.has_value());
  EXPECT_LE(cp932->size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, PasswordLimit,
    ::testing::Values(
        // Typing: the ninth byte is refused, at the end or in the middle.
        LimitCase{"TypedAscii", Route::kKeys, "", -1, "abcdefghij", "abcdefgh"},
        LimitCase{"TypedIntoFullField", Route::kKeys, "abcdefgh", 2, "X", "abcdefgh"},
        LimitCase{"TypedKanji", Route::kKeys, "", -1, "暗号化復号化", "暗号化復"},
        LimitCase{"TypedHalfWidthKana", Route::kKeys, "", -1, "ｱｲｳｴｵｶｷｸｹ", "ｱｲｳｴｵｶｷｸ"},
        LimitCase{"KanjiNotSplitAtSeventhByte", Route::kKeys, "abcdefg", -1, "暗", "abcdefg"},
        LimitCase{"AsciiFillsEighthByte", Route::kKeys, "abcdefg", -1, "h", "abcdefgh"},
        LimitCase{"EmojiRefused", Route::kKeys, "abc", -1, "😀d", "abcd"},
        LimitCase{"HangulRefused", Route::kKeys, "", -1, "한a", "a"},
        // An input method commits a whole word at once.
        LimitCase{"InputMethodWord", Route::kInputMethod, "ab", -1, "暗号化完了", "ab暗号化"},
        // Paste keeps the head of what fits, in the middle as at the end.
        LimitCase{"PasteLong", Route::kPaste, "", -1, "パスワード12", "パスワー"},
        LimitCase{"PasteInMiddle", Route::kPaste, "abcdefg", 2, "XYZ", "abXcdefg"},
        LimitCase{"PasteWithEmoji", Route::kPaste, "", -1, "a😀bc", "abc"},
        LimitCase{"PasteKanjiAtOddRoom", Route::kPaste, "abcde", -1, "暗号", "abcde暗"},
        // setText (the exchange to the field) keeps the head of the text.
        LimitCase{"SetTextLong", Route::kSetText, "", -1, "0123456789", "01234567"},
        LimitCase{"SetTextMixed", Route::kSetText, "", -1, "ab暗号化cd", "ab暗号化"},
        LimitCase{"SetTextReplacesFull", Route::kSetText, "abcdefgh", -1, "xyzabcdefgh",
                  "xyzabcde"},
        LimitCase{"SetTextEmoji", Route::kSetText, "", -1, "ab😀cd", "abcd"}),
    [](const ::testing::TestParamInfo<LimitCase>& test) { return std::string(test.param.name); });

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
