// The System of Windows: thin wrappers over the wide (W) Win32 calls. Paths arrive as UTF-8
// and are converted to UTF-16 for every call, so any file name works whatever the system's
// code page. Errors are GetLastError() codes.

#include <windows.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/native.h"
#include "platform/win32/entry_kind.h"
#include "platform/win32/wide_text.h"

namespace sorvane::platform {

namespace {

using win32::Narrow;
using win32::Widen;

// A path that is not valid UTF-8 cannot name any file.
constexpr ErrorCode kBadPathError = ERROR_INVALID_NAME;
// What a handle that is not a disk file (a console, a pipe, a device name) is refused with.
constexpr ErrorCode kNotDiskFileError = ERROR_INVALID_FUNCTION;

HANDLE ToHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle FromHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

ErrorCode LastError() {
  const DWORD error = GetLastError();
  return error == 0 ? static_cast<ErrorCode>(ERROR_GEN_FAILURE) : static_cast<ErrorCode>(error);
}

// One read or write request moves at most this much, so that the count fits a DWORD.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;
DWORD TransferSize(std::size_t size) {
  return static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
}

// Opens an existing path with the given access and sharing; the result is a disk file or an
// error (a folder fails to open without FILE_FLAG_BACKUP_SEMANTICS).
Result<HANDLE> OpenDiskFile(const std::string& path, DWORD access, DWORD share) {
  const std::optional<std::wstring> wide = Widen(path);
  if (!wide) return {INVALID_HANDLE_VALUE, kBadPathError};
  HANDLE handle = CreateFileW(wide->c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {INVALID_HANDLE_VALUE, LastError()};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return {INVALID_HANDLE_VALUE, kNotDiskFileError};
  }
  return {handle, 0};
}

class Win32Listing final : public FolderListing {
 public:
  // `first` is the entry FindFirstFileW found already.
  Win32Listing(HANDLE find, const WIN32_FIND_DATAW& first, std::optional<FolderId> identity)
      : find_(find), pending_(first), identity_(identity) {}
  // An empty folder: FindFirstFileW found nothing.
  explicit Win32Listing(std::optional<FolderId> identity) : identity_(identity) {}
  ~Win32Listing() override {
    if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
  }
  Win32Listing(const Win32Listing&) = delete;
  Win32Listing& operator=(const Win32Listing&) = delete;

  // FindNextFileW fails with ERROR_NO_MORE_FILES at the end; any other code is an error.
  ListingStep Next(FolderEntry& entry, ErrorCode& error) override {
    error = 0;
    if (find_ == INVALID_HANDLE_VALUE) return ListingStep::kEnd;
    if (!havePending_ && !FindNextFileW(find_, &pending_)) {
      const ErrorCode code = LastError();
      if (code == ERROR_NO_MORE_FILES) return ListingStep::kEnd;
      error = code;
      return ListingStep::kFailed;
    }
    havePending_ = false;
    entry.name = Narrow(pending_.cFileName);
    entry.kind = win32::KindOf(pending_);
    return ListingStep::kEntry;
  }

  std::optional<FolderId> Identity() const override { return identity_; }

 private:
  HANDLE find_ = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW pending_{};
  bool havePending_ = true;
  std::optional<FolderId> identity_;
};

// A file's or folder's identity in the seam's terms: its volume and its index on it.
FolderId IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// The identity of the folder `path` names (links followed); nothing when it is none. A find
// handle cannot be asked, so the folder is opened on its own for this.
std::optional<FolderId> IdentifyFolder(const std::wstring& path) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
  return IdentityOf(info);
}

bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

// The size and last write time of a file's information; no status change time is kept.
SizeAndTimes SizeAndTimesOf(const BY_HANDLE_FILE_INFORMATION& info) {
  SizeAndTimes noted;
  noted.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  noted.modified =
      static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                info.ftLastWriteTime.dwLowDateTime);
  return noted;
}

