#pragma once
// What the Qt program sets up once for the whole application: the icon, Qt's own texts in
// Japanese and the Japanese font.

#include <QIcon>

class QApplication;

namespace sorvane::ui::qt {

// The program's icon (16, 32, 48 and 256 pixels), from the resources compiled into the program.
[[nodiscard]] QIcon AppIcon();

// Makes Japanese the default locale, and loads Qt's Japanese translation (qtbase_ja) from Qt's
// translations folder and installs it, so that Qt's own dialogs (the file pickers) speak
// Japanese. False when it cannot be found; the
// program then runs with Qt's English texts in those dialogs.
bool InstallJapaneseQtTexts(QApplication& application);

// The application-wide look: the dialog font for every window and the program's icon.
void ApplyApplicationLook(QApplication& application);

}  // namespace sorvane::ui::qt
