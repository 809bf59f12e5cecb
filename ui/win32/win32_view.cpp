#include "ui/win32/win32_view.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/win32/wide_text.h"
#include "resources/texts.h"
#include "ui/password_fit.h"
#include "ui/win32/main_dialog.h"

namespace sorvane::ui::win32 {
namespace {

using platform::win32::Narrow;

// Text for a Win32 call. Text that is not valid UTF-8 (which the logic never produces) is
// shown as nothing rather than guessed at.
std::wstring Wide(const std::string& utf8) {
  return platform::win32::Widen(utf8).value_or(std::wstring());
}

// The text of a window, as UTF-16.
std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}

// Overwrites a buffer that held password text before it is released.
void Wipe(std::wstring& text) {
  if (!text.empty()) SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
}
void Wipe(std::u16string& text) {
  if (!text.empty()) SecureZeroMemory(text.data(), text.size() * sizeof(char16_t));
}

// Lets pending paint messages through, so that the bar is drawn while a command runs on
// this thread. Input stays queued: the command's handler is not re-entered.
void PumpPaintMessages() {
  MSG message;
  // A bound on the rounds, in case some window keeps an update region it never validates.
  for (int round = 0; round < 64 && PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE);
       ++round) {
    DispatchMessageW(&message);
  }
}

// The folder browser opens on the current path once it is shown.
int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

// COM for the shell's folder browser, for the life of one browse.
class ComScope {
 public:
  ComScope() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComScope() {
    if (initialised_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool initialised_;
};

}  // namespace

UINT MessageBoxType(BoxKind kind) {
  switch (kind) {
    case BoxKind::kError:
      return MB_OK | MB_ICONERROR;
    case BoxKind::kQuestion:
      return MB_YESNO;
    case BoxKind::kWarning:
      return MB_OK | MB_ICONEXCLAMATION;
    case BoxKind::kPlain:
    case BoxKind::kNotice:
      break;
  }
  return MB_OK;
}

Win32View::Win32View(HINSTANCE instance) : instance_(instance) {}

HWND Win32View::Item(ControlId control) const {
  return GetDlgItem(dialog_, static_cast<int>(control));
}

std::string Win32View::FieldText(ControlId field) {
  std::wstring text = WindowText(Item(field));
  std::string utf8 = Narrow(text);
  Wipe(text);
  return utf8;
}

void Win32View::SetFieldText(ControlId field, const std::string& text) {
  std::wstring wide = Wide(text);
  SetWindowTextW(Item(field), wide.c_str());
  Wipe(wide);
  // The password field repairs itself on the change notice; a text set before the dialog
  // routes notices is repaired here.
  if (field == ControlId::kPassword) KeepPasswordWithinLimit();
}

void Win32View::SetPasswordLimit(int bytes) {
  passwordLimit_ = bytes;
  // Every character takes at least one byte, so the edit's own limit in characters is an
  // outer bound; the byte count is kept by KeepPasswordWithinLimit.
  SendMessageW(Item(ControlId::kPassword), EM_LIMITTEXT, static_cast<WPARAM>(bytes), 0);
  KeepPasswordWithinLimit();
}

void Win32View::KeepPasswordWithinLimit() {
  if (fittingPassword_) return;
  const HWND field = Item(ControlId::kPassword);
  if (field == nullptr) return;
  std::wstring text = WindowText(field);
  DWORD selectionEnd = 0;
  SendMessageW(field, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&selectionEnd));
  std::u16string units(text.begin(), text.end());
  Wipe(text);
  FittedText fitted = FitToCp932Limit(units, selectionEnd, passwordLimit_);
  Wipe(units);
  if (fitted.changed) {
    fittingPassword_ = true;
    std::wstring repaired(fitted.text.begin(), fitted.text.end());
    SetWindowTextW(field, repaired.c_str());
    Wipe(repaired);
    SendMessageW(field, EM_SETSEL, fitted.caret, static_cast<LPARAM>(fitted.caret));
    fittingPassword_ = false;
  }
  Wipe(fitted.text);
}

void Win32View::SetFocus(ControlId control) { ::SetFocus(Item(control)); }

