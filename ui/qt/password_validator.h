#pragma once
// The password field's byte limit: the field's text, written in CP932, never exceeds the limit.

#include <QValidator>

namespace sorvane::ui::qt {

// Keeps a line edit's text within `limit` bytes of CP932 and free of characters that CP932
// cannot write; the cut itself is ui::FitToCp932Limit, shared with the Win32 field. Whatever
// brings new text into the field (typing, an input method's commit, paste, setText) ends with
// the cursor right after that text, so the cut is made there: typing into a full field is
// refused, and a paste or setText keeps as much of its head as fits, without ever splitting a
// double-byte character.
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

 private:
  int limit_;
};

}  // namespace sorvane::ui::qt
