// What a walk must leave alone and what it must refuse, on real links, hard links, special
// files, other users' files and over-long names (Linux: made as root in a temporary folder).

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "files_fixture.h"

namespace sorvane::files {
namespace {

namespace fs = std::filesystem;
using platform::Op;

constexpr gid_t kSharedGroup = 100;  // "users": the group of a shared folder

// Everything under `root` as it lies on disk: each entry's kind, content or link target, and
// metadata. Two snapshots are equal when nothing under `root` changed.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const std::string path = e.path().string();
    const test::FileMetadata m = test::MetadataOf(path);
    std::string state =
        std::to_string(m.owner) + ":" + std::to_string(m.group) + ":" + std::to_string(m.mode);
    for (const auto& [name, value] : m.attributes) state += "|" + name + "=" + value;
    if (e.is_symlink()) {
      state += " -> " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      state += " = " + test::ReadFile(path);
    } else if (!e.is_directory()) {
      state += " special";
    }
    out[path.substr(root.size())] = state;
  }
  return out;
}

// Runs `step` in a child process as user nobody with `group` as its one extra group, as an
// ordinary member of a shared folder's group would; gives the value `step` returned.
int RunAsGroupMember(gid_t group, const std::function<int()>& step) {
  const pid_t pid = fork();
  if (pid == 0) {
    const gid_t groups[] = {group};
    int code = 255;
    if (setgroups(1, groups) == 0 &&
        setresgid(test::kOtherUser, test::kOtherUser, test::kOtherUser) == 0 &&
        setresuid(test::kOtherUser, test::kOtherUser, test::kOtherUser) == 0) {
      code = step();
    }
    _exit(code);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 255;
  return WEXITSTATUS(status);
}

class LinksTest : public FilesTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: device nodes, other users' files";
  }
  int Count(FailureReason reason) const {
    return static_cast<int>(std::count_if(host.failures.begin(), host.failures.end(),
                                          [&](const Failure& f) { return f.reason == reason; }));
  }
};

// The round trip over a tree holding every kind of entry: each regular file comes back byte
// for byte with its owner, group, mode, attributes and ACL; links stay links to where they
// pointed (across folders, to a folder outside, to nothing); pipes, sockets and devices are
// neither sized nor touched; and nothing outside the tree changes.
TEST_F(LinksTest, RoundTripKeepsEverythingAndTouchesNothingOutside) {
  const std::string outside = dir / "outside";
  test::MakeFolder(outside);
  test::WriteFile(outside + "/secret", "outside the target");
  const std::string root = dir / "t";
  test::MakeFolder(root + "/A");
  test::MakeFolder(root + "/B");
  test::MakeFolder(root + "/sp");
  // Enough files that a link is met after its target's group of rewrites was settled.
  for (int i = 0; i < 130; ++i) {
    test::WriteFile(root + "/A/" + std::to_string(i), test::PatternBytes(100 + i, i));
    test::WriteFile(root + "/B/" + std::to_string(i), test::PatternBytes(50 + i, i + 1));
  }
  test::WriteFile(root + "/A/real", "plain A");
  test::WriteFile(root + "/B/real", "plain B");
  fs::create_symlink("../B/real", root + "/A/link");
  fs::create_symlink("../A/real", root + "/B/link");
  fs::create_directory_symlink(outside, root + "/out");
  fs::create_symlink(outside + "/secret", root + "/secret-link");
  fs::create_symlink("nowhere", root + "/dangling");
  test::MakeSpecialFiles(root + "/sp");
  const std::string owned = root + "/B/owned";
  test::WriteFile(owned, "someone else's");
  ASSERT_EQ(chown(owned.c_str(), test::kOtherUser, kSharedGroup), 0);
  ASSERT_EQ(chmod(owned.c_str(), 0750), 0);
  test::SetAttribute(owned, "user.tag", "kept");
  test::SetReadAcl(owned, test::kOtherUser);

  const auto treeBefore = Snapshot(root);
  const auto outsideBefore = Snapshot(outside);
  std::uint64_t size = 0;
  for (const auto& [path, state] : treeBefore) {
    if (fs::is_regular_file(fs::symlink_status(root + path))) {
      size += fs::file_size(root + path);
    }
  }

  const std::int64_t total = processor.TotalTreeSize(root, Sizing::kRefuseCertainFailures);
  EXPECT_EQ(total, static_cast<std::int64_t>(size));
  std::uint64_t done = 0;
  ASSERT_EQ(processor.EncryptTree(root, pw, size, done), 1);
  EXPECT_EQ(done, size);
  EXPECT_EQ(processor.CheckTree(root, pw), kTreeProtected);
  EXPECT_EQ(test::ReadFile(root + "/A/real").size(), 7u + 8u);
  EXPECT_TRUE(fs::is_symlink(root + "/A/link"));
  EXPECT_EQ(Snapshot(outside), outsideBefore);

  int failures = 0;
  done = 0;
  EXPECT_EQ(processor.DecryptTree(root, pw, size + 8 * 263, done, failures), 263);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Snapshot(root), treeBefore);
  EXPECT_EQ(Snapshot(outside), outsideBefore);
  EXPECT_TRUE(host.refusals.empty());
  EXPECT_TRUE(host.failures.empty());
}

