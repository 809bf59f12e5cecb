// Start-up and settings, the data exchange, choosing and opening the target, the about item,
// and the password's CP932 length.

#include <unistd.h>

#include "fake_view.h"
#include "platform/profile.h"
#include "resources/texts.h"
#include "ui/password_fit.h"

namespace sorvane::ui::test {
namespace {

using sorvane::test::Exists;
using sorvane::test::TempDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Writes the stored default path into the settings file beside the program, through the same
// system the dialog uses. A failed write stops the test.
void Store(Scene& s, const std::string& path) {
  ASSERT_TRUE(
      platform::WriteProfileString(s.system, s.SettingsFile(), "Section", "DefaultFilePath", path));
}

// --- Start-up -----------------------------------------------------------------------------

struct StartCase {
  const char* name;
  // Arguments as the front end passes them; only the first one is used.
  std::vector<std::string> arguments;
  // nullopt writes no settings file at all, which differs from an empty stored value.
  std::optional<std::string> stored;
  // Expected in both the member and the file-name field after start-up.
  std::string shown;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// Priority is the argument, then the stored value, then empty. A stored path is shown even if
// nothing exists there.
const StartCase kStartCases[] = {
    {.name = "ArgumentBeatsStoredPath",
     .arguments = {"/from/argument"},
     .stored = "/stored",
     .shown = "/from/argument"},
    {.name = "OnlyTheFirstArgument",
     .arguments = {"/first", "/second"},
     .stored = std::nullopt,
     .shown = "/first"},
    {.name = "StoredPathWhetherOrNotItExists",
     .arguments = {},
     .stored = "/stored/nowhere",
     .shown = "/stored/nowhere"},
    {.name = "NoSettingsFile", .arguments = {}, .stored = std::nullopt, .shown = ""},
    {.name = "EmptyStoredValue", .arguments = {}, .stored = "", .shown = ""},
};

class StartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartTest, PathByPriorityAndFocus) {
  const StartCase& c = GetParam();
  Scene s;
  if (c.stored) Store(s, *c.stored);

  // Returns true when the front end is to place focus, which happens exactly when no path is
  // shown; otherwise the dialog moves focus to the password itself.
  const bool frontEndPlacesFocus = s.dlg.OnInitDialog(c.arguments);

