#pragma once
// The operating-system seam. Every system call the program makes about files, folders and
// the program itself goes through a System, so that tests can put a fault-injecting System
// in front of the real one and make any step fail; platform/forwarding_system.h is the base
// of such decorators.
//
// Paths are narrow strings used unchanged: UTF-8 on every platform (the Win32 implementation
// converts to the wide API). Nothing here normalises a path or adds a separator.
//
// Errors are native codes: errno on POSIX, GetLastError() on Win32; 0 means success.
// Implementations retry EINTR themselves; they do not retry short reads or writes.
//
// What a System does not do: it shows nothing, keeps no state beyond the per-command cache
// (BeginCommand/EndCommand), and makes no decision of the program's logic.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::platform {

using ErrorCode = int;

// The text of an error whose message the system cannot give: "Error N".
[[nodiscard]] inline std::string FallbackErrorText(ErrorCode error) {
  return "Error " + std::to_string(error);
}

// An open file: a descriptor on POSIX, a HANDLE on Win32.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

template <class T>
struct Result {
  T value{};
  ErrorCode error = 0;
  [[nodiscard]] bool ok() const { return error == 0; }
};

// The access test's modes, numbered as the run-time library's _access numbers them.
enum class AccessMode { ReadWrite = 6, Read = 4, Write = 2 };

// Permission of a newly created file: owner-only 0600, 0400, 0200 on POSIX; on Win32 the
// read-only attribute follows the missing owner write permission.
enum class Permission { OwnerReadWrite, OwnerRead, OwnerWrite };

// What opening a path as an existing file for reading, with no sharing, tells.
enum class ProbeOutcome {
  kFile,      // a file: it opened and nobody else holds it; `size` is its length
  kInUse,     // a file that another process holds open (Win32 errors 32 and 33)
  kNotAFile,  // anything else: missing, a folder, no access, not a regular file
};
struct Probe {
  ProbeOutcome outcome = ProbeOutcome::kNotAFile;
  std::uint64_t size = 0;
  ErrorCode error = 0;  // why it is not kFile: EBUSY (Linux) or 32/33 (Win32) for kInUse
  // What a kFile tells beyond its size, for refusing a rewrite before anything is written:
  std::uint64_t names = 1;  // its names (hard links); 1 where the platform cannot tell
  bool ownerKept = true;    // this process may give a new file its owner and group
  ErrorCode pinned = 0;     // why it cannot be replaced by its attributes (immutable,
                            // append-only: EPERM), 0 when nothing forbids it
};

// A file's size and times, as the guard of a rewrite compares them: any difference is a
// change.
struct SizeAndTimes {
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // modification time, in the platform's finest unit
  std::int64_t changed = 0;   // status change time (0 where the platform keeps none)
  friend bool operator==(const SizeAndTimes&, const SizeAndTimes&) = default;
};

// What OpenSource tells of the file it opened, from the one status query that also refuses
// what is not a regular file, so that the rewrite of the file need not ask again.
struct SourceStatus {
  std::uint64_t names = 1;  // its names (hard links); 1 where the platform cannot tell
  // Its size and times at the open: what WatchFile notes when the file gets no lease, so
  // that the guard needs no status query of its own.
  SizeAndTimes sizeAndTimes;
  // Its owner, group and permission bits 07777, for TakeOverMetadata; the owner and group
  // are 0 where files carry none (Win32), and the bits there are 0444 for a read-only file,
  // else 0666.
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;
};

// Identity of a folder on the machine (FolderListing::Identity), to tell when two paths name
// the same folder; also of a file (IdentifyOpenFile, FolderEntry::identity), in the same terms.
struct FolderId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend auto operator<=>(const FolderId&, const FolderId&) = default;
};

// What a listed name is, by the entry itself: a link is a link whatever it leads to.
enum class EntryKind {
  kFolder,
  kFile,   // a regular file
  kLink,   // a symbolic link; on Win32 any reparse point (symbolic link, junction)
  kOther,  // a pipe, a socket, a device: it holds no data of the user's to protect
};

// One name of a folder listing and its kind. `identity` is what the listing tells of the
// entry itself (a link's own, not its target's), comparable with IdentifyOpenFile; nothing
// where the listing does not tell it.
struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::kFile;
  std::optional<FolderId> identity;
};