// A file with a second name is never rewritten: neither name gets the other content. A single
// file fails naming the reason; a tree's encryption refuses it before writing anything; a
// tree's decryption counts it and does the rest.
TEST_F(LinksTest, HardLinkedFileIsNeverSplit) {
  const std::string root = dir / "t";
  test::MakeFolder(root + "/sub");
  test::WriteFile(root + "/first", "first");
  test::WriteFile(root + "/sub/linked", "linked");
  fs::create_hard_link(root + "/sub/linked", dir / "other-name");

  std::uint64_t done = 0;
  EXPECT_EQ(processor.EncryptOneFile(root + "/sub/linked", pw, 6, done), 0);
  EXPECT_EQ(Count(FailureReason::kHardLinked), 1);
  EXPECT_EQ(processor.TotalTreeSize(root, Sizing::kRefuseCertainFailures), -1);
  EXPECT_EQ(host.refusals, (std::vector<SizingRefusal>{{"linked", SizingProblem::kHardLinked, 0}}));
  EXPECT_EQ(processor.TotalTreeSize(root), 11);  // sizing alone refuses nothing

  ASSERT_EQ(processor.EncryptOneFile(root + "/first", pw, 5, done), 1);
  int failures = 0;
  EXPECT_EQ(processor.DecryptTree(root, pw, 19, done, failures), 1);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(Count(FailureReason::kHardLinked), 2);
  EXPECT_EQ(test::ReadFile(root + "/first"), "first");
  EXPECT_EQ(test::ReadFile(root + "/sub/linked"), "linked");
  EXPECT_EQ(test::ReadFile(dir / "other-name"), "linked");
}

