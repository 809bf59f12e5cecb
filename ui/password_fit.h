#pragma once
// The password field's byte limit, free of any toolkit: the field's text, written in CP932,
// never exceeds the limit and never holds a character that CP932 cannot write. The Qt
// validator and the Win32 edit field are thin adapters over FitToCp932Limit, and the dialog's
// length check uses Cp932Length, so every front end counts a password the same way.

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvane::ui {

struct FittedText {
  std::u16string text;
  std::size_t caret = 0;  // in UTF-16 units
  bool changed = false;
};

// Repairs an edit field's text after a change. Whatever brought the new text in (typing, an
// input method, a paste, a set text) leaves the caret right after it, so the cut is made
// there: characters without a CP932 form (and unpaired surrogates) are dropped, and while the
// text is too long the whole character just before the caret is removed, then the one before
// it, and so on (from the end when the caret reaches the start). A double-byte character is
// never split. Text that already fits comes back unchanged.
[[nodiscard]] FittedText FitToCp932Limit(std::u16string_view text, std::size_t caret,
                                         int limitBytes);

// The CP932 length of one code point: 1 or 2, or 0 when CP932 has no form for it.
[[nodiscard]] int Cp932CharBytes(char32_t codePoint);

// The length of a UTF-8 text in CP932 bytes, or -1 when a character has no CP932 form.
[[nodiscard]] int Cp932Length(std::string_view utf8);

}  // namespace sorvane::ui