  EXPECT_EQ(s.dlg.m_strFileName, c.shown);
  EXPECT_EQ(s.view.fields[ControlId::kFileName], c.shown);
  EXPECT_EQ(s.view.fields[ControlId::kPassword], "");
  EXPECT_EQ(s.view.passwordLimit, kPasswordBytes);
  EXPECT_EQ(frontEndPlacesFocus, c.shown.empty());
  if (c.shown.empty()) {
    EXPECT_THAT(s.view.focus, IsEmpty());
  } else {
    EXPECT_THAT(s.view.focus, ElementsAre(ControlId::kPassword));
  }
}

INSTANTIATE_TEST_SUITE_P(Priority, StartTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The settings file lies beside the program, not in the current folder.
TEST(Settings, BesideTheProgramWhateverTheCurrentFolder) {
  // The test runs from an unrelated current folder, so a settings path built relative to it would
  // land there and be caught.
  TempDir elsewhere;
  // Holds the working directory so it can be restored at the end; getcwd fails if the path does
  // not fit.
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
  {
    Scene s;
    s.dlg.OnInitDialog({});
    EXPECT_EQ(s.dlg.m_strSettingsPath, s.SettingsFile());
    s.view.Type("/kept/path", "");
    // Closing stores the typed path; the next check shows it did not go into the current folder.
    s.dlg.OnClose();
    EXPECT_FALSE(Exists(elsewhere / "zqa.dat"));

    // The next start, again from another folder, opens with the stored path.
    FakeView nextView;
    // A second dialog on the same system reads what the first one stored at close.
    CMyDlg next(nextView, s.system);
    // A path is shown, so the dialog places focus itself and returns false.
    EXPECT_FALSE(next.OnInitDialog({}));
    EXPECT_EQ(nextView.fields[ControlId::kFileName], "/kept/path");
  }
  ASSERT_EQ(chdir(previous), 0);
}

TEST(Settings, PathBeyondThePlatformLimitIsNeitherReadNorWritten) {
  Scene s;
  // A folder name PathLimit characters long is enough to push the settings path past the platform
  // limit.
  s.system.SetProgramPath(s.dir / (std::string(s.system.PathLimit(), 'd') + "/sorvane5"));
  s.system.SetCanCreateIn(true);  // a portable copy, whose folder does not exist
  // No settings can be read, so no path is shown and the front end places focus.
  EXPECT_TRUE(s.dlg.OnInitDialog({}));
  EXPECT_EQ(s.dlg.m_strSettingsPath, "");
  s.view.Type("/x", "");
  // Closing still ends the dialog exactly once, with no box about the settings it cannot write.
  s.dlg.OnClose();
  EXPECT_EQ(s.view.ends, 1);
  EXPECT_THAT(s.view.boxes, IsEmpty());
}

// --- The exchange -------------------------------------------------------------------------

struct ExchangeCase {
  const char* password;
  // What UpdateData(true) must return for this password.
  bool accepted;
};

class ExchangeTest : public ::testing::TestWithParam<ExchangeCase> {};

// Both texts reach the members even when the password is refused; only then come the warning and
// the focus move.
TEST_P(ExchangeTest, TooLongPasswordWarnsAfterTakingBothTexts) {
  const ExchangeCase& c = GetParam();
  Scene s;
  s.dlg.OnInitDialog({});
  s.view.Type("/typed", c.password);

  EXPECT_EQ(s.dlg.UpdateData(true), c.accepted);

  EXPECT_EQ(s.dlg.m_strFileName, "/typed");
  EXPECT_EQ(s.dlg.m_strPassword, c.password);
  if (c.accepted) {
    EXPECT_THAT(s.view.boxes, IsEmpty());
    EXPECT_THAT(s.view.focus, IsEmpty());
  } else {
    EXPECT_THAT(s.view.boxes,
                ElementsAre(BoxIs(BoxKind::kWarning, "8 文字以内で入力してください。", kAppName)));
    EXPECT_THAT(s.view.focus, ElementsAre(ControlId::kPassword));
  }
}

// Length is counted in CP932 bytes. Four kanji make 8 and pass, five make 10 and fail, and nine
// half-width kana make 9 and fail.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ExchangeTest,
    ::testing::Values(ExchangeCase{"abcdefgh", true}, ExchangeCase{"abcdefghi", false},
                      ExchangeCase{"暗号化済", true}, ExchangeCase{"暗号化済み", false},
                      ExchangeCase{"ｱｲｳｴｵｶｷｸｹ", false},
                      // No CP932 form: let through, to be refused later as not 8 bytes.
                      ExchangeCase{"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", true}));

// Exchanging toward the controls writes both members and sets the 8-byte limit, even without
// OnInitDialog.
TEST(Exchange, ToTheControlsShowsTheMembersAndLimitsThePassword) {
  Scene s;
  s.dlg.m_strFileName = "/held";
  s.dlg.m_strPassword = "secret12";
  EXPECT_TRUE(s.dlg.UpdateData(false));
  EXPECT_EQ(s.view.fields[ControlId::kFileName], "/held");
  EXPECT_EQ(s.view.fields[ControlId::kPassword], "secret12");
  EXPECT_EQ(s.view.passwordLimit, 8);
}

// --- Choosing and opening the target ------------------------------------------------------

TEST(Choose, DropReplacesATypedPasswordWithTheHeldOne) {
  Scene s;
  s.dlg.OnInitDialog({});
  s.view.Type("/typed", kPassword);

  // Only the first dropped path is taken.
  s.dlg.OnDropFiles({"/dropped/first", "/dropped/second"});

  EXPECT_EQ(s.dlg.m_strFileName, "/dropped/first");
  EXPECT_EQ(s.view.fields[ControlId::kFileName], "/dropped/first");
  // The field shows the member's password, still empty from start-up, not the one typed since.
  EXPECT_EQ(s.view.fields[ControlId::kPassword], "");
  EXPECT_THAT(s.view.focus, ElementsAre(ControlId::kPassword));
  // The three other buttons lose their default style and Encrypt becomes the default.
  EXPECT_EQ(s.view.styles, (std::map<ControlId, ButtonStyle>{
                               {ControlId::kSelectFile, ButtonStyle::kPlain},
                               {ControlId::kSelectFolder, ButtonStyle::kPlain},
                               {ControlId::kDecrypt, ButtonStyle::kPlain},
                               {ControlId::kEncrypt, ButtonStyle::kDefault},
                           }));
}

TEST(Choose, DropOfAnEmptyPathMovesNothing) {
  Scene s;
  s.dlg.OnInitDialog({"/start"});
  // Start-up put focus on the password; clearing it leaves only the drop's moves to check.
  s.view.focus.clear();
  // The field takes the empty path, but focus and button styles stay untouched.
  s.dlg.OnDropFiles({""});
  EXPECT_EQ(s.view.fields[ControlId::kFileName], "");
  EXPECT_THAT(s.view.focus, IsEmpty());
  EXPECT_THAT(s.view.styles, IsEmpty());
}

TEST(Choose, FilePickerKeepsTheTypedPasswordAndStartsAtTheTypedPath) {
  Scene s;
  s.dlg.OnInitDialog({});
  s.view.Type("/typed/file", kPassword);
  // Scripted answer of the picker; the fake records where each picker was asked to start.
  s.view.picked = "/chosen/file";

  s.dlg.OnSelectFile();

  // The picker starts at the typed path, so the fields were read before it opened.
  EXPECT_THAT(s.view.pickerStarts, ElementsAre("/typed/file"));
  EXPECT_EQ(s.view.fields[ControlId::kFileName], "/chosen/file");
  // Unlike a drop, the picker keeps the typed password in both the field and the member.
  EXPECT_EQ(s.view.fields[ControlId::kPassword], kPassword);
  EXPECT_EQ(s.dlg.m_strPassword, kPassword);
  EXPECT_THAT(s.view.focus, ElementsAre(ControlId::kPassword));
  // Only the file button loses its default style here.
  EXPECT_EQ(s.view.styles, (std::map<ControlId, ButtonStyle>{
                               {ControlId::kSelectFile, ButtonStyle::kPlain},
                               {ControlId::kEncrypt, ButtonStyle::kDefault},
                           }));
}

TEST(Choose, FolderBrowserGetsTheTitleAndTheCurrentPath) {
  Scene s;
  s.dlg.OnInitDialog({});
  s.view.Type("/typed/folder", kPassword);
  s.view.browsed = "/chosen/folder";

  s.dlg.OnSelectFolder();

  // The folder browser is likewise started at the typed path.
  EXPECT_THAT(s.view.browserStarts, ElementsAre("/typed/folder"));
  EXPECT_THAT(s.view.browserTitles, ElementsAre(texts::kBrowseFolderTitle));
  EXPECT_EQ(s.view.fields[ControlId::kFileName], "/chosen/folder");
  EXPECT_EQ(s.view.fields[ControlId::kPassword], kPassword);
  EXPECT_THAT(s.view.focus, ElementsAre(ControlId::kPassword));
  EXPECT_EQ(s.view.styles, (std::map<ControlId, ButtonStyle>{
                               {ControlId::kSelectFolder, ButtonStyle::kPlain},
                               {ControlId::kEncrypt, ButtonStyle::kDefault},
                           }));
}

// Nothing is scripted, so both pickers return nullopt and only the exchange from the fields
// happens.
TEST(Choose, CancelledPickersChangeNothingButTheExchange) {
  Scene s;
  s.dlg.OnInitDialog({});
  s.view.Type("/typed", kPassword);
  s.dlg.OnSelectFile();
  s.dlg.OnSelectFolder();
  EXPECT_EQ(s.dlg.m_strFileName, "/typed");
  EXPECT_EQ(s.view.fields[ControlId::kFileName], "/typed");
  EXPECT_THAT(s.view.focus, IsEmpty());
  EXPECT_THAT(s.view.styles, IsEmpty());
}

TEST(Choose, OpenUsesThePathOfTheLastExchange) {
  Scene s;
  s.dlg.OnInitDialog({"/exchanged"});
  s.view.Type("/typed/since", "");
  // Open uses the member from the last exchange, which is the start-up argument, not the path
  // typed since.
  s.dlg.OnOpen();
  EXPECT_THAT(s.view.opened, ElementsAre("/exchanged"));
  EXPECT_THAT(s.view.boxes, IsEmpty());
}

// --- About item and application name ------------------------------------------------------

TEST(SysCommand, AboutItemByMaskedIdentifier) {
  // Each row pairs an identifier with whether OnSysCommand must show the about box and report the
  // command as handled. No row may end the dialog.
  const std::pair<unsigned, bool> cases[] = {
      {0x0010, true}, {0x001F, true}, {0x10013, true}, {0x0020, false}, {0xF060, false}};
  for (const auto& [id, about] : cases) {
    // A fresh Scene per row keeps the about and end counters at zero.
    Scene s;
    EXPECT_EQ(s.dlg.OnSysCommand(id), about) << id;
    EXPECT_EQ(s.view.abouts, about ? 1 : 0) << id;
    EXPECT_EQ(s.view.ends, 0);
  }
}

TEST(AppName, ProgramFileNameWithoutExtension) {
  // The extension is cut at the last dot of the file name only. A dot in a folder name is kept,
  // and prog.tar.gz loses just .gz.
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/x/Sorvane５.exe", "Sorvane５"},
      {"/opt/x/sorvane5", "sorvane5"},
      {"/opt/a.b/prog", "prog"},
      {"/opt/x/prog.tar.gz", "prog.tar"},
  };
  for (const auto& [program, name] : cases) {
    Scene s;
    // Separators are converted so the same rows hold on either platform.
    s.system.SetProgramPath(sorvane::test::NativeSeparators(program));
    EXPECT_EQ(s.dlg.AppName(), name) << program;
  }
}

// --- The password's CP932 length ----------------------------------------------------------

struct Cp932Case {
  const char* text;
  // Expected CP932 byte count, or -1 when the text has no CP932 form.
  int length;
};

class Cp932Test : public ::testing::TestWithParam<Cp932Case> {};

TEST_P(Cp932Test, LengthAndEightByteRule) {
  const Cp932Case& c = GetParam();
  EXPECT_EQ(Cp932Length(c.text), c.length);
  // PasswordBytes succeeds only for exactly 8 CP932 bytes, so the -1, 0 and 7 rows must give
  // nullopt.
  EXPECT_EQ(PasswordBytes(c.text).has_value(), c.length == 8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Cp932Test,
    ::testing::Values(Cp932Case{"abcdefgh", 8}, Cp932Case{"abcdefg", 7},
                      Cp932Case{"暗号化済", 8},  // 12 bytes of UTF-8, 8 of CP932
                      Cp932Case{"ｱ", 1}, Cp932Case{"ｱｲｳｴｵｶｷｸ", 8}, Cp932Case{"abcdef〜", 8},
                      Cp932Case{"\xF0\x9F\x98\x80", -1},  // an emoji has no CP932 form
                      Cp932Case{"abcd\xF0\x9F\x98\x80", -1}, Cp932Case{"", 0}));

TEST(PasswordBytes, AreTheCp932Bytes) {
  // The wave dash is the seventh character, so its two CP932 bytes end the 8-byte password.
  const files::Password wave = *PasswordBytes("abcdef〜");
  EXPECT_EQ(wave[6], 0x81);  // U+301C as Japanese Windows maps it
  EXPECT_EQ(wave[7], 0x60);
  const files::Password kanji = *PasswordBytes("暗号化済");
  // The kanji password must give exactly this byte sequence.
  EXPECT_EQ((files::Password{0x88, 0xC3, 0x8D, 0x86, 0x89, 0xBB, 0x8D, 0xCF}), kanji);
}

}  // namespace
}  // namespace sorvane::ui::test
