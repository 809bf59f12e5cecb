// sorvane5-cli run as a real child process on real files and folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "cli_process.h"
#include "resources/texts.h"
#include "test_support.h"

namespace sorvane::test {
namespace {

// A second eight-byte password. It passes the length rule the refused cases enforce, so it can
// fail only as the wrong key for files protected with kPassword.
constexpr const char* kOtherPassword = "zyxw9876";

// Adds the newline that ends each line the tool prints. Expected output can then be built from
// texts constants, which are used here without one.
std::string Line(const std::string& text) { return text + "\n"; }

// Protects `path` with `password` through the tool itself.
void Protect(const std::string& path, const TempDir& dir, const std::string& password) {
  // A failing ASSERT here returns only from this helper. The calling test carries on, already
  // marked failed, so follow-on mismatches may be reported after it.
  const CliResult result = RunWith("encrypt", path, dir, password);
  ASSERT_EQ(result.status, 0) << result.err;
}

TEST(CliRoundTrip, FileComesBackByteForByte) {
  TempDir dir;
  const std::string file = dir / "report.bin";
  const std::string plain = PatternBytes(25000, 7);
  WriteFile(file, plain);

  const CliResult encrypted = RunWith("encrypt", file, dir);
  EXPECT_EQ(encrypted.status, 0);
  EXPECT_EQ(encrypted.out, "暗号化完了しました。\n");
  EXPECT_EQ(encrypted.err, "");
  const std::string protectedBytes = ReadFile(file);
  // 25000 plain bytes become 25008. The protected form is always the plain length plus eight, as
  // every size check in this file expects.
  EXPECT_EQ(protectedBytes.size(), plain.size() + 8);
  // The first 64 plain bytes must appear nowhere in the protected file, so the body has been
  // transformed and not just moved behind a header.
  EXPECT_EQ(protectedBytes.find(plain.substr(0, 64)), std::string::npos);

  // --quiet drops the success line and nothing else.
  const CliResult decrypted =
      RunCli({"--quiet", "decrypt", file, "--password-file", PasswordFile(dir, kPassword)});
  EXPECT_EQ(decrypted.status, 0);
  EXPECT_EQ(decrypted.out, "");
  EXPECT_EQ(decrypted.err, "");
  EXPECT_EQ(ReadFile(file), plain);
}

TEST(CliRoundTrip, FolderTreeComesBackByteForByte) {
  TempDir dir;
  const std::string root = dir / "tree";
  MakeFolder(root + "/sub/deeper");
  // An empty file and a file two folders deep are included, so the zero-length case and the walk
  // into nested folders are both covered.
  const std::vector<std::pair<std::string, std::string>> files = {
      {root + "/a.txt", PatternBytes(10001, 1)},
      {root + "/empty", ""},
      {root + "/sub/b.bin", PatternBytes(30000, 2)},
      {root + "/sub/deeper/c", PatternBytes(9, 3)}};
  for (const auto& [path, bytes] : files) WriteFile(path, bytes);

  const CliResult encrypted = RunWith("encrypt", root, dir);
  EXPECT_EQ(encrypted.status, 0) << encrypted.err;
  EXPECT_EQ(encrypted.out, "暗号化完了しました。\n");
  // Each file grows by eight, the empty one too: 10001 becomes 10009, 0 becomes 8, 30000 becomes
  // 30008 and 9 becomes 17.
  for (const auto& [path, bytes] : files) EXPECT_EQ(ReadFile(path).size(), bytes.size() + 8);

  const CliResult decrypted = RunWith("decrypt", root, dir);
  EXPECT_EQ(decrypted.status, 0) << decrypted.err;
  // A folder gets the same single success line as a file, with no count of files.
  EXPECT_EQ(decrypted.out, "復号化完了しました。\n");
  for (const auto& [path, bytes] : files) EXPECT_EQ(ReadFile(path), bytes) << path;
}

TEST(CliDecrypt, WrongPasswordOnFileGivesNoticeThenFailure) {
  TempDir dir;
  const std::string file = dir / "secret.doc";
  WriteFile(file, PatternBytes(5000));
  Protect(file, dir, kPassword);
  const std::string before = ReadFile(file);

  const CliResult result = RunWith("decrypt", file, dir, kOtherPassword);
  // Status 1 with two stderr lines: the file's wrong-password notice first, then the general
  // decryption failure line.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // The notice names the file, like every failure line.
  EXPECT_EQ(result.err, file + ": パスワードが違います\n復号化に失敗しました。\n");
  // The whole protected content is compared, not just its size, so any partial rewrite under the
  // wrong key would show here.
  EXPECT_EQ(ReadFile(file), before);
}

// The size walk's refusal is one line naming the whole path, however long, with the reason:
// here a work file left from an interrupted run deep in the tree.
TEST(CliEncrypt, RefusalNamesTheWholePathOnOneLine) {
  TempDir dir;
  const std::string root = dir / "tree";
  // A 200-character folder and a 100-character file name push the path past 300 characters. The
  // exact match on stderr then shows that none of it was shortened.
  const std::string folder = root + "/" + std::string(200, 'd');
  MakeFolder(folder);
  const std::string file = folder + "/" + std::string(100, 'f');
  WriteFile(file, "plain");
  // The sibling with the .zqt suffix is what the size walk takes for a leftover work file. Its
  // path, not the plain file's, is the one named.
  WriteFile(file + ".zqt", "left from an interrupted run");

  const CliResult result = RunWith("encrypt", root, dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            Line(file + ".zqt: " + texts::kReasonWorkFileExists) + Line(texts::kEncryptFailed));
  // The plain file is untouched, so the refusal comes before any file is rewritten.
  EXPECT_EQ(ReadFile(file), "plain");
}

TEST(CliDecrypt, FolderWithMixedPasswordsReportsBothCounts) {
  TempDir dir;
  const std::string root = dir / "mixed";
  MakeFolder(root);
  WriteFile(root + "/one", PatternBytes(100, 1));
  WriteFile(root + "/two", PatternBytes(200, 2));
  WriteFile(root + "/three", PatternBytes(300, 3));
  // Only the middle file uses the other password, so decrypting the folder with one password
  // leaves exactly one file failing.
  Protect(root + "/one", dir, kPassword);
  Protect(root + "/two", dir, kOtherPassword);
  Protect(root + "/three", dir, kPassword);
  const std::string foreign = ReadFile(root + "/two");

  const CliResult result = RunWith("decrypt", root, dir);
  // Status 1 and an empty stdout, even though most files succeeded. The counts go to stderr.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // No wrong-password notice inside a folder: the file is named with the reason, then the
  // summary.
  EXPECT_EQ(result.err,
            root + "/two: " + texts::kReasonWrongPassword +
                "\n2 個のファイルを復号化しました。\n1 個のファイルは復号化できませんでした。\n");
  EXPECT_EQ(ReadFile(root + "/one"), PatternBytes(100, 1));
  EXPECT_EQ(ReadFile(root + "/three"), PatternBytes(300, 3));
  // The failed file keeps its bytes protected under the other password, while the two others are
  // back to plain.
  EXPECT_EQ(ReadFile(root + "/two"), foreign);
}

// How a password reaches the tool without a terminal.
struct PasswordSource {
  // Used by PrintTo and as the suffix of the test name. It must therefore be a valid gtest name:
  // letters, digits and underscores only.
  const char* name;
  std::string fileContent;             // written to a password file when not empty
  std::optional<std::string> pipedIn;  // otherwise the tool's standard input
  std::string meant;                   // the password the source stands for
};

// gtest finds this through argument-dependent lookup, so failure messages show the case's name
// instead of the struct's raw bytes.
void PrintTo(const PasswordSource& source, std::ostream* os) { *os << source.name; }

// Holds no state of its own; each case makes its own TempDir.
class CliPasswordAccepted : public ::testing::TestWithParam<PasswordSource> {};

TEST_P(CliPasswordAccepted, ProtectsWithTheMeantPassword) {
  const PasswordSource& source = GetParam();
  TempDir dir;
  const std::string file = dir / "target";
  WriteFile(file, PatternBytes(3000));

  std::vector<std::string> arguments = {"encrypt", file};
  // An empty fileContent means no --password-file argument is given, so the password has to come
  // from pipedIn on standard input.
  if (!source.fileContent.empty()) {
    const std::string passwordPath = dir / "given.txt";
    WriteFile(passwordPath, source.fileContent);
    arguments.insert(arguments.end(), {"--password-file", passwordPath});
  }
  const CliResult encrypted = RunCli(arguments, source.pipedIn);
  ASSERT_EQ(encrypted.status, 0) << encrypted.err;

  // The file opens with the meant password, given the plain way.
  const CliResult check = RunWith("check", file, dir, source.meant);
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, Line(texts::kCliCheckProtected));
}

// Only the first line counts, and CR LF, LF and a leading byte-order mark are stripped. "あいう12" is
// 3×2+2 = 8 CP932 bytes but 11 in UTF-8. "ﾊﾟｽﾜｰﾄﾞ1" is 7+1 = 8 CP932 bytes but 22 in UTF-8. A
// count of UTF-8 bytes would refuse both.
INSTANTIATE_TEST_SUITE_P(Sources, CliPasswordAccepted,
                         ::testing::Values(PasswordSource{.name = "FileWithLf",
                                                          .fileContent = "abcd1234\nsecond line\n",
                                                          .pipedIn = std::nullopt,
                                                          .meant = "abcd1234"},
                                           PasswordSource{.name = "FileWithCrLf",
                                                          .fileContent = "abcd1234\r\n",
                                                          .pipedIn = std::nullopt,
                                                          .meant = "abcd1234"},
                                           // What Windows Notepad writes: a byte-order mark first.
                                           PasswordSource{.name = "FileWithByteOrderMark",
                                                          .fileContent = "\xEF\xBB\xBF"
                                                                         "abcd1234\r\n",
                                                          .pipedIn = std::nullopt,
                                                          .meant = "abcd1234"},
                                           PasswordSource{.name = "FileWithoutLineEnd",
                                                          .fileContent = "abcd1234",
                                                          .pipedIn = std::nullopt,
                                                          .meant = "abcd1234"},
                                           PasswordSource{.name = "Pipe",
                                                          .fileContent = "",
                                                          .pipedIn = "pipe5678\nignored\n",
                                                          .meant = "pipe5678"},
                                           PasswordSource{.name = "PipeWithoutLineEnd",
                                                          .fileContent = "",
                                                          .pipedIn = "pipe5678",
                                                          .meant = "pipe5678"},
                                           // Kana and kanji count as CP932 bytes: two each for full
                                           // width, one for half width.
                                           PasswordSource{.name = "FullWidthCountsTwice",
                                                          .fileContent = "",
                                                          .pipedIn = "あいう12\n",
                                                          .meant = "あいう12"},
                                           PasswordSource{.name = "HalfWidthKanaCountsOnce",
                                                          .fileContent = "ﾊﾟｽﾜｰﾄﾞ1\n",
                                                          .pipedIn = std::nullopt,
                                                          .meant = "ﾊﾟｽﾜｰﾄﾞ1"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A password the tool must refuse. Its name becomes the test name, as with PasswordSource.
struct RefusedPassword {
  const char* name;
  std::string text;
};

void PrintTo(const RefusedPassword& refused, std::ostream* os) { *os << refused.name; }

class CliPasswordRefused : public ::testing::TestWithParam<RefusedPassword> {};

TEST_P(CliPasswordRefused, ExitsTwoAndLeavesTheTargetAlone) {
  TempDir dir;
  const std::string file = dir / "target";
  const std::string plain = PatternBytes(1000);
  WriteFile(file, plain);

  // Each text is tried twice on one target: from a password file, then piped with a newline. The
  // first try must leave the file plain, so the second starts from the same bytes.
  for (const bool fromPipe : {false, true}) {
    SCOPED_TRACE(fromPipe ? "pipe" : "file");
    const CliResult result = fromPipe ? RunCli({"encrypt", file}, GetParam().text + "\n")
                                      : RunWith("encrypt", file, dir, GetParam().text);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // One fixed line for every refused text, with no help hint after it, unlike the usage errors
    // further down.
    EXPECT_EQ(result.err, "８文字のパスワードを入力して下さい。\n");
    EXPECT_EQ(ReadFile(file), plain);
  }
}

// Five full-width characters make 10 CP932 bytes. The last case is eight characters, so a count of
// characters alone would wrongly accept it. Over the pipe, "Empty" is a bare newline.
INSTANTIATE_TEST_SUITE_P(
    Lengths, CliPasswordRefused,
    ::testing::Values(RefusedPassword{"Seven", "abc1234"}, RefusedPassword{"Nine", "abcd12345"},
                      RefusedPassword{"Empty", ""},
                      // Eight bytes, one of them NUL: no field holds it.
                      RefusedPassword{"NulInside", std::string("abcd\0efg", 8)},
                      // Five full-width characters: 10 bytes in CP932.
                      RefusedPassword{"FiveFullWidth", "パスワード"},
                      // Eight characters, but one has no CP932 form.
                      RefusedPassword{"NoCp932Form",
                                      "\xF0\x9F\x98\x80"
                                      "1234567"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(CliInUse, TargetHeldByAnotherProcessIsLeftAlone) {
  struct Case {
    const char* command;
    const char* text;
  };
  // Both commands print their failure line first and the in-use reason second. No path comes
  // before them, unlike the wrong-password notice.
  for (const Case& c :
       {Case{"encrypt",
             "暗号化に失敗しました。\n指定したファイルは他のプロセスが使用しています。\n"},
        Case{"decrypt",
             "復号化に失敗しました。\n指定したファイルは他のプロセスが使用しています。\n"}}) {
    SCOPED_TRACE(c.command);
    TempDir dir;
    const std::string file = dir / "busy";
    const std::string plain = PatternBytes(2000);
    WriteFile(file, plain);
    // The target is plain even for decrypt, yet the in-use line is the only output expected,
    // whatever the contents would otherwise have given.
    FileHolder holder(file);

    const CliResult result = RunWith(c.command, file, dir);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.text);
    EXPECT_EQ(ReadFile(file), plain);
  }
}

struct CheckCase {
  const char* name;
  // Builds the target inside the folder and gives its path.
  std::function<std::string(const TempDir&)> make;
  // 0 for protected, 1 for not protected, 3 when there is nothing to judge.
  int status;
  std::string out;
  std::string err;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CliCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CliCheck, JudgesWithoutChangingAnything) {
  const CheckCase& c = GetParam();
  TempDir dir;
  const std::string target = c.make(dir);
  // A path ending in "/." exists only for a folder, so this tells a file from a folder. Only a
  // file's bytes are compared afterwards.
  const bool isFile = Exists(target) && !Exists(target + "/.");
  const std::string before = isFile ? ReadFile(target) : "";

  // No password is given here. The default must match kPassword: a file protected with
  // kOtherPassword is expected to be judged not protected.
  const CliResult result = RunWith("check", target, dir);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  if (isFile) {
    EXPECT_EQ(ReadFile(target), before);
  }
}

// The name is fixed, so a second call in the same folder rewrites the same 500-byte file.
std::string PlainFile(const TempDir& dir) {
  WriteFile(dir / "plain", PatternBytes(500));
  return dir / "plain";
}

std::string FileProtectedWith(const TempDir& dir, const std::string& password) {
  const std::string file = PlainFile(dir);
  Protect(file, dir, password);
  return file;
}

// Only files are judged. A folder with one plain file is not protected (1); an empty folder, or
// one holding only empty folders, has nothing to judge (3).
INSTANTIATE_TEST_SUITE_P(
    Verdicts, CliCheck,
    ::testing::Values(
        CheckCase{.name = "ProtectedFile",
                  .make = [](const TempDir& d) { return FileProtectedWith(d, kPassword); },
                  .status = 0,
                  .out = Line(texts::kCliCheckProtected),
                  .err = ""},
        CheckCase{.name = "PlainFile",
                  .make = PlainFile,
                  .status = 1,
                  .out = "",
                  .err = Line(texts::kCliCheckFileNotProtected)},
        CheckCase{.name = "FileOfAnotherPassword",
                  .make = [](const TempDir& d) { return FileProtectedWith(d, kOtherPassword); },
                  .status = 1,
                  .out = "",
                  .err = Line(texts::kCliCheckFileNotProtected)},
        CheckCase{.name = "PlainFolder",
                  .make =
                      [](const TempDir& d) {
                        MakeFolder(d / "folder");
                        WriteFile(d / "folder/only", PatternBytes(40));
                        return d / "folder";
                      },
                  .status = 1,
                  .out = "",
                  .err = Line(texts::kCliCheckFolderNotProtected)},
        CheckCase{.name = "EmptyFolder",
                  .make =
                      [](const TempDir& d) {
                        MakeFolder(d / "empty");
                        return d / "empty";
                      },
                  .status = 3,
                  .out = "",
                  .err = Line(texts::kCliCheckNothing)},
        CheckCase{.name = "FolderOfEmptyFolders",
                  .make =
                      [](const TempDir& d) {
                        MakeFolder(d / "hollow/a/b");
                        return d / "hollow";
                      },
                  .status = 3,
                  .out = "",
                  .err = Line(texts::kCliCheckNothing)}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A held file gets status 3, the status for nothing to judge, not 1. Being in use says nothing
// about protection.
TEST(CliCheckInUse, HeldFileCannotBeJudged) {
  TempDir dir;
  const std::string file = FileProtectedWith(dir, kPassword);
  FileHolder holder(file);
  const CliResult result = RunWith("check", file, dir);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, Line(texts::kCliCheckInUse));
}

TEST(CliUsage, BadCommandLinesExitTwoAndTouchNothing) {
  TempDir dir;
  const std::string file = dir / "target";
  const std::string plain = PatternBytes(300);
  WriteFile(file, plain);
  const std::string passwordFile = PasswordFile(dir, kPassword);

  struct Case {
    std::vector<std::string> arguments;
    std::string firstLine;
  };
  // Each bad command line gives its reason and then the help hint. "--pass" is an unknown option,
  // not a short form of "--password", and neither message repeats the value.
  const std::vector<Case> cases = {
      {{}, texts::kCliNoCommand},
      {{"scramble", file}, "不明なコマンドです: scramble"},
      {{"encrypt"}, texts::kCliNoPath},
      {{"encrypt", file, file}, "余分な引数があります: " + file},
      {{"encrypt", "", "--password-file", passwordFile}, texts::kEnterFileName},
      {{"encrypt", "--verbose", file}, "不明なオプションです: --verbose"},
      {{"encrypt", file, "--password-file"}, "--password-file にはファイル名を指定して下さい。"},
      {{"encrypt", file, "--password-file", passwordFile, "--password-file", passwordFile},
       "オプションが二度指定されています: --password-file"},
      // A password on the command line is refused, and not repeated back.
      {{"encrypt", file, "--password=abcd1234"}, texts::kCliNoPasswordArgument},
      {{"encrypt", file, "--pass=abcd1234"}, "不明なオプションです: --pass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    // A valid password is piped to every case, so an exit status of 2 can only come from the
    // arguments.
    const CliResult result = RunCli(c.arguments, std::string(kPassword) + "\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, Line(c.firstLine) + Line(texts::kCliHelpHint));
    EXPECT_EQ(result.err.find("abcd1234"), std::string::npos);
  }
  // Checked once, after every case: none of them may have touched the target.
  EXPECT_EQ(ReadFile(file), plain);
}

TEST(CliUsage, UnreadablePasswordFileExitsTwo) {
  TempDir dir;
  const std::string file = dir / "target";
  WriteFile(file, "plain");
  const std::string missing = dir / "no-such-password-file";

  const CliResult result = RunCli({"encrypt", file, "--password-file", missing});
  EXPECT_EQ(result.status, 2);
  // Only the presence of the path is checked, not the wording around it.
  EXPECT_NE(result.err.find(missing), std::string::npos) << result.err;
  EXPECT_EQ(ReadFile(file), "plain");
}

TEST(CliUsage, HelpAndVersionExitZero) {
  // --help after a command still prints the help and exits 0, not a usage error.
  const CliResult help = RunCli({"encrypt", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with(texts::kCliHelp));
  // Every reason a failure line can give is listed.
  EXPECT_NE(help.out.find(texts::kReasonChangedMeanwhile), std::string::npos);
  EXPECT_NE(help.out.find(texts::kReasonFolderUnlistable), std::string::npos);
  for (const char* item :
       {"encrypt", "decrypt", "check", "--password-file", "--quiet", "終了コード"}) {
    EXPECT_NE(help.out.find(item), std::string::npos) << item;
  }

  const CliResult version = RunCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "sorvane5-cli 1.2\n");
}

// At a terminal: the hidden prompt, the confirmation, the progress line.
TEST(CliTerminal, PromptsTwiceWithoutEchoAndDrawsProgress) {
  TempDir dir;
  const std::string file = dir / "target";
  // 200000 bytes is enough here for a progress line with a percent sign to be drawn before the
  // end.
  const std::string plain = PatternBytes(200000);
  WriteFile(file, plain);

  CliOnTerminal terminal({"encrypt", file});
  terminal.ReadUntil(texts::kCliPasswordPrompt);
  // Echo must be off while the prompt waits, and back on once the tool has exited.
  EXPECT_FALSE(terminal.EchoIsOn());
  terminal.Type("abcd1234\n");
  terminal.ReadUntil(texts::kCliPasswordPromptAgain);
  terminal.Type("abcd1234\n");
  const std::string shown = terminal.ReadUntil("暗号化完了しました。");
  EXPECT_EQ(terminal.Wait(), 0);
  EXPECT_TRUE(terminal.EchoIsOn());

  EXPECT_EQ(shown.find("abcd1234"), std::string::npos) << "the password was echoed";
  // The progress line was drawn, then erased before the result line.
  const std::size_t bar = shown.find("%");
  const std::size_t erased = shown.rfind("\r\033[K");
  const std::size_t result = shown.find("暗号化完了しました。");
  ASSERT_NE(bar, std::string::npos) << shown;
  ASSERT_NE(erased, std::string::npos) << shown;
  EXPECT_LT(bar, erased);
  EXPECT_LT(erased, result);
  // 200000 bytes become 200008 on disk.
  EXPECT_EQ(ReadFile(file).size(), plain.size() + 8);
}

TEST(CliTerminal, DifferentConfirmationIsRefused) {
  TempDir dir;
  const std::string file = dir / "target";
  WriteFile(file, "plain text");

  CliOnTerminal terminal({"encrypt", file});
  terminal.ReadUntil(texts::kCliPasswordPrompt);
  terminal.Type("abcd1234\n");
  terminal.ReadUntil(texts::kCliPasswordPromptAgain);
  // The confirmation differs only in its last character.
  terminal.Type("abcd1235\n");
  const std::string shown = terminal.ReadUntil(texts::kCliPasswordMismatch);
  // A mismatch exits 2, like the other refused passwords, and echo comes back on.
  EXPECT_EQ(terminal.Wait(), 2);
  EXPECT_NE(shown.find(texts::kCliPasswordMismatch), std::string::npos);
  EXPECT_TRUE(terminal.EchoIsOn());
  EXPECT_EQ(ReadFile(file), "plain text");
}

TEST(CliTerminal, InterruptAtThePromptGivesTheEchoBack) {
  TempDir dir;
  const std::string file = dir / "target";
  WriteFile(file, "plain text");

  CliOnTerminal terminal({"decrypt", file});
  terminal.ReadUntil(texts::kCliPasswordPrompt);
  EXPECT_FALSE(terminal.EchoIsOn());
  // Three characters and no newline, so the password is still incomplete when the signal arrives.
  terminal.Type("abc\x03");  // Ctrl+C, turned into SIGINT by the terminal
  // The expected value is the negated signal number, unlike the 0-to-3 statuses elsewhere, yet
  // echo must still be back on afterwards.
  EXPECT_EQ(terminal.Wait(), -SIGINT);
  EXPECT_TRUE(terminal.EchoIsOn());
  EXPECT_EQ(ReadFile(file), "plain text");
}

}  // namespace
}  // namespace sorvane::test
