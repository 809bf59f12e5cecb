// The chunk loop of a file that fills more than one block runs with a second thread that
// reads ahead. What the host and the files see must stay that of reading, transforming and
// writing one block after another on one thread: the steps (bar, write, guard) in their
// order, the failure reported when two steps would fail, the keystream left behind, and
// threads that leave every signal to the calling thread.

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#endif

#include "cipher/kernels.h"
#include "cipher/keystream.h"
#include "files/io.h"
#include "files_fixture.h"

namespace sorvane::files {
namespace {

using platform::Op;

// The steps of a rewrite as the host and the work file meet them, in order: each bar
// position, each write request (with its size) and each look at the guard, and a failure.
class StepLog final : public platform::ForwardingSystem, public Host {
 public:
  explicit StepLog(platform::System& next) : ForwardingSystem(next) {}

  platform::Result<std::size_t> Write(platform::FileHandle file, const void* buffer,
                                      std::size_t size) override {
    steps.push_back("write " + std::to_string(size));
    return next().Write(file, buffer, size);
  }
  // Whether the last rewrite's guard is a lease: without one the loop knows the size, and so
  // its last block.
  platform::FileWatch WatchFile(platform::FileHandle file,
                                const platform::SourceStatus& status) override {
    const platform::FileWatch watch = next().WatchFile(file, status);
    leased = watch.leased;
    return watch;
  }
  platform::Result<bool> Unchanged(platform::FileHandle file,
                                   const platform::FileWatch& watch) override {
    steps.push_back("guard");
    return next().Unchanged(file, watch);
  }
  void SetProgress(std::uint32_t position) override {
    steps.push_back("bar " + std::to_string(position));
  }
  void WrongPassword(const std::string& path) override { steps.push_back("wrong " + path); }
  void RefuseSizing(const SizingRefusal&) override { steps.push_back("refused"); }
  void ReportFailure(const Failure& failure) override {
    steps.push_back("failed " + std::to_string(static_cast<int>(failure.reason)) + " " +
                    std::to_string(failure.error));
  }

  std::vector<std::string> steps;
  bool leased = false;
};

// The steps of the one-threaded loop, block by block: every chunk counted on the bar, then
// the block written (the first with `head` in front), then the guard looked at.
struct OneThreaded {
  std::uint64_t done;
  std::uint64_t total;
  std::size_t head;
  std::vector<std::string> steps;

