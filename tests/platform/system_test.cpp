// The POSIX System against real files, folders, links, pipes and a second process.

#include "platform/system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "as_nobody.h"
#include "platform/native.h"
#include "tests/support/test_support.h"

namespace sorvane::platform {
namespace {

using test::TempDir;
using test::WriteFile;

struct ProbeCase {
  const char* name;
  std::function<std::string(const TempDir&)> make;  // gives the path to probe
  ProbeOutcome outcome;
  ErrorCode error;
  std::uint64_t size;
};

TEST(PosixSystemProbe, TellsFilesFromEverythingElse) {
  const ProbeCase cases[] = {
      {.name = "regular file",
       .make =
           [](const TempDir& d) {
             WriteFile(d / "f", test::PatternBytes(12345));
             return d / "f";
           },
       .outcome = ProbeOutcome::kFile,
       .error = 0,
       .size = 12345},
      {.name = "empty file",
       .make =
           [](const TempDir& d) {
             WriteFile(d / "e", "");
             return d / "e";
           },
       .outcome = ProbeOutcome::kFile,
       .error = 0,
       .size = 0},
      {.name = "folder",
       .make = [](const TempDir& d) { return d.path(); },
       .outcome = ProbeOutcome::kNotAFile,
       .error = EISDIR,
       .size = 0},
      {.name = "missing path",
       .make = [](const TempDir& d) { return d / "none"; },
       .outcome = ProbeOutcome::kNotAFile,
       .error = ENOENT,
       .size = 0},
      // Opening a FIFO without a writer must neither wait nor be taken for a file.
      {.name = "fifo",
       .make =
           [](const TempDir& d) {
             if (mkfifo((d / "p").c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
             return d / "p";
           },
       .outcome = ProbeOutcome::kNotAFile,
       .error = ENXIO,
       .size = 0},
      {.name = "device",
       .make = [](const TempDir&) { return std::string("/dev/null"); },
       .outcome = ProbeOutcome::kNotAFile,
       .error = ENXIO,
       .size = 0},
  };
  auto system = MakeNativeSystem();
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Probe probe = system->ProbeFile(c.make(dir));
    EXPECT_EQ(probe.outcome, c.outcome);
    EXPECT_EQ(probe.error, c.error);
    EXPECT_EQ(probe.size, c.size);
  }
}

TEST(PosixSystemProbe, FileHeldByAnotherProcessIsInUseAndFreeAgainAfter) {
  TempDir dir;
  const std::string path = dir / "held";
  WriteFile(path, "abc");
  auto system = MakeNativeSystem();
  {
    test::FileHolder holder(path);
    const Probe probe = system->ProbeFile(path);
    EXPECT_EQ(probe.outcome, ProbeOutcome::kInUse);
    EXPECT_EQ(probe.error, EBUSY);
  }
  // The probe closed its own descriptor: once the holder is gone the file is free.
  const Probe probe = system->ProbeFile(path);
  EXPECT_EQ(probe.outcome, ProbeOutcome::kFile);
  EXPECT_EQ(probe.size, 3u);
}

TEST(PosixSystemProbe, UnreadableFileIsNotAFileForAnUnprivilegedUser) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string path = dir / "secret";
  WriteFile(path, "x");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  const int code = test::RunAsNobody([&] {
    const Probe probe = MakeNativeSystem()->ProbeFile(path);
    return probe.outcome == ProbeOutcome::kNotAFile && probe.error == EACCES ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
}

// Without CAP_LEASE the kernel will not lease a file of another owner: the probe then learns
// from the scan of the other processes' descriptors.
TEST(PosixSystemProbe, FileOfAnotherOwnerHeldOpenIsInUseThroughTheScan) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string path = dir / "roots";
  WriteFile(path, "x");
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  const int code = test::RunAsNobody([&] {
    auto system = MakeNativeSystem();
    if (system->ProbeFile(path).outcome != ProbeOutcome::kFile) return 1;
    test::FileHolder holder(path);
    const Probe probe = system->ProbeFile(path);
    return probe.outcome == ProbeOutcome::kInUse && probe.error == EBUSY ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
}

TEST(PosixSystemFiles, OpenReadRefusesWhatIsNotARegularFile) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "p").c_str(), 0600), 0);
  auto system = MakeNativeSystem();
  EXPECT_EQ(system->OpenRead(dir.path()).error, EISDIR);
  EXPECT_EQ(system->OpenRead(dir / "p").error, ENXIO);
  EXPECT_EQ(system->OpenRead(dir / "none").error, ENOENT);
}

TEST(PosixSystemFiles, WrittenFileReadsBackAndExclusiveCreateRefusesAnExistingName) {
  TempDir dir;
  const std::string path = dir / "w";
  const std::string bytes = test::PatternBytes(70000);
  auto system = MakeNativeSystem();
  const Result<FileHandle> created = system->CreateExclusive(path, Permission::OwnerReadWrite);
  ASSERT_TRUE(created.ok());
  std::size_t written = 0;
  while (written < bytes.size()) {
    const auto w = system->Write(created.value, bytes.data() + written, bytes.size() - written);
    ASSERT_TRUE(w.ok());
    written += w.value;
  }
  EXPECT_EQ(system->FlushData(created.value), 0);
  EXPECT_EQ(system->Close(created.value), 0);
  EXPECT_EQ(system->CreateExclusive(path, Permission::OwnerReadWrite).error, EEXIST);

  const Result<FileHandle> opened = system->OpenRead(path);
  ASSERT_TRUE(opened.ok());
  std::string back;
  char buffer[10000];
  for (;;) {
    const auto r = system->Read(opened.value, buffer, sizeof buffer);
    ASSERT_TRUE(r.ok());
    if (r.value == 0) break;
    back.append(buffer, r.value);
  }
  EXPECT_EQ(system->Close(opened.value), 0);
  EXPECT_EQ(back, bytes);
}

TEST(PosixSystemFiles, CreatedFileGetsTheAskedPermission) {
  const std::pair<Permission, mode_t> cases[] = {{Permission::OwnerReadWrite, 0600},
                                                 {Permission::OwnerRead, 0400},
                                                 {Permission::OwnerWrite, 0200}};
  TempDir dir;
  auto system = MakeNativeSystem();
  int n = 0;
  for (const auto& [permission, mode] : cases) {
    const std::string path = dir / std::to_string(n++);
    const Result<FileHandle> created = system->CreateExclusive(path, permission);
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(system->Close(created.value), 0);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode) << path;
  }
}

