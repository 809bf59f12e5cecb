#pragma once
// The Win32 main dialog: the dialog procedure that routes the window's messages to the
// dialog's logic (CMyDlg), and the about box. The procedure decides nothing itself.

#include <string>
#include <vector>

#include "platform/system.h"
#include "ui/win32/windows_api.h"

namespace sorvane::ui::win32 {

// Runs the main dialog (IDD_MAIN_DIALOG) modally until it ends. `arguments` are the
// command-line arguments after the program's name, as UTF-8.
void RunMainDialog(HINSTANCE instance, platform::System& system,
                   const std::vector<std::string>& arguments);

// Runs the about box (IDD_ABOUTBOX) modally over `owner`.
void RunAboutBox(HINSTANCE instance, HWND owner);

// Centres a window over `over`, or over the work area of its monitor when `over` is null,
// kept inside that work area.
void CenterWindow(HWND window, HWND over);

}  // namespace sorvane::ui::win32