// Which step of TakeOverMetadata failed.
enum class MetadataStep { kNone, kOwner, kAttributes, kMode };
struct MetadataResult {
  MetadataStep failed = MetadataStep::kNone;
  ErrorCode error = 0;
  // The identity of the new file, as IdentifyOpenFile tells it, where the step learnt it on
  // the way (so that the caller need not ask again); nothing otherwise.
  std::optional<FolderId> identity;
  [[nodiscard]] bool ok() const { return failed == MetadataStep::kNone; }
};

// What one step of a folder listing gave.
enum class ListingStep {
  kEntry,   // the next entry
  kEnd,     // the end of the folder: every entry has been given
  kFailed,  // the listing broke off with an error: the entries given so far are not all
};

// What was noted of an open file when its rewrite began, to tell before the rewrite ends
// whether another program opened or changed the file meanwhile (System::WatchFile).
struct FileWatch {
  bool leased = false;  // the kernel guards the file: any open by another program breaks it
  // The file's size and times at the source's open, which Unchanged compares with the
  // file's own; left at 0 when the file is leased.
  SizeAndTimes sizeAndTimes;
  // The source must be closed before the work file can replace it (Win32 refuses to replace
  // an open file); elsewhere it stays open, and guarded, until after the rename.
  bool closeBeforeReplace = false;
};

// An open enumeration of one folder; it is closed when the object is destroyed.
// Entries come in the order the file system gives them; "." and ".." are passed on too
// where the platform lists them.
class FolderListing {
 public:
  virtual ~FolderListing() = default;
  // Gives the next entry, or tells the end of the folder apart from an error, whose code
  // goes to `error` (0 otherwise).
  [[nodiscard]] virtual ListingStep Next(FolderEntry& entry, ErrorCode& error) = 0;
  // The identity of the folder being listed (links followed): the very folder whose entries
  // come, even if its path names another one meanwhile. Nothing where it cannot be told.
  [[nodiscard]] virtual std::optional<FolderId> Identity() const = 0;
};

class System {
 public:
  virtual ~System() = default;

