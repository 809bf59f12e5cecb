// The INI settings functions: the text rules, and writes that never leave a torn file.

#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>

#include "as_nobody.h"
#endif
#include "faulty_system.h"
#include "platform/native.h"
#include "tests/support/test_support.h"

namespace sorvane::platform {
namespace {

using test::TempDir;

// One lookup of key DefaultFilePath in section Section; `expected` is the value the text should
// give, or "fb", the fallback passed in, where the key is not found under that section.
struct LookupCase {
  const char* name;
  std::string text;
  std::string expected;
};

// The cases cover line breaks, ASCII case, blanks, quotes, comments, duplicates and the value
// limit. The last two trace the cut: a 300-byte value becomes 260 bytes, and 259 bytes followed by
// a three-byte kanji become 259, since keeping the kanji would reach 262.
TEST(ProfileLookup, FindsTheValueByTheWin32Rules) {
  const LookupCase cases[] = {
      {"plain CRLF", "[Section]\r\nDefaultFilePath=/home/a b\r\n", "/home/a b"},
      {"LF and no final break", "[Section]\nDefaultFilePath=v", "v"},
      {"names in any ASCII case", "[sECTION]\ndefaultfilepath=v\n", "v"},
      {"blanks around names and value", "  [ Section ]  \n\t DefaultFilePath \t= \t v w \t\n",
       "v w"},
      {"double quotes taken off", "[Section]\nDefaultFilePath=\" v \"\n", " v "},
      {"a lone quote stays", "[Section]\nDefaultFilePath=\"\n", "\""},
      {"empty value", "[Section]\nDefaultFilePath=\n", ""},
      {"other keys and comments around",
       "; note\n[Other]\nDefaultFilePath=no\n[Section]\n;DefaultFilePath=no\nA=1\n"
       "DefaultFilePath=yes\n",
       "yes"},
      {"first of two entries", "[Section]\nDefaultFilePath=1\nDefaultFilePath=2\n", "1"},
      {"key in another section", "[Other]\nDefaultFilePath=v\n", "fb"},
      {"key before any section", "DefaultFilePath=v\n[Section]\n", "fb"},
      {"commented out", "[Section]\n; DefaultFilePath=v\n", "fb"},
      {"key without '='", "[Section]\nDefaultFilePath\n", "fb"},
      {"empty text", "", "fb"},
      {"value is 260 bytes at most", "[Section]\nDefaultFilePath=" + std::string(300, 'a') + "\n",
       std::string(260, 'a')},
      {"the cut does not split a character",
       "[Section]\nDefaultFilePath=" + std::string(259, 'a') + "漢\n", std::string(259, 'a')},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The same section, key and fallback for every case, so only the text varies.
    EXPECT_EQ(ProfileLookup(c.text, "Section", "DefaultFilePath", "fb"), c.expected);
  }
}

// One assignment of key k in section S; `after` is the whole text expected back, so any change
// outside the key's line shows as a mismatch.
struct AssignCase {
  const char* name;
  std::string before;
  std::string value;
  std::string after;
};

// The expected texts show the rules: a new text uses CRLF, an existing one keeps its own breaks (a
// lone CR at the end is completed to CRLF), a missing key goes after its section's last non-blank
// line, a missing section goes at the end, and a value with a blank or quote at its ends is
// wrapped in quotes. A value holding a line break leaves the text unchanged.
TEST(ProfileAssign, ChangesOnlyWhatItMust) {
  const AssignCase cases[] = {
      {.name = "new text uses CRLF", .before = "", .value = "v", .after = "[S]\r\nk=v\r\n"},
      {.name = "value replaced in place, key spelling kept",
       .before = "; c\r\n[s]\r\nA=1\r\n  K = old \r\nB=2\r\n",
       .value = "new",
       .after = "; c\r\n[s]\r\nA=1\r\n  K =new\r\nB=2\r\n"},
      {.name = "missing key at the end of its section",
       .before = "[S]\nA=1\n; tail\n\n[T]\nB=2\n",
       .value = "v",
       .after = "[S]\nA=1\n; tail\nk=v\n\n[T]\nB=2\n"},
      {.name = "section ending the text without a break",
       .before = "[S]\nA=1",
       .value = "v",
       .after = "[S]\nA=1\nk=v"},
      {.name = "section ending the text in a lone CR",
       .before = "[S]\nA=1\r",
       .value = "v",
       .after = "[S]\nA=1\r\nk=v"},
      {.name = "a lone CR and no other break",
       .before = "[S\r",
       .value = "v",
       .after = "[S\r\nk=v"},
      {.name = "missing section at the end, LF kept",
       .before = "; c\n[T]\nB=2\n",
       .value = "v",
       .after = "; c\n[T]\nB=2\n[S]\nk=v\n"},
      {.name = "missing section after a text without a final break",
       .before = "[T]\r\nB=2",
       .value = "v",
       .after = "[T]\r\nB=2\r\n[S]\r\nk=v\r\n"},
      {.name = "missing section after a lone CR",
       .before = "[T]\r\nB=2\r",
       .value = "v",
       .after = "[T]\r\nB=2\r\n[S]\r\nk=v\r\n"},
      {.name = "empty value", .before = "[S]\nk=old\n", .value = "", .after = "[S]\nk=\n"},
      {.name = "blanks kept by quoting",
       .before = "",
       .value = " v ",
       .after = "[S]\r\nk=\" v \"\r\n"},
      {.name = "quotes kept by quoting",
       .before = "",
       .value = "\"v\"",
       .after = "[S]\r\nk=\"\"v\"\"\r\n"},
      {.name = "a line break cannot be stored",
       .before = "[S]\nk=old\n",
       .value = "a\nB=evil",
       .after = "[S]\nk=old\n"},
  };
  for (const AssignCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProfileAssign(c.before, "S", "k", c.value), c.after);
  }
}

// Each value is assigned over the text the previous one left, and holds characters that are syntax
// in the file ('=', ';', brackets, quotes, edge blanks) or bytes beyond ASCII; each must read back
// exactly and leave another section's key alone.
TEST(ProfileAssign, EveryStorableValueReadsBackUnchanged) {
  const std::string values[] = {"",   "/home/user/写真", " lead",      "trail\t", "\"q\"",
                                "\"", "a=b;c[d]",        "C:\\パス\\x"};
  std::string text = "; settings\n[Other]\nk=keep\n";
  for (const std::string& value : values) {
    text = ProfileAssign(text, "Section", "DefaultFilePath", value);
    EXPECT_EQ(ProfileLookup(text, "Section", "DefaultFilePath", "fb"), value);
    EXPECT_EQ(ProfileLookup(text, "Other", "k", "fb"), "keep");
  }
}

// A settings file in a temporary folder, over the real System.
class ProfileFileTest : public ::testing::Test {
 protected:
  // Reads through the real System whatever System the write used, so a write through a
  // FaultySystem is checked against what is really on disk.
  [[nodiscard]] std::string Read() {
    return ReadProfileString(*real_, file_, "Section", "DefaultFilePath", "fb");
  }
  // The System is a parameter so that a test can pass a FaultySystem wrapped around the real one.
  [[nodiscard]] bool Write(System& system, std::string_view value) {
    return WriteProfileString(system, file_, "Section", "DefaultFilePath", value);
  }

