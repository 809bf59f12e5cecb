// The folder walks' grouped durable replace: a group failing at each step of its settling,
// groups across a large folder, the bar, and the walk never meeting its own work files.

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>

#include "files_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <atomic>
#include <chrono>
#include <thread>

namespace sorvane::files {
namespace {

using platform::FaultySystem;
using platform::Op;

// Every file of a tree by its path below the root, "/" between names.
std::map<std::string, std::string> ReadTree(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    files[fs::relative(item.path(), root).generic_string()] = test::ReadFile(item.path().string());
  }
  return files;
}

// The sources a run processed, in walk order: the paths its work files were created for.
std::vector<std::string> WalkOrder(const FaultySystem& system) {
  std::vector<std::string> order;
  const std::size_t suffix = std::string(kWorkSuffix).size();
  for (const auto& [op, path] : system.PathLog()) {
    if (op == Op::kCreateExclusive) order.push_back(path.substr(0, path.size() - suffix));
  }
  return order;
}

#ifdef _WIN32
constexpr int kSecondWorkFileClose = 3;
#else
constexpr int kSecondWorkFileClose = 2;
#endif

class ReplaceQueueTest : public FilesTest {
 protected:
  // `count` files named by `name(i)` under `root`, sized by `size(i)`; gives plain and
  // protected contents by full path.
  void MakeTree(const std::string& root, int count, const std::function<std::string(int)>& name,
                const std::function<std::size_t(int)>& size) {
    for (int i = 0; i < count; ++i) {
      const std::string path = root + "/" + name(i);
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      plain[NativePath(path)] = test::PatternBytes(size(i), static_cast<std::uint32_t>(i + 1));
      test::WriteFile(path, plain[NativePath(path)]);
    }
  }
  // Protected contents of every plain file, made by the single-file operation.
  void SealAll() {
    for (const auto& [path, bytes] : plain) sealed[path] = Protected(bytes, pw);
  }
  void Lay(const std::map<std::string, std::string>& contents) {
    for (const auto& [path, bytes] : contents) test::WriteFile(path, bytes);
  }
  static std::string NativePath(const std::string& path) { return test::NativeSeparators(path); }

  std::uint64_t TotalSize() const {
    std::uint64_t total = 0;
    for (const auto& [path, bytes] : plain) total += bytes.size();
    return total;
  }
  // No work file anywhere under the root.
  void ExpectNoWorkFile(const std::string& root) {
    for (const auto& [name, bytes] : ReadTree(root)) {
      EXPECT_FALSE(name.ends_with(kWorkSuffix)) << name;
    }
  }

