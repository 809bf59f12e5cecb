#include "ui/qt/desktop.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "ui/qt/dialog_units.h"

// Resources compiled into a static library are registered only when referenced; this is the
// reference. It must stand outside any namespace.
static void InitSorvaneResources() { Q_INIT_RESOURCE(sorvane5); }

namespace sorvane::ui::qt {

QIcon AppIcon() {
  static const bool registered = (InitSorvaneResources(), true);
  (void)registered;
  QIcon icon;
  for (const int size : {16, 32, 48, 256}) {
    icon.addFile(QStringLiteral(":/sorvane5/icons/sorvane5-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

bool InstallJapaneseQtTexts(QApplication& application) {
  // Dates and sizes in Qt's dialogs follow the same language as their texts.
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  auto* translator = new QTranslator(&application);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                        QStringLiteral("_"), folder)) {
    delete translator;
    return false;
  }
  return QApplication::installTranslator(translator);
}

void ApplyApplicationLook(QApplication& application) {
  QApplication::setFont(DialogFont());
  application.setWindowIcon(AppIcon());
}

}  // namespace sorvane::ui::qt
