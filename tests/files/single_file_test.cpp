#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "files/io.h"
#include "files_fixture.h"
#include "golden.h"

namespace sorvane::files {
namespace {

using platform::Op;

// The bar positions the chunk loop must show for a file of `size` bytes counted from
// `done` on, against `total`.
std::vector<std::uint32_t> ExpectedPositions(std::uint64_t size, std::uint64_t done,
                                             std::uint64_t total) {
  std::vector<std::uint32_t> out;
  for (std::uint64_t at = 0; at < size; at += ChunkSize) {
    done += std::min<std::uint64_t>(ChunkSize, size - at);
    out.push_back(ProgressPercent(done, total));
  }
  return out;
}

TEST(ProgressPercentTest, TwoFormulasAndEdges) {
  struct Case {
    std::uint64_t done, total;
    std::uint32_t expected;
  };
  for (const Case c :
       {Case{5000, 5000, 100}, Case{10000, 20000, 50}, Case{1, 3, 33}, Case{10000, 10000, 100},
        Case{10000, 10001, 100}, Case{9999, 10001, 99}, Case{10001, 20008, 50},
        Case{20008, 20008, 100}, Case{30000, 20000, 150}, Case{7, 0, 100},
        Case{(1ull << 33) + 5, 1ull << 33, 100}, Case{1ull << 32, 1ull << 33, 50}}) {
    EXPECT_EQ(ProgressPercent(c.done, c.total), c.expected) << c.done << "/" << c.total;
  }
}

// Every golden vector, written as a real file: encryption gives exactly the protected bytes,
// decryption gives back the plain bytes, and the bar moves once per chunk.
TEST_F(FilesTest, GoldenVectorsRoundTripThroughFiles) {
  for (const test::GoldenVector& v : test::LoadGoldenVectors(SORVANE_TEST_DATA)) {
    SCOPED_TRACE(v.name);
    const std::string path = dir / v.name;
    test::WriteFile(path, v.plain);
    host.positions.clear();
    std::uint64_t done = 0;
    ASSERT_EQ(processor.EncryptOneFile(path, v.password, v.plain.size(), done), 1);
    EXPECT_EQ(test::ReadFile(path) == v.protected_, true);
    EXPECT_EQ(done, v.plain.size());
    EXPECT_EQ(host.positions, ExpectedPositions(v.plain.size(), 0, v.plain.size()));
    EXPECT_FALSE(test::Exists(path + ".zqt"));

    host.positions.clear();
    done = 0;
    ASSERT_EQ(processor.DecryptOneFile(path, v.password, v.protected_.size(), done,
                                       ReportWrongPassword::kYes),
              1);
    EXPECT_EQ(test::ReadFile(path) == v.plain, true);
    EXPECT_EQ(done, v.protected_.size());
    EXPECT_EQ(host.positions, ExpectedPositions(v.plain.size(), 8, v.protected_.size()));
  }
  EXPECT_TRUE(host.wrongPasswords.empty());
}

TEST_F(FilesTest, BarPositionsOfTheWorkedExamples) {
  struct Case {
    const char* name;
    std::size_t size;
    bool decrypt;
    std::vector<std::uint32_t> positions;
  };
  for (const Case& c :
       {Case{"encrypt 5000", 5000, false, {100}}, Case{"encrypt 20000", 20000, false, {50, 100}},
        Case{"decrypt 20008", 20000, true, {50, 100}}, Case{"encrypt empty", 0, false, {}},
        Case{"decrypt 8", 0, true, {}}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "f";
    const std::string plain = test::PatternBytes(c.size);
    test::WriteFile(path, c.decrypt ? Protected(plain, pw) : plain);
    const std::uint64_t total = c.size + (c.decrypt ? 8 : 0);
    host.positions.clear();
    std::uint64_t done = 0;
    const int result =
        c.decrypt ? processor.DecryptOneFile(path, pw, total, done, ReportWrongPassword::kYes)
                  : processor.EncryptOneFile(path, pw, total, done);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(done, total);
    EXPECT_EQ(host.positions, c.positions);
  }
}

// The chunk loop reads, transforms and writes in blocks, and an encryption's check block
// goes out with the first block. Around the block and chunk boundaries, and with writes the
// system cuts short, the bytes must be those of transforming the whole file in one go, and
// the bar must move once per chunk as if the file were read one chunk at a time.
TEST_F(FilesTest, BlockBoundariesGiveTheBytesAndBarOfOneChunkAtATime) {
  const std::size_t sizes[] = {ChunkSize - 1,
                               kIoBlockSize - 1,
                               kIoBlockSize,
                               kIoBlockSize + 1,
                               kIoBlockSize + ChunkSize,
                               2 * kIoBlockSize,
                               2 * kIoBlockSize + ChunkSize - 1};
  platform::FaultySystem shortWrites(*native);
  shortWrites.LimitWrites(4093);
  Processor cut(shortWrites, host);
  for (const std::size_t size : sizes) {
    for (Processor* p : {&processor, &cut}) {
      SCOPED_TRACE(std::to_string(size) + (p == &cut ? " bytes, short writes" : " bytes"));
      const std::string plain = test::PatternBytes(size, static_cast<std::uint32_t>(size));
      const std::string sealed = Protected(plain, pw);
      const std::string path = dir / "f";
      test::WriteFile(path, plain);

      host.positions.clear();
      std::uint64_t done = 0;
      ASSERT_EQ(p->EncryptOneFile(path, pw, size, done), 1);
      EXPECT_TRUE(test::ReadFile(path) == sealed);
      EXPECT_EQ(done, size);
      EXPECT_EQ(host.positions, ExpectedPositions(size, 0, size));

      host.positions.clear();
      done = 0;
      ASSERT_EQ(p->DecryptOneFile(path, pw, size + 8, done, ReportWrongPassword::kYes), 1);
      EXPECT_TRUE(test::ReadFile(path) == plain);
      EXPECT_EQ(done, size + 8);
      EXPECT_EQ(host.positions, ExpectedPositions(size, 8, size + 8));
    }
  }
  EXPECT_TRUE(host.failures.empty());
}

TEST_F(FilesTest, WrongPasswordLeavesFileAndCountAlone) {
  const std::string path = dir / "f";
  const std::string sealed = Protected(test::PatternBytes(300), other);
  for (const ReportWrongPassword report : {ReportWrongPassword::kYes, ReportWrongPassword::kNo}) {
    test::WriteFile(path, sealed);
    host.wrongPasswords.clear();
    std::uint64_t done = 3;
    EXPECT_EQ(processor.DecryptOneFile(path, pw, 308, done, report), 0);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(test::ReadFile(path), sealed);
    EXPECT_FALSE(test::Exists(path + ".zqt"));
    EXPECT_EQ(host.wrongPasswords, report == ReportWrongPassword::kYes
                                       ? std::vector<std::string>{path}
                                       : std::vector<std::string>{});
  }
}

// A file shorter than the check block, or a plain file, is refused as a wrong password.
TEST_F(FilesTest, ShortOrPlainFileIsAWrongPassword) {
  for (const std::size_t size : {0u, 1u, 7u, 100u}) {
    SCOPED_TRACE(size);
    const std::string path = dir / "f";
    const std::string plain = test::PatternBytes(size, 9);
    test::WriteFile(path, plain);
    std::uint64_t done = 0;
    EXPECT_EQ(processor.DecryptOneFile(path, pw, size, done, ReportWrongPassword::kNo), 0);
    EXPECT_EQ(test::ReadFile(path), plain);
    EXPECT_EQ(done, 0u);
  }
}

TEST_F(FilesTest, LeftoverWorkFileBlocksBothAndIsNeverOverwritten) {
  const std::string path = dir / "f";
  const std::string plain = test::PatternBytes(500);
  test::WriteFile(path + ".zqt", "leftover");

  test::WriteFile(path, plain);
  std::uint64_t done = 0;
  EXPECT_EQ(processor.EncryptOneFile(path, pw, 500, done), 0);
  EXPECT_EQ(test::ReadFile(path), plain);
  EXPECT_EQ(done, 0u);

  const std::string sealed = Protected(plain, pw);
  test::WriteFile(path, sealed);
  EXPECT_EQ(processor.DecryptOneFile(path, pw, 508, done, ReportWrongPassword::kYes), 0);
  EXPECT_EQ(test::ReadFile(path), sealed);
  EXPECT_EQ(done, 8u);  // the check block was read and counted before the work file failed
  EXPECT_EQ(test::ReadFile(path + ".zqt"), "leftover");
}

TEST_F(FilesTest, DoubleEncryptionNeedsTwoDecryptions) {
  const std::string path = dir / "f";
  const std::string plain = test::PatternBytes(12345);
  test::WriteFile(path, plain);
  std::uint64_t done = 0;
  ASSERT_EQ(processor.EncryptOneFile(path, pw, 0, done), 1);
  const std::string once = test::ReadFile(path);
  ASSERT_EQ(processor.EncryptOneFile(path, pw, 0, done), 1);
  EXPECT_EQ(test::ReadFile(path).size(), plain.size() + 16);
  ASSERT_EQ(processor.DecryptOneFile(path, pw, 0, done, ReportWrongPassword::kYes), 1);
  EXPECT_EQ(test::ReadFile(path), once);
  ASSERT_EQ(processor.DecryptOneFile(path, pw, 0, done, ReportWrongPassword::kYes), 1);
  EXPECT_EQ(test::ReadFile(path), plain);
}

#ifndef _WIN32
// A rewrite keeps who owns the file and who may use it: owner, group, permission bits (less
// set-user-ID and set-group-ID), extended attributes and an ACL, through encryption and
// decryption. A source the process may not write (the access test) gives a result nobody
// may write.
TEST_F(FilesTest, RewriteKeepsOwnerModeAttributesAndAcl) {
  struct Case {
    const char* name;
    mode_t mode;
    bool readOnlyByAccessTest;
    mode_t expected;
  };
  const Case cases[] = {
      {.name = "executable", .mode = 0755, .readOnlyByAccessTest = false, .expected = 0755},
      {.name = "shared", .mode = 0664, .readOnlyByAccessTest = false, .expected = 0664},
      {.name = "setgid", .mode = 02775, .readOnlyByAccessTest = false, .expected = 0775},
      {.name = "setuid", .mode = 04755, .readOnlyByAccessTest = false, .expected = 0755},
      {.name = "read-only", .mode = 0444, .readOnlyByAccessTest = true, .expected = 0444},
      {.name = "unwritable by the test",
       .mode = 0664,
       .readOnlyByAccessTest = true,
       .expected = 0444},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    test::WriteFile(path, "content");
    test::SetAttribute(path, "user.origin", "camera");
    test::SetReadAcl(path, test::kOtherUser);  // before the mode, which the ACL would change
    ASSERT_EQ(chown(path.c_str(), test::kOtherUser, test::kOtherUser), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    test::FileMetadata before = test::MetadataOf(path);
    if (c.readOnlyByAccessTest) {
      // The ACL's entries follow the mode: the write bits taken away leave them too.
      ASSERT_EQ(chmod(path.c_str(), c.expected), 0);
      before.attributes = test::MetadataOf(path).attributes;
      ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    }
    std::uint64_t done = 0;
    // Root passes every access test: a failing read-and-write test stands for a read-only file.
    if (c.readOnlyByAccessTest) system.FailAt(Op::kAccess, 1, EACCES);
    ASSERT_EQ(processor.EncryptOneFile(path, pw, 7, done), 1);
    test::FileMetadata after = test::MetadataOf(path);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.mode, c.expected) << std::oct << after.mode;
    EXPECT_EQ(after.attributes, before.attributes);
    if (c.readOnlyByAccessTest) system.FailAt(Op::kAccess, 1, EACCES);
    ASSERT_EQ(processor.DecryptOneFile(path, pw, 15, done, ReportWrongPassword::kYes), 1);
    EXPECT_EQ(test::ReadFile(path), "content");
    after = test::MetadataOf(path);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.attributes, before.attributes);
  }
}

// A folder's default ACL is not given to a rewritten file that had no ACL of its own.
TEST_F(FilesTest, RewriteDropsAnAclInheritedFromTheFolder) {
  const std::string path = dir / "f";
  test::WriteFile(path, "content");
  const test::FileMetadata before = test::MetadataOf(path);
  test::SetDefaultAcl(dir.path(), test::kOtherUser);
  std::uint64_t done = 0;
  ASSERT_EQ(processor.EncryptOneFile(path, pw, 7, done), 1);
  EXPECT_EQ(test::MetadataOf(path).attributes, before.attributes);
}

// The work file is given its source's owner, group and mode only where it lacks them. What it
// has on its own depends on the folder (set-group-ID: the folder's group; a default ACL: an
// ACL and the mode that goes with it) and on the umask; in every combination the rewritten
// file has exactly what the source had.
TEST_F(FilesTest, RewriteKeepsOwnerGroupAndModeWhateverTheNewFileStartsWith) {
  struct Case {
    const char* name;
    mode_t mode;
    unsigned group;         // of the source (its owner is this process's user)
    bool folderSetGroupId;  // the folder passes its group, kOtherUser, to new files
    bool folderDefaultAcl;
    bool sourceAcl;
    mode_t umask;
    bool readOnlyByAccessTest = false;  // the result is to have no write bit
  };
  constexpr unsigned kOther = test::kOtherUser;
  const Case cases[] = {
      {"created as wanted", 0600, 0, false, false, false, 022},
      {"umask takes the owner's write bit", 0600, 0, false, false, false, 0277},
      {"wider than created", 0644, 0, false, false, false, 022},
      {"umask wider than the source", 0640, 0, false, false, false, 0},
      {"folder gives its group", 0600, 0, true, false, false, 022},
      {"folder group is the source's", 0600, kOther, true, false, false, 022},
      {"other group, plain folder", 0600, kOther, false, false, false, 022},
      {"folder default ACL", 0600, 0, false, true, false, 022},
      {"folder default ACL, group from the folder", 0640, 0, true, true, false, 077},
      {"source ACL", 0640, 0, false, false, true, 022},
      {"source ACL under a default ACL", 0600, 0, false, true, true, 022},
      // Created 0400, as wanted; the copied ACL brings the owner's write bit back.
      {"source ACL, read-only by the access test", 0600, 0, false, false, true, 022, true},
  };
  const mode_t previousUmask = umask(022);
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir / ("case" + std::to_string(index++));
    test::MakeFolder(folder);
    const std::string path = folder + "/f";
    test::WriteFile(path, "content");
    if (c.sourceAcl) test::SetReadAcl(path, kOther);  // before the mode, which it would change
    ASSERT_EQ(chown(path.c_str(), geteuid(), c.group), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    if (c.folderSetGroupId) {
      ASSERT_EQ(chown(folder.c_str(), geteuid(), kOther), 0);
      ASSERT_EQ(chmod(folder.c_str(), 02755), 0);
    }
    if (c.folderDefaultAcl) test::SetDefaultAcl(folder, kOther);
    test::FileMetadata before = test::MetadataOf(path);
    if (c.readOnlyByAccessTest) {
      // The ACL's entries follow the mode: the write bits taken away leave them too.
      ASSERT_EQ(chmod(path.c_str(), c.mode & ~mode_t{0222}), 0);
      before = test::MetadataOf(path);
      ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
      // Root passes every access test: a failing read-and-write test stands for a read-only file.
      system.FailAt(Op::kAccess, 1, EACCES);
    }
    umask(c.umask);
    std::uint64_t done = 0;
    const int encrypted = processor.EncryptOneFile(path, pw, 7, done);
    umask(022);
    ASSERT_EQ(encrypted, 1);
    EXPECT_EQ(test::MetadataOf(path), before) << std::oct << test::MetadataOf(path).mode;
  }
  umask(previousUmask);
}

// Every step of taking over the metadata that fails leaves the file as it was, and a failed
// owner step is told as such.
TEST_F(FilesTest, FailedTakeOverLeavesTheSource) {
  const std::string path = dir / "f";
  test::WriteFile(path, "content");
  const std::vector<Failure>& failures = host.failures;
  system.FailAt(Op::kTakeOverMetadata, 1, EPERM);
  std::uint64_t done = 0;
  EXPECT_EQ(processor.EncryptOneFile(path, pw, 7, done), 0);
  EXPECT_EQ(test::ReadFile(path), "content");
  EXPECT_FALSE(test::Exists(path + ".zqt"));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].reason, FailureReason::kOwnerNotKept);
  EXPECT_EQ(failures[0].path, path);
}
#endif