  // Names in the folder besides the settings file and the test's own: a temporary file left
  // behind.
  [[nodiscard]] std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      // keep_ lists names a test made itself, such as decoy files or a link's target folder, which
      // are not leftovers.
      if (name != "zqa.dat" && !keep_.contains(name)) names.push_back(name);
    }
    return names;
  }

  // Declared before file_, so the folder exists when file_ is formed from its path.
  TempDir dir_;
  const std::string file_ = dir_ / "zqa.dat";
  std::set<std::string> keep_;
  std::unique_ptr<System> real_ = MakeNativeSystem();
};

// With no file the fallback comes back; the first write makes a fresh text, hence CRLF and the
// section spelled as passed.
TEST_F(ProfileFileTest, MissingFileReadsAsFallbackAndIsCreatedOnWrite) {
  EXPECT_EQ(Read(), "fb");
  ASSERT_TRUE(Write(*real_, "/data/a"));
  EXPECT_EQ(test::ReadFile(file_), "[Section]\r\nDefaultFilePath=/data/a\r\n");
  EXPECT_EQ(Read(), "/data/a");
  EXPECT_TRUE(Leftovers().empty());
}

// The existing section and key spellings and the LF breaks stay; only the value after '=' changes.
TEST_F(ProfileFileTest, WriteKeepsEveryOtherLine) {
  test::WriteFile(file_, "; mine\n[section]\nOther=1\ndefaultfilepath=old\n[More]\nX=2\n");
  ASSERT_TRUE(Write(*real_, "new"));
  EXPECT_EQ(test::ReadFile(file_),
            "; mine\n[section]\nOther=1\ndefaultfilepath=new\n[More]\nX=2\n");
}

