#pragma once
// Dialog units: the dialog templates give every position and size in units of the dialog
// font, and the Windows rules turn them into pixels of that font.

#include <QFont>
#include <QRect>
#include <QSize>

#include "resources/dialog_layout.h"

namespace sorvane::ui::qt {

// The pixel sizes of one horizontal and one vertical dialog-unit base of a font:
//   base width  = (advance of "A".."Z" "a".."z" / 26 + 1) / 2   (integer division)
//   base height = the font's height
// x and width become value * base width / 4, y and height value * base height / 8, each
// rounded to the nearest pixel (halves away from zero), as Windows does.
class DialogUnits {
 public:
  DialogUnits(int baseWidth, int baseHeight) : baseWidth_(baseWidth), baseHeight_(baseHeight) {}
  [[nodiscard]] static DialogUnits ForFont(const QFont& font);

  [[nodiscard]] int BaseWidth() const { return baseWidth_; }
  [[nodiscard]] int BaseHeight() const { return baseHeight_; }

  [[nodiscard]] int X(int units) const;
  [[nodiscard]] int Y(int units) const;
  [[nodiscard]] QSize Size(int width, int height) const { return {X(width), Y(height)}; }
  [[nodiscard]] QRect Rect(int x, int y, int width, int height) const {
    return {X(x), Y(y), X(width), Y(height)};
  }
  [[nodiscard]] QRect Rect(const layout::DialogRect& rect) const {
    return Rect(rect.x, rect.y, rect.width, rect.height);
  }

 private:
  int baseWidth_;
  int baseHeight_;
};

// The dialogs' font: IPA P Gothic at 9 points, falling back to other Japanese fonts.
[[nodiscard]] QFont DialogFont();

}  // namespace sorvane::ui::qt
