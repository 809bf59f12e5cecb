#pragma once
// Helpers shared by the test suites: temporary folders, whole-file read and write, and a real
// second process that holds a file open.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

namespace sorvane::test {

// The separator the program's own logic puts into paths on this platform.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// `path` with every "/" turned into kSeparator.
[[nodiscard]] std::string NativeSeparators(std::string path);

// A fresh folder under the system's temporary folder, removed with its tree when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }
  // The folder's path, a separator and `name`. On Windows the separator is "\\" and every
  // "/" of `name` becomes one too, so paths look as the program's own logic makes them.
  [[nodiscard]] std::string operator/(const std::string& name) const;

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
[[nodiscard]] std::string ReadFile(const std::string& path);
[[nodiscard]] bool Exists(const std::string& path);
void MakeFolder(const std::string& path);
#ifndef _WIN32
// A Unix socket bound at `path` (the socket itself is closed again; its name stays).
void MakeSocket(const std::string& path);
// A user and group other than root's, for files that belong to someone else (nobody).
inline constexpr unsigned kOtherUser = 65534;
// Sets an extended attribute.
void SetAttribute(const std::string& path, const std::string& name, const std::string& value);
// Gives `path` an access ACL that lets user `user` read it.
void SetReadAcl(const std::string& path, unsigned user);
// Gives folder `path` a default ACL that lets user `user` read what is made in it.
void SetDefaultAcl(const std::string& path, unsigned user);
// What a file has beside its content, as lstat and the attribute calls tell it.
struct FileMetadata {
  unsigned owner = 0;
  unsigned group = 0;
  unsigned mode = 0;  // permission bits with set-user-ID, set-group-ID and sticky
  std::map<std::string, std::string> attributes;  // ACLs among them (system.posix_acl_*)
  friend bool operator==(const FileMetadata&, const FileMetadata&) = default;
};
[[nodiscard]] FileMetadata MetadataOf(const std::string& path);
// Adds inode flags (FS_IMMUTABLE_FL, FS_APPEND_FL: what chattr +i, +a set), or clears them all.
void SetFileFlags(const std::string& path, int flags);
void ClearFileFlags(const std::string& path);
// A pipe "fifo", a socket "socket" and, where the process may make one, a character device
// "null" (the null device's numbers) in `folder`.
void MakeSpecialFiles(const std::string& folder);
#endif
// `size` bytes of a fixed pseudo-random pattern that depends on `seed`.
[[nodiscard]] std::string PatternBytes(std::size_t size, std::uint32_t seed = 1);

// A second process that opens `path` for reading and keeps it open until this object is
// destroyed (it is then killed and reaped). On Windows it is sorvane_file_holder.exe, next
// to the test program, holding the file with sharing for reading and writing only.
class FileHolder {
 public:
  explicit FileHolder(const std::string& path);
  ~FileHolder();
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

 private:
#ifdef _WIN32
  void* process_ = nullptr;  // the holder's process HANDLE
#else
  pid_t pid_ = -1;
#endif
};

}  // namespace sorvane::test
