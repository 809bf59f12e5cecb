/*
 * Turns dialog units into pixels for a font, by the Windows rules. ForFont measures the font once
 * to get the two bases, and X and Y scale each value by them in integer arithmetic. DialogFont
 * gives the font those bases are usually measured from.
 */
#include "ui/qt/dialog_units.h"

#include <QFontMetrics>
#include <QStringList>

namespace sorvane::ui::qt {
namespace {

// MulDiv(value, numerator, denominator) of Windows: the exact quotient rounded to the nearest
// integer, halves away from zero.
int MulDiv(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  // Negative products are rounded on their absolute value and then negated, so halves go away from
  // zero on both sides: 6 * 3 = 18 over 4 gives (18 + 2) / 4 = 5, and -18 gives -5.
  const long long rounded =
      product >= 0 ? (product + half) / denominator : -((-product + half) / denominator);
  return static_cast<int>(rounded);
}

}  // namespace

DialogUnits DialogUnits::ForFont(const QFont& font) {
  const QFontMetrics metrics(font);
  const int advance = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // An advance of 338 pixels gives 338 / 26 = 13, then (13 + 1) / 2 = 7.
  return DialogUnits((advance / 26 + 1) / 2, metrics.height());
}

int DialogUnits::X(int units) const { return MulDiv(units, baseWidth_, 4); }
int DialogUnits::Y(int units) const { return MulDiv(units, baseHeight_, 8); }

QFont DialogFont() {
  QFont font;
  font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                    QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"),
                    QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic"),
                    QStringLiteral("Droid Sans Japanese")});
  font.setPointSize(9);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}

}  // namespace sorvane::ui::qt
