#pragma once
// What the dialog's logic needs of a toolkit. A front end (Qt, Win32) implements
// this and nothing more: every decision is made by CMyDlg.
//
// Threads: the logic calls its View from one thread at a time, but that thread need not be
// the window's: a front end may run a command on a thread of its own (the Qt one does). A
// View then does each call's work on the window's thread and returns once it is done (a box
// or a picker once dismissed), so to the logic every call behaves as if made there. The one
// exception is SetProgressPos, which may return before the bar shows the position; the bar
// still takes every position it is given, in order.

#include <cstdint>
#include <optional>
#include <string>

namespace sorvane::ui {

// Controls of the main dialog, numbered as in the dialog template.
enum class ControlId {
  kFileName = 1000,
  kPassword = 1001,
  kSelectFile = 1002,
  kSelectFolder = 1003,
  kEncrypt = 1004,
  kProgress = 1005,
  kDecrypt = 1006,
  kOpen = 1008,
};

enum class ButtonStyle { kPlain, kDefault };

// The kinds of message box. Each fixes buttons and icon; the caption is passed along.
enum class BoxKind {
  kError,     // OK, error icon
  kPlain,     // OK, no icon
  kQuestion,  // Yes and No (Yes the default), no icon
  kNotice,    // OK, no icon
  kWarning,   // OK, exclamation icon: the exchange's own "too long" message
};

enum class Answer { kOk, kYes, kNo };

class View {
 public:
  virtual ~View() = default;

  // The text a field shows (kFileName or kPassword), as UTF-8.
  [[nodiscard]] virtual std::string FieldText(ControlId field) = 0;
  virtual void SetFieldText(ControlId field, const std::string& text) = 0;
  // The password field accepts no more than `bytes` bytes of CP932 text.
  virtual void SetPasswordLimit(int bytes) = 0;
  virtual void SetFocus(ControlId control) = 0;
  // Gives a push button the plain or the default look (and Enter's default action).
  virtual void SetButtonStyle(ControlId button, ButtonStyle style) = 0;
  // A modal box owned by the dialog; returns once dismissed.
  virtual Answer MessageBox(BoxKind kind, const std::string& text, const std::string& caption) = 0;
  virtual void SetProgressRange(int low, int high) = 0;
  // The position may lie outside the range; the bar shows it clamped.
  virtual void SetProgressPos(std::uint32_t position) = 0;
  // A modal picker for opening one file, starting at `initialPath`; nothing when cancelled.
  [[nodiscard]] virtual std::optional<std::string> PickFile(const std::string& initialPath) = 0;
  // A modal folder browser opening on `initialPath`; nothing when cancelled or when the
  // chosen item has no file-system path.
  [[nodiscard]] virtual std::optional<std::string> BrowseForFolder(const std::string& initialPath,
                                                                   const std::string& title) = 0;
  // Hands the path to the desktop's open action without waiting; failures are not reported.
  virtual void ShellOpen(const std::string& path) = 0;
  // The about box, modal.
  virtual void ShowAbout() = 0;
  // Ends the dialog (and so the program).
  virtual void EndDialog() = 0;
};

}  // namespace sorvane::ui