  // --- Files --------------------------------------------------------------------------
  // The access test: 0 when `path` may be used in `mode`, else the system's reason (a file
  // that does not exist gives its "not found" error, a denied one its "access denied").
  [[nodiscard]] virtual ErrorCode CheckAccess(const std::string& path, AccessMode mode) = 0;
  // Whether the access test passes, for callers that need no reason.
  [[nodiscard]] bool Access(const std::string& path, AccessMode mode) {
    return CheckAccess(path, mode) == 0;
  }
  // Opens an existing file for reading. Others may read it meanwhile; on Win32 no other
  // program may open it for writing while it is open (on Linux see WatchFile). Refuses what
  // is not a regular file (a folder, a pipe, a device).
  [[nodiscard]] virtual Result<FileHandle> OpenRead(const std::string& path) = 0;
  // OpenRead of the source of a rewrite, which also gives what the rewrite needs to know of
  // the file as it was opened (`status`, set only on success).
  [[nodiscard]] virtual Result<FileHandle> OpenSource(const std::string& path,
                                                      SourceStatus& status) = 0;
  // Creates a new file for writing; fails (EEXIST / ERROR_FILE_EXISTS) when the name exists.
  [[nodiscard]] virtual Result<FileHandle> CreateExclusive(const std::string& path,
                                                           Permission permission) = 0;
  // One read request of up to `size` bytes; value 0 at the end of the file.
  // A call that may come from a second thread: the chunk loop of a large file reads
  // ahead on its worker (files/read_ahead.h) while the calling thread makes other calls. Reads
  // never overlap each other, and the caller waits for the worker's read before anything
  // else of its own looks at what Read did; so an implementation (or a wrapper) may keep
  // state for Read alone unlocked, but not state that Read shares with other calls.
  [[nodiscard]] virtual Result<std::size_t> Read(FileHandle file, void* buffer,
                                                 std::size_t size) = 0;
  // One write request; the count written may be short.
  [[nodiscard]] virtual Result<std::size_t> Write(FileHandle file, const void* buffer,
                                                  std::size_t size) = 0;
  [[nodiscard]] virtual ErrorCode Close(FileHandle file) = 0;
  // Closes a source that a Replace has just taken the name of: a file with no name left,
  // opened for reading, whose last close frees its blocks (on a file system that passes each
  // free on to the device, the slowest step of rewriting a small file). Whatever it gives,
  // the descriptor is released and nothing is lost: nothing was written through it.
  // A call that may come from a second thread: the replace queue's closer
  // (files/replaced_closer.h) makes it while the calling thread goes on with other calls, so
  // an implementation (or a wrapper) may keep no state for it that other calls share. It is
  // not Close, so that the calls of Close keep their order whatever the timing. On POSIX it
  // is close_range(2) of the one descriptor (close(2) where the kernel lacks it): a call of
  // its own name, which a system-call trace tells apart from the program's other closes.
  [[nodiscard]] virtual ErrorCode CloseReplaced(FileHandle file) = 0;
  // Forces the file's data (and the metadata needed to read it back) to the device.
  [[nodiscard]] virtual ErrorCode FlushData(FileHandle file) = 0;
  // Puts `from` in the place of `to` in one atomic step: there is no moment without a file
  // named `to`. Both lie in the same folder.
  [[nodiscard]] virtual ErrorCode Replace(const std::string& from, const std::string& to) = 0;
  [[nodiscard]] virtual ErrorCode Remove(const std::string& path) = 0;
  // Makes the folder holding `path` durable, so a rename in it survives a power cut.
  // A no-op where the platform has no such call.
  [[nodiscard]] virtual ErrorCode FlushFolderOf(const std::string& path) = 0;
  // Forces everything written to the file system that holds `file` to the device at once,
  // which costs about one flush where FlushData on each of many files costs one each. 0 only
  // when every write to that file system since `file` was opened is known to be on the
  // device; any other result (a write failed, or the platform cannot flush a whole file
  // system or cannot report its write errors) tells nothing about any one file, and the
  // caller then uses FlushData on each of its files.
  // It may come from a second thread as well: the replace queue's syncer
  // (files/group_syncer.h) flushes one group of a walk while the calling thread prepares the
  // next, so an implementation (or a wrapper) may keep no state for it that other calls share.
  [[nodiscard]] virtual ErrorCode SyncFileSystemOf(FileHandle file) = 0;
  // The identity of an open file; nothing when it cannot be told.
  [[nodiscard]] virtual std::optional<FolderId> IdentifyOpenFile(FileHandle file) = 0;
  // The path a chain of symbolic links at `path` ends in: the path itself when it is no link
  // (or does not exist); a relative target is taken from its link's folder. The target need
  // not exist. Where the platform has no such links, the path itself.
  [[nodiscard]] virtual Result<std::string> LinkTarget(const std::string& path) = 0;
  // Gives the new file `to` what `from` has beside its content, so that replacing `from` by
  // `to` changes neither who owns it nor who may use it: on POSIX its owner and group, every
  // extended attribute the process may read and write (POSIX ACLs among them; security.*
  // ones the process may not set are left out), and its permission bits without
  // set-user-ID and set-group-ID, less what `ceiling` denies (OwnerRead: no write bit for
  // anyone; OwnerWrite: no read bit). Owner first: when the process may not give that owner
  // and group, nothing else is done and the step is kOwner. On Win32 the attributes that
  // CreateExclusive set are all there is, and this does nothing. `status` is what OpenSource
  // told of `from`: its owner, group and bits are taken from there. A step whose outcome the
  // new file has already (its owner and group, its permission bits) may be left out.
  [[nodiscard]] virtual MetadataResult TakeOverMetadata(FileHandle from, const SourceStatus& status,
                                                        FileHandle to, Permission ceiling) = 0;
  // True when something has this name: a file, a folder, a link (also one leading nowhere).
  [[nodiscard]] virtual bool NameTaken(const std::string& path) = 0;
  // The path that `path` names when its last part is a symbolic link (on Win32 a reparse
  // point), with every link on the way followed: the named file or folder itself. `path`
  // unchanged when it is no link; an error when it is a link that leads nowhere.
  [[nodiscard]] virtual Result<std::string> ResolveLink(const std::string& path) = 0;
  // Starts guarding `file`, a source opened by OpenSource (which told `status`), for its
  // rewrite. On Linux a write lease is taken on the descriptor where the kernel grants one
  // (this process owns the file or may take leases, and nobody else has it open): another
  // program's open or truncate of the file then breaks it. Otherwise, and always on Win32,
  // the size and times of `status` are noted: a change since the open is then seen. Makes no
  // status query of its own, so it cannot fail. The guard ends when `file` is closed.
  [[nodiscard]] virtual FileWatch WatchFile(FileHandle file, const SourceStatus& status) = 0;
  // Whether the file is as WatchFile noted it: value false when another program opened or
  // changed it since, its lease broken (or being broken) or its size or times other than
  // noted. When the query itself fails, `error` holds the system's reason and value is false:
  // no verdict, and no change may be assumed away.
  [[nodiscard]] virtual Result<bool> Unchanged(FileHandle file, const FileWatch& watch) = 0;

