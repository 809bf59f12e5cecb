// sorvane5-cli ended by a signal in the middle of a command: the target stays whole and no
// work file is left behind to block the next run.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// The interrupt tests slow the tool down with strace, which holds every write call for a
// while before letting it run: a work file then stays for many such pauses, and the signal
// reliably arrives while it exists. The tool itself is unchanged.

constexpr int kWriteDelayMicroseconds = 100000;

// Waits while the tool runs until `condition` holds, then sends `signal` as the terminal
// does. Gives whether it was sent: false when the tool ended first.
[[nodiscard]] bool SignalWhen(CliOnTerminal& terminal, const std::function<bool()>& condition,
                              int signal) {
  if (!WaitWhileRunning(terminal, condition)) return false;
  terminal.Signal(signal);
  return true;
}

int WorkFilesIn(const std::string& folder) {
  int count = 0;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    count += item.path().string().ends_with(".zqt") ? 1 : 0;
  }
  return count;
}

// An ending signal in the middle of a file: the source keeps its old content, and the work
// file does not stay behind to block the next run.
TEST(CliInterrupt, SignalMidFileLeavesSourceWholeAndNoWorkFile) {
  const std::optional<std::string> strace = FindOnPath("strace");
  if (!strace) GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
  TempDir dir;
  const std::string file = dir / "large";
  const std::string work = file + ".zqt";
  // Three blocks and a part: the work file lives through five or more paused writes.
  const std::string plain = PatternBytes(3 * 1000 * 1000 + 4321, 5);
  WriteFile(file, plain);

  CliOnTerminal terminal({"encrypt", "--password-file", PasswordFile(dir, kPassword), file},
                         SlowWrites(*strace, kWriteDelayMicroseconds));
  const bool signalled = SignalWhen(
      terminal, [&] { return Exists(work); }, SIGINT);
  const int status = terminal.Wait();
  ASSERT_TRUE(signalled) << "the command ended before its work file was seen, status " << status;

  EXPECT_EQ(status, -SIGINT);
  EXPECT_FALSE(Exists(work));
  // Whole: still plain, or (had the rename beaten the signal) wholly protected.
  if (ReadFile(file) != plain) {
    const CliResult decrypted = RunWith("decrypt", file, dir);
    ASSERT_EQ(decrypted.status, 0) << decrypted.err;
    EXPECT_EQ(ReadFile(file), plain);
  }

  // Nothing blocks the next run.
  const CliResult again = RunWith("encrypt", file, dir);
  EXPECT_EQ(again.status, 0) << again.err;
}

// An ending signal while a folder command keeps several finished work files waiting for
// their renames: every one of them goes, and each file is whole (plain, or protected when its
// group was put in place before the signal).
TEST(CliInterrupt, SignalMidTreeRemovesEveryWaitingWorkFile) {
  const std::optional<std::string> strace = FindOnPath("strace");
  if (!strace) GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
  TempDir dir;
  const std::string root = dir / "tree";
  MakeFolder(root);
  std::map<std::string, std::string> plain;
  for (int i = 0; i < 12; ++i) {
    const std::string path = root + "/f" + std::to_string(i);
    plain[path] =
        PatternBytes(20000 + static_cast<std::size_t>(i), static_cast<std::uint32_t>(i + 1));
    WriteFile(path, plain[path]);
  }

  CliOnTerminal terminal({"encrypt", "--password-file", PasswordFile(dir, kPassword), root},
                         SlowWrites(*strace, kWriteDelayMicroseconds));
  // Two finished work files waiting, and a third one begun.
  const bool signalled = SignalWhen(
      terminal, [&] { return WorkFilesIn(root) >= 3; }, SIGINT);
  const int status = terminal.Wait();
  ASSERT_TRUE(signalled) << "the command ended before its work files were seen, status " << status;

  EXPECT_EQ(status, -SIGINT);
  EXPECT_EQ(WorkFilesIn(root), 0);
  // Restoring the tree restores the protected files and leaves the plain ones as they are.
  (void)RunWith("decrypt", root, dir);
  for (const auto& [path, bytes] : plain) ASSERT_TRUE(ReadFile(path) == bytes) << path;

  // Nothing blocks the next run.
  const CliResult again = RunWith("encrypt", root, dir);
  EXPECT_EQ(again.status, 0) << again.err;
}

// The same while earlier groups are in place and their old files still being closed on the
// closer's thread: the limit of open files (prlimit) makes groups of ten, and the signal comes
// once a group is in place and the next one's work files wait. The signal is handled as
// without that thread: every waiting work file goes, and every file is whole.
TEST(CliInterrupt, SignalAfterAGroupIsInPlace) {
  const std::optional<std::string> strace = FindOnPath("strace");
  const std::optional<std::string> prlimit = FindOnPath("prlimit");
  if (!strace || !prlimit) GTEST_SKIP() << "strace or prlimit is not installed";
  TempDir dir;
  const std::string root = dir / "tree";
  MakeFolder(root);
  std::map<std::string, std::string> plain;
  for (int i = 0; i < 40; ++i) {
    const std::string path = root + "/f" + std::to_string(i);
    plain[path] = PatternBytes(20000 + static_cast<std::size_t>(i), static_cast<std::uint32_t>(i));
    WriteFile(path, plain[path]);
  }
  const auto protectedFiles = [&] {
    int count = 0;
    for (const auto& [path, bytes] : plain) {
      std::error_code error;
      count += std::filesystem::file_size(path, error) == bytes.size() + 8 ? 1 : 0;
    }
    return count;
  };

  std::vector<std::string> launcher = {*prlimit, "--nofile=40:40"};
  for (const std::string& part : SlowWrites(*strace, kWriteDelayMicroseconds)) {
    launcher.push_back(part);
  }
  CliOnTerminal terminal({"encrypt", "--password-file", PasswordFile(dir, kPassword), root},
                         launcher);
  const bool signalled = SignalWhen(
      terminal, [&] { return protectedFiles() >= 10 && WorkFilesIn(root) >= 2; }, SIGINT);
  const int status = terminal.Wait();
  ASSERT_TRUE(signalled) << "the command ended before a group was in place, status " << status;

  EXPECT_EQ(status, -SIGINT);
  EXPECT_EQ(WorkFilesIn(root), 0);
  EXPECT_GE(protectedFiles(), 10);
  (void)RunWith("decrypt", root, dir);
  for (const auto& [path, bytes] : plain) ASSERT_TRUE(ReadFile(path) == bytes) << path;
  const CliResult again = RunWith("encrypt", root, dir);
  EXPECT_EQ(again.status, 0) << again.err;
}

}  // namespace
}  // namespace sorvane::test
