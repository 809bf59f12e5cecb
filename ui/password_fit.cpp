/*
 * Measures text in CP932 bytes through platform::Utf8ToCp932 and trims an edit field's UTF-16 text
 * to a byte limit. FitToCp932Limit first has Split break the text into whole characters, each with
 * its CP932 length, and turn the caret from UTF-16 units into a count of characters. It then drops
 * characters without a CP932 form, removes characters before the caret until the total fits, and
 * rebuilds the text and caret. Cp932CharBytes gets a single code point's length by encoding it
 * with Utf8Of and converting that.
 */
#include "ui/password_fit.h"

#include <optional>
#include <vector>

#include "platform/codepage.h"

namespace sorvane::ui {
namespace {

// One character of the text: its UTF-16 units and its CP932 length (0: no form).
struct Character {
  std::u16string units;
  int bytes = 0;
};

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Splits the text into characters; `caretIndex` becomes the number of whole characters
// before the caret (a caret inside a surrogate pair counts the pair as before it).
std::vector<Character> Split(std::u16string_view text, std::size_t caret, std::size_t& caretIndex) {
  std::vector<Character> characters;
  caretIndex = 0;
  for (std::size_t at = 0; at < text.size();) {
    Character character;
    std::size_t length = 1;
    char32_t codePoint = text[at];
    if (IsHighSurrogate(text[at]) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
      length = 2;
      // Joins a surrogate pair into one code point, e.g. D83D DE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600.
      codePoint = 0x10000 + ((char32_t{text[at]} - 0xD800) << 10) + (text[at + 1] - 0xDC00);
    }
    character.units = std::u16string(text.substr(at, length));
    // A high surrogate without a following low one, or a low surrogate on its own, gets 0 bytes,
    // so the next pass drops it as having no form.
    const bool lone = IsHighSurrogate(text[at]) ? length == 1 : IsLowSurrogate(text[at]);
    character.bytes = lone ? 0 : Cp932CharBytes(codePoint);
    characters.push_back(std::move(character));
    // Counts each character that starts before the caret, so a caret between the two units of a
    // pair counts that pair.
    if (at < caret) caretIndex = characters.size();
    at += length;
  }
  return characters;
}

}  // namespace

int Cp932CharBytes(char32_t codePoint) {
  const std::optional<std::string> cp932 = platform::Utf8ToCp932(Utf8Of(codePoint));
  return cp932 ? static_cast<int>(cp932->size()) : 0;
}

int Cp932Length(std::string_view utf8) {
  const std::optional<std::string> cp932 = platform::Utf8ToCp932(utf8);
  return cp932 ? static_cast<int>(cp932->size()) : -1;
}

FittedText FitToCp932Limit(std::u16string_view text, std::size_t caret, int limitBytes) {
  std::size_t caretIndex = 0;
  std::vector<Character> characters = Split(text, caret, caretIndex);
  bool changed = false;

  // Characters that CP932 cannot write go first.
  for (std::size_t i = characters.size(); i-- > 0;) {
    if (characters[i].bytes != 0) continue;
    characters.erase(characters.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < caretIndex) --caretIndex;
    changed = true;
  }

  int total = 0;
  for (const Character& character : characters) total += character.bytes;
  while (total > limitBytes && !characters.empty()) {
    // Takes the character just before the caret and moves the caret back over it, e.g. limit 8
    // with seven one-byte characters and a two-byte one typed last: total 9, and the two-byte one
    // goes, leaving 7.
    const std::size_t drop = caretIndex > 0 ? --caretIndex : characters.size() - 1;
    total -= characters[drop].bytes;
    characters.erase(characters.begin() + static_cast<std::ptrdiff_t>(drop));
    changed = true;
  }

  FittedText fitted;
  fitted.changed = changed;
  // Nothing removed: the text and caret come back exactly as given, even a caret inside a pair.
  if (!changed) {
    fitted.text = std::u16string(text);
    fitted.caret = caret;
    return fitted;
  }
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (i == caretIndex) fitted.caret = fitted.text.size();
    fitted.text += characters[i].units;
  }
  // A caret after the last remaining character stays at the end.
  if (caretIndex >= characters.size()) fitted.caret = fitted.text.size();
  return fitted;
}

}  // namespace sorvane::ui