// A rewrite's source is guarded by a write lease where the kernel grants one; where it does
// not (here: another descriptor of the file is open), the size and times noted at the start
// tell a change made meanwhile, and no change passes.
TEST(PosixSystemFiles, WatchWithoutALeaseSeesAChangeBySizeAndTimes) {
  TempDir dir;
  const std::string path = dir / "source";
  WriteFile(path, "content of the source");
  auto system = MakeNativeSystem();
  const int other = open(path.c_str(), O_RDONLY);  // no write lease while this is open
  ASSERT_GE(other, 0);
  SourceStatus status;
  const Result<FileHandle> source = system->OpenSource(path, status);
  ASSERT_TRUE(source.ok());
  const FileWatch watch = system->WatchFile(source.value, status);
  EXPECT_FALSE(watch.leased);
  const Result<bool> before = system->Unchanged(source.value, watch);
  EXPECT_TRUE(before.ok() && before.value);

  ASSERT_EQ(truncate(path.c_str(), 7), 0);
  const Result<bool> after = system->Unchanged(source.value, watch);
  EXPECT_TRUE(after.ok() && !after.value);
  EXPECT_EQ(system->Close(source.value), 0);
  close(other);
}

// A status query of the guard that fails is no verdict: it carries the system's reason,
// where it used to pass for a change.
TEST(PosixSystemFiles, GuardQueryThatFailsGivesTheReason) {
  TempDir dir;
  const std::string path = dir / "source";
  WriteFile(path, "content");
  auto system = MakeNativeSystem();
  SourceStatus status;
  const Result<FileHandle> source = system->OpenSource(path, status);
  ASSERT_TRUE(source.ok());
  const FileWatch leased = system->WatchFile(source.value, status);
  FileWatch noted = leased;
  noted.leased = false;
  EXPECT_EQ(system->Close(source.value), 0);
  for (const FileWatch& watch : {leased, noted}) {
    const Result<bool> unchanged = system->Unchanged(source.value, watch);  // closed: EBADF
    EXPECT_EQ(unchanged.error, EBADF) << "leased " << watch.leased;
    EXPECT_FALSE(unchanged.value);
  }
}

