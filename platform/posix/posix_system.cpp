// The System of Linux and other POSIX systems: thin wrappers over the system calls, the
// in-use test of in_use.h, and the C library's error texts.

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native.h"
#include "platform/posix/iconv_text.h"
#include "platform/posix/in_use.h"

namespace sorvane::platform {

namespace {

int ToDescriptor(FileHandle file) { return static_cast<int>(file); }

// Repeats a call that a signal interrupted before it did anything (EINTR), as the seam
// promises for every call; gives the call's last result, with errno set on failure.
template <class Call>
auto RetryInterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// 0 for a call that succeeded (0), else the error it left in errno.
ErrorCode ErrorOf(int result) { return result == 0 ? 0 : errno; }

// The count of a read or write, or the error it left in errno.
Result<std::size_t> CountOf(ssize_t result) {
  if (result < 0) return {0, errno};
  return {static_cast<std::size_t>(result), 0};
}

posix::FileKey KeyOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// A file's or folder's identity in the seam's terms.
FolderId IdentityOf(const struct stat& st) {
  const posix::FileKey key = KeyOf(st);
  return {key.device, key.inode};
}

// Why a path that opened is refused as a file: a folder is EISDIR, every other kind of
// non-regular file (pipe, device, socket) ENXIO, as opening a socket gives.
ErrorCode NotRegularError(const struct stat& st) { return S_ISDIR(st.st_mode) ? EISDIR : ENXIO; }

// An opened regular file with its status, or the reason it is not one.
struct OpenedFile {
  int fd = -1;
  struct stat st {};
  ErrorCode error = 0;
};

// Opens an existing regular file for reading. O_NONBLOCK keeps the open of a FIFO without a
// writer from waiting; a caller that reads clears it (ClearNonBlocking), the probe does not.
OpenedFile OpenRegularForReading(const std::string& path) {
  OpenedFile file;
  file.fd = RetryInterrupted(
      [&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
  if (file.fd < 0) {
    file.error = errno;
    return file;
  }
  if (fstat(file.fd, &file.st) != 0) {
    file.error = errno;
  } else if (!S_ISREG(file.st.st_mode)) {
    file.error = NotRegularError(file.st);
  }
  if (file.error != 0) {
    close(file.fd);
    file.fd = -1;
  }
  return file;
}

// Makes reads of an opened file wait for their data again; 0 or the error.
ErrorCode ClearNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
  return 0;
}

mode_t ModeOf(Permission permission) {
  switch (permission) {
    case Permission::OwnerRead:
      return S_IRUSR;
    case Permission::OwnerWrite:
      return S_IWUSR;
    case Permission::OwnerReadWrite:
      break;
  }
  return S_IRUSR | S_IWUSR;
}

int AccessBits(AccessMode mode) {
  switch (mode) {
    case AccessMode::Read:
      return R_OK;
    case AccessMode::Write:
      return W_OK;
    case AccessMode::ReadWrite:
      break;
  }
  return R_OK | W_OK;
}

// The folder that holds `path`: the text before its last '/', "/" for a path directly under
// the root, "." for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Whether syncfs(2) gives the write errors of the file system since the descriptor was
// opened: Linux does from 5.8 on; before, it gave 0 whatever happened, which would pass a
// lost write for a durable one.
bool SyncFileSystemReportsErrors() {
#ifdef __linux__
  struct utsname name {};
  if (uname(&name) != 0) return false;
  int major = 0;
  int minor = 0;
  if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
  return major > 5 || (major == 5 && minor >= 8);
#else
  return false;  // no syncfs(2)
#endif
}

class PosixListing final : public FolderListing {
 public:
  explicit PosixListing(DIR* dir) : dir_(dir) {
    struct stat st {};
    if (fstat(dirfd(dir_), &st) == 0) identity_ = IdentityOf(st);
  }
  ~PosixListing() override { closedir(dir_); }
  PosixListing(const PosixListing&) = delete;
  PosixListing& operator=(const PosixListing&) = delete;

  // readdir gives null both at the end and on an error; only an error sets errno.
  ListingStep Next(FolderEntry& entry, ErrorCode& error) override {
    errno = 0;
    const dirent* found = readdir(dir_);
    error = found == nullptr ? errno : 0;
    if (found == nullptr) return error == 0 ? ListingStep::kEnd : ListingStep::kFailed;
    entry.name = found->d_name;
    entry.isFolder = IsFolder(*found);
    // Entries are in the folder's own file system (a mount point's number is the covered
    // folder's, which is no file's).
    entry.identity.reset();
    if (identity_ && found->d_ino != 0) {
      entry.identity = FolderId{identity_->volume, static_cast<std::uint64_t>(found->d_ino)};
    }
    return ListingStep::kEntry;
  }

  std::optional<FolderId> Identity() const override { return identity_; }

 private:
  // A link counts as a folder when it leads to one, like the directory bit of a Win32 entry.
  bool IsFolder(const dirent& found) const {
    if (found.d_type == DT_DIR) return true;
    if (found.d_type != DT_LNK && found.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return fstatat(dirfd(dir_), found.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
  }

  DIR* dir_;
  std::optional<FolderId> identity_;  // of the listed folder, from its open descriptor
};

// A copy of the program's locale, as set by setlocale, released on every path.
class LocaleCopy {
 public:
  LocaleCopy() : locale_(duplocale(LC_GLOBAL_LOCALE)) {}
  ~LocaleCopy() {
    if (locale_ != locale_t{}) freelocale(locale_);
  }
  LocaleCopy(const LocaleCopy&) = delete;
  LocaleCopy& operator=(const LocaleCopy&) = delete;
  [[nodiscard]] locale_t get() const { return locale_; }

 private:
  locale_t locale_;
};

class PosixSystem final : public System {
 public:
  bool Access(const std::string& path, AccessMode mode) override {
    return access(path.c_str(), AccessBits(mode)) == 0;
  }

  Result<FileHandle> OpenRead(const std::string& path) override {
    const OpenedFile file = OpenRegularForReading(path);
    if (file.error != 0) return {kNoFile, file.error};
    if (const ErrorCode error = ClearNonBlocking(file.fd); error != 0) {
      close(file.fd);
      return {kNoFile, error};
    }
    return {file.fd, 0};
  }

  Result<FileHandle> CreateExclusive(const std::string& path, Permission permission) override {
    const int fd = RetryInterrupted([&] {
      return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                  ModeOf(permission));
    });
    if (fd < 0) return {kNoFile, errno};
    return {fd, 0};
  }

  Result<std::size_t> Read(FileHandle file, void* buffer, std::size_t size) override {
    return CountOf(RetryInterrupted([&] { return read(ToDescriptor(file), buffer, size); }));
  }

  Result<std::size_t> Write(FileHandle file, const void* buffer, std::size_t size) override {
    return CountOf(RetryInterrupted([&] { return write(ToDescriptor(file), buffer, size); }));
  }

  // Not retried on EINTR: Linux has released the descriptor by then, and a second close
  // could close a descriptor another thread has just been given.
  ErrorCode Close(FileHandle file) override { return close(ToDescriptor(file)) == 0 ? 0 : errno; }

  ErrorCode FlushData(FileHandle file) override {
    return ErrorOf(RetryInterrupted([&] { return fdatasync(ToDescriptor(file)); }));
  }

  ErrorCode Replace(const std::string& from, const std::string& to) override {
    return ErrorOf(RetryInterrupted([&] { return rename(from.c_str(), to.c_str()); }));
  }

  ErrorCode Remove(const std::string& path) override {
    return ErrorOf(RetryInterrupted([&] { return unlink(path.c_str()); }));
  }

  ErrorCode FlushFolderOf(const std::string& path) override {
    const int fd = RetryInterrupted(
        [&] { return open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return errno;
    ErrorCode error = ErrorOf(RetryInterrupted([&] { return fsync(fd); }));
    // EINVAL: this file system cannot flush a folder; there is nothing more to do.
    if (error == EINVAL) error = 0;
    close(fd);
    return error;
  }

  ErrorCode SyncFileSystemOf(FileHandle file) override {
#ifdef __linux__
    if (!syncReportsErrors_) return ENOSYS;
    return ErrorOf(RetryInterrupted([&] { return syncfs(ToDescriptor(file)); }));
#else
    static_cast<void>(file);
    return ENOSYS;
#endif
  }

  std::optional<FolderId> IdentifyOpenFile(FileHandle file) override {
    struct stat st {};
    if (fstat(ToDescriptor(file), &st) != 0) return std::nullopt;
    return IdentityOf(st);
  }

  FileWatch WatchFile(FileHandle file) override {
    FileWatch watch;
    watch.leased = posix::HoldLease(ToDescriptor(file));
    if (!watch.leased) NoteStatus(file, watch);
    return watch;
  }

  bool Unchanged(FileHandle file, const FileWatch& watch) override {
    if (watch.leased) return posix::LeaseUnbroken(ToDescriptor(file));
    FileWatch now;
    return NoteStatus(file, now) && now.size == watch.size && now.modified == watch.modified &&
           now.changed == watch.changed;
  }

  Probe ProbeFile(const std::string& path) override {
    const OpenedFile file = OpenRegularForReading(path);
    if (file.error != 0) return {ProbeOutcome::kNotAFile, 0, file.error};
    const bool inUse = inUse_.IsInUse(posix::AskByLease(file.fd), KeyOf(file.st));
    close(file.fd);
    if (inUse) return {ProbeOutcome::kInUse, 0, EBUSY};
    return {ProbeOutcome::kFile, static_cast<std::uint64_t>(file.st.st_size), 0};
  }

  void BeginCommand() override { inUse_.BeginCommand(); }
  void EndCommand() override { inUse_.EndCommand(); }

  std::unique_ptr<FolderListing> ListFolder(const std::string& folder, ErrorCode& error) override {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
      error = errno;
      return nullptr;
    }
    error = 0;
    return std::make_unique<PosixListing>(dir);
  }

  std::string ProgramPath() override {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
      const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
      if (n < 0) return {};
      if (static_cast<std::size_t>(n) < buffer.size()) {
        return std::string(buffer.data(), static_cast<std::size_t>(n));
      }
      buffer.resize(buffer.size() * 2);  // the path may have been cut: try a larger buffer
    }
  }

  // The message comes in the codeset of the program's locale (gettext converts the catalog
  // into it); it is handed on as UTF-8.
  std::string ErrorText(ErrorCode error) override {
    const LocaleCopy locale;
    if (locale.get() == locale_t{}) return "errno " + std::to_string(error);  // out of memory
    const std::string text = strerror_l(error, locale.get());
    const char* codeset = nl_langinfo_l(CODESET, locale.get());
    const std::string_view name = codeset;
    if (name == "UTF-8" || name == "ANSI_X3.4-1968") return text;  // ASCII is UTF-8 already
    return posix::ConvertText(text, codeset, "UTF-8").value_or(text);
  }

  std::size_t OpenFileLimit() override {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
      return static_cast<std::size_t>(sysconf(_SC_OPEN_MAX) > 0 ? sysconf(_SC_OPEN_MAX) : 1024);
    }
    return static_cast<std::size_t>(limit.rlim_cur);
  }

  std::size_t PathLimit() const override { return PATH_MAX; }
  char Separator() const override { return '/'; }

 private:
  // Notes the size, modification and status change time of an open file; false when fstat fails.
  static bool NoteStatus(FileHandle file, FileWatch& watch) {
    struct stat st {};
    if (fstat(ToDescriptor(file), &st) != 0) return false;
    watch.size = static_cast<std::uint64_t>(st.st_size);
    watch.modified = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    watch.changed = std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    return true;
  }

  posix::InUseDetector inUse_;
  const bool syncReportsErrors_ = SyncFileSystemReportsErrors();
};

}  // namespace

// The soft limit of open files is raised no further than this: far more than the replace
// queue ever uses, and small enough that nothing which walks every possible descriptor (a
// child process closing what it inherited) is slowed down by a huge hard limit.
constexpr rlim_t kOpenFilesWanted = 65536;

void PrepareProcessLimits() {
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = std::min(limit.rlim_max, kOpenFilesWanted);
  if (limit.rlim_cur < wanted) {
    limit.rlim_cur = wanted;
    (void)setrlimit(RLIMIT_NOFILE, &limit);
  }
}

bool NamesNoFolder(ErrorCode error) { return error == ENOENT || error == ENOTDIR; }

bool NamesExistingFile(ErrorCode error) { return error == EEXIST; }

std::unique_ptr<System> MakeNativeSystem() { return std::make_unique<PosixSystem>(); }

}  // namespace sorvane::platform