  // --- The target probe and the in-use test -------------------------------------------
  // Opens `path` as an existing file with no sharing and closes it again.
  [[nodiscard]] virtual Probe ProbeFile(const std::string& path) = 0;
  // Between BeginCommand and EndCommand the in-use test may reuse what it learnt once (the
  // scan of other processes' open files, the process's user); outside a command it learns
  // anew for every call.
  virtual void BeginCommand() = 0;
  virtual void EndCommand() = 0;

  // --- Folders ------------------------------------------------------------------------
  // Starts listing `folder`; null (with `error` set) when it cannot be listed. On POSIX a
  // folder path whose last part is a symbolic link cannot be listed (ELOOP): a walk that
  // meets a link where a folder was listed a moment ago does not follow it.
  [[nodiscard]] virtual std::unique_ptr<FolderListing> ListFolder(const std::string& folder,
                                                                  ErrorCode& error) = 0;

  // --- The program and the platform ---------------------------------------------------
  // Full path of the running program file.
  [[nodiscard]] virtual std::string ProgramPath() = 0;
  // The system's text for an error code in the user's language, as UTF-8.
  [[nodiscard]] virtual std::string ErrorText(ErrorCode error) = 0;
  // How many files this process may have open at once (its soft limit); the replace queue
  // keeps its open files to a part of it.
  [[nodiscard]] virtual std::size_t OpenFileLimit() = 0;
  // Longest path in bytes, terminator included (PATH_MAX on Linux, MAX_PATH on Win32).
  [[nodiscard]] virtual std::size_t PathLimit() const = 0;
  // Whether a file name (one part of a path, no separator) fits the file system's limit:
  // 255 bytes on Linux, 255 UTF-16 units on Win32.
  [[nodiscard]] virtual bool FitsNameLimit(std::string_view name) const = 0;
  [[nodiscard]] virtual char Separator() const = 0;

  // --- The user's environment (where the settings file lives) -------------------------
  // The value of an environment variable, as UTF-8; nothing when it is not set.
  [[nodiscard]] virtual std::optional<std::string> EnvironmentVariable(const std::string& name) = 0;
  // Whether the user may create files in `folder` (false when it does not exist). POSIX asks
  // access(2); Win32, where the attributes tell nothing of the folder's access list, creates
  // and deletes a file there.
  [[nodiscard]] virtual bool CanCreateIn(const std::string& folder) = 0;
  // Creates one folder, readable only by its owner on POSIX (0700). EEXIST /
  // ERROR_ALREADY_EXISTS when the name exists; parents are not created.
  [[nodiscard]] virtual ErrorCode MakeFolder(const std::string& path) = 0;
};

// Ends a command's in-use cache on every path out of the scope.
class CommandScope {
 public:
  explicit CommandScope(System& system) : system_(system) { system_.BeginCommand(); }
  ~CommandScope() { system_.EndCommand(); }
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;

 private:
  System& system_;
};

// True when `error`, from ListFolder, says that the path names no folder at all: nothing
// exists there, or it is not a folder. Any other error is a folder that cannot be listed.
[[nodiscard]] bool NamesNoFolder(ErrorCode error);

// True when `error`, from CheckAccess, says that the user is denied the access (the file
// exists and the system refuses it); any other error says the file cannot be reached at all.
[[nodiscard]] bool NamesDeniedAccess(ErrorCode error);

// True when `error`, from CreateExclusive, says that the name is taken already.
[[nodiscard]] bool NamesExistingFile(ErrorCode error);

// True when a path of `length` bytes fits the platform limit with its terminator.
[[nodiscard]] inline bool FitsPathLimit(const System& system, std::size_t length) {
  return length + 1 <= system.PathLimit();
}

}  // namespace sorvane::platform
