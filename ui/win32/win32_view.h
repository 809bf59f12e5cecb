#pragma once
// The View of the Win32 dialog: every request of the dialog's logic becomes the matching
// Win32 call on the dialog's controls. It makes no decision of its own; the one thing it
// adds is the password field's CP932 byte limit, which no edit control offers.

#include <cstdint>
#include <optional>
#include <string>

#include "ui/view.h"
#include "ui/win32/windows_api.h"

namespace sorvane::ui::win32 {

class Win32View final : public View {
 public:
  explicit Win32View(HINSTANCE instance);

  // The dialog window whose controls this view drives; set once, on WM_INITDIALOG.
  void Attach(HWND dialog) { dialog_ = dialog; }

  // Repairs the password field after its text changed (EN_UPDATE, EN_CHANGE) so that it
  // holds at most the limit's CP932 bytes and only characters that CP932 can write.
  void KeepPasswordWithinLimit();

  [[nodiscard]] std::string FieldText(ControlId field) override;
  void SetFieldText(ControlId field, const std::string& text) override;
  void SetPasswordLimit(int bytes) override;
  void SetFocus(ControlId control) override;
  void SetButtonStyle(ControlId button, ButtonStyle style) override;
  Answer MessageBox(BoxKind kind, const std::string& text, const std::string& caption) override;
  void SetProgressRange(int low, int high) override;
  void SetProgressPos(std::uint32_t position) override;
  [[nodiscard]] std::optional<std::string> PickFile(const std::string& initialPath) override;
  [[nodiscard]] std::optional<std::string> BrowseForFolder(const std::string& initialPath,
                                                           const std::string& title) override;
  void ShellOpen(const std::string& path) override;
  void ShowAbout() override;
  void EndDialog() override;

 private:
  [[nodiscard]] HWND Item(ControlId control) const;

  HINSTANCE instance_;
  HWND dialog_ = nullptr;
  int passwordLimit_ = 8;
  // Set while the view itself rewrites the password field, whose change notices it ignores.
  bool fittingPassword_ = false;
  // The bar's last position, so that paint messages are pumped only when it moves.
  std::optional<std::uint32_t> shownPosition_;
};

// The type of a message box of the given kind (buttons and icon).
[[nodiscard]] UINT MessageBoxType(BoxKind kind);

}  // namespace sorvane::ui::win32