// Each file an encryption would certainly fail on is refused by the sizing walk with one
// refusal naming it and why, before any file of the tree is written.
TEST_F(LinksTest, EncryptionRefusesCertainFailuresUpFront) {
  struct Case {
    const char* name;
    std::function<void(const std::string& root)> make;  // adds the bad entry under root/sub
    std::string shown;                                  // the name the refusal gives
    SizingProblem problem;
  };
  const std::string longName(252, 'n');
  const Case cases[] = {
      {.name = "name too long for its work name",
       .make = [&](const std::string& r) { test::WriteFile(r + "/sub/" + longName, "x"); },
       .shown = longName,
       .problem = SizingProblem::kNameTooLong},
      {.name = "work file left from an interrupted run",
       .make =
           [](const std::string& r) {
             test::WriteFile(r + "/sub/doc", "x");
             test::WriteFile(r + "/sub/doc.zqt", "half");
           },
       .shown = "doc.zqt",
       .problem = SizingProblem::kWorkFileLeft},
      {.name = "second name",
       .make =
           [](const std::string& r) {
             test::WriteFile(r + "/sub/h", "x");
             fs::create_hard_link(r + "/sub/h", r + "/../h2");
           },
       .shown = "h",
       .problem = SizingProblem::kHardLinked},
      {.name = "immutable file",
       .make =
           [](const std::string& r) {
             test::WriteFile(r + "/sub/frozen", "x");
             test::SetFileFlags(r + "/sub/frozen", FS_IMMUTABLE_FL);
           },
       .shown = "frozen",
       .problem = SizingProblem::kPinned},
      {.name = "append-only file",
       .make =
           [](const std::string& r) {
             test::WriteFile(r + "/sub/log", "x");
             test::SetFileFlags(r + "/sub/log", FS_APPEND_FL);
           },
       .shown = "log",
       .problem = SizingProblem::kPinned},
      {.name = "folder that cannot be written",
       .make =
           [](const std::string& r) {
             test::WriteFile(r + "/sub/in-frozen", "x");
             test::SetFileFlags(r + "/sub", FS_IMMUTABLE_FL);
           },
       .shown = "in-frozen",
       .problem = SizingProblem::kFolderNotWritable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir scratch;
    const std::string root = scratch / "t";
    test::MakeFolder(root + "/sub");
    test::WriteFile(root + "/first", "first");
    c.make(root);
    const auto before = Snapshot(root);
    host.refusals.clear();
    EXPECT_EQ(processor.TotalTreeSize(root, Sizing::kRefuseCertainFailures), -1);
    EXPECT_EQ(host.refusals, (std::vector<SizingRefusal>{{c.shown, c.problem, 0}}));
    EXPECT_EQ(Snapshot(root), before);
    test::ClearFileFlags(root + "/sub");
    for (const auto& e : fs::directory_iterator(root + "/sub")) {
      test::ClearFileFlags(e.path().string());
    }
  }
}

// A file whose work name would be over the limit fails alone, telling why: a single file
// and each file of a decryption, which goes on with the rest.
TEST_F(LinksTest, NameTooLongFailsTheFileAlone) {
  const std::string root = dir / "t";
  test::MakeFolder(root);
  const std::string name(252, 'n');
  test::WriteFile(root + "/" + name, Protected("long", pw));
  test::WriteFile(root + "/short", Protected("short", pw));
  int failures = 0;
  std::uint64_t done = 0;
  EXPECT_EQ(processor.DecryptTree(root, pw, 29, done, failures), 1);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(test::ReadFile(root + "/short"), "short");
  EXPECT_EQ(Count(FailureReason::kPathTooLong), 1);
  EXPECT_EQ(processor.DecryptOneFile(root + "/" + name, pw, 12, done, ReportWrongPassword::kYes),
            0);
  EXPECT_EQ(Count(FailureReason::kPathTooLong), 2);
  EXPECT_EQ(test::ReadFile(root + "/" + name), Protected("long", pw));
}

// In a shared folder (set-group-ID, group-writable), an ordinary member may rewrite their
// own file, which keeps its group, but not another member's: that one would change owner,
// so it is refused and stays as it was.
TEST_F(LinksTest, SharedFolderMemberKeepsOwnersOrLeavesTheFile) {
  const std::string shared = dir / "shared";
  test::MakeFolder(shared);
  ASSERT_EQ(chown(dir.path().c_str(), 0, kSharedGroup), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chown(shared.c_str(), 0, kSharedGroup), 0);
  ASSERT_EQ(chmod(shared.c_str(), 02775), 0);
  const std::string mine = shared + "/mine";
  const std::string theirs = shared + "/theirs";
  test::WriteFile(mine, "mine");
  test::WriteFile(theirs, "theirs");
  ASSERT_EQ(chown(mine.c_str(), test::kOtherUser, test::kOtherUser), 0);
  ASSERT_EQ(chown(theirs.c_str(), 0, kSharedGroup), 0);
  ASSERT_EQ(chmod(mine.c_str(), 0640), 0);
  ASSERT_EQ(chmod(theirs.c_str(), 0664), 0);
  const test::FileMetadata mineBefore = test::MetadataOf(mine);
  const test::FileMetadata theirsBefore = test::MetadataOf(theirs);

  const int code = RunAsGroupMember(kSharedGroup, [&] {
    std::uint64_t done = 0;
    if (processor.TotalTreeSize(shared, Sizing::kRefuseCertainFailures) != -1) return 1;
    if (host.refusals.size() != 1 || host.refusals[0].name != "theirs" ||
        host.refusals[0].problem != SizingProblem::kOwnerNotKept) {
      return 2;
    }
    if (processor.EncryptOneFile(theirs, pw, 6, done) != 0) return 3;
    if (Count(FailureReason::kOwnerNotKept) != 1) return 4;
    if (processor.EncryptOneFile(mine, pw, 4, done) != 1) return 5;
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(test::ReadFile(theirs), "theirs");
  EXPECT_EQ(test::MetadataOf(theirs), theirsBefore);
  EXPECT_FALSE(test::Exists(theirs + ".zqt"));
  EXPECT_EQ(test::ReadFile(mine).size(), 12u);
  EXPECT_EQ(test::MetadataOf(mine), mineBefore);  // its own group, not the folder's
}

}  // namespace
}  // namespace sorvane::files
