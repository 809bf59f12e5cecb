#include "platform/posix/in_use.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace sorvane::platform::posix {

namespace {

// True when `name` is a process id: digits only.
bool IsProcessName(const char* name) {
  if (*name == '\0') return false;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

// Adds the regular files behind the descriptors listed in `fdFolder` (a /proc/<pid>/fd
// descriptor, which this function takes over and closes).
void CollectOpenFiles(int fdFolder, OpenFileSet& files) {
  DIR* dir = fdopendir(fdFolder);
  if (dir == nullptr) {
    close(fdFolder);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st {};
    // Following the link reaches the open file itself, also when it has been renamed.
    if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    files.insert({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
  }
  closedir(dir);
}

}  // namespace

OpenFileSet ScanOtherProcesses() {
  OpenFileSet files;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return files;
  const std::string self = std::to_string(getpid());
  while (const dirent* entry = readdir(proc)) {
    if (!IsProcessName(entry->d_name) || self == entry->d_name) continue;
    const std::string fdFolder = std::string(entry->d_name) + "/fd";
    const int fd = openat(dirfd(proc), fdFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;  // gone, or not ours to inspect
    CollectOpenFiles(fd, files);
  }
  closedir(proc);
  return files;
}

BreakSignal BreakSignalOfProcess() {
  struct sigaction current {};
  if (sigaction(SIGIO, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
      current.sa_handler == SIG_IGN) {
    return BreakSignal::kIgnoredByProcess;
  }
  return BreakSignal::kSetOnDescriptor;
}

LeaseAnswer AskByLease(int fd, BreakSignal signal, LeaseRelease release) {
  // A lease break that races with the release below is signalled to this process, by
  // default with SIGIO, which would end the program. SIGURG is ignored unless handled.
  if (signal == BreakSignal::kSetOnDescriptor && fcntl(fd, F_SETSIG, SIGURG) != 0) {
    return LeaseAnswer::kUnknown;
  }
  if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    if (release == LeaseRelease::kAtOnce) (void)fcntl(fd, F_SETLEASE, F_UNLCK);
    return LeaseAnswer::kFree;
  }
  const int error = errno;
  return error == EAGAIN || error == EBUSY ? LeaseAnswer::kHeld : LeaseAnswer::kUnknown;
}

bool HoldLease(int fd, BreakSignal signal) {
  // The break is signalled with a signal that is ignored (see AskByLease); it is only
  // looked at through LeaseUnbroken.
  if (signal == BreakSignal::kSetOnDescriptor && fcntl(fd, F_SETSIG, SIGURG) != 0) return false;
  return fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
}

Result<bool> LeaseUnbroken(int fd) {
  const int lease = fcntl(fd, F_GETLEASE);
  if (lease < 0) return {false, errno};
  return {lease == F_WRLCK, 0};
}

void InUseDetector::BeginCommand() { ++commandDepth_; }

void InUseDetector::EndCommand() {
  if (commandDepth_ > 0 && --commandDepth_ == 0) commandScan_.reset();
}

bool InUseDetector::IsInUse(LeaseAnswer lease, FileKey key) {
  switch (lease) {
    case LeaseAnswer::kFree:
      return false;
    case LeaseAnswer::kHeld:
      return true;
    case LeaseAnswer::kUnknown:
      break;
  }
  return HeldElsewhere(key);
}

bool InUseDetector::HeldElsewhere(FileKey key) {
  if (commandDepth_ == 0) return Scan().contains(key);
  if (!commandScan_) commandScan_ = Scan();
  return commandScan_->contains(key);
}

OpenFileSet InUseDetector::Scan() {
  ++scans_;
  return scan_();
}

}  // namespace sorvane::platform::posix