// A folder at the settings path can be neither read nor replaced: lookup falls back, and the write
// returns false without leaving a temporary file behind.
TEST_F(ProfileFileTest, UnreadableSettingsReadAsFallbackAndAreNotOverwritten) {
  test::MakeFolder(file_);  // a folder where the file should be
  EXPECT_EQ(Read(), "fb");
  EXPECT_FALSE(Write(*real_, "v"));
  EXPECT_TRUE(Leftovers().empty());
}

// The temporary file takes a fresh name: files of the user's that look like one stay.
TEST_F(ProfileFileTest, FilesNamedLikeATemporaryFileAreTheUsers) {
  // Each decoy is put in keep_ so Leftovers ignores it, and each must still hold its own text
  // after the write.
  for (const char* name : {"zqa.dat.tmp", "zqa.dat.new", "zqa.dat~"}) {
    test::WriteFile(dir_ / name, std::string("mine: ") + name);
    keep_.insert(name);
  }
  ASSERT_TRUE(Write(*real_, "v"));
  EXPECT_EQ(Read(), "v");
  for (const std::string& name : keep_) EXPECT_EQ(test::ReadFile(dir_ / name), "mine: " + name);
  EXPECT_TRUE(Leftovers().empty());
}

// Paths are stored as their bytes: a name in CP932 bytes, and one longer than the 260 bytes
// of Windows, read back whole where the system takes such paths.
TEST_F(ProfileFileTest, PathsReadBackAsTheirBytes) {
#ifdef _WIN32
  // Written whole, but read back cut to kProfileValueLimit bytes.
  const std::string longPath = "C:\\" + std::string(3000, 'd') + "\\file.txt";
  ASSERT_TRUE(Write(*real_, longPath));
  EXPECT_EQ(Read(), longPath.substr(0, kProfileValueLimit));
#else
  // Bytes beyond ASCII, stored as raw bytes, must come back unchanged.
  const std::string legacy = "/data/\x93\xfa\x96\x7b/\x83\x65\x83\x58\x83\x67.txt";
  ASSERT_TRUE(Write(*real_, legacy));
  EXPECT_EQ(Read(), legacy);

  // The real System's ProfileValueLimit is PATH_MAX - 1 here, so this path reads back whole,
  // unlike under the fixed kProfileValueLimit.
  const std::string longPath = "/data/" + std::string(3000, 'd') + "/file.txt";
  ASSERT_TRUE(Write(*real_, longPath));
  EXPECT_EQ(Read(), longPath);
  EXPECT_EQ(ProfileValueLimit(*real_), std::size_t{PATH_MAX - 1});
#endif
}

