/*
 * Keeps the password field within a byte limit counted in CP932. Each edit goes through
 * FitToCp932Limit, whose text and caret replace the input only when it reports a change. The
 * validator then always answers Acceptable, so the fitted text is what the field keeps. SetLimit
 * emits changed() only when the limit really differs.
 */
#include "ui/qt/password_validator.h"

#include <QString>
#include <algorithm>
#include <string>

#include "ui/password_fit.h"

namespace sorvane::ui::qt {

Cp932LimitValidator::Cp932LimitValidator(int limitBytes, QObject* parent)
    : QValidator(parent), limit_(limitBytes) {}

void Cp932LimitValidator::SetLimit(int limitBytes) {
  if (limitBytes == limit_) return;
  limit_ = limitBytes;
  emit changed();
}

QValidator::State Cp932LimitValidator::validate(QString& input, int& pos) const {
  std::u16string units(reinterpret_cast<const char16_t*>(input.utf16()),
                       static_cast<std::size_t>(input.size()));
  const std::size_t caret = static_cast<std::size_t>(std::clamp<qsizetype>(pos, 0, input.size()));
  FittedText fitted = FitToCp932Limit(units, caret, limit_);
  if (fitted.changed) {
    input = QString::fromUtf16(fitted.text.data(), static_cast<qsizetype>(fitted.text.size()));
    pos = static_cast<int>(fitted.caret);
  }
  // The copies held the password: leave nothing of it behind.
  std::fill(units.begin(), units.end(), u'\0');
  std::fill(fitted.text.begin(), fitted.text.end(), u'\0');
  return Acceptable;
}

void Cp932LimitValidator::fixup(QString& input) const {
  // fixup is given no caret, so the end of the text is passed as one.
  int pos = static_cast<int>(input.size());
  validate(input, pos);
}

}  // namespace sorvane::ui::qt
