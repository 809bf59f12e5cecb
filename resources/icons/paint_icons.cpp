// Paints the program's icon into the PNG files sorvane5-16/32/48/256.png of the folder given
// as the only argument. The shapes are those of sorvane5.svg, on its 256 x 256 canvas.
// Run through the build target sorvane5_icons, which rewrites resources/icons.

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <cstdio>

namespace {

// Shapes are drawn in order, each over the last: background, page, fold, shackle, then the lock
// body, which hides the shackle's lower ends and carries the keyhole.
void PaintIcon(QPainter& painter) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x1f, 0x4e, 0x8c));
  painter.drawRoundedRect(QRectF(16, 16, 224, 224), 40, 40);

  QPainterPath page;
  page.moveTo(72, 40);
  page.lineTo(156, 40);
  page.lineTo(196, 80);
  page.lineTo(196, 216);
  page.lineTo(72, 216);
  page.closeSubpath();
  painter.setBrush(Qt::white);
  painter.drawPath(page);

  QPainterPath fold;
  fold.moveTo(156, 40);
  fold.lineTo(156, 80);
  fold.lineTo(196, 80);
  fold.closeSubpath();
  painter.setBrush(QColor(0xc9, 0xd6, 0xe8));
  painter.drawPath(fold);

  QPainterPath shackle;
  shackle.moveTo(110, 142);
  shackle.lineTo(110, 122);
  // The arc starts at 180 degrees and sweeps -180, so it runs from (110, 122) over the top (134,
  // 98) to (158, 122), a half circle of radius 24.
  shackle.arcTo(QRectF(110, 98, 48, 48), 180, -180);
  shackle.lineTo(158, 142);
  painter.setBrush(Qt::NoBrush);
  // Flat caps end the stroke exactly at y = 142, inside the lock body, which starts at y = 140.
  painter.setPen(QPen(QColor(0xe0, 0xa5, 0x26), 12, Qt::SolidLine, Qt::FlatCap));
  painter.drawPath(shackle);

  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xf2, 0xb6, 0x32));
  painter.drawRoundedRect(QRectF(96, 140, 76, 60), 8, 8);
  painter.setBrush(QColor(0x1f, 0x4e, 0x8c));
  painter.drawEllipse(QPointF(134, 163), 8, 8);
  painter.drawRect(QRectF(130, 166, 8, 20));
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: paint_icons OUTPUT_FOLDER\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  for (const int size : {16, 32, 48, 256}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // The transparent fill keeps the pixels outside the rounded corners clear.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // PaintIcon works in 256-unit coordinates; for 16 pixels the factor is 0.0625, so the 224-unit
    // background becomes 14 pixels.
    painter.scale(size / 256.0, size / 256.0);
    PaintIcon(painter);
    // Painting ends before the image is saved.
    painter.end();
    const QString file = folder.filePath(QStringLiteral("sorvane5-%1.png").arg(size));
    // A failed write returns 1, unlike the usage error's 2.
    if (!image.save(file, "PNG")) {
      std::fprintf(stderr, "paint_icons: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
