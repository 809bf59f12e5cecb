// sorvane5-cli ended by a signal in the middle of a command: the target stays whole and no
// work file is left behind to block the next run.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli_fixture.h"
#include "cli_process.h"
#include "test_support.h"

namespace sorvane::test {
namespace {

// Each test stops the tool with strace at a chosen system call (StopAt), sends the ending
// signal as the terminal does while the tool stands there, then lets it go on: the signal
// comes at that very point, however fast or slow the machine. The tool itself is unchanged.

// Sends SIGINT as the terminal does to the tool stopped at `stopped`, then continues it;
// its status.
int InterruptAndContinue(CliOnTerminal& terminal, pid_t stopped) {
  terminal.Signal(SIGINT);
  kill(stopped, SIGCONT);
  return terminal.Wait();
}

int WorkFilesIn(const std::string& folder) {
  int count = 0;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    count += item.path().string().ends_with(".zqt") ? 1 : 0;
  }
  return count;
}

// A folder of `count` files of about 20 kB, each its own content; gives every file's content
// by its path.
std::map<std::string, std::string> SmallFiles(const std::string& root, int count) {
  MakeFolder(root);
  std::map<std::string, std::string> plain;
  for (int i = 0; i < count; ++i) {
    const std::string path = root + "/f" + std::to_string(i);
    plain[path] =
        PatternBytes(20000 + static_cast<std::size_t>(i), static_cast<std::uint32_t>(i + 1));
    WriteFile(path, plain[path]);
  }
  return plain;
}

std::vector<std::string> WorkPathsOf(const std::map<std::string, std::string>& files) {
  std::vector<std::string> paths;
  for (const auto& item : files) paths.push_back(item.first + ".zqt");
  return paths;
}

// An ending signal in the middle of a file (stopped after its work file's second write): the
// source keeps its old content, and the work file does not stay behind to block the next run.
TEST(CliInterrupt, SignalMidFileLeavesSourceWholeAndNoWorkFile) {
  const std::optional<std::string> strace = FindOnPath("strace");
  if (!strace) GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
  TempDir dir;
  const std::string file = dir / "large";
  const std::string work = file + ".zqt";
  const std::string log = dir / "stops.log";
  const std::string plain = PatternBytes(3 * 1000 * 1000 + 4321, 5);  // four blocks
  WriteFile(file, plain);

  CliOnTerminal terminal({"encrypt", "--password-file", PasswordFile(dir, kPassword), file},
                         StopAt(*strace, {"write,pwrite64", 2, {work}}, log));
  const std::optional<pid_t> stopped = WaitForStop(terminal, log);
  ASSERT_TRUE(stopped) << "the tool ended without writing its work file, status "
                       << terminal.Wait();
  ASSERT_TRUE(Exists(work));
  const int status = InterruptAndContinue(terminal, *stopped);

  EXPECT_EQ(status, -SIGINT);
  EXPECT_FALSE(Exists(work));
  EXPECT_TRUE(ReadFile(file) == plain);

  // Nothing blocks the next run.
  const CliResult again = RunWith("encrypt", file, dir);
  EXPECT_EQ(again.status, 0) << again.err;
}

// An ending signal while a folder command keeps finished work files waiting for their
// renames, sent as it creates the third (a signal there waits until the new file is noted):
// every one of them goes, and every file keeps its content.
TEST(CliInterrupt, SignalMidTreeRemovesEveryWaitingWorkFile) {
  const std::optional<std::string> strace = FindOnPath("strace");
  if (!strace) GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
  TempDir dir;
  const std::string root = dir / "tree";
  const std::string log = dir / "stops.log";
  const std::map<std::string, std::string> plain = SmallFiles(root, 12);

  CliOnTerminal terminal({"encrypt", "--password-file", PasswordFile(dir, kPassword), root},
                         StopAt(*strace, {"openat", 3, WorkPathsOf(plain)}, log));
  const std::optional<pid_t> stopped = WaitForStop(terminal, log);
  ASSERT_TRUE(stopped) << "the tool ended before its third work file, status " << terminal.Wait();
  ASSERT_EQ(WorkFilesIn(root), 3);
  const int status = InterruptAndContinue(terminal, *stopped);

  EXPECT_EQ(status, -SIGINT);
  EXPECT_EQ(WorkFilesIn(root), 0);
  for (const auto& [path, bytes] : plain) ASSERT_TRUE(ReadFile(path) == bytes) << path;

  // Nothing blocks the next run.
  const CliResult again = RunWith("encrypt", root, dir);
  EXPECT_EQ(again.status, 0) << again.err;
}

// The same while an earlier group is in place and its old files may still be being closed on
// the closer's threads, and the group after it waits for its flush: the limit of open files
// (prlimit) makes groups of ten, and the signal comes as the second work file of the third
// group is created. It is handled as without those threads: every waiting work file goes, of
// both groups, and every file is whole.
TEST(CliInterrupt, SignalAfterAGroupIsInPlace) {
  const std::optional<std::string> strace = FindOnPath("strace");
  const std::optional<std::string> prlimit = FindOnPath("prlimit");
  if (!strace || !prlimit) GTEST_SKIP() << "strace or prlimit is not installed";
  TempDir dir;
  const std::string root = dir / "tree";
  const std::string log = dir / "stops.log";
  const std::map<std::string, std::string> plain = SmallFiles(root, 40);
  const auto protectedFiles = [&] {
    int count = 0;
    for (const auto& [path, bytes] : plain) {
      std::error_code error;
      count += std::filesystem::file_size(path, error) == bytes.size() + 8 ? 1 : 0;
    }
    return count;
  };

  std::vector<std::string> launcher = {*prlimit, "--nofile=60:60"};
  for (const std::string& part : StopAt(*strace, {"openat", 22, WorkPathsOf(plain)}, log)) {
    launcher.push_back(part);
  }
  CliOnTerminal terminal({"encrypt", "--password-file", PasswordFile(dir, kPassword), root},
                         launcher);
  const std::optional<pid_t> stopped = WaitForStop(terminal, log);
  ASSERT_TRUE(stopped) << "the tool ended before its 22nd work file, status " << terminal.Wait();
  ASSERT_EQ(protectedFiles(), 10);
  ASSERT_EQ(WorkFilesIn(root), 12);
  const int status = InterruptAndContinue(terminal, *stopped);

  EXPECT_EQ(status, -SIGINT);
  EXPECT_EQ(WorkFilesIn(root), 0);
  EXPECT_EQ(protectedFiles(), 10);
  (void)RunWith("decrypt", root, dir);
  for (const auto& [path, bytes] : plain) ASSERT_TRUE(ReadFile(path) == bytes) << path;
  const CliResult again = RunWith("encrypt", root, dir);
  EXPECT_EQ(again.status, 0) << again.err;
}

}  // namespace
}  // namespace sorvane::test