  void Count(std::size_t bytes) {
    for (std::size_t at = 0; at < bytes; at += ChunkSize) {
      done += std::min<std::size_t>(ChunkSize, bytes - at);
      steps.push_back("bar " + std::to_string(ProgressPercent(done, total)));
    }
  }
  void Write(std::size_t bytes) {
    steps.push_back("write " + std::to_string(bytes + head));
    head = 0;
  }
  void Guard() { steps.push_back("guard"); }
  void Block(std::size_t bytes) {
    Count(bytes);
    Write(bytes);
    Guard();
  }
  // A whole file of `size` bytes, up to the guard's last look before the rename. The last
  // block is not guarded on its own when the loop knows it is the last (it is short, or the
  // guard noted the size as no lease does): the commit looks at the guard next, after the
  // flush, and a look in between would only repeat it. With a lease a full last block is
  // guarded, as the loop learns the end only from the read after it.
  void File(std::size_t size, bool leased) {
    if (size == 0 && head != 0) Write(0);
    for (std::size_t at = 0; at < size; at += kIoBlockSize) {
      const std::size_t bytes = std::min(kIoBlockSize, size - at);
      if (bytes == kIoBlockSize && (leased || at + bytes < size)) {
        Block(bytes);
      } else {
        Count(bytes);
        Write(bytes);
      }
    }
    Guard();
  }
  void Failed(FailureReason reason, int error) {
    steps.push_back("failed " + std::to_string(static_cast<int>(reason)) + " " +
                    std::to_string(error));
  }
};

class ChunkLoopTest : public FilesTest {
 protected:
  StepLog record{system};
  Processor logged{record, record};
};

// Sizes around the chunk and the block: the bytes are those of one transform over the whole
// file, the keystream is left past the last byte, and the bar, the writes and the guard come
// in the one-threaded order (so a block is counted only after the one before is written).
TEST_F(ChunkLoopTest, StepsBytesAndKeystreamOfOneThreadAroundTheBoundaries) {
  const std::size_t sizes[] = {0,
                               1,
                               ChunkSize - 1,
                               ChunkSize,
                               ChunkSize + 1,
                               kIoBlockSize - 1,
                               kIoBlockSize,
                               kIoBlockSize + 1,
                               2 * kIoBlockSize + 1,
                               3 * kIoBlockSize,
                               3 * kIoBlockSize + ChunkSize + 7};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    const std::string plain = test::PatternBytes(size, static_cast<std::uint32_t>(size) + 3);
    const cipher::CheckBlockBytes head = cipher::CheckBlock(pw.data());
    const cipher::KeystreamState keyed = cipher::TheKeystream().State();
    std::string sealed = plain;
    cipher::KeystreamState state = keyed;
    cipher::XorKeystream(cipher::Kernel::kScalar, state,
                         reinterpret_cast<std::uint8_t*>(sealed.data()), sealed.size());
    sealed.insert(0, reinterpret_cast<const char*>(head.data()), head.size());
    const std::string path = dir / "f";
    test::WriteFile(path, plain);

    record.steps.clear();
    cipher::TheKeystream().SetState({});
    std::uint64_t done = 0;
    ASSERT_EQ(logged.EncryptOneFile(path, pw, size, done), 1);
    EXPECT_TRUE(test::ReadFile(path) == sealed);
    EXPECT_EQ(done, size);
    EXPECT_EQ(cipher::TheKeystream().State(), state);
    OneThreaded encrypt{0, size, head.size(), {}};
    encrypt.File(size, record.leased);
    EXPECT_EQ(record.steps, encrypt.steps);

    record.steps.clear();
    cipher::TheKeystream().SetState({});
    done = 0;
    ASSERT_EQ(logged.DecryptOneFile(path, pw, size + 8, done, ReportWrongPassword::kYes), 1);
    EXPECT_TRUE(test::ReadFile(path) == plain);
    EXPECT_EQ(done, size + 8);
    EXPECT_EQ(cipher::TheKeystream().State(), state);
    OneThreaded decrypt{8, size + 8, 0, {}};
    decrypt.File(size, record.leased);
    EXPECT_EQ(record.steps, decrypt.steps);
  }
}

// When the read of the next block fails together with the write or the guard of the block
// before it, the one-threaded loop never made that read: the write's or the guard's failure
// is the one reported, and a failed read only once the block before it is written and
// guarded. Nothing is left behind either way.
TEST_F(ChunkLoopTest, FailuresAreReportedInTheOneThreadedOrder) {
  struct Fault {
    Op op;
    int nth;
    int error;
  };
  enum class Ends { kAtRead, kAtWrite, kAtGuard };
  struct Case {
    const char* name;
    bool decrypt;
    std::vector<Fault> faults;
    int wholeBlocks;  // blocks counted, written and guarded before the failure
    Ends ends;
  };
  // The first read of an encryption is the first block's; a decryption reads its check
  // block first.
  const Case cases[] = {
      {"second block unreadable", false, {{Op::kRead, 2, EIO}}, 1, Ends::kAtRead},
      {"third block unreadable", false, {{Op::kRead, 3, EIO}}, 2, Ends::kAtRead},
      {"first write and second read fail",
       false,
       {{Op::kRead, 2, EIO}, {Op::kWrite, 1, ENOSPC}},
       0,
       Ends::kAtWrite},
      {"second write and third read fail",
       false,
       {{Op::kRead, 3, EIO}, {Op::kWrite, 2, ENOSPC}},
       1,
       Ends::kAtWrite},
      {"guard and second read fail",
       false,
       {{Op::kRead, 2, EIO}, {Op::kUnchanged, 1, 1}},
       0,
       Ends::kAtGuard},
      {"decrypt: first write and second block's read fail",
       true,
       {{Op::kRead, 3, EIO}, {Op::kWrite, 1, EIO}},
       0,
       Ends::kAtWrite},
      {"decrypt: second block unreadable", true, {{Op::kRead, 3, EIO}}, 1, Ends::kAtRead},
  };
  const std::size_t size = 2 * kIoBlockSize + 1;  // three blocks, the last of one byte
  const std::string plain = test::PatternBytes(size, 11);
  const std::string sealed = Protected(plain, pw);
  const std::string path = dir / "f";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& before = c.decrypt ? sealed : plain;
    test::WriteFile(path, before);
    platform::FaultySystem faulty(*native);
    for (const Fault& f : c.faults) faulty.FailAt(f.op, f.nth, f.error);
    StepLog steps(faulty);
    Processor p(steps, steps);
    std::uint64_t done = 0;
    EXPECT_EQ(RunOn(p, c.decrypt ? Operation::kDecrypt : Operation::kEncrypt, path, pw,
                    before.size(), done),
              0);
    ExpectLeftAsItWas(path, before);

    OneThreaded want{c.decrypt ? 8u : 0u, before.size(), c.decrypt ? 0u : 8u, {}};
    for (int block = 0; block < c.wholeBlocks; ++block) want.Block(kIoBlockSize);
    const Fault& first = c.faults.back();
    switch (c.ends) {
      case Ends::kAtRead:
        want.Failed(FailureReason::kCannotRead, first.error);
        break;
      case Ends::kAtWrite:
        want.Count(kIoBlockSize);
        want.Write(kIoBlockSize);
        want.Failed(FailureReason::kCannotWrite, first.error);
        break;
      case Ends::kAtGuard:
        want.Count(kIoBlockSize);
        want.Write(kIoBlockSize);
        want.Guard();
        want.Failed(FailureReason::kChangedMeanwhile, 0);
        break;
    }
    EXPECT_EQ(steps.steps, want.steps);
    EXPECT_EQ(done, want.done);
  }
}