  std::map<std::string, std::string> plain;   // by full path
  std::map<std::string, std::string> sealed;  // by full path
};

// Each step of settling a group fails for the k-th file of the walk (0: none fails). The
// file-system flush failing alone loses nothing: each file's own flush decides then.
// EncryptTree keeps the files before k protected and every later file plain; DecryptTree
// fails the k-th file alone. Nothing else is left on disk.
TEST_F(ReplaceQueueTest, GroupFailingAtEachStep) {
  const std::string root = dir / "t";
  MakeTree(
      root, 5, [](int i) { return std::string(i < 3 ? "" : "sub/") + char('a' + i); },
      [](int i) {
        return std::vector<std::size_t>{0, 1, 9999, 10001, 25000}[i];
      });
  SealAll();
  struct Case {
    const char* name;
    int failing;  // the 1-based place in walk order of the file that fails, 0 for none
    std::function<void(FaultySystem&, int files)> arm;
  };
  const auto syncFails = [](FaultySystem& s) { s.FailAt(Op::kSyncFileSystemOf, 0, EIO); };
  const std::vector<Case> cases = {
      {"no fault", 0, [](FaultySystem&, int) {}},
      {"file-system flush fails", 0, [&](FaultySystem& s, int) { syncFails(s); }},
      {"no file-system flush", 0,
       [](FaultySystem& s, int) { s.FailAt(Op::kSyncFileSystemOf, 0, ENOSYS); }},
      {"no identity", 0, [](FaultySystem& s, int) { s.FailAt(Op::kIdentifyOpenFile, 0, EIO); }},
      {"flush of the first", 1,
       [&](FaultySystem& s, int) {
         syncFails(s);
         s.FailAt(Op::kFlushData, 1, EIO);
       }},
      {"flush of the third", 3,
       [&](FaultySystem& s, int) {
         syncFails(s);
         s.FailAt(Op::kFlushData, 3, EIO);
       }},
      {"flush of the last", 5,
       [&](FaultySystem& s, int) {
         syncFails(s);
         s.FailAt(Op::kFlushData, 5, EIO);
       }},
      // Each source stays open until its work file has replaced it, and is then closed with a
      // call of its own (CloseReplaced): the closes go work file, work file, ... Where a
      // source must be closed before its replace (Win32), they go work file, source, ...
      {"close of the second", 2,
       [](FaultySystem& s, int) { s.FailAt(Op::kClose, kSecondWorkFileClose, EIO); }},
      {"rename of the first", 1, [](FaultySystem& s, int) { s.FailAt(Op::kReplace, 1, EXDEV); }},
      {"rename of the fourth", 4, [](FaultySystem& s, int) { s.FailAt(Op::kReplace, 4, EACCES); }},
      // A small file's rewrite leaves its guard to the group, which looks before each rename.
      {"source of the third changed meanwhile", 3,
       [](FaultySystem& s, int) { s.FailAt(Op::kUnchanged, 3, 1); }},
  };
  const std::uint64_t total = TotalSize();
  for (const Case& c : cases) {
    for (const bool encrypt : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (encrypt ? ", encrypting" : ", decrypting"));
      Lay(encrypt ? plain : sealed);
      FaultySystem faulty(*native);
      Processor walker(faulty, host);
      c.arm(faulty, 5);
      std::uint64_t done = 0;
      int failures = 0;
      if (encrypt) {
        EXPECT_EQ(walker.EncryptTree(root, pw, total, done), c.failing == 0 ? 1 : 0);
      } else {
        EXPECT_EQ(walker.DecryptTree(root, pw, total + 40, done, failures), c.failing == 0 ? 5 : 4);
        EXPECT_EQ(failures, c.failing == 0 ? 0 : 1);
      }
      const std::vector<std::string> order = WalkOrder(faulty);
      ASSERT_EQ(order.size(), 5u);
      if (c.failing != 0) {
        ASSERT_FALSE(host.failures.empty());
        EXPECT_EQ(host.failures.back().path, order[static_cast<std::size_t>(c.failing) - 1]);
      }
      for (std::size_t i = 0; i < order.size(); ++i) {
        const int place = static_cast<int>(i) + 1;
        const bool processed = encrypt ? (c.failing == 0 || place < c.failing) : place != c.failing;
        const std::string& want = (processed == encrypt) ? sealed[order[i]] : plain[order[i]];
        EXPECT_TRUE(test::ReadFile(order[i]) == want) << order[i] << " at " << place;
      }
      ExpectNoWorkFile(root);
    }
  }
  EXPECT_TRUE(host.refusals.empty());
  EXPECT_TRUE(host.wrongPasswords.empty());
}

// Each waiting file holds two open files (its work file and its source), in the group being
// flushed and in the one being prepared: a group never holds more files than a sixth of the
// process's limit of open files allows.
TEST_F(ReplaceQueueTest, GroupSizedByTheOpenFileLimit) {
  const std::string root = dir / "t";
  MakeTree(
      root, 30, [](int i) { return "f" + std::to_string(i); }, [](int) { return 10; });
  for (const auto& [limit, groups] : {std::pair{60, 3}, std::pair{11, 30}, std::pair{100000, 1}}) {
    SCOPED_TRACE(limit);
    Lay(plain);
    FaultySystem faulty(*native);
    faulty.SetOpenFileLimit(static_cast<std::size_t>(limit));
    Processor walker(faulty, host);
    std::uint64_t done = 0;
    ASSERT_EQ(walker.EncryptTree(root, pw, TotalSize(), done), 1);
    EXPECT_EQ(faulty.Calls(Op::kSyncFileSystemOf), groups);
  }
}

