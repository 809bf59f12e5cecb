#pragma once
// The password field's byte limit: the field's text, written in CP932, never exceeds the limit.

#include <QValidator>

namespace sorvane::ui::qt {

// Keeps a line edit's text within `limit` bytes of CP932 and free of characters that CP932
// cannot write. Whatever brings new text into the field (typing, an input method's commit,
// paste, setText) ends with the cursor right after that text, so the validator cuts there:
// characters without a CP932 form are dropped, and while the text is too long the whole
// character just before the cursor is removed (then the one before it, and so on). Typing
// into a full field is therefore refused, and a paste or setText keeps as much of its head
// as fits, without ever splitting a double-byte character.
//
// It never answers Invalid: it returns the repaired text as Acceptable, because QLineEdit
// does not undo a rejected setText.
class Cp932LimitValidator final : public QValidator {
  Q_OBJECT

 public:
  explicit Cp932LimitValidator(int limitBytes, QObject* parent = nullptr);

  void SetLimit(int limitBytes);

  State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;

  // The CP932 length of one code point: 1 or 2, or 0 when CP932 has no form for it.
  [[nodiscard]] static int CharBytes(char32_t codePoint);

 private:
  int limit_;
};

}  // namespace sorvane::ui::qt