void Win32View::SetButtonStyle(ControlId button, ButtonStyle style) {
  if (style == ButtonStyle::kDefault) {
    // The dialog's default identifier is what Enter in an edit field presses.
    SendMessageW(dialog_, DM_SETDEFID, static_cast<WPARAM>(button), 0);
  }
  const WPARAM look = style == ButtonStyle::kDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
  SendMessageW(Item(button), BM_SETSTYLE, look, TRUE);
}

Answer Win32View::MessageBox(BoxKind kind, const std::string& text, const std::string& caption) {
  switch (MessageBoxW(dialog_, Wide(text).c_str(), Wide(caption).c_str(), MessageBoxType(kind))) {
    case IDYES:
      return Answer::kYes;
    case IDNO:
      return Answer::kNo;
    default:
      return Answer::kOk;
  }
}

void Win32View::SetProgressRange(int low, int high) {
  SendMessageW(Item(ControlId::kProgress), PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void Win32View::SetProgressPos(std::uint32_t position) {
  // The bar clamps a position outside its range itself.
  const WPARAM shown = position > INT_MAX ? INT_MAX : position;
  SendMessageW(Item(ControlId::kProgress), PBM_SETPOS, shown, 0);
  if (shownPosition_ != position) {
    shownPosition_ = position;
    PumpPaintMessages();
  }
}

std::optional<std::string> Win32View::PickFile(const std::string& initialPath) {
  // One file type: its description, a NUL, its pattern, and the list's closing NUL (the
  // string's own terminator).
  std::wstring filter = Wide(texts::kFilterAllFiles);
  filter += L'\0';
  filter += L"*.*";
  filter += L'\0';

  // Room for a long path; the initial name is cut to fit.
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring initial = Wide(initialPath);
  initial.copy(file.data(), std::min(initial.size(), file.size() - 1));

  OPENFILENAMEW options{};
  options.lStructSize = sizeof(options);
  options.hwndOwner = dialog_;
  options.lpstrFilter = filter.c_str();
  options.nFilterIndex = 1;
  options.lpstrFile = file.data();
  options.nMaxFile = static_cast<DWORD>(file.size());
  options.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_LONGNAMES | OFN_EXPLORER;
  if (!GetOpenFileNameW(&options)) {
    // A current path that is no valid file name (a folder with a trailing separator, say)
    // keeps the picker from opening at all; it then opens without an initial name.
    if (CommDlgExtendedError() != FNERR_INVALIDFILENAME || initial.empty()) return std::nullopt;
    file.assign(file.size(), L'\0');
    if (!GetOpenFileNameW(&options)) return std::nullopt;
  }
  return Narrow(file.data());
}

std::optional<std::string> Win32View::BrowseForFolder(const std::string& initialPath,
                                                      const std::string& title) {
  const ComScope com;
  PIDLIST_ABSOLUTE desktop = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(dialog_, CSIDL_DESKTOP, &desktop))) return std::nullopt;

  const std::wstring initial = Wide(initialPath);
  const std::wstring caption = Wide(title);
  std::vector<wchar_t> display(MAX_PATH, L'\0');
  BROWSEINFOW browse{};
  browse.hwndOwner = dialog_;
  browse.pidlRoot = desktop;
  browse.pszDisplayName = display.data();
  browse.lpszTitle = caption.c_str();
  browse.ulFlags = 0;  // the classic tree of folders
  browse.lpfn = BrowseCallback;
  browse.lParam = reinterpret_cast<LPARAM>(initial.c_str());

  std::optional<std::string> chosen;
  if (PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&browse)) {
    std::vector<wchar_t> path(MAX_PATH, L'\0');
    // An item that is no folder on disk has no file-system path: handled as a cancel.
    if (SHGetPathFromIDListW(item, path.data())) chosen = Narrow(path.data());
    CoTaskMemFree(item);
  }
  CoTaskMemFree(desktop);
  return chosen;
}

void Win32View::ShellOpen(const std::string& path) {
  // The result is not examined: a failure of the shell is not reported.
  ShellExecuteW(nullptr, L"open", Wide(path).c_str(), L"", L"", SW_SHOW);
}

void Win32View::ShowAbout() { RunAboutBox(instance_, dialog_); }

void Win32View::EndDialog() { ::EndDialog(dialog_, IDCANCEL); }

}  // namespace sorvane::ui::win32
