#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "files_fixture.h"

namespace sorvane::files {
namespace {

using platform::Op;

// Makes `link` lead to the folder `target`: a symbolic link on POSIX, a junction on Windows
// (made by the shell's mklink, which Wine has too); false when the system cannot.
bool MakeFolderLink(const std::string& link, const std::string& target) {
#ifdef _WIN32
  const std::string command = "cmd /c mklink /j \"" + link + "\" \"" + target + "\" >NUL 2>NUL";
  return std::system(command.c_str()) == 0 && test::Exists(link);
#else
  std::error_code error;
  std::filesystem::create_directory_symlink(target, link, error);
  return !error;
#endif
}

class WalksTest : public FilesTest {
 protected:
  // The names of `folder` in the order the platform lists them, without "." and "..".
  std::vector<std::string> ListedNames(const std::string& folder) {
    platform::ErrorCode error = 0;
    auto listing = native->ListFolder(folder, error);
    std::vector<std::string> names;
    platform::FolderEntry entry;
    while (listing && listing->Next(entry, error) == platform::ListingStep::kEntry) {
      if (entry.name != "." && entry.name != "..") names.push_back(entry.name);
    }
    return names;
  }
};

// Targets with nothing to size: every walk gives its empty-folder or unlistable result.
// Empty files size to 0 but are still files: they fail decryption and the check.
TEST_F(WalksTest, NothingToSize) {
  struct Case {
    const char* name;
    std::function<std::string()> make;
    int encrypted;
    int decryptFailures;
    int check;
  };
  const std::vector<Case> cases = {
      {.name = "empty folder",
       .make =
           [&] {
             test::MakeFolder(dir / "e");
             return dir / "e";
           },
       .encrypted = 1,
       .decryptFailures = 0,
       .check = kTreeNoFile},
      {.name = "only sub-folders",
       .make =
           [&] {
             test::MakeFolder(dir / "s/a/b");
             test::MakeFolder(dir / "s/c");
             return dir / "s";
           },
       .encrypted = 1,
       .decryptFailures = 0,
       .check = kTreeNoFile},
      {.name = "missing path",
       .make = [&] { return dir / "missing"; },
       .encrypted = 0,
       .decryptFailures = 0,
       .check = kTreeNoFile},
      {.name = "a file given as folder",
       .make =
           [&] {
             test::WriteFile(dir / "f", "abc");
             return dir / "f";
           },
       .encrypted = 0,
       .decryptFailures = 0,
       .check = kTreeNoFile},
      {.name = "only empty files",
       .make =
           [&] {
             test::MakeFolder(dir / "z/in");
             test::WriteFile(dir / "z/x", "");
             test::WriteFile(dir / "z/in/y", "");
             return dir / "z";
           },
       .encrypted = 1,
       .decryptFailures = 2,
       .check = kTreeNotProtected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = c.make();
    EXPECT_EQ(processor.TotalTreeSize(target), 0);
    int failures = 0;
    std::uint64_t done = 0;
    EXPECT_EQ(processor.DecryptTree(target, pw, 1, done, failures), 0);
    EXPECT_EQ(failures, c.decryptFailures);
    EXPECT_EQ(processor.CheckTree(target, pw), c.check);
    EXPECT_EQ(processor.EncryptTree(target, pw, 1, done), c.encrypted);
  }
  EXPECT_TRUE(host.refusals.empty());
  EXPECT_EQ(test::ReadFile(dir / "f"), "abc");
}

// Only "." and ".." are skipped; names made of or starting with dots are files like others.
// A trailing separator on the folder gives a doubled one in every formed path.
TEST_F(WalksTest, DotNamesAndTrailingSeparator) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows drops the trailing dots of a name: \"...\" cannot be made there";
#endif
  const std::string root = dir / "t";
  test::MakeFolder(root + "/...");
  for (const char* name : {".a", "..b", ".../c", "plain"}) {
    test::WriteFile(root + "/" + name, test::PatternBytes(10, 1));
  }
  EXPECT_EQ(processor.TotalTreeSize(root + "/"), 40);
  std::uint64_t done = 0;
  ASSERT_EQ(processor.EncryptTree(root + "/", pw, 40, done), 1);
  EXPECT_EQ(done, 40u);
  for (const char* name : {".a", "..b", ".../c", "plain"}) {
    EXPECT_EQ(test::ReadFile(root + "/" + name).size(), 18u) << name;
  }
  for (const auto& [op, path] : system.PathLog()) {
    if (op == Op::kOpenRead) {
      EXPECT_EQ(path.rfind(root + "//", 0), 0u) << path;
    }
  }
}

// A file held by another process two levels down stops the sizing walk with one refusal
// naming it, and no file after it is opened.
TEST_F(WalksTest, FileInUseStopsSizingWithOneRefusal) {
  const std::string root = dir / "t";
  test::MakeFolder(root + "/a/b");
  test::WriteFile(root + "/a/b/held", "held");
  test::WriteFile(root + "/a/b/other", "x");
  test::WriteFile(root + "/top", "y");
  const std::string heldPath = dir / "t/a/b/held";
  test::FileHolder holder(heldPath);
  platform::CommandScope command(system);
  EXPECT_EQ(processor.TotalTreeSize(root), -1);
#ifdef _WIN32
  const platform::ErrorCode inUse = 32;  // ERROR_SHARING_VIOLATION
#else
  const platform::ErrorCode inUse = EBUSY;
#endif
  EXPECT_EQ(host.refusals,
            (std::vector<SizingRefusal>{{"held", SizingProblem::kCannotSize, inUse}}));
  // Nothing is probed after the held file.
  const auto& log = system.PathLog();
  const auto held = std::find_if(log.begin(), log.end(), [&](const auto& e) {
    return e.first == Op::kProbeFile && e.second == heldPath;
  });
  ASSERT_NE(held, log.end());
  EXPECT_TRUE(
      std::none_of(held + 1, log.end(), [](const auto& e) { return e.first == Op::kProbeFile; }));
  EXPECT_EQ(native->ProbeFile(heldPath).outcome, platform::ProbeOutcome::kInUse);
}

// Encryption stops at the first file that fails; the files before it stay protected.
TEST_F(WalksTest, EncryptTreeStopsAtTheFirstFailure) {
  const std::string root = dir / "t";
  test::MakeFolder(root);
  for (const char* name : {"f1", "f2", "f3", "f4", "f5"}) test::WriteFile(root + "/" + name, name);
  const std::vector<std::string> order = ListedNames(root);
  ASSERT_EQ(order.size(), 5u);
  test::WriteFile(root + "/" + order[2] + ".zqt", "leftover");  // the third file meets a leftover
  const std::vector<std::string> listed = ListedNames(root);    // the leftover included
  std::map<std::string, std::string> before;
  for (const std::string& name : listed) before[name] = test::ReadFile(root + "/" + name);
  std::uint64_t done = 0;
  EXPECT_EQ(processor.EncryptTree(root, pw, 100, done), 0);
  bool stopped = false;
  for (const std::string& name : listed) {
    if (name == order[2]) stopped = true;
    const std::size_t grown = stopped ? 0 : 8;  // protected before the stop, untouched after
    EXPECT_EQ(test::ReadFile(root + "/" + name).size(), before[name].size() + grown) << name;
  }
}

TEST_F(WalksTest, DecryptTreeCountsEveryFailureWithoutABox) {
  const std::string root = dir / "t";
  test::MakeFolder(root + "/sub");
  test::WriteFile(root + "/a", Protected("alpha", pw));
  test::WriteFile(root + "/sub/b", Protected("bravo", pw));
  test::WriteFile(root + "/c", Protected("charlie", pw));
  test::WriteFile(root + "/d", Protected("delta", other));
  test::WriteFile(root + "/e", "never protected");
  int failures = 0;
  std::uint64_t done = 0;
  EXPECT_EQ(processor.DecryptTree(root, pw, 1000, done, failures), 3);
  EXPECT_EQ(failures, 2);
  EXPECT_TRUE(host.wrongPasswords.empty());
  EXPECT_EQ(test::ReadFile(root + "/sub/b"), "bravo");
  EXPECT_EQ(test::ReadFile(root + "/e"), "never protected");
}

// A folder that cannot be listed, from its start or midway, is never taken for the end of
// the folder or for an empty one: sizing refuses naming it, encrypting stops with
// 0, decrypting counts it as one failure, the check gives no verdict; the processing walks
// and the check report it with the system's code.
TEST_F(WalksTest, ListingErrorIsAFailureOfEveryWalk) {
  const std::string root = dir / "t";
  const std::string sub = root + test::kSeparator + "sub";
  struct Case {
    const char* name;
    Op op;
    int nth;  // calls from the start of each walk
    int error;
    std::string folder;       // the folder that fails
    std::string refusedName;  // how the sizing refusal names it
  };
  const Case cases[] = {
      {.name = "sub-folder cannot be opened",
       .op = Op::kListFolder,
       .nth = 2,
       .error = EACCES,
       .folder = sub,
       .refusedName = "sub"},
      {.name = "listing fails at its first step",
       .op = Op::kListNext,
       .nth = 1,
       .error = EIO,
       .folder = root,
       .refusedName = root},
      {.name = "listing breaks off midway",
       .op = Op::kListNext,
       .nth = 2,
       .error = EIO,
       .folder = root,
       .refusedName = root},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root);
    test::MakeFolder(root + "/sub");
    test::WriteFile(root + "/sub/x", Protected("x-ray", pw));
    test::WriteFile(root + "/sub/y", Protected("yankee", pw));
    const auto walkWith = [&](const std::function<void(Processor&, RecordingHost&)>& walk) {
      platform::FaultySystem faulty(*native);
      RecordingHost seen;
      Processor p(faulty, seen);
      faulty.FailAt(c.op, c.nth, c.error);
      walk(p, seen);
    };
    const auto reportsTheFolder = [&](const RecordingHost& seen) {
      ASSERT_EQ(seen.failures.size(), 1u);
      EXPECT_EQ(seen.failures[0].path, c.folder);
      EXPECT_EQ(seen.failures[0].reason, FailureReason::kFolderUnlistable);
      EXPECT_EQ(seen.failures[0].error, c.error);
    };
    walkWith([&](Processor& p, RecordingHost& seen) {
      EXPECT_EQ(p.TotalTreeSize(root), -1);
      EXPECT_EQ(seen.refusals,
                (std::vector<SizingRefusal>{{c.refusedName, SizingProblem::kUnlistable, c.error}}));
    });
    walkWith([&](Processor& p, RecordingHost& seen) {
      std::uint64_t done = 0;
      int failures = 0;
      EXPECT_EQ(p.DecryptTree(root, pw, 100, done, failures), 0);
      EXPECT_EQ(failures, 1);
      reportsTheFolder(seen);
    });
    walkWith([&](Processor& p, RecordingHost& seen) {
      EXPECT_EQ(p.CheckTree(root, pw), kTreeUnlistable);
      reportsTheFolder(seen);
    });
    walkWith([&](Processor& p, RecordingHost& seen) {
      std::uint64_t done = 0;
      EXPECT_EQ(p.EncryptTree(root, pw, 100, done), 0);
      reportsTheFolder(seen);
    });
  }
}

// The first file the walk meets decides, in either order.
TEST_F(WalksTest, CheckTreeFirstFileDecides) {
  const std::string root = dir / "t";
  test::MakeFolder(root);
  test::WriteFile(root + "/x", "x");
  test::WriteFile(root + "/y", "y");
  const std::vector<std::string> order = ListedNames(root);
  test::WriteFile(root + "/" + order[0], Protected("first", pw));
  EXPECT_EQ(processor.CheckTree(root, pw), kTreeProtected);
  EXPECT_EQ(processor.CheckTree(root, other), kTreeNotProtected);
  test::WriteFile(root + "/" + order[0], "plain first");
  test::WriteFile(root + "/" + order[1], Protected("second", pw));
  EXPECT_EQ(processor.CheckTree(root, pw), kTreeNotProtected);
}

// A sub-folder met first decides by its own first file.
TEST_F(WalksTest, CheckTreeDescendsIntoTheFirstSubFolder) {
  const std::string root = dir / "t";
  test::MakeFolder(root + "/a");
  test::MakeFolder(root + "/b");
  test::WriteFile(root + "/a/in", Protected("in", pw));
  test::WriteFile(root + "/b/in", Protected("in", pw));
  EXPECT_EQ(processor.CheckTree(root, pw), kTreeProtected);
  test::MakeFolder(root + "/empty");
  EXPECT_EQ(processor.CheckTree(root + "/empty", pw), kTreeNoFile);
}

// A link to a folder (on Windows a junction) is never followed: the folder is walked once,
// under its own path, a link loop ends, and a folder outside the tree that a link leads to
// is not touched.
TEST_F(WalksTest, LinksToFoldersAreNotFollowed) {
  const std::string root = dir / "t";
  const std::string outside = dir / "outside";
  test::MakeFolder(root + "/real");
  test::MakeFolder(outside);
  test::WriteFile(root + "/real/file", "content");
  test::WriteFile(outside + "/secret", "outside");
  if (!MakeFolderLink(root + "/link1", root + "/real") ||
      !MakeFolderLink(root + "/real/loop", root) || !MakeFolderLink(root + "/out", outside)) {
    GTEST_SKIP() << "this system cannot make a link to a folder";
  }
  EXPECT_EQ(processor.TotalTreeSize(root, Sizing::kRefuseCertainFailures), 7);
  std::uint64_t done = 0;
  ASSERT_EQ(processor.EncryptTree(root, pw, 7, done), 1);
  EXPECT_EQ(done, 7u);
  EXPECT_EQ(test::ReadFile(outside + "/secret"), "outside");
  int failures = 0;
  EXPECT_EQ(processor.DecryptTree(root, pw, 15, done, failures), 1);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(test::ReadFile(root + "/real/file"), "content");
  EXPECT_EQ(test::ReadFile(outside + "/secret"), "outside");
  for (const auto& [op, path] : system.PathLog()) {
    EXPECT_EQ(path.find("out" + std::string(1, system.Separator()) + "secret"), std::string::npos)
        << path;
  }
}

// A folder whose search pattern does not fit the path limit cannot be listed: the sizing
// walk refuses, naming it, and the processing walks fail on it.
TEST_F(WalksTest, FolderBeyondThePathLimitCannotBeListed) {
  const std::string root = dir / "t";
  test::MakeFolder(root + "/deeper");
  test::WriteFile(root + "/top", "abc");
  test::WriteFile(root + "/deeper/x", "abcdef");
  system.SetPathLimit(root.size() + 5);  // root + "/*.*" fits, root + "/deeper/*.*" not
  EXPECT_EQ(processor.TotalTreeSize(root), -1);
  EXPECT_EQ(host.refusals,
            (std::vector<SizingRefusal>{{"deeper", SizingProblem::kPathTooLong, 0}}));
  std::uint64_t done = 0;
  EXPECT_EQ(processor.EncryptTree(root, pw, 3, done), 0);
  // Whichever comes first stops it: the sub-folder, or the work name of "top", too long too.
  ASSERT_EQ(host.failures.size(), 1u);
  EXPECT_EQ(host.failures[0].reason, FailureReason::kPathTooLong);
}

}  // namespace
}  // namespace sorvane::files
