// sorvane5: the desktop program. Sets up Qt for a Japanese interface, shows the main dialog
// and ends when the dialog ends.

#include <QApplication>
#include <clocale>
#include <string>
#include <vector>

#include "platform/native.h"
#include "ui/qt/desktop.h"
#include "ui/qt/main_dialog.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  sorvane::platform::PrepareProcessLimits();
  // The arguments as given, before Qt takes out the options it knows.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

  QApplication application(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("sorvane5"));
  sorvane::ui::qt::ApplyApplicationLook(application);
  sorvane::ui::qt::InstallJapaneseQtTexts(application);

  const auto system = sorvane::platform::MakeNativeSystem();
  sorvane::ui::qt::MainDialog dialog(*system);
  dialog.Start(arguments);
  if (!dialog.Ended()) dialog.exec();
  return 0;
}
