// sorvane5-cli meeting the faults of a busy system: folder listings that fail, folders the
// user may not list, other programs that write to a file while it is rewritten, resource
// limits, work files left from an interrupted run, full disks. No failure may pass for
// success, no change of another program may be lost, and every failure is named on standard
// error, with its reason and the system's text, before the result text.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "cli_process.h"
#include "resources/texts.h"
#include "test_support.h"

extern char** environ;

namespace sorvane::test {
namespace {

constexpr const char* kNobody = "65534";

std::string Line(const std::string& text) { return text + "\n"; }

// The line that names a failed path: the reason, then the system's text for `error` (the
// tools run in the C locale, like this test, so the texts agree).
std::string Named(const std::string& path, const char* reason, int error) {
  return Line(path + ": " + reason + ": " + std::strerror(error));
}

// Runs the tool in the C locale after `launcher` (which may drop privileges or trace it).
std::vector<std::string> InCLocale(std::vector<std::string> launcher = {}) {
  launcher.insert(launcher.end(), {"/usr/bin/env", "LC_ALL=C"});
  return launcher;
}

std::vector<std::string> AsNobody() {
  return {"/usr/bin/setpriv", std::string("--reuid=") + kNobody, std::string("--regid=") + kNobody,
          "--clear-groups"};
}

// Runs the tool on `target` in the C locale, after `launcher`.
CliResult RunTool(const std::string& command, const std::string& target, const TempDir& dir,
                  const std::vector<std::string>& launcher = {}) {
  return RunWith(command, target, dir, kPassword, InCLocale(launcher));
}

// strace failing the `when`-th call of `calls` (a strace syscall list) with `error`.
std::vector<std::string> Failing(const std::string& strace, const std::string& calls,
                                 const std::string& error, int when = 1) {
  return {strace,
          "-f",
          "-qq",
          "-o",
          "/dev/null",
          "-e",
          "trace=" + calls,
          "-e",
          "inject=" + calls + ":error=" + error + ":when=" + std::to_string(when)};
}

// A second program, started now; see Reap.
pid_t Spawn(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

int Reap(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return ExitStatus(status);
}

// The exit status of `pid` once it has ended (it is then reaped); nothing while it runs.
std::optional<int> ExitStatusIfEnded(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
  return ExitStatus(status);
}

// Whether a lease on `path` is being broken: another program's open waits for its holder to
// give it up (the kernel's list of locks tells).
bool LeaseBreaking(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  char file[64];  // " major:minor:inode ", as the list writes a file
  std::snprintf(file, sizeof file, " %02x:%02x:%llu ", major(status.st_dev), minor(status.st_dev),
                static_cast<unsigned long long>(status.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find(" LEASE ") != std::string::npos && line.find(" BREAKING ") != std::string::npos &&
        line.find(file) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A program that cuts `file` to 1000 bytes, waiting for its open like most programs do (an
// open with O_NONBLOCK, as truncate(1) makes, is refused while a lease is being broken).
std::vector<std::string> ShortenTo1000(const std::string& file) {
  return {"/bin/dd", "if=/dev/null", "of=" + file, "bs=1", "seek=1000", "status=none"};
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class CliFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<std::string> found = FindOnPath("strace");
    if (!found) GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
    strace = *found;
  }

  // A folder of three small files, plain or protected through the tool.
  std::string FlatTree(bool protect) {
    const std::string root = dir / "tree";
    MakeFolder(root);
    for (const char* name : {"a", "b", "c"}) WriteFile(root + "/" + name, PatternBytes(5000));
    if (protect) {
      const CliResult done = RunTool("encrypt", root, dir);
      EXPECT_EQ(done.status, 0) << done.err;
    }
    return root;
  }

  std::string strace;
  TempDir dir;
};

// A listing that ends in an error is never the end of the folder. Listing a flat folder takes
// two reads of its entries (the entries, then the end): the sizing walk makes reads 1 and 2,
// the command's walk starts with read 3.
TEST_F(CliFailures, ListingErrorIsNamedAndNeverSuccess) {
  struct Case {
    const char* name;
    const char* command;
    int when;
    int status;
    std::function<std::string(const std::string& root)> err;
  };
  const auto unlistable = [](const std::string& root) {
    return Named(root, texts::kReasonFolderUnlistable, EIO);
  };
  const Case cases[] = {
      // The sizing's refusal is named like the walk's failure.
      {.name = "sizing breaks off after the entries",
       .command = "encrypt",
       .when = 2,
       .status = 1,
       .err =
           [&](const std::string& root) { return unlistable(root) + Line(texts::kEncryptFailed); }},
      {.name = "encrypting cannot list",
       .command = "encrypt",
       .when = 3,
       .status = 1,
       .err =
           [&](const std::string& root) { return unlistable(root) + Line(texts::kEncryptFailed); }},
      {.name = "decrypting cannot list",
       .command = "decrypt",
       .when = 3,
       .status = 1,
       .err =
           [&](const std::string& root) {
             return unlistable(root) + Line(
                                           "0 個のファイルを復号化しました。\n1 "
                                           "個のファイルは復号化できませんでした。");
           }},
      {.name = "the check cannot list",
       .command = "check",
       .when = 3,
       .status = 3,
       .err =
           [&](const std::string& root) {
             return unlistable(root) + Line(texts::kCliCheckCannotJudge);
           }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "tree");
    const bool protect = std::string(c.command) != "encrypt";
    const std::string root = FlatTree(protect);
    const std::string before = ReadFile(root + "/a");
    const CliResult result =
        RunTool(c.command, root, dir, Failing(strace, "getdents64", "EIO", c.when));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err(root));
    EXPECT_TRUE(ReadFile(root + "/a") == before);
  }
}

// A sub-folder the user may not list stops a decrypt before anything is changed: the sizing
// walk names it with the system's reason.
TEST_F(CliFailures, SubFolderTheUserMayNotListIsNamed) {
  chmod(dir.path().c_str(), 0755);
  const std::string root = FlatTree(true);
  MakeFolder(root + "/locked");
  WriteFile(root + "/locked/inner", PatternBytes(100));
  const std::string before = ReadFile(root + "/a");
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    ASSERT_EQ(chown(item.path().c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chown(root.c_str(), 65534, 65534), 0);
  chmod((root + "/locked").c_str(), 0311);  // its owner may enter it, but not list it

  const CliResult result = RunTool("decrypt", root, dir, AsNobody());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, Named(root + "/locked", texts::kReasonFolderUnlistable, EACCES) +
                            Line(texts::kDecryptFailed));
  EXPECT_TRUE(ReadFile(root + "/a") == before);
}

// Another program that writes to or truncates the file while it is rewritten keeps its
// change: the work file does not replace the source, and the failure says why. The tool is
// stopped once its work file is flushed, before its last look at the source and the rename;
// the other program starts then, and the tool goes on once that program waits for the tool's
// lease to be given up (or, where no lease can be had, has made its change: the size and times
// tell, as the POSIX seam's tests show).
TEST_F(CliFailures, ChangeByAnotherProgramDuringTheRewriteIsKept) {
  struct Case {
    const char* name;
    std::function<std::vector<std::string>(const std::string& file)> writer;
    std::function<std::string(const std::string& plain)> expected;
  };
  const Case cases[] = {
      {"appended to",
       [](const std::string& file) {
         return std::vector<std::string>{"/bin/sh", "-c", "printf CHANGED >> \"$0\"", file};
       },
       [](const std::string& plain) { return plain + "CHANGED"; }},
      {"truncated", [](const std::string& file) { return ShortenTo1000(file); },
       [](const std::string& plain) { return plain.substr(0, 1000); }},
  };
  const std::string plain = PatternBytes(3 * 1000 * 1000 + 77, 9);  // four read blocks
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir / "large";
    const std::string work = file + ".zqt";
    const std::string log = dir / "stops.log";
    std::filesystem::remove(log);
    WriteFile(file, plain);
    CliOnTerminal tool({"encrypt", "--password-file", PasswordFile(dir, kPassword), file},
                       InCLocale(StopAt(strace, {"fdatasync"}, log)));
    const std::optional<pid_t> stopped = WaitForStop(tool, log);
    ASSERT_TRUE(stopped) << "the tool ended without flushing a work file";
    ASSERT_TRUE(Exists(work));

    const pid_t writer = Spawn(c.writer(file));
    ASSERT_NE(writer, -1);
    std::optional<int> writerStatus;
    ASSERT_TRUE(WaitWhileRunning(tool, [&] {
      return LeaseBreaking(file) || (writerStatus = ExitStatusIfEnded(writer)).has_value();
    }));
    kill(*stopped, SIGCONT);
    const std::string shown = tool.ReadUntil(texts::kEncryptFailed);
    const int status = tool.Wait();
    EXPECT_EQ(writerStatus ? *writerStatus : Reap(writer), 0);

    EXPECT_EQ(status, 1);
    EXPECT_TRUE(Contains(shown, file + ": " + texts::kReasonChangedMeanwhile)) << shown;
    EXPECT_FALSE(Exists(work));
    EXPECT_TRUE(ReadFile(file) == c.expected(plain));
  }
}

// A write beyond the file size limit fails like a full disk: named with the system's reason,
// the source untouched, no work file left.
TEST_F(CliFailures, FileSizeLimitFailsTheWriteWithItsReason) {
  const std::string file = dir / "big";
  const std::string plain = PatternBytes(200000, 4);
  WriteFile(file, plain);
  const CliResult result =
      RunTool("encrypt", file, dir, {"/bin/sh", "-c", "ulimit -f 10 && exec \"$@\"", "sh"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            Named(file, texts::kReasonCannotWrite, EFBIG) + Line(texts::kEncryptFailed));
  EXPECT_TRUE(ReadFile(file) == plain);
  EXPECT_FALSE(Exists(file + ".zqt"));
}

// A low limit of open files does not stop a tree of many files: the soft limit is raised as
// far as the hard one allows, and the waiting group kept to what the limit allows.
TEST_F(CliFailures, OpenFileLimitDoesNotStopATree) {
  const std::string root = dir / "many";
  MakeFolder(root + "/sub");
  for (int i = 0; i < 300; ++i) {
    WriteFile(root + (i % 3 == 0 ? "/sub/" : "/") + std::to_string(i), PatternBytes(50, i + 1));
  }
  for (const char* limit : {"ulimit -n 40", "ulimit -Sn 8"}) {
    SCOPED_TRACE(limit);
    const CliResult result = RunTool(
        "encrypt", root, dir, {"/bin/sh", "-c", std::string(limit) + " && exec \"$@\"", "sh"});
    ASSERT_EQ(result.status, 0) << result.err;
    const CliResult back = RunTool("decrypt", root, dir,
                                   {"/bin/sh", "-c", std::string(limit) + " && exec \"$@\"", "sh"});
    ASSERT_EQ(back.status, 0) << back.err;
  }
  EXPECT_TRUE(ReadFile(root + "/sub/0") == PatternBytes(50, 1));
}

// Each failure of a command is named on standard error with the reason and the system's text,
// before the result text: the work file left from an interrupted run that blocks a file, a
// full disk, a failed flush, a refused rename.
TEST_F(CliFailures, EveryFailureIsNamedBeforeTheResult) {
  struct Case {
    const char* name;
    std::vector<std::string> inject;  // a launcher that makes a call fail, or none
    bool leftover;                    // a work file beside the file
    const char* reason;
    int error;
  };
  const Case cases[] = {
      {.name = "leftover work file",
       .inject = {},
       .leftover = true,
       .reason = texts::kReasonWorkFileExists,
       .error = EEXIST},
      {.name = "full disk",
       .inject = Failing(strace, "write", "ENOSPC"),
       .leftover = false,
       .reason = texts::kReasonCannotWrite,
       .error = ENOSPC},
      {.name = "flush fails",
       .inject = Failing(strace, "fdatasync", "EIO"),
       .leftover = false,
       .reason = texts::kReasonCannotReplace,
       .error = EIO},
      {.name = "rename refused",
       .inject = Failing(strace, "rename,renameat,renameat2", "EACCES"),
       .leftover = false,
       .reason = texts::kReasonCannotReplace,
       .error = EACCES},
  };
  const std::string plain = PatternBytes(30000, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir / "file";
    WriteFile(file, plain);
    if (c.leftover) WriteFile(file + ".zqt", "left from an interrupted run");
    const CliResult result = RunTool("encrypt", file, dir, c.inject);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, Named(c.leftover ? file + ".zqt" : file, c.reason, c.error) +
                              Line(texts::kEncryptFailed));
    EXPECT_TRUE(ReadFile(file) == plain);
    std::filesystem::remove(file + ".zqt");
  }
}

// In a folder decrypt, a work file left beside one file blocks that file alone: it is named,
// counted in the summary, and the others are restored.
TEST_F(CliFailures, LeftoverWorkFileInAFolderDecryptIsNamed) {
  const std::string root = FlatTree(true);
  const std::string leftover = root + "/a.zqt";
  WriteFile(leftover, PatternBytes(5000));  // a part of the plain file, as after a power cut
  const CliResult result = RunTool("decrypt", root, dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.err, Named(leftover, texts::kReasonWorkFileExists, EEXIST)))
      << result.err;
  // The leftover itself is walked like any file, and is no protected file.
  EXPECT_TRUE(Contains(result.err, Line(leftover + ": " + texts::kReasonWrongPassword)))
      << result.err;
  EXPECT_TRUE(result.err.ends_with(
      Line("2 個のファイルを復号化しました。\n2 個のファイルは復号化できませんでした。")));
  EXPECT_TRUE(ReadFile(root + "/b") == PatternBytes(5000));
}

}  // namespace
}  // namespace sorvane::test