#ifndef _WIN32
// A settings file that is a symbolic link (as dotfile managers make it) stays one: its
// target takes the new text, in the target's own folder; a link to a missing file creates it.
TEST_F(ProfileFileTest, LinkIsWrittenThroughToItsTarget) {
  // In keep_, so the link's target folder is not taken for a leftover.
  test::MakeFolder(dir_ / "dotfiles");
  keep_.insert("dotfiles");
  const std::string target = dir_ / "dotfiles/zqa.dat";
  for (const bool targetExists : {true, false}) {
    SCOPED_TRACE(targetExists ? "target exists" : "target missing");
    // Both rounds share the folder, so the target and link are removed first and each round starts
    // from a link and at most its target.
    std::filesystem::remove(target);
    std::filesystem::remove(file_);
    if (targetExists) test::WriteFile(target, "; mine\n[Section]\nDefaultFilePath=old\n");
    // A relative target, resolved from the link's own folder.
    std::filesystem::create_symlink("dotfiles/zqa.dat", file_);

    ASSERT_TRUE(Write(*real_, "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(file_));
    EXPECT_EQ(Read(), "new");
    // An existing target keeps its LF text with only the value changed; a missing one is created
    // as a new CRLF text.
    EXPECT_EQ(test::ReadFile(target), targetExists ? "; mine\n[Section]\nDefaultFilePath=new\n"
                                                   : "[Section]\r\nDefaultFilePath=new\r\n");
    EXPECT_TRUE(Leftovers().empty());
    // The target's folder must hold only the target once the write is done.
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "dotfiles")) {
      EXPECT_EQ(entry.path().filename(), "zqa.dat") << "left in the target's folder";
    }
  }
}

// The rewritten file keeps the old one's owner and permissions; a read-only one is left
// alone even where the access test passes (root).
TEST_F(ProfileFileTest, OwnerAndPermissionsSurviveAndReadOnlyIsLeftAlone) {
  // Root is needed to chown the file to nobody, and passes the access test even for the 0444 file
  // below, showing that passing it does not let a read-only file be rewritten.
  ASSERT_EQ(geteuid(), 0u) << "runs as root, which the access test lets write anywhere";
  test::WriteFile(file_, "[Section]\r\nDefaultFilePath=old\r\n");
  // Owner and group become 65534, not root who writes, so a rewritten file keeps them only if the
  // old file's owner is taken over.
  test::GiveToNobody(file_);
  ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(stat(file_.c_str(), &before), 0);
  ASSERT_TRUE(Write(*real_, "new"));
  struct stat after {};
  ASSERT_EQ(stat(file_.c_str(), &after), 0);
  // Only permission bits are compared; the file-type bits of st_mode are masked off.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(Read(), "new");

  // Read-only for everyone: the write must fail and the value written above must remain.
  ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
  EXPECT_FALSE(Write(*real_, "newer"));
  EXPECT_EQ(Read(), "new");
  EXPECT_TRUE(Leftovers().empty());
}
#endif

// The settings file is opened once for its text, its bits, owner and group; only the access
// test (the user's own right) asks its path again, and the new file takes the rest from the
// open file.
TEST_F(ProfileFileTest, WriteLooksTheFileUpOnce) {
  test::WriteFile(file_, "[Section]\r\nDefaultFilePath=old\r\n");
  // Wraps the real System with no fault set, here only to log each call and the path it names.
  FaultySystem watched(*real_);
  ASSERT_TRUE(Write(watched, "new"));
  std::vector<Op> onTheFile;
  // Calls naming other paths, such as the temporary file, are left out.
  for (const auto& [op, path] : watched.PathLog()) {
    if (path == file_) onTheFile.push_back(op);
  }
  // Resolve a possible link, open and read, test the right to write, then flush the file's folder;
  // no second lookup by path for owner or bits.
  EXPECT_EQ(onTheFile,
            (std::vector<Op>{Op::kLinkTarget, Op::kOpenRead, Op::kAccess, Op::kFlushFolderOf}));
  // Owner, permissions and attributes are taken over exactly once, from the open file.
  EXPECT_EQ(watched.Calls(Op::kTakeOverMetadata), 1);
  EXPECT_EQ(Read(), "new");
}

TEST_F(ProfileFileTest, ShortWritesAreContinued) {
  FaultySystem faulty(*real_);
  // Each write call takes at most 3 bytes, so the text needs many calls and the writer must
  // continue after each short count.
  faulty.LimitWrites(3);
  ASSERT_TRUE(Write(faulty, "/a/long/enough/path"));
  EXPECT_EQ(Read(), "/a/long/enough/path");
}

// One injected failure: the nth call of op fails with EIO, and writeLimit goes to LimitWrites;
// with 5 and nth 2, the first write is short and the second fails.
struct Fault {
  const char* name;
  Op op;
  int nth;
  std::size_t writeLimit;
};

