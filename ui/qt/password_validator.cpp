#include "ui/qt/password_validator.h"

#include <QString>
#include <vector>

#include "platform/codepage.h"

namespace sorvane::ui::qt {
namespace {

// One character of the text: where it stands (UTF-16 units) and its CP932 length.
struct Piece {
  qsizetype start = 0;
  qsizetype units = 0;
  int bytes = 0;
};

std::vector<Piece> SplitIntoPieces(const QString& text) {
  std::vector<Piece> pieces;
  for (qsizetype i = 0; i < text.size();) {
    const QChar unit = text.at(i);
    Piece piece{i, 1, 0};
    char32_t codePoint = unit.unicode();
    if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      codePoint = QChar::surrogateToUcs4(unit, text.at(i + 1));
      piece.units = 2;
    }
    // A lone surrogate is no character at all; CharBytes gives it 0 so it is dropped.
    piece.bytes =
        unit.isSurrogate() && piece.units == 1 ? 0 : Cp932LimitValidator::CharBytes(codePoint);
    pieces.push_back(piece);
    i += piece.units;
  }
  return pieces;
}

}  // namespace

Cp932LimitValidator::Cp932LimitValidator(int limitBytes, QObject* parent)
    : QValidator(parent), limit_(limitBytes) {}

void Cp932LimitValidator::SetLimit(int limitBytes) {
  if (limitBytes == limit_) return;
  limit_ = limitBytes;
  emit changed();
}

int Cp932LimitValidator::CharBytes(char32_t codePoint) {
  if (codePoint < 0x80) return 1;
  const QString one = QString::fromUcs4(&codePoint, 1);
  const QByteArray utf8 = one.toUtf8();
  const auto cp932 = platform::Utf8ToCp932(std::string_view(utf8.constData(), utf8.size()));
  if (!cp932 || cp932->empty()) return 0;
  return static_cast<int>(cp932->size());
}

QValidator::State Cp932LimitValidator::validate(QString& input, int& pos) const {
  std::vector<Piece> pieces = SplitIntoPieces(input);
  const qsizetype cursor = pos;

  // Which pieces stay, and how many bytes they make.
  std::vector<bool> keep(pieces.size());
  int total = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    keep[i] = pieces[i].bytes > 0;
    if (keep[i]) total += pieces[i].bytes;
  }

  // Too long: remove the characters that stand just before the cursor, the newest text;
  // with nothing left before the cursor, cut the tail.
  std::size_t before = 0;  // pieces that end at or before the cursor
  while (before < pieces.size() && pieces[before].start + pieces[before].units <= cursor) {
    ++before;
  }
  for (std::size_t i = before; total > limit_ && i > 0; --i) {
    if (keep[i - 1]) {
      keep[i - 1] = false;
      total -= pieces[i - 1].bytes;
    }
  }
  for (std::size_t i = pieces.size(); total > limit_ && i > before; --i) {
    if (keep[i - 1]) {
      keep[i - 1] = false;
      total -= pieces[i - 1].bytes;
    }
  }

  QString kept;
  int keptPos = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!keep[i]) continue;
    kept += input.mid(pieces[i].start, pieces[i].units);
    if (i < before) keptPos += static_cast<int>(pieces[i].units);
  }
  if (kept != input) {
    input = kept;
    pos = keptPos;
  }
  return Acceptable;
}

void Cp932LimitValidator::fixup(QString& input) const {
  int pos = static_cast<int>(input.size());
  validate(input, pos);
}

}  // namespace sorvane::ui::qt
