// Closing the dialog: the path is stored, then the close guard judges the target and may ask;
// Escape ends at once and stores nothing.

#include <functional>

#include "fake_view.h"
#include "platform/profile.h"
#include "resources/texts.h"

namespace sorvane::ui::test {
namespace {

using sorvane::test::Exists;
using sorvane::test::FileHolder;
using sorvane::test::MakeFolder;
using sorvane::test::PatternBytes;
using sorvane::test::WriteFile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Matcher;
using ::testing::StartsWith;

std::string StoredPath(Scene& s) {
  return platform::ReadProfileString(s.system, s.SettingsFile(), "Section", "DefaultFilePath",
                                     "<none>");
}

Matcher<BoxShown> FileQuestion() {
  return BoxIs(BoxKind::kQuestion, texts::kFileNotProtected, "Error");
}
Matcher<BoxShown> FolderQuestion() {
  return BoxIs(BoxKind::kQuestion, texts::kFolderNotProtected, "Error");
}

// Always writes the same f.bin under the scene's folder and returns its path built as the program
// builds paths.
std::string File(Scene& s, const std::string& bytes) {
  WriteFile(s.dir / "f.bin", bytes);
  return s.dir / "f.bin";
}
// Makes a folder t holding an empty subfolder sub; cases add files under sub so they lie one level
// down.
std::string Folder(Scene& s) {
  MakeFolder(s.dir / "t");
  MakeFolder(s.dir / "t/sub");
  return s.dir / "t";
}

// One close scenario. arrange builds the target and returns its path, and answer is the reply to a
// question if one is asked. verdict is what JudgeTarget must return, boxes are the boxes OnClose
// must show in order, and stays says whether the dialog must remain open.
struct GuardCase {
  const char* name;
  std::function<std::string(Scene&)> arrange;
  std::string password;
  Answer answer;  // to a question, if one is asked
  GuardVerdict verdict;
  std::vector<Matcher<BoxShown>> boxes;
  bool stays;
};

// Lets gtest print a failing case by its name instead of dumping its bytes.
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

// The empty-path case and the 7-character password case expect kNotChecked and no box. Every other
// case has its path walked and judged, and only the not-protected verdicts ask a question.
const GuardCase kCases[] = {
    {.name = "EmptyPath",
     .arrange = [](Scene&) { return std::string(); },
     .password = kPassword,
     .answer = Answer::kNo,
     .verdict = GuardVerdict::kNotChecked,
     .boxes = {},
     .stays = false},
    {.name = "ShortPasswordOnPlainFile",
     .arrange = [](Scene& s) { return File(s, PatternBytes(100)); },
     .password = "abcdefg",
     .answer = Answer::kNo,
     .verdict = GuardVerdict::kNotChecked,
     .boxes = {},
     .stays = false},
    {.name = "FileWithThePassword",
     .arrange =
         [](Scene& s) {
           const std::string path = File(s, PatternBytes(100));
           // Protecting the file with the typed password makes it match, so the close ends without
           // asking.
           Protect(s.system, path, kPassword);
           return path;
         },
     .password = kPassword,
     .answer = Answer::kNo,
     .verdict = GuardVerdict::kProtected,
     .boxes = {},
     .stays = false},
    {.name = "PlainFileYesCloses",
     .arrange = [](Scene& s) { return File(s, PatternBytes(100)); },
     .password = kPassword,
     .answer = Answer::kYes,
     .verdict = GuardVerdict::kFileNotProtected,
     .boxes = {FileQuestion()},
     .stays = false},
    {.name = "PlainFileNoStays",
     .arrange = [](Scene& s) { return File(s, PatternBytes(100)); },
     .password = kPassword,
     .answer = Answer::kNo,
     .verdict = GuardVerdict::kFileNotProtected,
     .boxes = {FileQuestion()},
     .stays = true},
    {.name = "EmptyFileNeverMatches",
     .arrange = [](Scene& s) { return File(s, ""); },
     .password = kPassword,
     .answer = Answer::kNo,
     .verdict = GuardVerdict::kFileNotProtected,
     .boxes = {FileQuestion()},
     .stays = true},
    {.name = "FileWithAnotherPassword",
     .arrange =
         [](Scene& s) {
           const std::string path = File(s, PatternBytes(100));
           // The file is protected, but with kOtherPassword, so against the typed password it is
           // judged not protected and the question comes.
           Protect(s.system, path, kOtherPassword);
           return path;
         },
     .password = kPassword,
     .answer = Answer::kNo,
     .verdict = GuardVerdict::kFileNotProtected,
     .boxes = {FileQuestion()},
     .stays = true},
    {.name = "FileInUse",
     .arrange =
         [](Scene& s) {
           const std::string path = File(s, PatternBytes(100));
           // The holder is kept in the scene, so the file stays open through both OnClose and
           // JudgeTarget. The guard then says kInUse and closes without a box.
           s.holder = std::make_unique<FileHolder>(path);
           return path;
         },
     .password = kPassword,
     .answer = Answer::kNo,
     .verdict = GuardVerdict::kInUse,
     .boxes = {},
     .stays = false},
    {.name = "FolderWithThePassword",
     .arrange =
         [](Scene& s) {
           const std::string tree = Folder(s);
           WriteFile(tree + "/sub/a", PatternBytes(50));
           // The folder's only non-empty file is protected with the typed password, so the whole
           // folder is judged protected.
           Protect(s.system, tree + "/sub/a", kPassword);
           return tree;
         },
     .password = kPassword,
     .answer = Answer::kNo,
     .verdict = GuardVerdict::kProtected,
     .boxes = {},
     .stays = false},
    {.name = "PlainFolderNoStays",
     .arrange =
         [](Scene& s) {
           const std::string tree = Folder(s);
           WriteFile(tree + "/sub/a", PatternBytes(50));
           return tree;
         },
     .password = kPassword,
     .answer = Answer::kNo,
     .verdict = GuardVerdict::kFolderNotProtected,
     .boxes = {FolderQuestion()},
     .stays = true},
    {.name = "FolderWithOnlyEmptyFiles",
     .arrange =
         [](Scene& s) {
           const std::string tree = Folder(s);
           // Inside a folder an empty file is not judged, so this tree gives kNothingToJudge. An
           // empty file named directly, by contrast, draws the question.
           WriteFile(tree + "/sub/a", "");
           return tree;
         },
     .password = kPassword,
     .answer = Answer::kNo,
     .verdict = GuardVerdict::kNothingToJudge,
     .boxes = {},
     .stays = false},
    {.name = "EmptyFolder",
     .arrange = Folder,
     .password = kPassword,
     .answer = Answer::kNo,
     .verdict = GuardVerdict::kNothingToJudge,
     .boxes = {},
     .stays = false},
    {.name = "MissingPath",
     .arrange = [](Scene& s) { return s.dir / "nowhere"; },
     .password = kPassword,
     .answer = Answer::kNo,
     .verdict = GuardVerdict::kNothingToJudge,
     .boxes = {},
     .stays = false},
    {.name = "FolderHoldingAFileInUse",
     .arrange =
         [](Scene& s) {
           const std::string tree = Folder(s);
           WriteFile(tree + "/sub/held.bin", PatternBytes(50));
           // Held inside a folder, the file cannot be judged. The close shows an error box whose
           // text starts with the file's name and a line break, and then still ends.
           s.holder = std::make_unique<FileHolder>(tree + "/sub/held.bin");
           return tree;
         },
     .password = kPassword,
     .answer = Answer::kNo,
     .verdict = GuardVerdict::kCannotJudge,
     .boxes = {BoxIs(BoxKind::kError, StartsWith("held.bin\n"), "Error")},
     .stays = false},
};

class CloseGuardTest : public ::testing::TestWithParam<GuardCase> {};

// Runs OnClose with the case's target and answer, then calls JudgeTarget on its own so the verdict
// is checked apart from any question.
TEST_P(CloseGuardTest, AsksOnlyAboutAnUnprotectedTarget) {
  const GuardCase& c = GetParam();
  Scene s;
  s.dlg.OnInitDialog({});
  const std::string target = c.arrange(s);
  s.view.Type(target, c.password);
  s.view.answers = {c.answer};

  s.dlg.OnClose();

  EXPECT_THAT(s.view.boxes, ElementsAreArray(c.boxes));
  // A close that went through shows ends as 1, and one kept open by a No shows 0.
  EXPECT_EQ(s.view.ends, c.stays ? 0 : 1);
  // Stored before the guard ran, whatever it decided.
  EXPECT_EQ(StoredPath(s), target);

  // The judge alone gives the same verdict and never asks.
  s.view.boxes.clear();
  EXPECT_EQ(s.dlg.JudgeTarget(), c.verdict);
  for (const BoxShown& box : s.view.boxes) EXPECT_NE(box.kind, BoxKind::kQuestion) << box.text;
}

// Names each instance after its case, for example
// Outcomes/CloseGuardTest.AsksOnlyAboutAnUnprotectedTarget/EmptyPath.
INSTANTIATE_TEST_SUITE_P(Outcomes, CloseGuardTest, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(CloseGuard, NoKeepsTheDialogAndALaterCloseAsksAgain) {
  Scene s;
  s.dlg.OnInitDialog({});
  const std::string first = File(s, PatternBytes(100));
  s.view.Type(first, kPassword);
  // Two replies in order: No to the first close's question and Yes to the second's.
  s.view.answers = {Answer::kNo, Answer::kYes};

  s.dlg.OnClose();
  EXPECT_EQ(s.view.ends, 0);
  EXPECT_EQ(StoredPath(s), first);
  // Answering No leaves the typed path and password in their fields.
  EXPECT_EQ(s.view.fields[ControlId::kFileName], first);
  EXPECT_EQ(s.view.fields[ControlId::kPassword], kPassword);

  // The user names another target before closing again: it is stored in turn.
  WriteFile(s.dir / "g.bin", PatternBytes(10));
  s.view.Type(s.dir / "g.bin", kPassword);
  s.dlg.OnClose();
  // Boxes accumulate over both closes, one question for each.
  EXPECT_THAT(s.view.boxes, ElementsAre(FileQuestion(), FileQuestion()));
  EXPECT_EQ(s.view.ends, 1);
  EXPECT_EQ(StoredPath(s), s.dir / "g.bin");
}

TEST(CloseGuard, EscapeEndsAtOnceAndStoresNothing) {
  Scene s;
  s.dlg.OnInitDialog({});
  s.view.Type(File(s, PatternBytes(100)), kPassword);
  s.dlg.OnCancel();
  EXPECT_EQ(s.view.ends, 1);
  EXPECT_THAT(s.view.boxes, IsEmpty());
  // That no settings file exists at all shows that Escape stored nothing.
  EXPECT_FALSE(Exists(s.SettingsFile()));
}

TEST(CloseGuard, EmptyPathIsStoredAsAnEmptyValue) {
  Scene s;
  // The dialog starts with an earlier path. Clearing the field and closing stores an empty value
  // over it, and the empty path is not judged.
  s.dlg.OnInitDialog({s.dir / "old"});
  s.view.Type("", "");
  s.dlg.OnClose();
  EXPECT_EQ(StoredPath(s), "");
  EXPECT_EQ(s.view.ends, 1);
}

// A program folder where nothing can be written (here: gone) sends the path to the user's
// configuration folder, made on the first store; where neither can be written the close is
// silent and still ends.
TEST(CloseGuard, UnwritableProgramFolderStoresInTheConfigurationFolder) {
  Scene s;
  // The program path lies under a folder that does not exist, so the program folder cannot take
  // the settings file.
  s.system.SetProgramPath(s.dir / "gone/sorvane5");
  s.dlg.OnInitDialog({});
  EXPECT_EQ(s.dlg.m_strSettingsPath, s.ConfigSettingsFile());
  s.view.Type(s.dir / "x", kPassword);
  s.dlg.OnClose();
  EXPECT_THAT(s.view.boxes, IsEmpty());
  EXPECT_EQ(s.view.ends, 1);
  EXPECT_FALSE(Exists(s.dir / "gone"));
  EXPECT_EQ(platform::ReadProfileString(s.system, s.dlg.m_strSettingsPath, "Section",
                                        "DefaultFilePath", "<none>"),
            s.dir / "x");

  // The next start finds it there.
  FakeView nextView;
  CMyDlg next(nextView, s.system);
  // A second dialog on the same system finds the stored path in the configuration folder and puts
  // it into the file name field.
  EXPECT_FALSE(next.OnInitDialog({}));
  EXPECT_EQ(nextView.fields[ControlId::kFileName], s.dir / "x");
}

TEST(CloseGuard, NowhereToStoreIsSilent) {
  Scene s;
  s.system.SetProgramPath(s.dir / "gone/sorvane5");
  WriteFile(s.dir / "file", "");  // a configuration "folder" under a file cannot be made
  // The configuration folder lies under that plain file, so neither place can hold the settings.
  s.SetConfigFolder(s.dir / "file/config");
  s.dlg.OnInitDialog({});
  s.view.Type(s.dir / "x", kPassword);
  s.dlg.OnClose();
  EXPECT_THAT(s.view.boxes, IsEmpty());
  EXPECT_EQ(s.view.ends, 1);
  EXPECT_FALSE(Exists(s.dir / "gone"));
}

}  // namespace
}  // namespace sorvane::ui::test
