#include "ui/win32/main_dialog.h"

#include <algorithm>

#include "platform/win32/wide_text.h"
#include "resources/resource.h"
#include "ui/my_dlg.h"
#include "ui/win32/win32_view.h"

namespace sorvane::ui::win32 {
namespace {

// The logic's identifiers are the template's.
static_assert(IDM_ABOUTBOX == 0x0010);
static_assert(static_cast<int>(ControlId::kFileName) == IDC_FILENAME);
static_assert(static_cast<int>(ControlId::kPassword) == IDC_PASSWORD);
static_assert(static_cast<int>(ControlId::kSelectFile) == IDC_SELECT_FILE);
static_assert(static_cast<int>(ControlId::kSelectFolder) == IDC_SELECT_FOLDER);
static_assert(static_cast<int>(ControlId::kEncrypt) == IDC_ENCRYPT);
static_assert(static_cast<int>(ControlId::kProgress) == IDC_PROGRESS);
static_assert(static_cast<int>(ControlId::kDecrypt) == IDC_DECRYPT);
static_assert(static_cast<int>(ControlId::kOpen) == IDC_OPEN);

const wchar_t* ResourceName(int id) { return MAKEINTRESOURCEW(id); }

// Everything the dialog procedure needs, alive for the whole modal run.
struct MainDialog {
  MainDialog(HINSTANCE module, platform::System& system, const std::vector<std::string>& args)
      : view(module),
        logic(view, system),
        arguments(args),
        instance(module),
        icon(LoadIconW(module, ResourceName(IDR_MAINFRAME))) {}

  Win32View view;
  CMyDlg logic;
  const std::vector<std::string>& arguments;
  HINSTANCE instance;
  // IDR_MAINFRAME at the system's standard icon size; a shared resource, never destroyed.
  HICON icon;
};

// Appends a separator and the about item to the system menu, when the window has a system
// menu and the item's text is there.
void AddAboutItem(HWND window, HINSTANCE instance) {
  const HMENU menu = GetSystemMenu(window, FALSE);
  if (menu == nullptr) return;
  wchar_t text[256] = {};
  if (LoadStringW(instance, IDS_ABOUTBOX, text, static_cast<int>(std::size(text))) <= 0) return;
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, text);
}

BOOL OnInitDialog(HWND window, MainDialog& dialog) {
  dialog.view.Attach(window);
  // The template gives no position: the dialog opens centred on the screen.
  CenterWindow(window, nullptr);
  AddAboutItem(window, dialog.instance);
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(dialog.icon));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(dialog.icon));
  DragAcceptFiles(window, TRUE);
  // TRUE lets the dialog manager focus the first control in tab order; FALSE when the
  // logic has placed the focus itself.
  return dialog.logic.OnInitDialog(dialog.arguments) ? TRUE : FALSE;
}

// While minimised: the icon drawn centred over the erased background.
bool OnPaint(HWND window, const MainDialog& dialog) {
  if (!IsIconic(window)) return false;
  PAINTSTRUCT paint;
  const HDC context = BeginPaint(window, &paint);
  SendMessageW(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(context), 0);
  RECT client;
  GetClientRect(window, &client);
  const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(context, x, y, dialog.icon);
  EndPaint(window, &paint);
  return true;
}

// The first dropped item; further items are ignored.
void OnDropFiles(HDROP drop, MainDialog& dialog) {
  std::vector<std::string> paths;
  if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    path.resize(DragQueryFileW(drop, 0, path.data(), length + 1));
    paths.push_back(platform::win32::Narrow(path));
  }
  DragFinish(drop);
  dialog.logic.OnDropFiles(paths);
}

// Button clicks, the password field's changes, and the dialog manager's IDOK and IDCANCEL.
bool OnCommand(int id, int code, MainDialog& dialog) {
  CMyDlg& logic = dialog.logic;
  if (id == IDC_PASSWORD) {
    if (code == EN_UPDATE || code == EN_CHANGE) dialog.view.KeepPasswordWithinLimit();
    return false;
  }
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_SELECT_FILE:
      logic.OnSelectFile();
      return true;
    case IDC_SELECT_FOLDER:
      logic.OnSelectFolder();
      return true;
    case IDC_ENCRYPT:
      logic.OnEncrypt();
      return true;
    case IDC_DECRYPT:
      logic.OnDecrypt();
      return true;
    case IDC_OPEN:
      logic.OnOpen();
      return true;
    case IDCANCEL:
      // Escape: ends at once, without storing the path and without the close guard.
      logic.OnCancel();
      return true;
    case IDOK:
      // No control bears IDOK; if it arrives anyway, the dialog base's handling: take the
      // fields and end when they are valid.
      if (logic.UpdateData(true)) dialog.view.EndDialog();
      return true;
    default:
      return false;
  }
}

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    return OnInitDialog(window, *reinterpret_cast<MainDialog*>(lParam));
  }
  auto* dialog = reinterpret_cast<MainDialog*>(GetWindowLongPtrW(window, DWLP_USER));
  if (dialog == nullptr) return FALSE;

  switch (message) {
    case WM_SYSCOMMAND:
      // The about item; every other command (Close among them) goes to default processing.
      return dialog->logic.OnSysCommand(static_cast<unsigned>(wParam)) ? TRUE : FALSE;
    case WM_PAINT:
      return OnPaint(window, *dialog) ? TRUE : FALSE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(dialog->icon);
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wParam), *dialog);
      return TRUE;
    case WM_CLOSE:
      // Stores the path, then the close guard; the dialog ends through View::EndDialog
      // unless the guard keeps it open.
      dialog->logic.OnClose();
      return TRUE;
    case WM_COMMAND:
      return OnCommand(LOWORD(wParam), HIWORD(wParam), *dialog) ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK AboutBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CenterWindow(window, GetWindow(window, GW_OWNER));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(window, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void RunMainDialog(HINSTANCE instance, platform::System& system,
                   const std::vector<std::string>& arguments) {
  MainDialog dialog(instance, system, arguments);
  // The end code is not examined.
  (void)DialogBoxParamW(instance, ResourceName(IDD_MAIN_DIALOG), nullptr, MainDialogProc,
                        reinterpret_cast<LPARAM>(&dialog));
}

void RunAboutBox(HINSTANCE instance, HWND owner) {
  (void)DialogBoxParamW(instance, ResourceName(IDD_ABOUTBOX), owner, AboutBoxProc, 0);
}

void CenterWindow(HWND window, HWND over) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(over != nullptr ? over : window, MONITOR_DEFAULTTOPRIMARY),
                  &monitor);
  const RECT area = monitor.rcWork;
  RECT target = area;
  if (over != nullptr) GetWindowRect(over, &target);
  RECT self;
  GetWindowRect(window, &self);
  const int width = self.right - self.left;
  const int height = self.bottom - self.top;
  int x = target.left + (target.right - target.left - width) / 2;
  int y = target.top + (target.bottom - target.top - height) / 2;
  x = std::max(static_cast<int>(area.left), std::min(x, static_cast<int>(area.right) - width));
  y = std::max(static_cast<int>(area.top), std::min(y, static_cast<int>(area.bottom) - height));
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace sorvane::ui::win32