// The access test tells why it fails: a missing file (or one below a file) is not found, a
// file the user may not use is denied, and only the second is taken for a denial.
TEST(PosixSystemFiles, AccessTestGivesTheSystemsReason) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string path = dir / "secret";
  WriteFile(path, "x");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  auto system = MakeNativeSystem();
  EXPECT_EQ(system->CheckAccess(path, AccessMode::ReadWrite), 0);
  EXPECT_EQ(system->CheckAccess(dir / "gone", AccessMode::Read), ENOENT);
  EXPECT_EQ(system->CheckAccess(path + "/below", AccessMode::Read), ENOTDIR);
  EXPECT_FALSE(NamesDeniedAccess(ENOENT));
  const int code = test::RunAsNobody([&] {
    const ErrorCode error = MakeNativeSystem()->CheckAccess(path, AccessMode::Read);
    return error == EACCES && NamesDeniedAccess(error) ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
}

TEST(PosixSystemFiles, FlushFolderOfFindsTheFolderOfEveryPathForm) {
  TempDir dir;
  WriteFile(dir / "f", "x");
  auto system = MakeNativeSystem();
  EXPECT_EQ(system->FlushFolderOf(dir / "f"), 0);
  EXPECT_EQ(system->FlushFolderOf("/etc"), 0);       // folder "/"
  EXPECT_EQ(system->FlushFolderOf("bare-name"), 0);  // the current folder
  EXPECT_EQ(system->FlushFolderOf(dir / "none/f"), ENOENT);
}

// Each entry's own kind: a link is a link whatever it leads to (a folder, a file, nothing),
// and pipes, sockets and devices are neither files nor folders.
TEST(PosixSystemFolders, ListingTellsEachEntrysOwnKind) {
  TempDir dir;
  test::MakeFolder(dir / "sub");
  WriteFile(dir / "file", "x");
  std::filesystem::create_directory_symlink(dir / "sub", dir / "link-to-sub");
  std::filesystem::create_symlink(dir / "file", dir / "link-to-file");
  std::filesystem::create_symlink(dir / "gone", dir / "dangling");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  test::MakeSocket(dir / "socket");
  std::map<std::string, EntryKind> expected = {
      {".", EntryKind::kFolder},         {"..", EntryKind::kFolder},
      {"sub", EntryKind::kFolder},       {"file", EntryKind::kFile},
      {"link-to-sub", EntryKind::kLink}, {"link-to-file", EntryKind::kLink},
      {"dangling", EntryKind::kLink},    {"fifo", EntryKind::kOther},
      {"socket", EntryKind::kOther}};
  if (mknod((dir / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    expected["null"] = EntryKind::kOther;
  }
  auto system = MakeNativeSystem();
  ErrorCode error = -1;
  auto listing = system->ListFolder(dir.path(), error);
  ASSERT_NE(listing, nullptr);
  EXPECT_EQ(error, 0);
  std::map<std::string, EntryKind> seen;
  FolderEntry entry;
  ListingStep step;
  while ((step = listing->Next(entry, error)) == ListingStep::kEntry) seen[entry.name] = entry.kind;
  EXPECT_EQ(step, ListingStep::kEnd);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(seen, expected);
  // A folder path that is a link is not listed through: a walk never follows one.
  EXPECT_EQ(system->ListFolder(dir / "link-to-sub", error), nullptr);
  EXPECT_TRUE(error == ELOOP || error == ENOTDIR) << error;
}

TEST(PosixSystemFolders, ListingFailsWithTheReason) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  auto system = MakeNativeSystem();
  ErrorCode error = 0;
  EXPECT_EQ(system->ListFolder(dir / "none", error), nullptr);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(system->ListFolder(dir / "file", error), nullptr);
  EXPECT_EQ(error, ENOTDIR);
}

// The identity a listing tells: nothing when the path cannot be listed.
std::optional<FolderId> ListedIdentity(System& system, const std::string& path) {
  ErrorCode error = 0;
  const std::unique_ptr<FolderListing> listing = system.ListFolder(path, error);
  return listing ? listing->Identity() : std::nullopt;
}

TEST(PosixSystemFolders, ListingIdentityIsTheOpenedFolders) {
  TempDir dir;
  test::MakeFolder(dir / "a");
  test::MakeFolder(dir / "b");
  WriteFile(dir / "file", "x");
  std::filesystem::create_directory_symlink(dir / "a", dir / "link");
  auto system = MakeNativeSystem();
  const auto a = ListedIdentity(*system, dir / "a");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(ListedIdentity(*system, dir / "link"), std::nullopt);  // a link is not listed
  EXPECT_EQ(ListedIdentity(*system, dir / "link/"), a);            // the folder it leads to is
  EXPECT_EQ(ListedIdentity(*system, dir / "a/"), a);
  EXPECT_NE(ListedIdentity(*system, dir / "b"), a);
  EXPECT_EQ(ListedIdentity(*system, dir / "file"), std::nullopt);
  EXPECT_EQ(ListedIdentity(*system, dir / "none"), std::nullopt);

  // A folder put in the listed one's place meanwhile changes nothing: the identity is the
  // folder whose entries the listing gives.
  ErrorCode error = 0;
  const std::unique_ptr<FolderListing> listing = system->ListFolder(dir / "a", error);
  ASSERT_NE(listing, nullptr);
  std::filesystem::rename(dir / "a", dir / "moved");
  test::MakeFolder(dir / "a");
  EXPECT_EQ(listing->Identity(), a);
  EXPECT_NE(ListedIdentity(*system, dir / "a"), a);
}

TEST(PosixSystemProgram, ProgramPathNamesThisExecutable) {
  const std::string path = MakeNativeSystem()->ProgramPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

// Where the settings file may live: the environment as set, whether a folder takes new files
// (for root and for an unprivileged user), and a folder made owner-only.
TEST(PosixSystemEnvironment, VariablesWritableFoldersAndNewFolders) {
  const auto system = MakeNativeSystem();
  ASSERT_EQ(setenv("SORVANE_TEST_VARIABLE", "/x/ä", 1), 0);
  EXPECT_EQ(system->EnvironmentVariable("SORVANE_TEST_VARIABLE"), "/x/ä");
  ASSERT_EQ(unsetenv("SORVANE_TEST_VARIABLE"), 0);
  EXPECT_EQ(system->EnvironmentVariable("SORVANE_TEST_VARIABLE"), std::nullopt);

  TempDir dir;
  EXPECT_TRUE(system->CanCreateIn(dir.path()));
  EXPECT_FALSE(system->CanCreateIn(dir / "missing"));
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const int asNobody =
      test::RunAsNobody([&] { return MakeNativeSystem()->CanCreateIn(dir.path()) ? 1 : 0; });
  EXPECT_EQ(asNobody, 0) << "nobody may not create files in root's 0755 folder";

  EXPECT_EQ(system->MakeFolder(dir / "config"), 0);
  struct stat st {};
  ASSERT_EQ(stat((dir / "config").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(system->MakeFolder(dir / "config"), EEXIST);
  EXPECT_EQ(system->MakeFolder(dir / "no/parent"), ENOENT);
}

// Restores the C locale whatever the test did.
class LocaleTest : public ::testing::Test {
 protected:
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(LocaleTest, ErrorTextFollowsTheProgramsLocale) {
  auto system = MakeNativeSystem();
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(system->ErrorText(EBUSY), "Device or resource busy");
  if (std::setlocale(LC_ALL, "ja_JP.UTF-8") == nullptr) {
    GTEST_SKIP() << "locale ja_JP.UTF-8 is not generated (scripts/setup.sh generates it)";
  }
  const std::string text = system->ErrorText(EBUSY);
  EXPECT_NE(text.find("ビジー"), std::string::npos) << text;
}

// A locale whose codeset is not UTF-8: the message is converted. The locale is built into a
// temporary folder, where LOCPATH lets setlocale find it.
TEST_F(LocaleTest, ErrorTextIsUtf8WhateverTheLocalesCodeset) {
  TempDir dir;
  const std::string command =
      "localedef -i ja_JP -f EUC-JP " + (dir / "ja_JP.eucJP") + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build ja_JP.eucJP";
  const char* oldPath = std::getenv("LOCPATH");
  const std::string saved = oldPath != nullptr ? oldPath : "";
  setenv("LOCPATH", dir.path().c_str(), 1);
  const bool set = std::setlocale(LC_ALL, "ja_JP.eucJP") != nullptr;
  const std::string text = set ? MakeNativeSystem()->ErrorText(EBUSY) : "";
  std::setlocale(LC_ALL, "C");
  if (oldPath != nullptr) {
    setenv("LOCPATH", saved.c_str(), 1);
  } else {
    unsetenv("LOCPATH");
  }
  ASSERT_TRUE(set);
  EXPECT_NE(text.find("ビジー"), std::string::npos) << text;
}

}  // namespace
}  // namespace sorvane::platform
