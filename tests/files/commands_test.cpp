// The command core on real files: each status of protect and restore with its tally and
// first failure, and the events a front end words.

#include "files/commands.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "files_fixture.h"

namespace sorvane::files {
namespace {

using platform::Op;

class CommandsTest : public FilesTest {
 protected:
  Commands commands{system, host};
};

TEST_F(CommandsTest, EachStatusWithItsTallyAndFirstFailure) {
  struct Case {
    const char* name;
    CommandKind command;
    // Makes the target under `root` (an empty folder) and gives its path.
    std::function<std::string(const std::string& root)> arrange;
    CommandStatus status;
    Tally tally;
    // The first failure's path below root ('/' for the separator) and reason, if any.
    std::optional<std::pair<std::string, FailureReason>> first;
  };
  const auto file = [&](const std::string& name, const std::string& content) {
    return [=](const std::string& root) {
      test::WriteFile(root + "/" + name, content);
      return root + test::kSeparator + name;
    };
  };
  const std::string sealed = Protected("secret", pw);
  const std::string sealedOther = Protected("theirs", other);
  const Case cases[] = {
      {"one file protected",
       CommandKind::kProtect,
       file("f", "plain"),
       CommandStatus::kDone,
       {1, 0},
       std::nullopt},
      {"one file restored",
       CommandKind::kRestore,
       file("f", sealed),
       CommandStatus::kDone,
       {1, 0},
       std::nullopt},
      {"one file, wrong password",
       CommandKind::kRestore,
       file("f", sealedOther),
       CommandStatus::kFailed,
       {0, 1},
       std::pair{"/f", FailureReason::kWrongPassword}},
      {"folder without files",
       CommandKind::kProtect,
       [](const std::string& r) { return r; },
       CommandStatus::kNoFile,
       {0, 0},
       std::nullopt},
      {"nothing at the path",
       CommandKind::kRestore,
       [](const std::string& r) { return r + "/missing"; },
       CommandStatus::kNoFile,
       {0, 0},
       std::nullopt},
      {"tree refused before writing",
       CommandKind::kProtect,
       [](const std::string& r) {
         test::WriteFile(r + "/a", "a");
         test::WriteFile(r + "/a.zqt", "left from an interrupted run");
         return r;
       },
       CommandStatus::kRefused,
       {0, 0},
       std::nullopt},
      {"tree restored in part",
       CommandKind::kRestore,
       [&](const std::string& r) {
         test::MakeFolder(r + "/sub");
         test::WriteFile(r + "/a", sealed);
         test::WriteFile(r + "/sub/b", sealed);
         test::WriteFile(r + "/sub/c", sealedOther);
         return r;
       },
       CommandStatus::kSomeFailed,
       {2, 1},
       std::pair{"/sub/c", FailureReason::kWrongPassword}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir scratch;
    const std::string root = scratch / "t";
    test::MakeFolder(root);
    const std::string target = c.arrange(root);
    const CommandResult result = commands.Run(c.command, target, pw);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.tally.done, c.tally.done);
    EXPECT_EQ(result.tally.failed, c.tally.failed);
    ASSERT_EQ(result.firstFailure.has_value(), c.first.has_value());
    if (c.first) {
      std::string below = c.first->first;
      std::replace(below.begin(), below.end(), '/', system.Separator());
      EXPECT_EQ(result.firstFailure->path, root + below);
      EXPECT_EQ(result.firstFailure->reason, c.first->second);
    }
  }
}

// A protection that stops in the middle of a tree counts the files it put in place before
// the failure, and names the failure; the single file's wrong password is the host's event.
TEST_F(CommandsTest, StoppedProtectionCountsWhatWasDone) {
  const std::string root = dir / "t";
  test::MakeFolder(root);
  for (const char* name : {"f1", "f2", "f3", "f4"}) test::WriteFile(root + "/" + name, name);
  system.FailAt(Op::kCreateExclusive, 3, ENOSPC);
  const CommandResult result = commands.Protect(root, pw);
  EXPECT_EQ(result.status, CommandStatus::kFailed);
  EXPECT_EQ(result.tally.done, 2u);
  EXPECT_EQ(result.tally.failed, 1u);
  ASSERT_TRUE(result.firstFailure.has_value());
  EXPECT_EQ(result.firstFailure->reason, FailureReason::kCannotWrite);
  EXPECT_EQ(result.firstFailure->error, ENOSPC);
  EXPECT_EQ(host.failures.size(), 1u);

  const std::string file = dir / "one";
  test::WriteFile(file, Protected("x", other));
  EXPECT_EQ(commands.Restore(file, pw).status, CommandStatus::kFailed);
  EXPECT_EQ(host.wrongPasswords, std::vector<std::string>{file});
}

// A tree's group looks at each source's guard before its rename: a look that fails names the
// file with the system's reason (not as changed by another program), and leaves it as it was.
TEST_F(CommandsTest, GuardThatCannotBeAskedInATreeIsNamedWithItsReason) {
  const std::string root = dir / "t";
  test::MakeFolder(root);
  for (const char* name : {"f1", "f2", "f3"}) test::WriteFile(root + "/" + name, name);
  system.FailAt(Op::kGuardQuery, 2, EIO);
  const CommandResult result = commands.Protect(root, pw);
  EXPECT_EQ(result.status, CommandStatus::kFailed);
  ASSERT_EQ(host.failures.size(), 1u);
  EXPECT_EQ(host.failures[0].reason, FailureReason::kCannotRead);
  EXPECT_EQ(host.failures[0].error, EIO);
  const std::string& failed = host.failures[0].path;
  EXPECT_EQ(test::ReadFile(failed), failed.substr(failed.size() - 2));
  EXPECT_FALSE(test::Exists(failed + kWorkSuffix));
}

#ifndef _WIN32
// A target link that leads nowhere is named with the reason it cannot be followed, and
// nothing is probed or listed in its place: the target names no file.
TEST_F(CommandsTest, TargetLinkThatLeadsNowhereIsNamedWithItsReason) {
  const std::string dangling = dir / "dangling";
  const std::string loop = dir / "loop";
  std::filesystem::create_symlink(dir / "gone", dangling);
  std::filesystem::create_symlink(loop, loop);
  for (const auto& [link, error] : {std::pair{dangling, ENOENT}, std::pair{loop, ELOOP}}) {
    SCOPED_TRACE(link);
    const Failure named{link, FailureReason::kCannotOpen, error};
    const int probes = system.Calls(Op::kProbeFile);
    const int listings = system.Calls(Op::kListFolder);
    for (const CommandKind command : {CommandKind::kProtect, CommandKind::kRestore}) {
      host.failures.clear();
      const CommandResult result = commands.Run(command, link, pw);
      EXPECT_EQ(result.status, CommandStatus::kNoFile);
      EXPECT_EQ(result.firstFailure, named);
      EXPECT_EQ(host.failures, std::vector<Failure>{named});
    }
    host.failures.clear();
    EXPECT_EQ(commands.Judge(link, pw), Judgement::kNothingToJudge);
    EXPECT_EQ(host.failures, std::vector<Failure>{named});
    EXPECT_EQ(system.Calls(Op::kProbeFile), probes);
    EXPECT_EQ(system.Calls(Op::kListFolder), listings);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
  EXPECT_FALSE(test::Exists(dir / "gone"));
}
#endif

TEST_F(CommandsTest, InUseTargetIsLeftAlone) {
  const std::string file = dir / "held";
  test::WriteFile(file, "held");
  test::FileHolder holder(file);
  EXPECT_EQ(commands.Protect(file, pw).status, CommandStatus::kInUse);
  EXPECT_EQ(commands.Judge(file, pw), Judgement::kInUse);
  EXPECT_EQ(test::ReadFile(file), "held");
}

}  // namespace
}  // namespace sorvane::files
