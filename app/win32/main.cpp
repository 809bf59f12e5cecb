// Sorvane５.exe: the Windows dialog program. Shows the main dialog and ends when it ends.

#include "platform/native.h"
#include "platform/win32/command_line.h"
#include "ui/win32/main_dialog.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);

  const auto system = sorvane::platform::MakeNativeSystem();
  sorvane::ui::win32::RunMainDialog(instance, *system,
                                    sorvane::platform::win32::CommandLineArguments());
  return 0;
}
