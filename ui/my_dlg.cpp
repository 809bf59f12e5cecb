#include "ui/my_dlg.h"

#include <algorithm>
#include <string_view>

#include "platform/codepage.h"
#include "platform/profile.h"
#include "resources/fill.h"
#include "resources/texts.h"
#include "ui/command_texts.h"
#include "ui/password_fit.h"

namespace sorvane::ui {
namespace {

// The settings file's section and key.
constexpr const char* kSettingsSection = "Section";
constexpr const char* kSettingsKey = "DefaultFilePath";

// The exchange's "too long" message, with the limit in place of %1.
std::string TooLongMessage(int limit) {
  return texts::Fill(texts::kTooLongFormat, "%1", {std::to_string(limit)});
}

// The program file's name: its full path after the last separator.
std::string ProgramFileName(platform::System& system) {
  const std::string program = system.ProgramPath();
  const std::size_t cut = program.rfind(system.Separator());
  return cut == std::string::npos ? program : program.substr(cut + 1);
}

}  // namespace

std::optional<files::Password> PasswordBytes(const std::string& text) {
  const std::optional<std::string> cp932 = platform::Utf8ToCp932(text);
  if (!cp932 || cp932->size() != files::Password{}.size()) return std::nullopt;
  files::Password password{};
  std::transform(cp932->begin(), cp932->end(), password.begin(),
                 [](char c) { return static_cast<std::uint8_t>(c); });
  return password;
}

CMyDlg::CMyDlg(View& view, platform::System& system) : CMyDlg(view, system, NativeSettingsRule()) {}

CMyDlg::CMyDlg(View& view, platform::System& system, SettingsRule settingsRule)
    : view_(view),
      system_(system),
      commands_(system, *this),
      settingsRule_(std::move(settingsRule)) {}

bool CMyDlg::UpdateData(bool fromControls) {
  if (fromControls) {
    // Both texts are taken before the password's length is compared, so after a failed
    // exchange the members already hold what the fields show.
    m_strFileName = view_.FieldText(ControlId::kFileName);
    m_strPassword = view_.FieldText(ControlId::kPassword);
    // A text without a CP932 form is let through here; the commands and the guard then
    // find it is not 8 bytes.
    if (Cp932Length(m_strPassword) > kPasswordBytes) {
      view_.MessageBox(BoxKind::kWarning, TooLongMessage(kPasswordBytes), AppName());
      view_.SetFocus(ControlId::kPassword);
      return false;
    }
    return true;
  }
  view_.SetFieldText(ControlId::kFileName, m_strFileName);
  view_.SetFieldText(ControlId::kPassword, m_strPassword);
  view_.SetPasswordLimit(kPasswordBytes);
  return true;
}

bool CMyDlg::OnInitDialog(const std::vector<std::string>& arguments) {
  // The base initialisation's first exchange: empty fields, the password field limited.
  UpdateData(false);

  // The first argument, if any, is the target; further ones are ignored.
  m_strFileName = arguments.empty() ? std::string() : arguments.front();
  UpdateData(false);

  // The settings file lies beside the program, whatever the current folder, or for an
  // installed copy in the user's configuration folder (settings_place.h). When neither can
  // be told or the name would not fit the path limit, the settings path stays empty and the
  // path is neither read nor stored.
  m_strSettingsPath.clear();
  settingsFolders_.clear();
  if (std::optional<SettingsPlace> place = FindSettingsPlace(system_, settingsRule_)) {
    if (platform::FitsPathLimit(system_, place->file.size())) {
      m_strSettingsPath = std::move(place->file);
      settingsFolders_ = std::move(place->folders);
    }
  }

  // The stored path only when the command line gave none.
  if (m_strFileName.empty()) {
    if (!m_strSettingsPath.empty()) {
      m_strFileName = platform::ReadProfileString(system_, m_strSettingsPath, kSettingsSection,
                                                  kSettingsKey, "");
    }
    UpdateData(false);
  }

  if (!m_strFileName.empty()) {
    view_.SetFocus(ControlId::kPassword);
    return false;
  }
  return true;
}

void CMyDlg::OnClose() {
  // The result of either step is not examined: a settings file that cannot be written is
  // silently not updated.
  (void)UpdateData(true);
  if (!m_strSettingsPath.empty()) {
    // The configuration folder is made on the first store; one that exists is left as it is,
    // and one that cannot be made shows as the write's silent failure.
    for (const std::string& folder : settingsFolders_) (void)system_.MakeFolder(folder);
    (void)platform::WriteProfileString(system_, m_strSettingsPath, kSettingsSection, kSettingsKey,
                                       m_strFileName);
  }
  if (!CloseGuard()) view_.EndDialog();
}

void CMyDlg::OnCancel() { view_.EndDialog(); }

bool CMyDlg::OnSysCommand(unsigned id) {
  if ((id & 0xFFF0u) != IDM_ABOUTBOX) return false;
  view_.ShowAbout();
  return true;
}

void CMyDlg::OnEncrypt() { RunCommand(files::CommandKind::kProtect); }

void CMyDlg::OnDecrypt() { RunCommand(files::CommandKind::kRestore); }

void CMyDlg::RunCommand(files::CommandKind command) {
  (void)UpdateData(true);
  if (m_strFileName.empty()) {
    view_.MessageBox(BoxKind::kError, texts::kEnterFileName, texts::kCaptionError);
    view_.SetFocus(ControlId::kFileName);
    return;
  }
  const std::optional<files::Password> password = PasswordBytes(m_strPassword);
  if (!password) {
    view_.MessageBox(BoxKind::kError, texts::kEnterPassword8, texts::kCaptionError);
    view_.SetFocus(ControlId::kPassword);
    return;
  }

  view_.SetProgressRange(0, 100);
  view_.SetProgressPos(0);
  // The path as the field gives it: the command follows a link there to what it leads to.
  const files::CommandResult result = commands_.Run(command, m_strFileName, *password);
  const bool done = result.status == files::CommandStatus::kDone;
  view_.MessageBox(done ? BoxKind::kPlain : BoxKind::kError, ResultText(command, result),
                   done ? texts::kCaptionOk : texts::kCaptionError);
  // The bar shows the last position reached until the box is dismissed.
  view_.SetProgressPos(0);
}

bool CMyDlg::CloseGuard() {
  const char* question = nullptr;
  switch (JudgeTarget()) {
    case GuardVerdict::kFileNotProtected:
      question = texts::kFileNotProtected;
      break;
    case GuardVerdict::kFolderNotProtected:
      question = texts::kFolderNotProtected;
      break;
    default:
      return false;
  }
  return view_.MessageBox(BoxKind::kQuestion, question, texts::kCaptionError) == Answer::kNo;
}

GuardVerdict CMyDlg::JudgeTarget() {
  // No exchange here: the caller has just taken the fields into the members.
  const std::optional<files::Password> password = PasswordBytes(m_strPassword);
  if (m_strFileName.empty() || !password) return GuardVerdict::kNotChecked;

  switch (commands_.Judge(m_strFileName, *password)) {
    case files::Judgement::kProtected:
      return GuardVerdict::kProtected;
    case files::Judgement::kFileNotProtected:
      return GuardVerdict::kFileNotProtected;
    case files::Judgement::kFolderNotProtected:
      return GuardVerdict::kFolderNotProtected;
    case files::Judgement::kInUse:
      return GuardVerdict::kInUse;
    case files::Judgement::kNothingToJudge:
      return GuardVerdict::kNothingToJudge;
    case files::Judgement::kCannotJudge:
      return GuardVerdict::kCannotJudge;
  }
  return GuardVerdict::kNothingToJudge;
}

void CMyDlg::OnSelectFile() {
  (void)UpdateData(true);
  const std::optional<std::string> chosen = view_.PickFile(m_strFileName);
  if (!chosen) return;
  m_strFileName = *chosen;
  UpdateData(false);
  FocusAfterChoice({ControlId::kSelectFile});
}

void CMyDlg::OnSelectFolder() {
  (void)UpdateData(true);
  const std::optional<std::string> chosen =
      view_.BrowseForFolder(m_strFileName, texts::kBrowseFolderTitle);
  if (!chosen) return;
  m_strFileName = *chosen;
  UpdateData(false);
  FocusAfterChoice({ControlId::kSelectFolder});
}

void CMyDlg::OnDropFiles(const std::vector<std::string>& paths) {
  // A drop always carries at least one item; an empty list is no drop.
  if (paths.empty()) return;
  // The fields are not read first: a password typed since the last exchange gives way to
  // the held one.
  m_strFileName = paths.front();
  UpdateData(false);
  if (m_strFileName.empty()) return;
  FocusAfterChoice({ControlId::kSelectFile, ControlId::kSelectFolder, ControlId::kDecrypt});
}

void CMyDlg::OnOpen() {
  // The path as last exchanged, not what the field shows now.
  view_.ShellOpen(m_strFileName);
}

void CMyDlg::FocusAfterChoice(std::initializer_list<ControlId> plain) {
  view_.SetFocus(ControlId::kPassword);
  for (const ControlId button : plain) view_.SetButtonStyle(button, ButtonStyle::kPlain);
  view_.SetButtonStyle(ControlId::kEncrypt, ButtonStyle::kDefault);
}

std::string CMyDlg::AppName() const {
  std::string name = ProgramFileName(system_);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

void CMyDlg::SetProgress(std::uint32_t position) { view_.SetProgressPos(position); }

void CMyDlg::WrongPassword(const std::string& /*path*/) {
  view_.MessageBox(BoxKind::kNotice, texts::kWrongPassword, AppName());
}

void CMyDlg::RefuseSizing(const files::SizingRefusal& refusal) {
  view_.MessageBox(BoxKind::kError, SizingRefusalText(system_, refusal), texts::kCaptionError);
}

}  // namespace sorvane::ui