// Holds the file open while it lives, so that on Linux the rewrite gets no lease and its
// guard notes the size (as it always does on Win32, where it needs no help).
class NoLease {
 public:
  explicit NoLease(const std::string& path) {
#ifndef _WIN32
    fd_ = open(path.c_str(), O_RDONLY);
#else
    (void)path;
#endif
  }
  ~NoLease() {
#ifndef _WIN32
    if (fd_ >= 0) close(fd_);
#endif
  }
  NoLease(const NoLease&) = delete;
  NoLease& operator=(const NoLease&) = delete;

 private:
  int fd_ = -1;
};

// With the size noted by the guard, the loop reads each block once and no more: no read to
// find the end, down to an empty file that is not read at all. The bytes stay the same.
TEST_F(ChunkLoopTest, TheNotedSizeSparesTheReadThatFindsTheEnd) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{ChunkSize}, kIoBlockSize,
                                 2 * kIoBlockSize, 2 * kIoBlockSize + 1}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    const std::string path = dir / "f";
    const std::string plain = test::PatternBytes(size, 7);
    const std::string sealed = Protected(plain, pw);
    const int blocks = static_cast<int>((size + kIoBlockSize - 1) / kIoBlockSize);
    test::WriteFile(path, plain);
    std::uint64_t done = 0;
    {
      const NoLease held(path);
      const int reads = system.Calls(Op::kRead);
      ASSERT_EQ(processor.EncryptOneFile(path, pw, size, done), 1);
      EXPECT_EQ(system.Calls(Op::kRead) - reads, blocks);
    }
    EXPECT_TRUE(test::ReadFile(path) == sealed);
    {
      const NoLease held(path);
      const int reads = system.Calls(Op::kRead);
      ASSERT_EQ(processor.DecryptOneFile(path, pw, size + 8, done, ReportWrongPassword::kYes), 1);
      EXPECT_EQ(system.Calls(Op::kRead) - reads, 1 + blocks);  // the check block, then the rest
    }
    EXPECT_TRUE(test::ReadFile(path) == plain);
  }
}

