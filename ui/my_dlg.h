#pragma once
// CMyDlg: the main dialog's logic, free of any toolkit. A front end creates it over its View,
// routes each event to the handler named after it, and does nothing else on its own:
//
//   dialog created            -> OnInitDialog(arguments)
//   close button, Alt+F4      -> OnClose()      (stores the path, then the close guard)
//   Escape                    -> OnCancel()     (ends at once, nothing stored)
//   system/context menu item  -> OnSysCommand(id)
//   buttons                   -> OnSelectFile, OnSelectFolder, OnEncrypt, OnDecrypt, OnOpen
//   files dropped             -> OnDropFiles(paths)
//
// The members and the fields are two copies, brought into step only by UpdateData.
// Handlers run to their end on the caller's thread; a command returns after its result box.
// The caller's thread need not be the window's (the Qt front end runs OnEncrypt and OnDecrypt
// on a thread of their own), but only one handler runs at a time, and nothing else touches
// this object while one does: it holds no lock. CloseGuard and JudgeTarget are held to the
// same rule: they and the commands use the process's one keystream.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "files/commands.h"
#include "files/protect.h"
#include "platform/system.h"
#include "ui/settings_place.h"
#include "ui/view.h"

namespace sorvane::ui {

// The password's length in bytes of CP932 text, the limit of the field and of the exchange.
inline constexpr int kPasswordBytes = 8;
// The about item's command; any command whose value masked with 0xFFF0 equals it opens the box.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// What the close guard finds about the target, before it asks anything.
enum class GuardVerdict {
  kNotChecked,          // empty path or a password that is not 8 bytes
  kProtected,           // the file, or the first file of the tree, has the password
  kFileNotProtected,    // a file without the password's check block
  kFolderNotProtected,  // a tree whose first file lacks it
  kInUse,               // the file is held by another process
  kNothingToJudge,      // a folder with no file
  kCannotJudge,         // a tree in which the sizing walk met a file or folder it could
                        // not open or list (its box named it), or a folder of the tree
                        // could not be listed before a file decided
};

// The password as the cipher takes it: the field's text in CP932, exactly 8 bytes;
// nothing when it has another length or a character without a CP932 form.
[[nodiscard]] std::optional<files::Password> PasswordBytes(const std::string& text);

class CMyDlg : private files::Host {
 public:
  CMyDlg(View& view, platform::System& system);
  // With the settings file's rule of another platform or install (tests).
  CMyDlg(View& view, platform::System& system, SettingsRule settingsRule);

  // With `fromControls` the fields are taken into the members and the password's length is
  // validated (false after the "too long" message); otherwise the members are shown in the
  // fields and the password field limited to 8 bytes.
  bool UpdateData(bool fromControls = true);

  // `arguments` are the command-line arguments after the program's name. Returns true when
  // the front end is to place the focus itself (on the first control in tab order).
  bool OnInitDialog(const std::vector<std::string>& arguments);
  void OnClose();
  void OnCancel();
  // True when the command was the about item's; other commands are left to the front end's
  // default processing.
  bool OnSysCommand(unsigned id);
  void OnEncrypt();
  void OnDecrypt();
  void OnSelectFile();
  void OnSelectFolder();
  void OnDropFiles(const std::vector<std::string>& paths);
  void OnOpen();

  // True when the dialog is to stay open: the target is not protected with the password and
  // the user answered No to the question.
  [[nodiscard]] bool CloseGuard();
  // The guard's check of the members' target and password, without the question.
  [[nodiscard]] GuardVerdict JudgeTarget();

  // The caption of notices: the program file's name without its folder and extension.
  [[nodiscard]] std::string AppName() const;

  std::string m_strSettingsPath;
  std::string m_strFileName;
  std::string m_strPassword;

 private:
  // Validates the input, runs the command and shows its one result box.
  void RunCommand(files::CommandKind command);
  // Focus on the password field and Encrypt as the default button, after a target was chosen;
  // `plain` are the buttons that lose the default look.
  void FocusAfterChoice(std::initializer_list<ControlId> plain);

  // files::Host: the bar, and the boxes of a single file's wrong password and of the size
  // walk's refusal. Failures are not shown one by one: the result box reports the outcome.
  void SetProgress(std::uint32_t position) override;
  void WrongPassword(const std::string& path) override;
  void RefuseSizing(const files::SizingRefusal& refusal) override;

  View& view_;
  platform::System& system_;
  files::Commands commands_;
  SettingsRule settingsRule_;
  // The configuration folders to create before the settings file is written.
  std::vector<std::string> settingsFolders_;
};

}  // namespace sorvane::ui
