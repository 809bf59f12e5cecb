// The Win32 System against real files and folders, the read-only attribute, and a second
// process holding a file open.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/native.h"
#include "platform/system.h"
#include "platform/win32/entry_kind.h"
#include "tests/support/test_support.h"

namespace sorvane::platform {
namespace {

using test::TempDir;
using test::WriteFile;

// Takes the bytes as char8_t so std::filesystem::path decodes them as UTF-8 rather than in the
// active code page; the wide string is what the W functions below take.
std::wstring Wide(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// A path whose attributes cannot be read, such as a missing one, counts as not read-only rather
// than failing the test.
bool IsReadOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Sets the attributes to exactly FILE_ATTRIBUTE_READONLY, replacing any others. A failed ASSERT
// here returns only from this helper, so the calling test or case lambda goes on running.
void MakeReadOnly(const std::string& path) {
  ASSERT_TRUE(SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
}

// One row per kind of path: make builds the path inside a fresh TempDir and returns it, and the
// other fields are the Probe that path must give, with size 0 wherever the outcome is not kFile.
struct ProbeCase {
  const char* name;
  std::function<std::string(const TempDir&)> make;  // gives the path to probe
  ProbeOutcome outcome;
  ErrorCode error;
  std::uint64_t size;
};

TEST(Win32SystemProbe, TellsFilesFromEverythingElse) {
  // Besides the outcome, the error code separates the refusals: a folder is denied, a missing name
  // and a missing parent folder give two different not-found codes, a device gives
  // ERROR_INVALID_FUNCTION, and a name that is not UTF-8 is refused as an invalid name.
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
      {.name = "read-only file opens for reading",
       .make =
           [](const TempDir& d) {
             WriteFile(d / "r", "abc");
             // The file is written before it is made read-only; the case then checks that the
             // probe still opens it and reads its size, 3 bytes.
             MakeReadOnly(d / "r");
             return d / "r";
           },
       .outcome = ProbeOutcome::kFile,
       .error = 0,
       .size = 3},
      {.name = "non-ASCII name",
       .make =
           [](const TempDir& d) {
             // The name passes through UTF-8 to wide; size 4 shows the probe reached the file
             // itself and not merely some path.
             WriteFile(d / "暗号 ①.txt", "abcd");
             return d / "暗号 ①.txt";
           },
       .outcome = ProbeOutcome::kFile,
       .error = 0,
       .size = 4},
      {.name = "folder",
       .make = [](const TempDir& d) { return d.path(); },
       .outcome = ProbeOutcome::kNotAFile,
       .error = ERROR_ACCESS_DENIED,
       .size = 0},
      {.name = "missing file",
       .make = [](const TempDir& d) { return d / "none"; },
       .outcome = ProbeOutcome::kNotAFile,
       .error = ERROR_FILE_NOT_FOUND,
       .size = 0},
      {.name = "missing folder",
       .make = [](const TempDir& d) { return d / "none/f"; },
       .outcome = ProbeOutcome::kNotAFile,
       .error = ERROR_PATH_NOT_FOUND,
       .size = 0},
      {.name = "device",
       .make = [](const TempDir&) { return std::string("NUL"); },
       .outcome = ProbeOutcome::kNotAFile,
       .error = ERROR_INVALID_FUNCTION,
       .size = 0},
      {.name = "not UTF-8",
       .make = [](const TempDir& d) { return d / "a\xff"; },
       .outcome = ProbeOutcome::kNotAFile,
       .error = ERROR_INVALID_NAME,
       .size = 0},
  };
  auto system = MakeNativeSystem();
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new TempDir for each case, so a file or attribute made by one case is never seen by the
    // next.
    TempDir dir;
    // The case's own setup runs here, immediately before its path is probed.
    const Probe probe = system->ProbeFile(c.make(dir));
    EXPECT_EQ(probe.outcome, c.outcome);
    EXPECT_EQ(probe.error, c.error);
    EXPECT_EQ(probe.size, c.size);
  }
}

// The holder opens the file with sharing for reading and writing: the probe's open without
// sharing fails with ERROR_SHARING_VIOLATION, and the file is free again once it ends.
TEST(Win32SystemProbe, FileHeldByAnotherProcessIsInUseAndFreeAgainAfter) {
  TempDir dir;
  const std::string path = dir / "held";
  WriteFile(path, "abc");
  auto system = MakeNativeSystem();
  {
    // The holder stays open only until the end of this block, so the probe after the block runs
    // with no other process holding the file.
    test::FileHolder holder(path);
    const Probe probe = system->ProbeFile(path);
    EXPECT_EQ(probe.outcome, ProbeOutcome::kInUse);
    EXPECT_EQ(probe.error, ERROR_SHARING_VIOLATION);
    // Reading it meanwhile, as the commands do, is allowed.
    const Result<FileHandle> opened = system->OpenRead(path);
    ASSERT_TRUE(opened.ok()) << opened.error;
    EXPECT_EQ(system->Close(opened.value), 0);
  }
  const Probe probe = system->ProbeFile(path);
  EXPECT_EQ(probe.outcome, ProbeOutcome::kFile);
  EXPECT_EQ(probe.size, 3u);
}

// Access gives a plain yes or no, while CheckAccess gives the system's error code; both are
// checked against the same paths.
TEST(Win32SystemFiles, AccessFollowsTheReadOnlyAttribute) {
  TempDir dir;
  WriteFile(dir / "rw", "x");
  WriteFile(dir / "ro", "x");
  MakeReadOnly(dir / "ro");
  auto system = MakeNativeSystem();
  EXPECT_TRUE(system->Access(dir / "rw", AccessMode::ReadWrite));
  EXPECT_TRUE(system->Access(dir / "rw", AccessMode::Write));
  // ReadWrite includes writing, so the read-only attribute refuses it even though Read alone
  // passes.
  EXPECT_FALSE(system->Access(dir / "ro", AccessMode::ReadWrite));
  EXPECT_TRUE(system->Access(dir / "ro", AccessMode::Read));
  EXPECT_FALSE(system->Access(dir / "ro", AccessMode::Write));
  EXPECT_FALSE(system->Access(dir / "none", AccessMode::Read));
  // A folder passes ReadWrite here, although OpenRead and ProbeFile refuse a folder.
  EXPECT_TRUE(system->Access(dir.path(), AccessMode::ReadWrite));
  // A refusal carries the system's reason: denied for the read-only file, not found for the
  // missing one.
  EXPECT_EQ(system->CheckAccess(dir / "ro", AccessMode::Write), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(NamesDeniedAccess(system->CheckAccess(dir / "ro", AccessMode::Write)));
  EXPECT_EQ(system->CheckAccess(dir / "none", AccessMode::Read), ERROR_FILE_NOT_FOUND);
  // Only the denial code counts as denied access; a missing file is a different failure.
  EXPECT_FALSE(NamesDeniedAccess(ERROR_FILE_NOT_FOUND));
}

TEST(Win32SystemFiles, WrittenFileReadsBackAndExclusiveCreateRefusesAnExistingName) {
  TempDir dir;
  // A non-ASCII name, so CreateExclusive, OpenRead and the read-back all go through the UTF-8 to
  // wide conversion.
  const std::string path = dir / "ファイル";
  const std::string bytes = test::PatternBytes(70000);
  auto system = MakeNativeSystem();
  const Result<FileHandle> created = system->CreateExclusive(path, Permission::OwnerReadWrite);
  ASSERT_TRUE(created.ok());
  std::size_t written = 0;
  // Write may take fewer bytes than asked, so the loop moves on by w.value each time: if the first
  // call took 65536 bytes, the second is asked for the remaining 4464.
  while (written < bytes.size()) {
    const auto w = system->Write(created.value, bytes.data() + written, bytes.size() - written);
    ASSERT_TRUE(w.ok());
    written += w.value;
  }
  EXPECT_EQ(system->FlushData(created.value), 0);
  EXPECT_EQ(system->Close(created.value), 0);
  // The second exclusive create fails on the existing name, and the read-back below shows it left
  // the written content untouched.
  EXPECT_EQ(system->CreateExclusive(path, Permission::OwnerReadWrite).error, ERROR_FILE_EXISTS);
  EXPECT_EQ(test::ReadFile(path), bytes);
  // Opening a folder for reading gives ERROR_ACCESS_DENIED, the same code the probe gives for a
  // folder.
  EXPECT_EQ(system->OpenRead(dir.path()).error, ERROR_ACCESS_DENIED);
}

// A file made for reading only has the read-only attribute, yet its creator writes it; a
// failed command can still remove it.
TEST(Win32SystemFiles, ReadOnlyCreationIsWrittenThroughItsHandleAndRemovable) {
  TempDir dir;
  const std::string path = dir / "work";
  auto system = MakeNativeSystem();
  // Permission::OwnerRead is what gives the file its read-only attribute, checked after the close.
  const Result<FileHandle> created = system->CreateExclusive(path, Permission::OwnerRead);
  ASSERT_TRUE(created.ok());
  const auto w = system->Write(created.value, "abc", 3);
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(w.value, 3u);
  EXPECT_EQ(system->Close(created.value), 0);
  EXPECT_TRUE(IsReadOnly(path));
  EXPECT_EQ(test::ReadFile(path), "abc");
  // Remove deletes the file despite its read-only attribute; a second Remove of the same path then
  // reports ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(system->Remove(path), 0);
  EXPECT_FALSE(test::Exists(path));
  EXPECT_EQ(system->Remove(path), ERROR_FILE_NOT_FOUND);
}

TEST(Win32SystemFiles, ReplaceRefusesAReadOnlyTargetAndKeepsBoth) {
  TempDir dir;
  WriteFile(dir / "new", "new");
  WriteFile(dir / "old", "old");
  MakeReadOnly(dir / "old");
  auto system = MakeNativeSystem();
  // The refused Replace changes neither file: both keep their own content.
  EXPECT_EQ(system->Replace(dir / "new", dir / "old"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(test::ReadFile(dir / "old"), "old");
  EXPECT_EQ(test::ReadFile(dir / "new"), "new");

  // With the attribute cleared, the same Replace succeeds: old takes new's content and new no
  // longer exists.
  ASSERT_TRUE(SetFileAttributesW(Wide(dir / "old").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(system->Replace(dir / "new", dir / "old"), 0);
  EXPECT_EQ(test::ReadFile(dir / "old"), "new");
  EXPECT_FALSE(test::Exists(dir / "new"));
  EXPECT_EQ(system->FlushFolderOf(dir / "old"), 0);
}

// A source open for its rewrite keeps every writer out until it is closed: another open for
// writing fails with a sharing violation, while readers are let in; and the noted size and
// write time tell a change apart from none.
TEST(Win32SystemFiles, SourceOpenForItsRewriteKeepsWritersOut) {
  TempDir dir;
  const std::string path = dir / "source";
  WriteFile(path, "content");
  std::unique_ptr<System> system = MakeNativeSystem();
  SourceStatus status;
  const Result<FileHandle> source = system->OpenSource(path, status);
  ASSERT_TRUE(source.ok());
  const FileWatch watch = system->WatchFile(source.value, status);
  // The test checks only that the flag is set for a source opened through OpenSource.
  EXPECT_TRUE(watch.closeBeforeReplace);

  // Every sharing flag is given, so a refusal can only come from the sharing mode the open source
  // allows, not from this open's.
  const auto openWith = [&](DWORD access) {
    return CreateFileW(Wide(path).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE writer = openWith(GENERIC_WRITE);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  HANDLE reader = openWith(GENERIC_READ);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  const Result<bool> unchanged = system->Unchanged(source.value, watch);
  EXPECT_TRUE(unchanged.ok() && unchanged.value);
  FileWatch other = watch;
  // Only the noted size is changed and the file itself is not, so the false result shows Unchanged
  // compares against the noted values.
  other.sizeAndTimes.size += 1;
  EXPECT_FALSE(system->Unchanged(source.value, other).value);
  EXPECT_EQ(system->Close(source.value), 0);

  // Once the source is closed, the same open for writing succeeds, which shows the refusal came
  // from the source's handle.
  writer = openWith(GENERIC_WRITE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  CloseHandle(writer);
}

// Names come as UTF-8 with each entry's own kind: a junction is a link, never the folder it
// leads to (made with the shell's mklink where the system has it).
TEST(Win32SystemFolders, ListingGivesUtf8NamesAndKinds) {
  TempDir dir;
  test::MakeFolder(dir / "sub");
  test::MakeFolder(dir / "フォルダ");
  WriteFile(dir / "file", "x");
  WriteFile(dir / "漢字.txt", "x");
  std::map<std::string, EntryKind> expected = {
      {".", EntryKind::kFolder},        {"..", EntryKind::kFolder}, {"sub", EntryKind::kFolder},
      {"フォルダ", EntryKind::kFolder}, {"file", EntryKind::kFile}, {"漢字.txt", EntryKind::kFile}};
  // The junction is made through cmd with its output silenced; it is expected in the listing only
  // if the command succeeded and the path then exists.
  const std::string mklink =
      "cmd /c mklink /j \"" + (dir / "junction") + "\" \"" + (dir / "sub") + "\" >NUL 2>NUL";
  // Wine's mklink cannot make a junction: there the listing runs without one, and the kind
  // of a junction is shown by EntryKindByAttributesAndTag below.
  if (std::system(mklink.c_str()) == 0 && test::Exists(dir / "junction")) {
    expected["junction"] = EntryKind::kLink;
  }
  auto system = MakeNativeSystem();
  // The folder is listed with and without a trailing backslash, and both must give the same
  // entries.
  for (const std::string& folder : {dir.path(), dir.path() + "\\"}) {
    SCOPED_TRACE(folder);
    ErrorCode error = -1;
    auto listing = system->ListFolder(folder, error);
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(error, 0);
    std::map<std::string, EntryKind> seen;
    FolderEntry entry;
    ListingStep step;
    // The loop stops at the first step that is not kEntry; that step must be kEnd with error 0 and
    // not a failure.
    while ((step = listing->Next(entry, error)) == ListingStep::kEntry)
      seen[entry.name] = entry.kind;
    EXPECT_EQ(step, ListingStep::kEnd);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(seen, expected);
  }
  ErrorCode error = 0;
  EXPECT_EQ(system->ListFolder(dir / "none", error), nullptr);
  // A missing folder gives ERROR_PATH_NOT_FOUND, not the code for a missing file.
  EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
}

// The kind a listed entry gets from its attributes and reparse tag, as FindFirstFileW and
// FindNextFileW give them: links and junctions are links whatever they lead to; a reparse
// point of another kind still holds the user's data.
TEST(Win32SystemFolders, EntryKindByAttributesAndTag) {
  // The attributes and reparse tag that one find record carries, and the kind KindOf must give for
  // them.
  struct Case {
    const char* name;
    DWORD attributes;
    DWORD tag;
    EntryKind kind;
  };
  constexpr DWORD kDir = FILE_ATTRIBUTE_DIRECTORY;
  constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
  const Case cases[] = {
      {.name = "file", .attributes = FILE_ATTRIBUTE_ARCHIVE, .tag = 0, .kind = EntryKind::kFile},
      {.name = "folder", .attributes = kDir, .tag = 0, .kind = EntryKind::kFolder},
      {.name = "junction",
       .attributes = kDir | kReparse,
       .tag = IO_REPARSE_TAG_MOUNT_POINT,
       .kind = EntryKind::kLink},
      {.name = "link to a folder",
       .attributes = kDir | kReparse,
       .tag = IO_REPARSE_TAG_SYMLINK,
       .kind = EntryKind::kLink},
      {.name = "link to a file",
       .attributes = kReparse,
       .tag = IO_REPARSE_TAG_SYMLINK,
       .kind = EntryKind::kLink},
      {.name = "WSL link",
       .attributes = kReparse,
       .tag = IO_REPARSE_TAG_LX_SYMLINK,
       .kind = EntryKind::kLink},
      {.name = "socket",
       .attributes = kReparse,
       .tag = IO_REPARSE_TAG_AF_UNIX,
       .kind = EntryKind::kOther},
      {.name = "cloud placeholder file",
       .attributes = kReparse,
       .tag = 0x9000001AL,
       .kind = EntryKind::kFile},
      {.name = "deduplicated file",
       .attributes = kReparse,
       .tag = IO_REPARSE_TAG_DEDUP,
       .kind = EntryKind::kFile},
      {.name = "device", .attributes = FILE_ATTRIBUTE_DEVICE, .tag = 0, .kind = EntryKind::kOther},
  };
  for (const Case& c : cases) {
    WIN32_FIND_DATAW found{};
    found.dwFileAttributes = c.attributes;
    // In a WIN32_FIND_DATAW record, dwReserved0 holds the reparse tag when the reparse point
    // attribute is set; every other field stays zero.
    found.dwReserved0 = c.tag;
    EXPECT_EQ(win32::KindOf(found), c.kind) << c.name;
  }
}

TEST(Win32SystemFolders, IdentityNamesOnlyFoldersAndIgnoresTheSpelling) {
  TempDir dir;
  test::MakeFolder(dir / "a");
  test::MakeFolder(dir / "b");
  WriteFile(dir / "file", "x");
  auto system = MakeNativeSystem();
  // The identity a listing tells: nothing when the path cannot be listed.
  const auto listed = [&](const std::string& path) -> std::optional<FolderId> {
    ErrorCode error = 0;
    const std::unique_ptr<FolderListing> listing = system->ListFolder(path, error);
    return listing ? listing->Identity() : std::nullopt;
  };
  const auto a = listed(dir / "a");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(listed(dir / "a\\"), a);
  // The path goes through b and back up to a, so an equal identity shows it comes from the opened
  // folder and not from the spelling of the path.
  EXPECT_EQ(listed(dir / "b\\..\\a"), a);
  EXPECT_NE(listed(dir / "b"), a);
  EXPECT_EQ(listed(dir / "file"), std::nullopt);
  EXPECT_EQ(listed(dir / "none"), std::nullopt);
}

// Where the settings file may live: the environment as set (UTF-8 both ways), whether a
// folder takes new files (the probe file leaves nothing behind), and a new folder.
TEST(Win32SystemEnvironment, VariablesWritableFoldersAndNewFolders) {
  const auto system = MakeNativeSystem();
  // The wide value and the UTF-8 literal on the next line hold the same non-ASCII character, so
  // the check covers the conversion to UTF-8.
  ASSERT_TRUE(SetEnvironmentVariableW(L"SORVANE_TEST_VARIABLE", L"C:\\x\\Sorvane\uFF15"));
  EXPECT_EQ(system->EnvironmentVariable("SORVANE_TEST_VARIABLE"), "C:\\x\\Sorvane５");
  // A null value removes the variable, after which the lookup must give nullopt.
  ASSERT_TRUE(SetEnvironmentVariableW(L"SORVANE_TEST_VARIABLE", nullptr));
  EXPECT_EQ(system->EnvironmentVariable("SORVANE_TEST_VARIABLE"), std::nullopt);

  TempDir dir;
  EXPECT_TRUE(system->CanCreateIn(dir.path()));
  EXPECT_FALSE(system->CanCreateIn(dir / "missing"));
  ErrorCode error = 0;
  // After CanCreateIn only . and .. may be listed, so any file it made to test the folder must
  // have been removed.
  auto listing = system->ListFolder(dir.path(), error);
  ASSERT_NE(listing, nullptr);
  FolderEntry entry;
  while (listing->Next(entry, error) == ListingStep::kEntry) {
    EXPECT_TRUE(entry.name == "." || entry.name == "..") << "left behind: " << entry.name;
  }

  EXPECT_EQ(system->MakeFolder(dir / "Sorvane５"), 0);
  EXPECT_TRUE(system->CanCreateIn(dir / "Sorvane５"));
  // Making a folder that already exists fails with ERROR_ALREADY_EXISTS.
  EXPECT_EQ(system->MakeFolder(dir / "Sorvane５"), ERROR_ALREADY_EXISTS);
}

TEST(Win32SystemProgram, ProgramPathErrorTextAndLimits) {
  auto system = MakeNativeSystem();
  const std::string path = system->ProgramPath();
  // The path must end with the name of this test executable and name a file that exists.
  EXPECT_TRUE(path.ends_with("\\platform_test.exe")) << path;
  EXPECT_TRUE(test::Exists(path)) << path;
  const std::string text = system->ErrorText(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(text.empty());
  // The message text must not end with a line break, neither a newline nor a carriage return.
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '\r');
  // Both the path limit, 260, and the separator are fixed values on this system.
  EXPECT_EQ(system->PathLimit(), 260u);
  EXPECT_EQ(system->Separator(), '\\');
}

}  // namespace
}  // namespace sorvane::platform
