#pragma once
// The password field's cases, one table for every front end: the toolkit-free fit
// (tests/ui/password_fit_test.cpp, also run under Wine with the Windows code page conversion)
// and the Qt field driven by keys, an input method, paste and setText
// (tests/qt/password_field_test.cpp).

#include <ostream>
#include <string>

namespace sorvane::test {

enum class Change {
  kInsert,   // the text is typed, committed or pasted at the cursor
  kReplace,  // the field's whole text is set (the cursor ends at its end in Qt, at 0 in Win32)
};

struct PasswordFitCase {
  const char* name;
  Change change = Change::kInsert;
  std::u16string before{};  // the field's text first
  int cursor = -1;          // where the new text goes in; -1 at the end
  std::u16string input{};
  std::u16string fitted{};  // the field's text after the fit
  int caret = -1;           // the cursor after an insertion; -1 at the end of `fitted`
};

inline void PrintTo(const PasswordFitCase& c, std::ostream* out) { *out << c.name; }

// At most 8 bytes of CP932: the ninth byte is refused, a double-byte character is never split,
// characters without a CP932 form are dropped, and a long text keeps as much of its head as fits.
inline const PasswordFitCase kPasswordFitCases[] = {
    {.name = "Fits", .input = u"abc", .fitted = u"abc"},
    {.name = "AsciiFillsEighthByte", .before = u"abcdefg", .input = u"h", .fitted = u"abcdefgh"},
    {.name = "NinthByteRefused", .input = u"abcdefghij", .fitted = u"abcdefgh"},
    {.name = "TypedIntoFullField",
     .before = u"abcdefgh",
     .cursor = 2,
     .input = u"X",
     .fitted = u"abcdefgh",
     .caret = 2},
    {.name = "InsertedInMiddleKeepsItsHead",
     .before = u"abcdefg",
     .cursor = 2,
     .input = u"XYZ",
     .fitted = u"abXcdefg",
     .caret = 3},
    {.name = "FourKanjiFit", .input = u"漢字漢字", .fitted = u"漢字漢字"},
    {.name = "KanjiCutAfterFour", .input = u"暗号化復号化", .fitted = u"暗号化復"},
    {.name = "HalfWidthKanaCountOne", .input = u"ｱｲｳｴｵｶｷｸｹ", .fitted = u"ｱｲｳｴｵｶｷｸ"},
    {.name = "KanjiNotSplitAtSeventhByte",
     .before = u"abcdefg",
     .input = u"暗",
     .fitted = u"abcdefg"},
    {.name = "KanjiAtOddRoom", .before = u"abcde", .input = u"暗号", .fitted = u"abcde暗"},
    {.name = "WordAfterText", .before = u"ab", .input = u"暗号化完了", .fitted = u"ab暗号化"},
    {.name = "LongKatakana", .input = u"パスワード12", .fitted = u"パスワー"},
    {.name = "AccentDropped",
     .before = u"ab",
     .cursor = 1,
     .input = u"é",
     .fitted = u"ab",
     .caret = 1},
    {.name = "HangulDropped", .input = u"한a", .fitted = u"a"},
    {.name = "EmojiDroppedWhole", .before = u"abc", .input = u"😀d", .fitted = u"abcd"},
    {.name = "EmojiInMiddleDropped",
     .before = u"ab",
     .cursor = 1,
     .input = u"😀",
     .fitted = u"ab",
     .caret = 1},
    {.name = "SetLong", .change = Change::kReplace, .input = u"0123456789", .fitted = u"01234567"},
    {.name = "SetMixed", .change = Change::kReplace, .input = u"ab暗号化cd", .fitted = u"ab暗号化"},
    {.name = "SetReplacesFull",
     .change = Change::kReplace,
     .before = u"abcdefgh",
     .input = u"xyzabcdefgh",
     .fitted = u"xyzabcde"},
    {.name = "SetEmoji", .change = Change::kReplace, .input = u"ab😀cd", .fitted = u"abcd"},
    {.name = "SetLoneSurrogate",
     .change = Change::kReplace,
     .input = std::u16string(u"a") + char16_t{0xD800} + u"b",
     .fitted = u"ab"},
};

}  // namespace sorvane::test