// A folder larger than a group: one file-system flush and one folder flush per group, and no
// file flushed on its own. A rename failing in the second group stops EncryptTree there: the
// files after it in that group are dropped, so are those of the third group, prepared while
// the second was flushed, and no file after the third group is even opened; the bar stands
// where the second group left it. DecryptTree fails that file alone.
TEST_F(ReplaceQueueTest, GroupsAcrossALargeFolder) {
  constexpr int kFiles = 400;
  const std::string root = dir / "t";
  MakeTree(
      root, kFiles, [](int i) { return "f" + std::to_string(i); },
      [](int i) { return static_cast<std::size_t>(i % 7) * 3; });
  const std::uint64_t total = TotalSize();
  {
    SCOPED_TRACE("every group settled");
    FaultySystem faulty(*native);
    Processor walker(faulty, host);
    std::uint64_t done = 0;
    ASSERT_EQ(walker.EncryptTree(root, pw, total, done), 1);
    EXPECT_EQ(done, total);
    EXPECT_EQ(faulty.Calls(Op::kSyncFileSystemOf), 4);  // 128 + 128 + 128 + 16 files
    EXPECT_EQ(faulty.Calls(Op::kFlushFolderOf), 4);
#ifdef _WIN32
    // Windows has no flush of a whole volume for a program: each work file is flushed.
    EXPECT_EQ(faulty.Calls(Op::kFlushData), kFiles);
#else
    EXPECT_EQ(faulty.Calls(Op::kFlushData), 0);
#endif
    EXPECT_EQ(faulty.Calls(Op::kReplace), kFiles);
    int failures = 0;
    done = 0;
    EXPECT_EQ(walker.DecryptTree(root, pw, total + 8 * kFiles, done, failures), kFiles);
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(ReadTree(root).size() == kFiles);
    for (const auto& [path, bytes] : plain) ASSERT_TRUE(test::ReadFile(path) == bytes) << path;
  }
  {
    SCOPED_TRACE("encrypting, the 200th rename fails");
    FaultySystem faulty(*native);
    RecordingHost recording;
    Processor walker(faulty, recording);
    faulty.FailAt(Op::kReplace, 200, EACCES);
    std::uint64_t done = 0;
    EXPECT_EQ(walker.EncryptTree(root, pw, total, done), 0);
    const std::vector<std::string> order = WalkOrder(faulty);
    ASSERT_EQ(order.size(), 384u);  // the third group was prepared, and nothing after it
    std::map<std::string, bool> opened;
    for (const auto& [op, path] : faulty.PathLog()) {
      if (op == Op::kOpenRead) opened[path] = true;
    }
    EXPECT_EQ(opened.size(), 384u);
    std::uint64_t counted = 0;
    std::vector<std::uint32_t> positions;
    for (std::size_t i = 0; i < 256; ++i) {
      if (plain[order[i]].empty()) continue;
      counted += plain[order[i]].size();
      positions.push_back(ProgressPercent(counted, total));
    }
    EXPECT_EQ(done, counted);
    EXPECT_EQ(recording.positions, positions);
    EXPECT_EQ(recording.failures.size(), 1u);
    for (std::size_t i = 0; i < order.size(); ++i) {
      const std::size_t grown = i < 199 ? 8 : 0;
      EXPECT_EQ(test::ReadFile(order[i]).size(), plain[order[i]].size() + grown) << i;
    }
    for (const auto& [path, bytes] : plain) {
      if (!opened[path]) {
        EXPECT_TRUE(test::ReadFile(path) == bytes) << path;
      }
    }
    ExpectNoWorkFile(root);
  }
  {
    SCOPED_TRACE("decrypting, the 100th rename fails");
    FaultySystem faulty(*native);
    Processor walker(faulty, host);
    faulty.FailAt(Op::kReplace, 100, EACCES);
    int failures = 0;
    std::uint64_t done = 0;
    // 199 protected files to restore, 201 plain ones that fail; the rename fails for one.
    EXPECT_EQ(walker.DecryptTree(root, pw, total, done, failures), 198);
    EXPECT_EQ(failures, 202);
    ExpectNoWorkFile(root);
  }
}

