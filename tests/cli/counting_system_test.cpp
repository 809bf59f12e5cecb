// The command-line tool's watching System: its creation hold belongs to the thread that made
// the work file, even when a read comes from the chunk loop's read-ahead thread.

#include "cli/counting_system.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/native.h"
#include "test_support.h"

namespace sorvane::cli {
namespace {

bool SigintBlockedHere() {
  sigset_t now;
  sigemptyset(&now);
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, SIGINT) == 1;
}

TEST(CountingSystem, AReadFromAnotherThreadLeavesTheHoldToItsThread) {
  const test::TempDir dir;
  test::WriteFile(dir / "source", test::PatternBytes(2 * CountingSystem::kReleaseAfterBytes));
  const std::unique_ptr<platform::System> real = platform::MakeNativeSystem();
  CountingSystem system(*real);
  const WorkFileCleanup cleanup;
  ASSERT_FALSE(SigintBlockedHere());

  const platform::Result<platform::FileHandle> work =
      system.CreateExclusive(dir / "work", platform::Permission::OwnerReadWrite);
  ASSERT_TRUE(work.ok());
  EXPECT_TRUE(SigintBlockedHere()) << "the hold blocks the ending signals while a work file is new";

  // More than the hold's byte allowance, read on a second thread as the read-ahead does.
  const platform::Result<platform::FileHandle> source = system.OpenRead(dir / "source");
  ASSERT_TRUE(source.ok());
  bool readerBlocked = true;
  std::thread reader([&] {
    readerBlocked = SigintBlockedHere();
    std::vector<char> buffer(2 * CountingSystem::kReleaseAfterBytes);
    while (system.Read(source.value, buffer.data(), buffer.size()).value > 0) {
    }
    readerBlocked = SigintBlockedHere() != readerBlocked;  // true: its mask was changed
  });
  reader.join();
  EXPECT_FALSE(readerBlocked) << "a read changed the reading thread's signal mask";
  EXPECT_EQ(system.BytesRead(), 2 * CountingSystem::kReleaseAfterBytes);
  EXPECT_TRUE(SigintBlockedHere()) << "a read on another thread ended this thread's hold";

  // The next call that may take long ends the hold on the thread that holds it.
  (void)system.Close(source.value);
  (void)system.Close(work.value);
  EXPECT_EQ(system.Remove(dir / "work"), 0);
  EXPECT_FALSE(SigintBlockedHere());
}

}  // namespace
}  // namespace sorvane::cli
