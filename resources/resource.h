// Identifiers of the Windows program's resources, shared by the resource script sorvane5.rc
// and the Win32 front end (ui/win32). Plain macros, so that the resource compiler reads them.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_MAIN_DIALOG 102
#define IDR_MAINFRAME 128

#define IDC_FILENAME 1000
#define IDC_PASSWORD 1001
#define IDC_SELECT_FILE 1002
#define IDC_SELECT_FOLDER 1003
#define IDC_ENCRYPT 1004
#define IDC_PROGRESS 1005
#define IDC_DECRYPT 1006
#define IDC_OPEN 1008

// The system-menu command of the about item. C++ takes it from ui/my_dlg.h
// (sorvane::ui::IDM_ABOUTBOX), whose constant of the same name a macro would break.
#if defined(RC_INVOKED) || !defined(__cplusplus)
#define IDM_ABOUTBOX 0x0010
#endif

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