#ifndef _WIN32
// Another program that makes the source longer or shorter during the rewrite (here at its
// first write) is caught by the guard although the loop stops at the noted size: the source
// keeps what that program left, and no work file stays.
TEST_F(ChunkLoopTest, ALateWriterIsCaughtWithTheNotedSize) {
  class WriterMeanwhile final : public platform::ForwardingSystem {
   public:
    WriterMeanwhile(platform::System& next, std::string path, std::size_t newSize)
        : ForwardingSystem(next), path_(std::move(path)), newSize_(newSize) {}
    platform::Result<std::size_t> Write(platform::FileHandle file, const void* buffer,
                                        std::size_t size) override {
      if (!done_) {
        done_ = true;
        std::filesystem::resize_file(path_, newSize_);
      }
      return next().Write(file, buffer, size);
    }

   private:
    std::string path_;
    std::size_t newSize_;
    bool done_ = false;
  };
  struct Case {
    std::size_t size, newSize;
  };
  for (const Case c :
       {Case{5000, 5003}, Case{5000, 100}, Case{2 * kIoBlockSize + 1, 2 * kIoBlockSize + 9},
        Case{2 * kIoBlockSize + 1, kIoBlockSize + 10}}) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes become " + std::to_string(c.newSize));
    const std::string path = dir / "f";
    test::WriteFile(path, test::PatternBytes(c.size, 3));
    WriterMeanwhile writer(system, path, c.newSize);
    Processor p(writer, host);
    host.failures.clear();
    std::uint64_t done = 0;
    {
      const NoLease held(path);
      EXPECT_EQ(p.EncryptOneFile(path, pw, c.size, done), 0);
    }
    std::string left = test::PatternBytes(c.size, 3);
    left.resize(c.newSize, '\0');
    EXPECT_TRUE(test::ReadFile(path) == left);
    EXPECT_FALSE(test::Exists(path + ".zqt"));
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(host.failures[0].reason, FailureReason::kChangedMeanwhile);
  }
}

// The threads of this process other than the calling one, each with its blocked signals.
std::vector<std::uint64_t> OtherThreadsBlockedSignals() {
  std::vector<std::uint64_t> masks;
  const std::string self = std::to_string(gettid());
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("SigBlk:")) masks.push_back(std::stoull(line.substr(7), nullptr, 16));
    }
  }
  return masks;
}

// The second thread is started once, at the first file that fills a block, and keeps every
// signal blocked: an interruption or a broken lease always reaches the calling thread, which
// handles it (the command-line tool blocks its ending signals only there, around making a
// work file). A small file starts no thread.
TEST_F(ChunkLoopTest, OneWorkerThreadForLargeFilesOnlyWithEverySignalBlocked) {
  ASSERT_TRUE(OtherThreadsBlockedSignals().empty());
  const std::string path = dir / "f";
  test::WriteFile(path, test::PatternBytes(kIoBlockSize - 1));
  std::uint64_t done = 0;
  ASSERT_EQ(processor.EncryptOneFile(path, pw, kIoBlockSize - 1, done), 1);
  EXPECT_TRUE(OtherThreadsBlockedSignals().empty());

  for (int file = 0; file < 2; ++file) {
    test::WriteFile(path, test::PatternBytes(2 * kIoBlockSize));
    ASSERT_EQ(processor.EncryptOneFile(path, pw, 2 * kIoBlockSize, done), 1);
    const std::vector<std::uint64_t> masks = OtherThreadsBlockedSignals();
    ASSERT_EQ(masks.size(), 1u);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGIO, SIGUSR1, SIGUSR2, SIGPIPE,
                             SIGALRM, SIGCHLD, SIGXFSZ, SIGRTMAX}) {
      EXPECT_NE(masks[0] & (std::uint64_t{1} << (signal - 1)), 0u) << "signal " << signal;
    }
  }
}
#endif

}  // namespace
}  // namespace sorvane::files