#ifdef _WIN32
// A file with the read-only attribute passes the read test only; the system then refuses to
// replace it: nothing is done, the file keeps its bytes and no work file is left.
TEST_F(FilesTest, ReadOnlyFileIsRefusedByTheReplaceAndStaysWhole) {
  const std::string path = dir / "f";
  test::WriteFile(path, "abc");
  const std::wstring wide =
      std::filesystem::path(std::u8string(path.begin(), path.end())).wstring();
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
  std::uint64_t done = 0;
  EXPECT_EQ(processor.EncryptOneFile(path, pw, 3, done), 0);
  EXPECT_EQ(system.Calls(Op::kReplace), 1);
  EXPECT_EQ(test::ReadFile(path), "abc");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"f"});
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL));
}
#endif

TEST_F(FilesTest, NoAccessAtAllFailsBeforeOpening) {
  system.FailAt(Op::kAccess, 0, EACCES);
  const std::string path = dir / "f";
  test::WriteFile(path, "abc");
  std::uint64_t done = 0;
  EXPECT_EQ(processor.EncryptOneFile(path, pw, 3, done), 0);
  EXPECT_EQ(system.Calls(Op::kOpenRead), 0);
}

// A source the access test refuses is named with the system's reason, and nothing is opened:
// one the system denies as without access, one that is gone (since the probe; here never
// there) as a file that cannot be opened.
TEST_F(FilesTest, RefusedAccessTestGivesTheSystemsReason) {
#ifdef _WIN32
  constexpr int kDenied = 5;   // ERROR_ACCESS_DENIED
  constexpr int kMissing = 2;  // ERROR_FILE_NOT_FOUND
#else
  constexpr int kDenied = EACCES;
  constexpr int kMissing = ENOENT;
#endif
  struct Case {
    const char* name;
    std::string path;
    int injected;  // the access tests' error, 0 for the real system's
    Failure heard;
  };
  const std::string present = dir / "f";
  const std::string gone = dir / "gone";
  test::WriteFile(present, "abc");
  const Case cases[] = {
      {"denied", present, kDenied, {present, FailureReason::kNoAccess, kDenied}},
      {"gone", gone, 0, {gone, FailureReason::kCannotOpen, kMissing}},
  };
  for (const Case& c : cases) {
    for (const Operation operation : {Operation::kEncrypt, Operation::kDecrypt}) {
      SCOPED_TRACE(std::string(c.name) +
                   (operation == Operation::kEncrypt ? ", encrypt" : ", decrypt"));
      platform::FaultySystem faulty(*native);
      if (c.injected != 0) faulty.FailAt(Op::kAccess, 0, c.injected);
      Processor p(faulty, host);
      host.failures.clear();
      std::uint64_t done = 0;
      EXPECT_EQ(RunOn(p, operation, c.path, pw, 3, done), 0);
      EXPECT_EQ(faulty.Calls(Op::kOpenRead), 0);
      EXPECT_EQ(host.failures, std::vector<Failure>{c.heard});
    }
  }
  EXPECT_EQ(test::ReadFile(present), "abc");
}