class Win32System final : public System {
 public:
  // Read access needs only that the path exists; write access needs a folder or a file
  // without the read-only attribute, as the run-time library's _access decides.
  // A read-only file refused for writing gives ERROR_ACCESS_DENIED, as _access gives EACCES.
  ErrorCode CheckAccess(const std::string& path, AccessMode mode) override {
    const std::optional<std::wstring> wide = Widen(path);
    if (!wide) return kBadPathError;
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if (mode == AccessMode::Read || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
    return (attributes & FILE_ATTRIBUTE_READONLY) == 0 ? 0 : ERROR_ACCESS_DENIED;
  }

  // No write sharing: while the handle is open, no other program can open the file for
  // writing (its open fails with ERROR_SHARING_VIOLATION), and the open fails while another
  // program has it open for writing. Deleting and renaming stay allowed.
  Result<FileHandle> OpenRead(const std::string& path) override {
    const Result<HANDLE> opened =
        OpenDiskFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
    if (!opened.ok()) return {kNoFile, opened.error};
    return {FromHandle(opened.value), 0};
  }

  // OpenRead, and the file's names, read-only attribute, size and last write time from its
  // handle; a file whose information cannot be told is not opened (the handle is closed again
  // and the query's error given).
  Result<FileHandle> OpenSource(const std::string& path, SourceStatus& status) override {
    const Result<FileHandle> opened = OpenRead(path);
    if (!opened.ok()) return opened;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(ToHandle(opened.value), &info)) {
      const ErrorCode error = LastError();
      CloseHandle(ToHandle(opened.value));
      return {kNoFile, error};
    }
    status.names = info.nNumberOfLinks > 1 ? info.nNumberOfLinks : 1;
    status.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444u : 0666u;
    status.sizeAndTimes = SizeAndTimesOf(info);
    return opened;
  }

  // A file made for reading only gets the read-only attribute at once; the handle returned
  // can still write it, and the attribute is what the finished file keeps. Others may read
  // or delete it meanwhile (an interrupted command deletes its own work file that way).
  Result<FileHandle> CreateExclusive(const std::string& path, Permission permission) override {
    const std::optional<std::wstring> wide = Widen(path);
    if (!wide) return {kNoFile, kBadPathError};
    const DWORD attributes =
        permission == Permission::OwnerRead ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    HANDLE handle = CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {kNoFile, LastError()};
    return {FromHandle(handle), 0};
  }

  Result<std::size_t> Read(FileHandle file, void* buffer, std::size_t size) override {
    DWORD done = 0;
    if (!ReadFile(ToHandle(file), buffer, TransferSize(size), &done, nullptr)) {
      return {0, LastError()};
    }
    return {done, 0};
  }

  Result<std::size_t> Write(FileHandle file, const void* buffer, std::size_t size) override {
    DWORD done = 0;
    if (!WriteFile(ToHandle(file), buffer, TransferSize(size), &done, nullptr)) {
      return {0, LastError()};
    }
    return {done, 0};
  }

  ErrorCode Close(FileHandle file) override {
    return CloseHandle(ToHandle(file)) ? 0 : LastError();
  }

  // Never met on Win32 by a rewrite, whose source is closed before its replace.
  ErrorCode CloseReplaced(FileHandle file) override { return Close(file); }

  ErrorCode FlushData(FileHandle file) override {
    return FlushFileBuffers(ToHandle(file)) ? 0 : LastError();
  }

  // Write-through: the call returns once the rename is on the disk. A read-only target is
  // refused (ERROR_ACCESS_DENIED) and stays as it was. Windows refuses it by itself; the
  // attribute is tested here too so that every implementation of the call (Wine's replaces
  // it) keeps the read-only file.
  ErrorCode Replace(const std::string& from, const std::string& to) override {
    const std::optional<std::wstring> wideFrom = Widen(from);
    const std::optional<std::wstring> wideTo = Widen(to);
    if (!wideFrom || !wideTo) return kBadPathError;
    const DWORD target = GetFileAttributesW(wideTo->c_str());
    if (target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_READONLY) != 0) {
      return ERROR_ACCESS_DENIED;
    }
    return MoveFileExW(wideFrom->c_str(), wideTo->c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : LastError();
  }

