// The System of Linux and other POSIX systems: thin wrappers over the system calls, the
// in-use test of in_use.h, and the C library's error texts.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// A file's or folder's identity in the seam's terms (also the in-use scan's key).
FolderId IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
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
// writer from waiting; it stays set, since it changes nothing for reads of a regular file
// (open(2)), and every other kind of file is refused here.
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
    entry.kind = KindOf(*found);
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
  // The entry's own kind, a link never followed; where the file system gives no type in
  // the listing, the entry itself is looked at. One that vanished meanwhile is kOther, so
  // that no walk acts on it.
  EntryKind KindOf(const dirent& found) const {
    unsigned char type = found.d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (fstatat(dirfd(dir_), found.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return EntryKind::kOther;
      }
      type = IFTODT(st.st_mode);
    }
    switch (type) {
      case DT_DIR:
        return EntryKind::kFolder;
      case DT_REG:
        return EntryKind::kFile;
      case DT_LNK:
        return EntryKind::kLink;
      default:
        return EntryKind::kOther;
    }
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
  ErrorCode CheckAccess(const std::string& path, AccessMode mode) override {
    return ErrorOf(access(path.c_str(), AccessBits(mode)));
  }

  Result<FileHandle> OpenRead(const std::string& path) override {
    const OpenedFile file = OpenRegularForReading(path);
    if (file.error != 0) return {kNoFile, file.error};
    return {file.fd, 0};
  }

  Result<FileHandle> OpenSource(const std::string& path, SourceStatus& status) override {
    const OpenedFile file = OpenRegularForReading(path);
    if (file.error != 0) return {kNoFile, file.error};
    status.names = static_cast<std::uint64_t>(file.st.st_nlink);
    status.owner = static_cast<std::uint32_t>(file.st.st_uid);
    status.group = static_cast<std::uint32_t>(file.st.st_gid);
    status.mode = static_cast<std::uint32_t>(file.st.st_mode & 07777);
    status.sizeAndTimes = SizeAndTimesOf(file.st);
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

  Result<std::string> LinkTarget(const std::string& path) override {
    std::string current = path;
    // As many links as the kernel follows in one path (40 on Linux), then ELOOP.
    for (int followed = 0; followed <= 40; ++followed) {
      struct stat st {};
      if (lstat(current.c_str(), &st) != 0) {
        if (errno == ENOENT) return {current, 0};
        return {{}, errno};
      }
      if (!S_ISLNK(st.st_mode)) return {current, 0};
      const auto size = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX);
      std::vector<char> buffer(size + 1);
      const ssize_t n = readlink(current.c_str(), buffer.data(), buffer.size());
      if (n < 0) return {{}, errno};
      if (static_cast<std::size_t>(n) >= buffer.size()) return {{}, ENAMETOOLONG};
      std::string target(buffer.data(), static_cast<std::size_t>(n));
      if (target.empty() || target.front() != '/') {
        const std::size_t cut = current.rfind('/');
        if (cut != std::string::npos) target = current.substr(0, cut + 1) + target;
      }
      current = std::move(target);
    }
    return {{}, ELOOP};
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

  // Not retried either, for the same reason.
  ErrorCode CloseReplaced(FileHandle file) override {
    const int descriptor = ToDescriptor(file);
    const auto at = static_cast<unsigned>(descriptor);
    if (close_range(at, at, 0) == 0) return 0;
    if (errno != ENOSYS) return errno;
    return close(descriptor) == 0 ? 0 : errno;
  }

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

  FileWatch WatchFile(FileHandle file, const SourceStatus& status) override {
    FileWatch watch;
    watch.leased = posix::HoldLease(ToDescriptor(file), breakSignal_);
    if (!watch.leased) watch.sizeAndTimes = status.sizeAndTimes;
    return watch;
  }

  Result<bool> Unchanged(FileHandle file, const FileWatch& watch) override {
    if (watch.leased) return posix::LeaseUnbroken(ToDescriptor(file));
    struct stat st {};
    if (fstat(ToDescriptor(file), &st) != 0) return {false, errno};
    return {SizeAndTimesOf(st) == watch.sizeAndTimes, 0};
  }

  Probe ProbeFile(const std::string& path) override {
    const OpenedFile file = OpenRegularForReading(path);
    if (file.error != 0) return {ProbeOutcome::kNotAFile, 0, file.error};
    // The lease the question takes ends with the close below; another program that opens the
    // file meanwhile waits for that close only.
    const bool inUse =
        inUse_.IsInUse(posix::AskByLease(file.fd, breakSignal_, posix::LeaseRelease::kOnClose),
                       IdentityOf(file.st));
    if (inUse) {
      close(file.fd);
      return {ProbeOutcome::kInUse, 0, EBUSY};
    }
    Probe probe{ProbeOutcome::kFile, static_cast<std::uint64_t>(file.st.st_size), 0};
    probe.names = static_cast<std::uint64_t>(file.st.st_nlink);
    probe.ownerKept = MayGiveOwner(file.st.st_uid, file.st.st_gid);
    probe.pinned = PinnedError(file.fd);
    close(file.fd);
    return probe;
  }

  // The new file's own status tells which steps it needs: a file this process creates
  // mostly has the source's owner and group already, and sometimes its permission bits. The
  // bits are left as they are only when no attribute was written, since a copied ACL sets
  // them too.
  MetadataResult TakeOverMetadata(FileHandle from, const SourceStatus& status, FileHandle to,
                                  Permission ceiling) override {
    const int source = ToDescriptor(from);
    const int work = ToDescriptor(to);
    const auto owner = static_cast<uid_t>(status.owner);
    const auto group = static_cast<gid_t>(status.group);
    struct stat made {};
    if (fstat(work, &made) != 0) return {MetadataStep::kOwner, errno, std::nullopt};
    MetadataResult result;
    result.identity = IdentityOf(made);
    const bool owned = made.st_uid == owner && made.st_gid == group;
    if (!owned && RetryInterrupted([&] { return fchown(work, owner, group); }) != 0) {
      return {MetadataStep::kOwner, errno, result.identity};
    }
    bool written = false;
    if (const ErrorCode error = CopyAttributes(source, work, written); error != 0) {
      return {MetadataStep::kAttributes, error, result.identity};
    }
    auto mode = static_cast<mode_t>(status.mode & 07777) & ~mode_t{S_ISUID | S_ISGID};
    if (ceiling == Permission::OwnerRead) mode &= ~mode_t{S_IWUSR | S_IWGRP | S_IWOTH};
    if (ceiling == Permission::OwnerWrite) mode &= ~mode_t{S_IRUSR | S_IRGRP | S_IROTH};
    if ((written || !owned || (made.st_mode & 07777) != mode) &&
        RetryInterrupted([&] { return fchmod(work, mode); }) != 0) {
      return {MetadataStep::kMode, errno, result.identity};
    }
    return result;
  }

  bool NameTaken(const std::string& path) override {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
  }

  Result<std::string> ResolveLink(const std::string& path) override {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {path, 0};
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {path, errno};
    std::string result = resolved;
    free(resolved);
    return {std::move(result), 0};
  }

  void BeginCommand() override {
    inUse_.BeginCommand();
    if (++commandDepth_ == 1) commandUser_ = geteuid();
  }
  void EndCommand() override {
    inUse_.EndCommand();
    if (commandDepth_ > 0 && --commandDepth_ == 0) commandUser_.reset();
  }

  std::unique_ptr<FolderListing> ListFolder(const std::string& folder, ErrorCode& error) override {
    const int fd = RetryInterrupted(
        [&] { return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0) {
      error = errno;
      return nullptr;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
      error = errno;
      close(fd);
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
    if (locale.get() == locale_t{}) return FallbackErrorText(error);  // out of memory
    const std::string text = strerror_l(error, locale.get());
    const char* codeset = nl_langinfo_l(CODESET, locale.get());
    const std::string_view name = codeset;
    if (name == "UTF-8" || name == "ANSI_X3.4-1968") return text;  // ASCII is UTF-8 already
    return posix::ConvertText(text, codeset, "UTF-8").value_or(text);
  }

  std::size_t OpenFileLimit() override {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
      const long most = sysconf(_SC_OPEN_MAX);
      return static_cast<std::size_t>(most > 0 ? most : 1024);
    }
    return static_cast<std::size_t>(limit.rlim_cur);
  }

  std::size_t PathLimit() const override { return PATH_MAX; }
  bool FitsNameLimit(std::string_view name) const override { return name.size() <= NAME_MAX; }
  char Separator() const override { return '/'; }

  std::optional<std::string> EnvironmentVariable(const std::string& name) override {
    const char* value = getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  // W_OK for the right to add a name, X_OK for the right to reach it.
  bool CanCreateIn(const std::string& folder) override {
    return access(folder.c_str(), W_OK | X_OK) == 0;
  }

  ErrorCode MakeFolder(const std::string& path) override {
    return ErrorOf(mkdir(path.c_str(), 0700));
  }

 private:
  // Whether fchown may give a file of this process this owner and group: with the right to
  // change owners (root), or when the owner is the process's user and the group one of its
  // groups.
  bool MayGiveOwner(uid_t owner, gid_t group) {
    const uid_t self = User();
    if (self == 0) return true;
    if (owner != self) return false;
    if (group == getegid()) return true;
    if (!groups_) {
      const int count = getgroups(0, nullptr);
      groups_.emplace(static_cast<std::size_t>(std::max(count, 0)));
      if (count > 0 && getgroups(count, groups_->data()) < 0) groups_->clear();
    }
    return std::find(groups_->begin(), groups_->end(), group) != groups_->end();
  }

  // EPERM when the file's attributes forbid replacing it (immutable, append-only), else 0.
  static ErrorCode PinnedError(int fd) {
#ifdef FS_IOC_GETFLAGS
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
        (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
      return EPERM;
    }
#else
    static_cast<void>(fd);
#endif
    return 0;
  }

  // Copies every extended attribute of `source` onto `work` and removes from `work` the
  // ones the source lacks (an ACL the new file inherited from its folder's default ACL).
  // An attribute of the security namespace that an unprivileged process may not set is left
  // to the system. 0, or the first error.
  // `written` is raised once anything was set on or removed from `work`.
  ErrorCode CopyAttributes(int source, int work, bool& written) {
    std::vector<char>& names = attributeNames_;
    if (const ErrorCode error = ListAttributes(source, names); error != 0) return error;
    std::vector<char>& value = attributeValue_;
    for (const char* name = names.data(); name < names.data() + names.size();
         name += strlen(name) + 1) {
      // Most values fit the first buffer; a larger one is asked for its size first.
      value.resize(std::max<std::size_t>(value.size(), kFirstBuffer));
      ssize_t size = fgetxattr(source, name, value.data(), value.size());
      if (size < 0 && errno == ERANGE) {
        size = fgetxattr(source, name, nullptr, 0);
        if (size >= 0) {
          value.resize(static_cast<std::size_t>(size));
          size = fgetxattr(source, name, value.data(), value.size());
        }
      }
      if (size < 0) {
        if (errno == ENODATA) continue;  // removed meanwhile
        return errno;
      }
      if (fsetxattr(work, name, value.data(), static_cast<std::size_t>(size), 0) == 0) {
        written = true;
      } else if (!MaySkip(name, errno)) {
        return errno;
      }
    }
    std::vector<char>& inherited = inheritedNames_;
    if (const ErrorCode error = ListAttributes(work, inherited); error != 0) return error;
    for (const char* name = inherited.data(); name < inherited.data() + inherited.size();
         name += strlen(name) + 1) {
      if (HasName(names, name) || std::string_view(name).starts_with("security.")) continue;
      if (fremovexattr(work, name) == 0) {
        written = true;
      } else if (errno != ENODATA) {
        return errno;
      }
    }
    return 0;
  }

  // The names of a file's extended attributes, each ending in a zero byte; none where the
  // file system keeps none.
  static ErrorCode ListAttributes(int fd, std::vector<char>& names) {
    // Most lists fit the first buffer; a longer one is asked for its size, and asked again
    // while it grows meanwhile (ERANGE).
    names.resize(std::max<std::size_t>(names.capacity(), kFirstBuffer));
    for (;;) {
      const ssize_t got = flistxattr(fd, names.data(), names.size());
      if (got >= 0) {
        names.resize(static_cast<std::size_t>(got));
        return 0;
      }
      if (errno == ENOTSUP || errno == ENOSYS) {
        names.clear();
        return 0;
      }
      if (errno != ERANGE) return errno;
      const ssize_t size = flistxattr(fd, nullptr, 0);
      if (size < 0) return errno;
      names.resize(static_cast<std::size_t>(size) + 1);
    }
  }

  static constexpr std::size_t kFirstBuffer = 1024;

  static bool HasName(const std::vector<char>& names, std::string_view wanted) {
    for (const char* name = names.data(); name < names.data() + names.size();
         name += strlen(name) + 1) {
      if (wanted == name) return true;
    }
    return false;
  }

  bool MaySkip(std::string_view name, ErrorCode error) {
    return name.starts_with("security.") && User() != 0 &&
           (error == EPERM || error == EACCES || error == ENOTSUP);
  }

  // The effective user: asked once per command (a command never changes it), else per call.
  uid_t User() const { return commandUser_ ? *commandUser_ : geteuid(); }
  int commandDepth_ = 0;
  std::optional<uid_t> commandUser_;
  std::optional<std::vector<gid_t>> groups_;
  // Scratch of CopyAttributes, kept from file to file so that copying allocates nothing once
  // the buffers are large enough.
  std::vector<char> attributeNames_;
  std::vector<char> inheritedNames_;
  std::vector<char> attributeValue_;

  // The size, modification and status change time of a status, the times in nanoseconds.
  static SizeAndTimes SizeAndTimesOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_size),
            std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
            std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec};
  }

  posix::InUseDetector inUse_;
  // Asked once: whether a lease needs its own break signal (PrepareProcessLimits ran first).
  const posix::BreakSignal breakSignal_ = posix::BreakSignalOfProcess();
  const bool syncReportsErrors_ = SyncFileSystemReportsErrors();
};

}  // namespace