TEST_F(ProfileFileTest, FailureAtAnyStepLeavesTheOldFileWhole) {
  const std::string old = "; keep me\r\n[Section]\r\nDefaultFilePath=old\r\n";
  const Fault faults[] = {
      {.name = "create", .op = Op::kCreateExclusive, .nth = 1, .writeLimit = 0},
      {.name = "write", .op = Op::kWrite, .nth = 1, .writeLimit = 0},
      {.name = "short write, then an error", .op = Op::kWrite, .nth = 2, .writeLimit = 5},
      {.name = "flush", .op = Op::kFlushData, .nth = 1, .writeLimit = 0},
      {.name = "close",
       .op = Op::kClose,
       .nth = 2,
       .writeLimit = 0},  // the first close ends the reading of the old file
      {.name = "replace", .op = Op::kReplace, .nth = 1, .writeLimit = 0},
      {.name = "finding a link's target", .op = Op::kLinkTarget, .nth = 1, .writeLimit = 0},
      {.name = "owner, permissions and attributes",
       .op = Op::kTakeOverMetadata,
       .nth = 1,
       .writeLimit = 0},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    // Each case writes the old text afresh and makes a new FaultySystem, so call counts and damage
    // do not carry over.
    test::WriteFile(file_, old);
    FaultySystem faulty(*real_);
    faulty.FailAt(f.op, f.nth, EIO);
    faulty.LimitWrites(f.writeLimit);
    EXPECT_FALSE(Write(faulty, "new"));
    // Whichever step fails, the file holds the old text byte for byte and no temporary file is
    // left.
    EXPECT_EQ(test::ReadFile(file_), old);
    EXPECT_TRUE(Leftovers().empty());
  }
}

TEST_F(ProfileFileTest, UnwritableFolderFailsQuietly) {
#ifdef _WIN32
  GTEST_SKIP() << "folder permissions of another user: POSIX only";
#else
  // The folder is 0755, so nobody cannot create a file in it, while the file is 0666 and writable
  // by nobody: the write must fail rather than change the file in place.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  test::WriteFile(file_, "[Section]\r\nDefaultFilePath=old\r\n");
  ASSERT_EQ(chmod(file_.c_str(), 0666), 0);
  // Runs in a child as nobody with its own System; only true or false crosses back, as exit code 1
  // or 0, and 255 would mean the child could not drop to nobody or the step threw.
  const int code = test::RunAsNobody([&] {
    auto system = MakeNativeSystem();
    return WriteProfileString(*system, file_, "Section", "DefaultFilePath", "new") ? 1 : 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Read(), "old");
  EXPECT_TRUE(Leftovers().empty());
#endif
}

// A settings file that its owner made read-only is left as it is, as on Win32.
TEST_F(ProfileFileTest, ReadOnlySettingsFileIsNotRewritten) {
#ifdef _WIN32
  // The read-only attribute: the system refuses to replace the file.
  test::WriteFile(file_, "[Section]\r\nDefaultFilePath=old\r\n");
  // The bytes of file_ are taken as UTF-8, so a name beyond ASCII reaches the system unchanged.
  const std::filesystem::path native(std::u8string(file_.begin(), file_.end()));
  // On Windows, taking away the write permissions sets the file's read-only attribute.
  std::filesystem::permissions(native, std::filesystem::perms::all,
                               std::filesystem::perm_options::remove);
  EXPECT_FALSE(WriteProfileString(*real_, file_, "Section", "DefaultFilePath", "new"));
  EXPECT_EQ(Read(), "old");
  EXPECT_TRUE(Leftovers().empty());
#else
  // The folder is writable by all, so only the file's own 0444 mode, set while nobody owns it, can
  // stop the write.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  test::WriteFile(file_, "[Section]\r\nDefaultFilePath=old\r\n");
  test::GiveToNobody(file_);
  ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
  const int code = test::RunAsNobody([&] {
    auto system = MakeNativeSystem();
    return WriteProfileString(*system, file_, "Section", "DefaultFilePath", "new") ? 1 : 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Read(), "old");
#endif
}

}  // namespace
}  // namespace sorvane::platform
