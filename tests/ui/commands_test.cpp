// Encrypt and Decrypt from the button to the result box: every outcome of both commands, on
// real files, with the bar's life around the work.

#include <cerrno>
#include <filesystem>
#include <functional>

#include "fake_view.h"
#include "resources/texts.h"

namespace sorvane::ui::test {
namespace {

using sorvane::test::Exists;
using sorvane::test::FileHolder;
using sorvane::test::MakeFolder;
using sorvane::test::PatternBytes;
using sorvane::test::ReadFile;
using sorvane::test::WriteFile;
using ::testing::ElementsAreArray;
using ::testing::Matcher;
using ::testing::StartsWith;

// Picks which dialog handler the parameterised test calls: OnEncrypt or OnDecrypt.
enum class Cmd { kEncrypt, kDecrypt };

// One row of the outcome table. arrange builds the target inside the test's own Scene. The boxes,
// the focus and the disk state are then checked in that order by the single TEST_P below.
struct CommandCase {
  const char* name;
  Cmd command;
  // Prepares the target and gives its path.
  std::function<std::string(Scene&)> arrange;
  // Typed into the password field exactly as given, so rows can use wrong lengths and characters
  // with no CP932 form to exercise validation.
  std::string password;
  // Every box the command shows, in order; the whole list is matched, so an extra or a missing box
  // fails the row.
  std::vector<Matcher<BoxShown>> boxes;
  // Validation failures move the focus and leave the bar alone.
  std::optional<ControlId> focus;
  // What must hold on disk afterwards.
  std::function<void(Scene&, const std::string&)> verify;
};

// Lets gtest print a failing row by its name instead of dumping the std::function members.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// Error boxes carry the caption "Error" and result boxes "OK", while the warning and notice rows
// below use kAppName.
Matcher<BoxShown> Error(const char* text) { return BoxIs(BoxKind::kError, text, "Error"); }
Matcher<BoxShown> Plain(const char* text) { return BoxIs(BoxKind::kPlain, text, "OK"); }
// The sizing walk's own box: the held file's name, then the system's reason.
Matcher<BoxShown> SizingError() {
  // Only the prefix is fixed, because the reason after the newline comes from the system and is
  // not matched.
  return BoxIs(BoxKind::kError, StartsWith("held.bin\n"), "Error");
}

// Built once and shared by every single-file target, so Unchanged and the size checks can compare
// against it.
const std::string kPlainText = PatternBytes(25000, 7);

// --- Targets ------------------------------------------------------------------------------
std::string PlainFile(Scene& s) {
  // Every single-file target uses the name a.bin, which the repeat test rereads directly from
  // s.dir.
  WriteFile(s.dir / "a.bin", kPlainText);
  return s.dir / "a.bin";
}
std::string ProtectedFile(Scene& s) {
  const std::string path = PlainFile(s);
  // Encrypted through the real file layer before the dialog sees it, so the Decrypt rows start
  // from a genuinely protected file.
  Protect(s.system, path, kPassword);
  return path;
}
std::string OtherPasswordFile(Scene& s) {
  const std::string path = PlainFile(s);
  // Same content, protected with the other password, so decrypting with kPassword must fail the
  // password check and leave the file encrypted.
  Protect(s.system, path, kOtherPassword);
  return path;
}
std::string HeldFile(Scene& s) {
  const std::string path = PlainFile(s);
  // Stored in the Scene so the file stays held for the whole test and is released only when the
  // Scene goes away.
  s.holder = std::make_unique<FileHolder>(path);
  return path;
}
std::string EmptyFolder(Scene& s) {
  // A folder with nothing in it: both commands must report that no file was found rather than
  // succeed on zero files.
  MakeFolder(s.dir / "t");
  return s.dir / "t";
}
// Never created, so the command meets a path that does not exist.
std::string MissingPath(Scene& s) { return s.dir / "nowhere"; }
// Three files, one of them a level down.
std::string PlainTree(Scene& s) {
  MakeFolder(s.dir / "t");
  MakeFolder(s.dir / "t/sub");
  // The three sizes differ, so the encrypt checks can tell the files apart: 30 bytes become 38 and
  // 500 become 508.
  WriteFile(s.dir / "t/one", PatternBytes(12000, 1));
  WriteFile(s.dir / "t/two", PatternBytes(30, 2));
  WriteFile(s.dir / "t/sub/three", PatternBytes(500, 3));
  return s.dir / "t";
}
std::string TreeWithHeldFile(Scene& s) {
  const std::string tree = PlainTree(s);
  // Its name is the held.bin prefix that SizingError expects in the sizing walk's box.
  WriteFile(tree + "/sub/held.bin", "held");
  s.holder = std::make_unique<FileHolder>(tree + "/sub/held.bin");
  return tree;
}
std::string ProtectedTree(Scene& s) {
  const std::string tree = PlainTree(s);
  // Each of the three files is protected on its own with kPassword.
  for (const char* name : {"/one", "/two", "/sub/three"}) Protect(s.system, tree + name, kPassword);
  return tree;
}
// Two files protected with the password and one never protected (longer than 8 bytes).
std::string TreeWithOnePlainFile(Scene& s) {
  const std::string tree = PlainTree(s);
  // two stays plain, so decrypting the tree gives 2 done and 1 failed, which is what Summary(2, 1)
  // expects.
  for (const char* name : {"/one", "/sub/three"}) Protect(s.system, tree + name, kPassword);
  return tree;
}
std::string TreeWithOtherPassword(Scene& s) {
  const std::string tree = PlainTree(s);
  for (const char* name : {"/one", "/two", "/sub/three"}) {
    // All three use the other password, so every file fails and the summary is Summary(0, 3) with
    // no wrong-password notice.
    Protect(s.system, tree + name, kOtherPassword);
  }
  return tree;
}

// --- Checks on disk -----------------------------------------------------------------------
void Unchanged(Scene&, const std::string& path) { EXPECT_EQ(ReadFile(path), kPlainText); }
// Encryption adds 8 bytes, so 25000 becomes 25008. No .zqt work file may remain beside the result.
void Encrypted(Scene&, const std::string& path) {
  EXPECT_EQ(ReadFile(path).size(), kPlainText.size() + 8);
  EXPECT_FALSE(Exists(path + ".zqt"));
}

// Builds the tree-decryption summary text: the decrypted count opens the first line and the
// failure count opens the second. For example, Summary(2, 1) starts with "2" and its second line
// starts with "1".
std::string Summary(int decrypted, int failures) {
  return std::to_string(decrypted) + " 個のファイルを復号化しました。\n" +
         std::to_string(failures) + " 個のファイルは復号化できませんでした。";
}

// Each row runs through ShowsItsOutcomeAndResetsTheBar. A null verify skips the disk check. A set
// focus marks a validation failure, which must not touch the bar.
const CommandCase kCases[] = {
    // Validation.
    {.name = "EmptyPathComesBeforeThePassword",
     .command = Cmd::kEncrypt,
     .arrange = [](Scene&) { return std::string(); },
     .password = "short",
     .boxes = {Error(texts::kEnterFileName)},
     .focus = ControlId::kFileName,
     .verify = nullptr},
    {.name = "DecryptEmptyPath",
     .command = Cmd::kDecrypt,
     .arrange = [](Scene&) { return std::string(); },
     .password = kPassword,
     .boxes = {Error(texts::kEnterFileName)},
     .focus = ControlId::kFileName,
     .verify = nullptr},
    {.name = "SevenCharacterPassword",
     .command = Cmd::kEncrypt,
     .arrange = PlainFile,
     .password = "abcdefg",
     .boxes = {Error(texts::kEnterPassword8)},
     .focus = ControlId::kPassword,
     .verify = Unchanged},
    {.name = "TooLongPasswordWarnsThenRefuses",
     .command = Cmd::kEncrypt,
     .arrange = PlainFile,
     .password = "abcdefghi",
     .boxes = {BoxIs(BoxKind::kWarning, "8 文字以内で入力してください。", kAppName),
               Error(texts::kEnterPassword8)},
     .focus = ControlId::kPassword,
     .verify = Unchanged},
    {.name = "PasswordWithoutCp932FormIsNotEightBytes",
     .command = Cmd::kDecrypt,
     .arrange = PlainFile,
     .password = "abcdef\xF0\x9F\x98\x80",
     .boxes = {Error(texts::kEnterPassword8)},
     .focus = ControlId::kPassword,
     .verify = Unchanged},

    // Encrypt.
    {.name = "EncryptFile",
     .command = Cmd::kEncrypt,
     .arrange = PlainFile,
     .password = kPassword,
     .boxes = {Plain(texts::kEncryptDone)},
     .focus = std::nullopt,
     .verify = Encrypted},
    {.name = "EncryptFileFails",
     .command = Cmd::kEncrypt,
     .arrange =
         [](Scene& s) {
           // The first exclusive create fails with EACCES, so the command must show its failure
           // box and the plain file must stay as it was.
           s.system.FailAt(platform::Op::kCreateExclusive, 1, EACCES);
           return PlainFile(s);
         },
     .password = kPassword,
     .boxes = {Error(texts::kEncryptFailed)},
     .focus = std::nullopt,
     .verify = Unchanged},
    {.name = "EncryptFileInUse",
     .command = Cmd::kEncrypt,
     .arrange = HeldFile,
     .password = kPassword,
     .boxes = {Error(texts::kEncryptInUse)},
     .focus = std::nullopt,
     .verify = Unchanged},
    {.name = "EncryptTreeThatCannotBeSized",
     .command = Cmd::kEncrypt,
     .arrange = TreeWithHeldFile,
     .password = kPassword,
     .boxes = {SizingError(), Error(texts::kEncryptFailed)},
     .focus = std::nullopt,
     .verify =
         [](Scene&, const std::string& tree) {
           // Sizing is refused before anything is written, so a file of the tree is still plain.
           EXPECT_EQ(ReadFile(tree + "/one"), PatternBytes(12000, 1));
         }},
    {.name = "EncryptEmptyFolder",
     .command = Cmd::kEncrypt,
     .arrange = EmptyFolder,
     .password = kPassword,
     .boxes = {Error(texts::kEncryptNoFile)},
     .focus = std::nullopt,
     .verify = nullptr},
    {.name = "EncryptMissingPath",
     .command = Cmd::kEncrypt,
     .arrange = MissingPath,
     .password = kPassword,
     .boxes = {Error(texts::kEncryptNoFile)},
     .focus = std::nullopt,
     .verify = [](Scene&, const std::string& path) { EXPECT_FALSE(Exists(path)); }},
    {.name = "EncryptTree",
     .command = Cmd::kEncrypt,
     .arrange = PlainTree,
     .password = kPassword,
     .boxes = {Plain(texts::kEncryptDone)},
     .focus = std::nullopt,
     .verify =
         [](Scene&, const std::string& tree) {
           // Both levels of the tree were encrypted: 500 + 8 and 30 + 8 bytes.
           EXPECT_EQ(ReadFile(tree + "/sub/three").size(), 508u);
           EXPECT_EQ(ReadFile(tree + "/two").size(), 38u);
         }},
    {.name = "EncryptTreeStops",
     .command = Cmd::kEncrypt,
     .arrange =
         [](Scene& s) {
           // The second exclusive create fails, so the tree stops part way; which files were done
           // depends on walk order, so there is no disk check.
           s.system.FailAt(platform::Op::kCreateExclusive, 2, EACCES);
           return PlainTree(s);
         },
     .password = kPassword,
     .boxes = {Error(texts::kEncryptFailed)},
     .focus = std::nullopt,
     .verify = nullptr},

    // Decrypt.
    {.name = "DecryptFile",
     .command = Cmd::kDecrypt,
     .arrange = ProtectedFile,
     .password = kPassword,
     .boxes = {Plain(texts::kDecryptDone)},
     .focus = std::nullopt,
     .verify = Unchanged},
    {.name = "DecryptFileWrongPasswordShowsTwoBoxes",
     .command = Cmd::kDecrypt,
     .arrange = OtherPasswordFile,
     .password = kPassword,
     .boxes = {BoxIs(BoxKind::kNotice, texts::kWrongPassword, kAppName),
               Error(texts::kDecryptFailed)},
     .focus = std::nullopt,
     .verify = Encrypted},
    {.name = "DecryptFileInUse",
     .command = Cmd::kDecrypt,
     .arrange = HeldFile,
     .password = kPassword,
     .boxes = {Error(texts::kDecryptInUse)},
     .focus = std::nullopt,
     .verify = Unchanged},
    {.name = "DecryptTreeThatCannotBeSized",
     .command = Cmd::kDecrypt,
     .arrange = TreeWithHeldFile,
     .password = kPassword,
     .boxes = {SizingError(), Error(texts::kDecryptFailed)},
     .focus = std::nullopt,
     .verify = nullptr},
    {.name = "DecryptEmptyFolder",
     .command = Cmd::kDecrypt,
     .arrange = EmptyFolder,
     .password = kPassword,
     .boxes = {Error(texts::kDecryptNoFile)},
     .focus = std::nullopt,
     .verify = nullptr},
    {.name = "DecryptTree",
     .command = Cmd::kDecrypt,
     .arrange = ProtectedTree,
     .password = kPassword,
     .boxes = {Plain(texts::kDecryptDone)},
     .focus = std::nullopt,
     .verify =
         [](Scene&, const std::string& tree) {
           // Decryption restores the exact bytes at both levels of the tree.
           EXPECT_EQ(ReadFile(tree + "/one"), PatternBytes(12000, 1));
           EXPECT_EQ(ReadFile(tree + "/sub/three"), PatternBytes(500, 3));
         }},
    {.name = "DecryptTreeCountsFailures",
     .command = Cmd::kDecrypt,
     .arrange = TreeWithOnePlainFile,
     .password = kPassword,
     .boxes = {BoxIs(BoxKind::kError, Summary(2, 1), "Error")},
     .focus = std::nullopt,
     .verify =
         [](Scene&, const std::string& tree) {
           // one was protected and comes back. two was never protected; it counts as a failure but
           // must be left byte for byte.
           EXPECT_EQ(ReadFile(tree + "/one"), PatternBytes(12000, 1));
           EXPECT_EQ(ReadFile(tree + "/two"), PatternBytes(30, 2));
         }},
    {.name = "DecryptTreeWithAnotherPasswordShowsNoWrongPasswordBox",
     .command = Cmd::kDecrypt,
     .arrange = TreeWithOtherPassword,
     .password = kPassword,
     .boxes = {BoxIs(BoxKind::kError, Summary(0, 3), "Error")},
     .focus = std::nullopt,
     .verify = nullptr},
};

class CommandTest : public ::testing::TestWithParam<CommandCase> {};

// Runs one row on a fresh Scene started with no arguments and no settings file. After start-up,
// focus and boxes are still empty, which the emptiness checks below rely on.
TEST_P(CommandTest, ShowsItsOutcomeAndResetsTheBar) {
  const CommandCase& c = GetParam();
  Scene s;
  s.dlg.OnInitDialog({});
  // Start-up events are dropped, so events[0] is the command's own first call to the bar.
  s.view.events.clear();
  // arrange runs after start-up, so the faults it arms and the files it holds affect only the
  // command.
  const std::string target = c.arrange(s);
  s.view.Type(target, c.password);

  c.command == Cmd::kEncrypt ? s.dlg.OnEncrypt() : s.dlg.OnDecrypt();

  EXPECT_THAT(s.view.boxes, ElementsAreArray(c.boxes));
  // The fields keep what was typed, whatever the outcome.
  EXPECT_EQ(s.view.fields[ControlId::kFileName], target);
  EXPECT_EQ(s.view.fields[ControlId::kPassword], c.password);
  const std::vector<std::string>& events = s.view.events;
  // A focus move means validation refused the input. In that case the bar must never have been
  // touched, not even set to 0.
  if (c.focus) {
    ASSERT_FALSE(s.view.focus.empty());
    EXPECT_EQ(s.view.focus.back(), *c.focus);
    EXPECT_TRUE(s.view.positions.empty()) << "validation must leave the bar alone";
  } else {
    EXPECT_TRUE(s.view.focus.empty());
    // At least four events: the range, the starting position, the result box and the final reset.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0], "range 0..100");
    EXPECT_EQ(events[1], "pos 0");
    // The last position stays shown while the result box is open, and is 0 after it.
    EXPECT_EQ(events[events.size() - 2], "box");
    EXPECT_EQ(events.back(), "pos 0");
  }
  if (c.verify) c.verify(s, target);
}

// Each row becomes its own test named by its name field, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Outcomes, CommandTest, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The bar follows the work to 100 before the result box and then returns to 0.
TEST(CommandBar, RunsToTheEndBeforeTheBox) {
  Scene s;
  s.dlg.OnInitDialog({});
  s.view.Type(PlainFile(s), kPassword);
  s.dlg.OnEncrypt();
  // With one 25000-byte file the bar steps through 0, 40, 80 and 100 before the result box, then
  // returns to 0.
  EXPECT_THAT(s.view.positions, ::testing::ElementsAre(0u, 40u, 80u, 100u, 0u));
}

// Encrypting twice needs two decryptions: the command does not look at the target first.
TEST(CommandRepeat, EncryptTwiceDecryptTwice) {
  Scene s;
  s.dlg.OnInitDialog({});
  s.view.Type(PlainFile(s), kPassword);
  s.dlg.OnEncrypt();
  // The second call wraps the already encrypted file again: 25000 + 8 + 8 bytes.
  s.dlg.OnEncrypt();
  EXPECT_EQ(ReadFile(s.dir / "a.bin").size(), kPlainText.size() + 16);
  s.dlg.OnDecrypt();
  // Two decryptions remove both layers, giving back the original bytes.
  s.dlg.OnDecrypt();
  EXPECT_EQ(ReadFile(s.dir / "a.bin"), kPlainText);
  // One result box per command, with no notice or refusal boxes in between.
  EXPECT_EQ(s.view.boxes.size(), 4u);
}

#ifndef _WIN32
// A link named as the target stands for what it leads to: the command and the close guard
// work on that file or folder, and the link stays a link to it. A link that leads nowhere
// names nothing.
TEST(LinkTarget, CommandsAndGuardWorkOnWhatTheLinkNames) {
  Scene s;
  s.dlg.OnInitDialog({});
  const std::string file = PlainFile(s);
  const std::string tree = PlainTree(s);
  // The links are made after both targets exist; dangling points at a name that is never created.
  std::filesystem::create_symlink(file, s.dir / "file-link");
  std::filesystem::create_directory_symlink(tree, s.dir / "tree-link");
  std::filesystem::create_symlink(s.dir / "gone", s.dir / "dangling");
  // Each link is encrypted, judged and decrypted in turn. Boxes are cleared so each pass checks
  // only its own result.
  for (const std::string& link : {s.dir / "file-link", s.dir / "tree-link"}) {
    SCOPED_TRACE(link);
    s.view.boxes.clear();
    s.view.Type(link, kPassword);
    s.dlg.OnEncrypt();
    EXPECT_THAT(s.view.boxes, ElementsAreArray({Plain(texts::kEncryptDone)}));
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    (void)s.dlg.UpdateData(true);
    // While its target is encrypted, the link is judged protected.
    EXPECT_EQ(s.dlg.JudgeTarget(), GuardVerdict::kProtected);
    s.dlg.OnDecrypt();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
  // After the round trip through the links, the real targets are plain again.
  EXPECT_EQ(ReadFile(file), kPlainText);
  EXPECT_EQ(ReadFile(tree + "/two"), PatternBytes(30, 2));
  // The link still names the same file, so the commands worked behind the link without replacing
  // it.
  EXPECT_EQ(std::filesystem::read_symlink(s.dir / "file-link"), file);

  s.view.boxes.clear();
  s.view.Type(s.dir / "dangling", kPassword);
  // A dangling link names nothing: the command reports no file, and the missing target is not
  // created.
  s.dlg.OnEncrypt();
  EXPECT_THAT(s.view.boxes, ElementsAreArray({Error(texts::kEncryptNoFile)}));
  EXPECT_TRUE(std::filesystem::is_symlink(s.dir / "dangling"));
  EXPECT_FALSE(Exists(s.dir / "gone"));
}

// An encryption names the first file it would certainly fail on before it writes anything:
// here a file left from an interrupted run, after files that would otherwise be done first.
TEST(CertainFailure, EncryptionOfATreeRefusesBeforeWriting) {
  Scene s;
  s.dlg.OnInitDialog({});
  const std::string tree = PlainTree(s);
  // The leftover .zqt beside three makes encrypting three certain to fail, so the whole tree must
  // be refused before any file is written.
  WriteFile(tree + "/sub/three.zqt", "left over");
  s.view.Type(tree, kPassword);
  s.dlg.OnEncrypt();
  EXPECT_THAT(
      s.view.boxes,
      ElementsAreArray({Error((std::string("three.zqt\n") + texts::kReasonWorkFileLeft).c_str()),
                        Error(texts::kEncryptFailed)}));
  // one and two stay plain, showing that nothing was written before the refusal.
  EXPECT_EQ(ReadFile(tree + "/one"), PatternBytes(12000, 1));
  EXPECT_EQ(ReadFile(tree + "/two"), PatternBytes(30, 2));
  // Decryption never stops early: it is not refused up front.
  s.view.boxes.clear();
  s.dlg.OnDecrypt();
  // Decryption tries all four files, including the leftover, and none is protected: 0 decrypted, 4
  // failures.
  EXPECT_THAT(s.view.boxes, ElementsAreArray({Error(Summary(0, 4).c_str())}));
}
#endif

}  // namespace
}  // namespace sorvane::ui::test