// The soft limit of open files is raised no further than this: far more than the replace
// queue ever uses, and small enough that nothing which walks every possible descriptor (a
// child process closing what it inherited) is slowed down by a huge hard limit.
constexpr rlim_t kOpenFilesWanted = 65536;

void PrepareProcessLimits() {
  std::signal(SIGXFSZ, SIG_IGN);
  // The kernel tells of a lease being broken with SIGIO unless each descriptor names another
  // signal; ignored here once, the leases of the in-use test and of the rewrite guard need no
  // call per file to name one (the guard looks at its lease, never at the signal).
  std::signal(SIGIO, SIG_IGN);
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = std::min(limit.rlim_max, kOpenFilesWanted);
  if (limit.rlim_cur < wanted) {
    limit.rlim_cur = wanted;
    (void)setrlimit(RLIMIT_NOFILE, &limit);
  }
}

bool NamesNoFolder(ErrorCode error) { return error == ENOENT || error == ENOTDIR; }

bool NamesDeniedAccess(ErrorCode error) { return error == EACCES || error == EPERM; }

bool NamesExistingFile(ErrorCode error) { return error == EEXIST; }

std::unique_ptr<System> MakeNativeSystem() { return std::make_unique<PosixSystem>(); }

}  // namespace sorvane::platform