  // A file that CreateExclusive made read-only must still go when its command fails, so the
  // read-only attribute is cleared when it alone stands in the way (and put back if the file
  // still cannot be deleted).
  ErrorCode Remove(const std::string& path) override {
    const std::optional<std::wstring> wide = Widen(path);
    if (!wide) return kBadPathError;
    if (DeleteFileW(wide->c_str())) return 0;
    const ErrorCode error = LastError();
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return error;
    }
    if (!SetFileAttributesW(wide->c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
      return error;
    }
    if (DeleteFileW(wide->c_str())) return 0;
    const ErrorCode retryError = LastError();
    SetFileAttributesW(wide->c_str(), attributes);
    return retryError;
  }

  Result<std::string> LinkTarget(const std::string& path) override { return {path, 0}; }

  // MOVEFILE_WRITE_THROUGH already made the rename durable.
  ErrorCode FlushFolderOf(const std::string&) override { return 0; }

  // Flushing a whole volume needs administrator rights on Windows: the caller flushes each
  // file instead.
  ErrorCode SyncFileSystemOf(FileHandle) override { return ERROR_NOT_SUPPORTED; }

  std::optional<FolderId> IdentifyOpenFile(FileHandle file) override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(ToHandle(file), &info)) return std::nullopt;
    return IdentityOf(info);
  }

  // The open without write sharing already keeps writers out; the size and the last write
  // time are noted as well, so that a change made some other way is still seen.
  FileWatch WatchFile(FileHandle, const SourceStatus& status) override {
    FileWatch watch;
    watch.sizeAndTimes = status.sizeAndTimes;
    watch.closeBeforeReplace = true;
    return watch;
  }

  Result<bool> Unchanged(FileHandle file, const FileWatch& watch) override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(ToHandle(file), &info)) return {false, LastError()};
    return {SizeAndTimesOf(info) == watch.sizeAndTimes, 0};
  }

  // Opening with share mode 0 fails with ERROR_SHARING_VIOLATION (32) while another process
  // has the file open, and with ERROR_LOCK_VIOLATION (33) while it holds a lock on it.
  Probe ProbeFile(const std::string& path) override {
    const Result<HANDLE> opened = OpenDiskFile(path, GENERIC_READ, 0);
    if (!opened.ok()) {
      const bool inUse =
          opened.error == ERROR_SHARING_VIOLATION || opened.error == ERROR_LOCK_VIOLATION;
      return {inUse ? ProbeOutcome::kInUse : ProbeOutcome::kNotAFile, 0, opened.error};
    }
    LARGE_INTEGER size{};
    const bool sized = GetFileSizeEx(opened.value, &size) != 0;
    const ErrorCode error = sized ? 0 : LastError();
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = sized && GetFileInformationByHandle(opened.value, &info) != 0;
    CloseHandle(opened.value);
    if (!sized) return {ProbeOutcome::kNotAFile, 0, error};
    Probe probe{ProbeOutcome::kFile, static_cast<std::uint64_t>(size.QuadPart), 0};
    if (known && info.nNumberOfLinks > 1) probe.names = info.nNumberOfLinks;
    return probe;
  }

  // The read-only attribute that CreateExclusive set is all a work file takes over here.
  MetadataResult TakeOverMetadata(FileHandle, const SourceStatus&, FileHandle,
                                  Permission) override {
    return {};
  }

  bool NameTaken(const std::string& path) override {
    const std::optional<std::wstring> wide = Widen(path);
    return wide && GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  // A reparse point is opened through (links followed) and its final path asked of the
  // system, without the "\\?\" prefix that the answer carries.
  Result<std::string> ResolveLink(const std::string& path) override {
    const std::optional<std::wstring> wide = Widen(path);
    if (!wide) return {path, kBadPathError};
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      return {path, 0};
    }
    HANDLE handle = CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {path, LastError()};
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD n = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                        FILE_NAME_NORMALIZED);
    if (n >= buffer.size()) {
      buffer.resize(n + 1);
      n = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                    FILE_NAME_NORMALIZED);
    }
    const ErrorCode error = n == 0 ? LastError() : 0;
    CloseHandle(handle);
    if (n == 0 || n >= buffer.size()) return {path, error != 0 ? error : ERROR_GEN_FAILURE};
    std::wstring_view resolved(buffer.data(), n);
    if (resolved.starts_with(L"\\\\?\\UNC\\")) {
      return {"\\\\" + Narrow(resolved.substr(8)), 0};
    }
    if (resolved.starts_with(L"\\\\?\\")) resolved.remove_prefix(4);
    return {Narrow(resolved), 0};
  }

  // The open with share mode 0 asks the system itself: there is nothing to learn ahead.
  void BeginCommand() override {}
  void EndCommand() override {}

  std::unique_ptr<FolderListing> ListFolder(const std::string& folder, ErrorCode& error) override {
    const std::optional<std::wstring> wide = Widen(folder);
    if (!wide) {
      error = kBadPathError;
      return nullptr;
    }
    const std::wstring pattern = *wide + (EndsWithSeparator(folder) ? L"*.*" : L"\\*.*");
    WIN32_FIND_DATAW first{};
    HANDLE find = FindFirstFileW(pattern.c_str(), &first);
    if (find == INVALID_HANDLE_VALUE) {
      error = LastError();
      // A folder with no entry at all (a drive's root can be one) lists as empty.
      if (error != ERROR_FILE_NOT_FOUND) return nullptr;
      error = 0;
      return std::make_unique<Win32Listing>(IdentifyFolder(*wide));
    }
    error = 0;
    return std::make_unique<Win32Listing>(find, first, IdentifyFolder(*wide));
  }

  std::string ProgramPath() override {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
      const DWORD size = static_cast<DWORD>(buffer.size());
      const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), size);
      if (n == 0) return {};
      if (n < size) return Narrow(std::wstring_view(buffer.data(), n));
      buffer.resize(buffer.size() * 2);  // the path was cut: try a larger buffer
    }
  }

  // The system's message in the user's language (language 0), without its final line break.
  std::string ErrorText(ErrorCode error) override {
    wchar_t* message = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (n == 0 || message == nullptr) return FallbackErrorText(error);
    std::wstring_view text(message, n);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.remove_suffix(1);
    std::string utf8 = Narrow(text);
    LocalFree(message);
    return utf8;
  }

  // Handles have no small per-process limit on Windows.
  std::size_t OpenFileLimit() override { return 16384; }

  std::size_t PathLimit() const override { return MAX_PATH; }
  bool FitsNameLimit(std::string_view name) const override {
    const std::optional<std::wstring> wide = Widen(name);
    return wide && wide->size() <= 255;
  }
  char Separator() const override { return '\\'; }

  std::optional<std::string> EnvironmentVariable(const std::string& name) override {
    const std::optional<std::wstring> wide = Widen(name);
    if (!wide) return std::nullopt;
    std::vector<wchar_t> buffer(256);
    for (;;) {
      SetLastError(0);
      const DWORD n =
          GetEnvironmentVariableW(wide->c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      if (n < buffer.size()) return Narrow(std::wstring_view(buffer.data(), n));
      buffer.resize(n);  // n counts the terminator when the buffer was too small
    }
  }

  // A folder's attributes say nothing of its access list (Program Files is not read-only,
  // yet a user cannot write there): a file created and deleted at once tells.
  bool CanCreateIn(const std::string& folder) override {
    const std::optional<std::wstring> wide = Widen(folder);
    if (!wide) return false;
    std::wstring probe = *wide;
    if (!EndsWithSeparator(folder)) probe += L'\\';
    probe += L".sorvane5-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    HANDLE handle = CreateFileW(
        probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
  }

  ErrorCode MakeFolder(const std::string& path) override {
    const std::optional<std::wstring> wide = Widen(path);
    if (!wide) return kBadPathError;
    return CreateDirectoryW(wide->c_str(), nullptr) ? 0 : LastError();
  }
};

}  // namespace

void PrepareProcessLimits() {}

bool NamesNoFolder(ErrorCode error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME || error == kBadPathError;
}

bool NamesDeniedAccess(ErrorCode error) { return error == ERROR_ACCESS_DENIED; }

bool NamesExistingFile(ErrorCode error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

std::unique_ptr<System> MakeNativeSystem() { return std::make_unique<Win32System>(); }

}  // namespace sorvane::platform
