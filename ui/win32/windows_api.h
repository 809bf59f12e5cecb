#pragma once
// The Windows headers as the Win32 front end uses them. windows.h defines MessageBox as a
// macro (MessageBoxW), which would rename View::MessageBox in every file that sees it; the
// macro is removed here, and the front end calls MessageBoxW by its own name.

#include <windows.h>
// The other Windows headers follow windows.h.
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#undef MessageBox