// A System whose first flush of a whole file system waits (up to a few seconds) until the
// walk has created a work file beyond the first group's: the next group is prepared while a
// group is flushed.
class FlushWatchingCreations final : public platform::ForwardingSystem {
 public:
  static constexpr int kGroup = 10;
  explicit FlushWatchingCreations(platform::System& next) : ForwardingSystem(next) {}
  platform::Result<platform::FileHandle> CreateExclusive(const std::string& path,
                                                         platform::Permission permission) override {
    ++created;
    return next().CreateExclusive(path, permission);
  }
  platform::ErrorCode SyncFileSystemOf(platform::FileHandle file) override {
    if (flushes++ == 0) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (created <= kGroup && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      createdDuringFirst = created - kGroup;
    }
    return next().SyncFileSystemOf(file);
  }
  std::atomic<int> created = 0;
  std::atomic<int> flushes = 0;
  std::atomic<int> createdDuringFirst = 0;  // work files of later groups made before it ended
};

// While one group is flushed, the walk prepares the next: work files are created during the
// flush, and the result is that of every file put in place.
TEST_F(ReplaceQueueTest, NextGroupPreparedWhileAGroupIsFlushed) {
  const std::string root = dir / "t";
  MakeTree(
      root, 30, [](int i) { return "f" + std::to_string(i); }, [](int) { return 100; });
  SealAll();
  FlushWatchingCreations watching(*native);
  FaultySystem faulty(watching);
  faulty.SetOpenFileLimit(6 * FlushWatchingCreations::kGroup);
  Processor walker(faulty, host);
  std::uint64_t done = 0;
  ASSERT_EQ(walker.EncryptTree(root, pw, TotalSize(), done), 1);
  EXPECT_GT(watching.createdDuringFirst, 0);
  EXPECT_EQ(watching.flushes, 3);
  for (const auto& [path, bytes] : sealed) EXPECT_TRUE(test::ReadFile(path) == bytes) << path;
  ExpectNoWorkFile(root);
}

