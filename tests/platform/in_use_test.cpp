// The in-use test: the kernel's lease answer, the /proc scan it falls back on, and the
// per-command reuse of that scan.

#include "platform/posix/in_use.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/native.h"
#include "tests/support/test_support.h"

namespace sorvane::platform::posix {
namespace {

using test::TempDir;

FileKey KeyOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw std::runtime_error("stat " + path);
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Two files in a temporary folder, one of them held open by another process.
class InUseTest : public ::testing::Test {
 protected:
  InUseTest() {
    test::WriteFile(held_, "held");
    test::WriteFile(free_, "free");
    holder_ = std::make_unique<test::FileHolder>(held_);
  }

  TempDir dir_;
  const std::string held_ = dir_ / "held";
  const std::string free_ = dir_ / "free";
  std::unique_ptr<test::FileHolder> holder_;
};

TEST_F(InUseTest, LeaseTellsAHeldFileFromAFreeOne) {
  const int heldFd = open(held_.c_str(), O_RDONLY | O_CLOEXEC);
  const int freeFd = open(free_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(heldFd, 0);
  ASSERT_GE(freeFd, 0);
  EXPECT_EQ(AskByLease(heldFd), LeaseAnswer::kHeld);
  EXPECT_EQ(AskByLease(freeFd), LeaseAnswer::kFree);
  // The lease was given back: asking again, and opening the file meanwhile, does not wait.
  const int again = open(free_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(again, 0);
  close(again);
  EXPECT_EQ(AskByLease(freeFd), LeaseAnswer::kFree);
  close(heldFd);
  close(freeFd);
}

// The programs ignore SIGIO from their start; a lease then names no signal of its own, and
// its break (another program's open of the file), which the kernel signals with SIGIO, ends
// nothing: the holder sees the break through its lease. The holder is a child, so that the
// test's own process keeps its signals, and this process opens the file once the child tells
// it (through a pipe) that it holds the lease.
TEST_F(InUseTest, BrokenLeaseEndsNothingWhenTheProcessIgnoresSigio) {
  int ready[2], goOn[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(goOn), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  char byte = 0;
  if (child == 0) {
    close(ready[0]);
    close(goOn[1]);
    PrepareProcessLimits();
    if (BreakSignalOfProcess() != BreakSignal::kIgnoredByProcess) _exit(1);
    const int fd = open(free_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !HoldLease(fd, BreakSignal::kIgnoredByProcess)) _exit(2);
    if (fcntl(fd, F_GETSIG) != 0) _exit(3);
    if (write(ready[1], &byte, 1) != 1) _exit(4);
    // The break was signalled before the other open failed, hence before this read returns:
    // a SIGIO that ended the process would end it here.
    if (read(goOn[0], &byte, 1) != 1) _exit(5);
    const Result<bool> unbroken = LeaseUnbroken(fd);
    if (!unbroken.ok() || unbroken.value) _exit(6);
    _exit(0);
  }
  close(ready[1]);
  close(goOn[0]);
  if (read(ready[0], &byte, 1) == 1) {
    // O_NONBLOCK: refused at once while the lease is being broken, rather than waiting.
    const int other = open(free_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ(other < 0 ? errno : 0, EWOULDBLOCK);
    if (other >= 0) close(other);
    EXPECT_EQ(write(goOn[1], &byte, 1), 1);
  }
  close(ready[0]);
  close(goOn[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(InUseTest, ScanFindsTheHeldFileOnly) {
  const OpenFileSet open = ScanOtherProcesses();
  EXPECT_TRUE(open.contains(KeyOf(held_)));
  EXPECT_FALSE(open.contains(KeyOf(free_)));
}

TEST_F(InUseTest, ScanLeavesOutThisProcessesOwnDescriptors) {
  const int fd = open(free_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(ScanOtherProcesses().contains(KeyOf(free_)));
  close(fd);
}

TEST_F(InUseTest, ScanDecidesOnlyWhenTheKernelCannot) {
  int scans = 0;
  InUseDetector detector([&] {
    ++scans;
    return OpenFileSet{KeyOf(held_)};
  });
  EXPECT_FALSE(detector.IsInUse(LeaseAnswer::kFree, KeyOf(held_)));
  EXPECT_TRUE(detector.IsInUse(LeaseAnswer::kHeld, KeyOf(free_)));
  EXPECT_EQ(scans, 0);
  EXPECT_TRUE(detector.IsInUse(LeaseAnswer::kUnknown, KeyOf(held_)));
  EXPECT_FALSE(detector.IsInUse(LeaseAnswer::kUnknown, KeyOf(free_)));
  EXPECT_EQ(scans, 2);
}

TEST_F(InUseTest, InsideACommandTheScanIsMadeOnceAndOutsideEveryTime) {
  InUseDetector detector;  // the real scan
  detector.BeginCommand();
  EXPECT_EQ(detector.ScanCount(), 0);  // made when first needed, not at the start
  EXPECT_TRUE(detector.HeldElsewhere(KeyOf(held_)));
  EXPECT_FALSE(detector.HeldElsewhere(KeyOf(free_)));
  EXPECT_TRUE(detector.IsInUse(LeaseAnswer::kUnknown, KeyOf(held_)));
  EXPECT_EQ(detector.ScanCount(), 1);
  detector.EndCommand();

  // A command's scan is not carried over: a file opened after it is seen by the next check.
  test::FileHolder second(free_);
  EXPECT_TRUE(detector.HeldElsewhere(KeyOf(free_)));
  EXPECT_TRUE(detector.HeldElsewhere(KeyOf(held_)));
  EXPECT_EQ(detector.ScanCount(), 3);

  detector.BeginCommand();
  EXPECT_TRUE(detector.HeldElsewhere(KeyOf(free_)));
  EXPECT_EQ(detector.ScanCount(), 4);
  detector.EndCommand();
}

}  // namespace
}  // namespace sorvane::platform::posix