// A fault at any step before the rename gives 0, keeps the source byte-identical and leaves
// no work file; short writes are continued and change nothing.
TEST_F(FilesTest, FaultsLeaveTheSourceWhole) {
  struct Case {
    const char* name;
    Op op;
    int nth;
    int error;
    bool decrypt;
    FailureReason reason;  // what the host hears
  };
  constexpr auto kWrite = FailureReason::kCannotWrite;
  constexpr auto kRead = FailureReason::kCannotRead;
  constexpr auto kReplace = FailureReason::kCannotReplace;
  constexpr auto kChanged = FailureReason::kChangedMeanwhile;
  const Case cases[] = {
      {.name = "encrypt: source cannot be opened",
       .op = Op::kOpenRead,
       .nth = 1,
       .error = EACCES,
       .decrypt = false,
       .reason = FailureReason::kCannotOpen},
      {.name = "encrypt: check block write fails",
       .op = Op::kWrite,
       .nth = 1,
       .error = ENOSPC,
       .decrypt = false,
       .reason = kWrite},
      {.name = "encrypt: write fails mid-file",
       .op = Op::kWrite,
       .nth = 3,
       .error = EIO,
       .decrypt = false,
       .reason = kWrite},
#ifdef EDQUOT
      {.name = "encrypt: quota on write",
       .op = Op::kWrite,
       .nth = 2,
       .error = EDQUOT,
       .decrypt = false,
       .reason = kWrite},
#endif
      {.name = "encrypt: read fails mid-file",
       .op = Op::kRead,
       .nth = 2,
       .error = EIO,
       .decrypt = false,
       .reason = kRead},
      {.name = "encrypt: flush fails",
       .op = Op::kFlushData,
       .nth = 1,
       .error = EIO,
       .decrypt = false,
       .reason = kReplace},
      // The source stays open, and guarded, until after the rename: the work file's close
      // is the first.
      {.name = "encrypt: closing the work file fails",
       .op = Op::kClose,
       .nth = 1,
       .error = EIO,
       .decrypt = false,
       .reason = kReplace},
      {.name = "encrypt: rename across devices",
       .op = Op::kReplace,
       .nth = 1,
       .error = EXDEV,
       .decrypt = false,
       .reason = kReplace},
      {.name = "encrypt: rename refused",
       .op = Op::kReplace,
       .nth = 1,
       .error = EACCES,
       .decrypt = false,
       .reason = kReplace},
      // The guard is looked at after each block but the last (here the third, which the
      // commit's look covers) and once more before the rename.
      {.name = "encrypt: source changed during the rewrite",
       .op = Op::kUnchanged,
       .nth = 2,
       .error = 1,
       .decrypt = false,
       .reason = kChanged},
      {.name = "encrypt: source changed before the rename",
       .op = Op::kUnchanged,
       .nth = 3,
       .error = 1,
       .decrypt = false,
       .reason = kChanged},
      // A look at the guard that fails proves nothing: it is named with its own reason, and
      // the work file never takes the source's place.
      {.name = "encrypt: the guard cannot be asked during the rewrite",
       .op = Op::kGuardQuery,
       .nth = 1,
       .error = EIO,
       .decrypt = false,
       .reason = kRead},
      {.name = "encrypt: the guard cannot be asked before the rename",
       .op = Op::kGuardQuery,
       .nth = 3,
       .error = EIO,
       .decrypt = false,
       .reason = kRead},
      {.name = "decrypt: reading the check block fails",
       .op = Op::kRead,
       .nth = 1,
       .error = EIO,
       .decrypt = true,
       .reason = kRead},
      {.name = "decrypt: write fails mid-file",
       .op = Op::kWrite,
       .nth = 2,
       .error = ENOSPC,
       .decrypt = true,
       .reason = kWrite},
      {.name = "decrypt: flush fails",
       .op = Op::kFlushData,
       .nth = 1,
       .error = EIO,
       .decrypt = true,
       .reason = kReplace},
      {.name = "decrypt: rename refused",
       .op = Op::kReplace,
       .nth = 1,
       .error = EACCES,
       .decrypt = true,
       .reason = kReplace},
      {.name = "decrypt: source changed before the rename",
       .op = Op::kUnchanged,
       .nth = 3,
       .error = 1,
       .decrypt = true,
       .reason = kChanged},
  };
  const std::string plain = test::PatternBytes(2'500'001, 5);  // three read blocks
  const std::string sealed = Protected(plain, pw);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FaultySystem faulty(*native);
    Processor p(faulty, host);
    const std::string path = dir / "f";
    const std::string& before = c.decrypt ? sealed : plain;
    test::WriteFile(path, before);
    faulty.FailAt(c.op, c.nth, c.error);
    std::uint64_t done = 0;
    EXPECT_EQ(RunOn(p, c.decrypt ? Operation::kDecrypt : Operation::kEncrypt, path, pw,
                    before.size(), done),
              0);
    ExpectLeftAsItWas(path, before);
    ASSERT_FALSE(host.failures.empty());
    EXPECT_EQ(host.failures.back().path, path);
    EXPECT_EQ(host.failures.back().reason, c.reason);
    EXPECT_EQ(host.failures.back().error, c.reason == kChanged ? 0 : c.error);
    host.failures.clear();
  }

  platform::FaultySystem shortWrites(*native);
  shortWrites.LimitWrites(4093);
  Processor p(shortWrites, host);
  const std::string path = dir / "short";
  test::WriteFile(path, plain);
  std::uint64_t done = 0;
  ASSERT_EQ(p.EncryptOneFile(path, pw, plain.size(), done), 1);
  EXPECT_TRUE(test::ReadFile(path) == sealed);
}

// A work path that does not fit the platform's limit fails before anything is written.
TEST_F(FilesTest, WorkPathBeyondThePathLimitWritesNothing) {
  const std::string path = dir / "f";
  test::WriteFile(path, "abc");
  system.SetPathLimit(path.size() + 4);  // room for the path, not for ".zqt"
  std::uint64_t done = 0;
  EXPECT_EQ(processor.EncryptOneFile(path, pw, 3, done), 0);
  EXPECT_EQ(system.Calls(Op::kCreateExclusive), 0);
  EXPECT_EQ(test::ReadFile(path), "abc");
  system.SetPathLimit(path.size() + 5);  // exactly enough with the terminator
  EXPECT_EQ(processor.EncryptOneFile(path, pw, 3, done), 1);
}

}  // namespace
}  // namespace sorvane::files