// What a walk tells its host while the next group is prepared beside a flush comes in the
// order, and only as far, as in a walk that settles one group at a time: a failure while a
// group is settled comes before the next group's bar positions and failures; a failure that
// ends EncryptTree there leaves the bar, the count and the files where that group left them,
// even when the next group was being prepared or had failed itself meanwhile.
TEST_F(ReplaceQueueTest, HostHearsAsFromOneGroupAtATime) {
  constexpr int kFiles = 30;  // groups of ten
  const std::string root = dir / "t";
  MakeTree(
      root, kFiles, [](int i) { return "f" + std::to_string(i); },
      [](int i) { return static_cast<std::size_t>(100 + i * 37); });
  SealAll();
  std::vector<std::string> order;  // the walk order, from a run without faults
  {
    Lay(plain);
    FaultySystem faulty(*native);
    Processor walker(faulty, host);
    std::uint64_t done = 0;
    ASSERT_EQ(walker.EncryptTree(root, pw, TotalSize(), done), 1);
    order = WalkOrder(faulty);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kFiles));
  }
  // One host event as text: "bar N" or "fails PATH".
  class EventLog final : public Host {
   public:
    void SetProgress(std::uint32_t position) override {
      events.push_back("bar " + std::to_string(position));
    }
    void WrongPassword(const std::string& path) override { events.push_back("box " + path); }
    void RefuseSizing(const SizingRefusal& refusal) override {
      events.push_back("refuses " + refusal.path);
    }
    void ReportFailure(const Failure& failure) override {
      events.push_back("fails " + failure.path);
    }
    std::vector<std::string> events;
  };
  // A step of the expected run: the bar for the files at places [from, to) of the walk
  // order, or the failure of the file at place `from`.
  struct Step {
    int from;
    int to;  // 0 for a failure
  };
  struct Case {
    const char* name;
    Operation operation;
    int failingRename;  // the n-th rename fails (0: none)
    int failingOpen;    // the n-th open of a source fails (0: none)
    std::vector<Step> expected;
    int processed;  // EncryptTree: the files before this place end protected
  };
  const std::vector<Case> cases = {
      {"encrypting, no fault", Operation::kEncrypt, 0, 0, {{0, 30}}, 30},
      {"encrypting, a rename of the second group fails",
       Operation::kEncrypt,
       15,
       0,
       {{0, 20}, {14, 0}},
       14},
      {"encrypting, a rename of the first group fails, then an open of the second",
       Operation::kEncrypt,
       5,
       12,
       {{0, 10}, {4, 0}},
       4},
      {"encrypting, an open of the second group fails",
       Operation::kEncrypt,
       0,
       15,
       {{0, 14}, {14, 0}},
       14},
      {"decrypting, a rename of the second group fails, then an open of the third",
       Operation::kDecrypt,
       15,
       25,
       {{0, 20}, {14, 0}, {20, 24}, {24, 0}, {25, 30}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool encrypt = c.operation == Operation::kEncrypt;
    Lay(encrypt ? plain : sealed);
    FaultySystem faulty(*native);
    faulty.SetOpenFileLimit(60);
    if (c.failingRename != 0) faulty.FailAt(Op::kReplace, c.failingRename, EACCES);
    if (c.failingOpen != 0) faulty.FailAt(Op::kOpenRead, c.failingOpen, EACCES);
    EventLog log;
    Processor walker(faulty, log);
    const std::uint64_t total = TotalSize() + (encrypt ? 0 : 8 * kFiles);
    std::uint64_t done = 0;
    int failures = 0;
    if (encrypt) {
      EXPECT_EQ(walker.EncryptTree(root, pw, total, done), c.processed == kFiles ? 1 : 0);
    } else {
      EXPECT_EQ(walker.DecryptTree(root, pw, total, done, failures), kFiles - 2);
      EXPECT_EQ(failures, 2);
    }
    std::vector<std::string> expected;
    std::uint64_t counted = 0;
    for (const Step& step : c.expected) {
      if (step.to == 0) {
        expected.push_back("fails " + order[static_cast<std::size_t>(step.from)]);
        continue;
      }
      for (int i = step.from; i < step.to; ++i) {
        counted += plain[order[static_cast<std::size_t>(i)]].size() + (encrypt ? 0 : 8);
        expected.push_back("bar " + std::to_string(ProgressPercent(counted, total)));
      }
    }
    EXPECT_EQ(log.events, expected);
    EXPECT_EQ(done, counted);
    if (encrypt) {
      for (int i = 0; i < kFiles; ++i) {
        const std::string& path = order[static_cast<std::size_t>(i)];
        EXPECT_TRUE(test::ReadFile(path) == (i < c.processed ? sealed[path] : plain[path])) << i;
      }
    }
    ExpectNoWorkFile(root);
  }
}

// The bar of a tree walk moves exactly as if each file were processed and put in place one
// at a time: chunk by chunk across the whole tree, in walk order.
TEST_F(ReplaceQueueTest, BarAsForOneFileAtATime) {
  const std::string root = dir / "t";
  MakeTree(
      root, 140,
      [](int i) {
        return (i % 3 == 0 ? "d" + std::to_string(i % 4) + "/" : "") + std::to_string(i);
      },
      [](int i) { return static_cast<std::size_t>(i * 3001 % 25000); });
  const std::uint64_t total = TotalSize();
  std::uint64_t done = 0;
  ASSERT_EQ(processor.EncryptTree(root, pw, total, done), 1);
  std::vector<std::uint32_t> expected;
  std::uint64_t counted = 0;
  for (const std::string& path : WalkOrder(system)) {
    const std::uint64_t size = plain[path].size();
    for (std::uint64_t at = 0; at < size; at += ChunkSize) {
      counted += std::min<std::uint64_t>(ChunkSize, size - at);
      expected.push_back(ProgressPercent(counted, total));
    }
  }
  EXPECT_EQ(counted, total);
  EXPECT_EQ(host.positions, expected);
}

// While earlier work files wait and groups are renamed in the middle of a listing, the walk
// meets work files of this command (waiting, or already renamed away but still in a listing
// read before) and, on some file systems, renamed files again: it passes over them, so every
// file is processed exactly once. Long names spread the folder over several listing reads.
TEST_F(ReplaceQueueTest, WalkNeverMeetsItsOwnWorkFiles) {
  constexpr int kFiles = 600;
  const std::string root = dir / "t";
  MakeTree(
      root, kFiles, [](int i) { return std::string(150, 'n') + std::to_string(i); },
      [](int i) { return static_cast<std::size_t>(i % 5); });
  const std::uint64_t total = TotalSize();
  std::uint64_t done = 0;
  ASSERT_EQ(processor.EncryptTree(root, pw, total, done), 1);
  EXPECT_EQ(done, total);
  EXPECT_EQ(WalkOrder(system).size(), static_cast<std::size_t>(kFiles));
  ExpectNoWorkFile(root);
  int failures = 0;
  done = 0;
  EXPECT_EQ(processor.DecryptTree(root, pw, total, done, failures), kFiles);
  EXPECT_EQ(failures, 0);
  for (const auto& [path, bytes] : plain) ASSERT_TRUE(test::ReadFile(path) == bytes) << path;
}

// The closes of replaced sources, on whichever thread they come: each must be of a file with
// no name left (never a work file, never a source still in place), and each fails, which
// must change nothing.
class FailingCloseOfReplaced final : public platform::ForwardingSystem {
 public:
  explicit FailingCloseOfReplaced(platform::System& next) : ForwardingSystem(next) {}
  platform::ErrorCode CloseReplaced(platform::FileHandle file) override {
#ifndef _WIN32
    struct stat status {};
    if (fstat(static_cast<int>(file), &status) != 0 || status.st_nlink != 0) ++named;
#endif
    if (std::this_thread::get_id() != walker) ++offTheWalk;
    // A slow close, as on a device that frees blocks slowly: the last group's closes are
    // then still going when its walk settles, so a walk that returned without waiting for
    // them would leave descriptors open.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    (void)next().CloseReplaced(file);
    ++calls;
    return EIO;
  }
  std::thread::id walker = std::this_thread::get_id();
  std::atomic<int> calls = 0;
  std::atomic<int> named = 0;  // closes of a file that still has a name
  std::atomic<int> offTheWalk = 0;
};

// The descriptors this process has open (Linux); -1 elsewhere.
int OpenDescriptors() {
#ifdef __linux__
  namespace fs = std::filesystem;
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
#else
  return -1;
#endif
}

// Each replaced source is closed off the walk's thread while the walk goes on, and every one
// is closed when the walk returns; its close failing changes nothing: the files, the results,
// the bar and the failures are those of a run where every close succeeds, group after group
// (the open-file limit makes groups of ten), encrypting and decrypting.
TEST_F(ReplaceQueueTest, ReplacedSourcesClosedBesideTheWalk) {
  constexpr int kFiles = 45;
  const std::string root = dir / "t";
  MakeTree(
      root, kFiles, [](int i) { return (i % 2 == 0 ? "d/" : "") + std::to_string(i); },
      [](int i) { return static_cast<std::size_t>(i * 997 % 23000); });
  SealAll();
  const std::uint64_t total = TotalSize();
  struct Run {
    std::vector<std::uint32_t> positions;
    std::vector<std::string> order;
    int result = 0;
    int openBefore = 0;    // descriptors open before the walk
    int openAtReturn = 0;  // and when it returns
  };
  const auto run = [&](platform::System& under, bool encrypt, Run& out) {
    FaultySystem faulty(under);
    faulty.SetOpenFileLimit(60);
    RecordingHost recording;
    Processor walker(faulty, recording);
    std::uint64_t done = 0;
    int failures = 0;
    out.openBefore = OpenDescriptors();
    out.result = encrypt ? walker.EncryptTree(root, pw, total, done)
                         : walker.DecryptTree(root, pw, total + 8 * kFiles, done, failures);
    out.openAtReturn = OpenDescriptors();
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(recording.failures.empty());
    out.positions = recording.positions;
    out.order = WalkOrder(faulty);
  };
  for (const bool encrypt : {true, false}) {
    SCOPED_TRACE(encrypt ? "encrypting" : "decrypting");
    Lay(encrypt ? plain : sealed);
    Run plainRun;
    run(*native, encrypt, plainRun);
    Lay(encrypt ? plain : sealed);
    FailingCloseOfReplaced failing(*native);
    Run failingRun;
    run(failing, encrypt, failingRun);
    EXPECT_EQ(failingRun.openAtReturn, failingRun.openBefore);
    EXPECT_EQ(failingRun.result, plainRun.result);
    EXPECT_EQ(failingRun.positions, plainRun.positions);
    EXPECT_EQ(failingRun.order, plainRun.order);
    for (const auto& [path, bytes] : encrypt ? sealed : plain) {
      EXPECT_TRUE(test::ReadFile(path) == bytes) << path;
    }
    ExpectNoWorkFile(root);
#ifdef _WIN32
    EXPECT_EQ(failing.calls, 0);  // each source was closed before its replace
#else
    EXPECT_EQ(failing.calls, kFiles);
    EXPECT_EQ(failing.offTheWalk, kFiles);
    EXPECT_EQ(failing.named, 0);
#endif
  }
}

// A System whose first close of a replaced source waits (up to a few seconds) until another
// close of one has begun beside it.
class OverlapWatchingCloses final : public platform::ForwardingSystem {
 public:
  explicit OverlapWatchingCloses(platform::System& next) : ForwardingSystem(next) {}
  platform::ErrorCode CloseReplaced(platform::FileHandle file) override {
    const int now = ++closing;
    most = std::max(most.load(), now);
    if (first.exchange(false)) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (most < 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    const platform::ErrorCode error = next().CloseReplaced(file);
    --closing;
    return error;
  }
  std::atomic<bool> first = true;
  std::atomic<int> closing = 0;
  std::atomic<int> most = 0;  // the most closes under way at once
};

// The replaced sources are closed several at a time, since each close may wait for the
// device alone.
TEST_F(ReplaceQueueTest, ReplacedSourcesClosedSeveralAtATime) {
#ifdef _WIN32
  GTEST_SKIP() << "each source is closed before its replace";
#endif
  const std::string root = dir / "t";
  MakeTree(
      root, 20, [](int i) { return "f" + std::to_string(i); }, [](int) { return 10; });
  SealAll();
  OverlapWatchingCloses watching(*native);
  Processor walker(watching, host);
  std::uint64_t done = 0;
  ASSERT_EQ(walker.EncryptTree(root, pw, TotalSize(), done), 1);
  EXPECT_GE(watching.most, 2);
  for (const auto& [path, bytes] : sealed) EXPECT_TRUE(test::ReadFile(path) == bytes) << path;
}

// The listing tells an entry's identity in the terms of IdentifyOpenFile: that is how a walk
// knows the files its own command produced.
TEST_F(ReplaceQueueTest, ListingIdentityMatchesTheOpenFile) {
#ifdef _WIN32
  GTEST_SKIP() << "the Win32 listing tells no identity; waiting work files are known by name";
#endif
  const std::string root = dir / "t";
  test::MakeFolder(root);
  test::WriteFile(root + "/x", "x");
  const platform::Result<platform::FileHandle> opened = native->OpenRead(root + "/x");
  ASSERT_TRUE(opened.ok());
  const std::optional<platform::FolderId> id = native->IdentifyOpenFile(opened.value);
  (void)native->Close(opened.value);
  ASSERT_TRUE(id.has_value());
  platform::ErrorCode error = 0;
  auto listing = native->ListFolder(root, error);
  ASSERT_TRUE(listing);
  platform::FolderEntry entry;
  bool found = false;
  while (listing->Next(entry, error) == platform::ListingStep::kEntry) {
    if (entry.name != "x") continue;
    found = true;
    ASSERT_TRUE(entry.identity.has_value());
    EXPECT_TRUE(*entry.identity == *id);
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace sorvane::files
