/*
 * Gives the test suites temporary folders, whole-file reading and writing through UTF-8 paths, and
 * pattern bytes. Off Windows it also gives sockets, extended attributes, POSIX ACLs, metadata
 * snapshots and inode flags. TempDir makes a uniquely named folder, and its operator/ builds child
 * paths with the platform separator, which Native turns back into std::filesystem paths. Its
 * destructor gives back owner permissions before removing the tree. FileHolder starts a second
 * process, waits on a pipe for the line that says the file is open, and kills and reaps that
 * process when destroyed.
 */
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>

#include <random>
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

// Handed to posix_spawn so the holder's shell inherits the test program's environment.
extern char** environ;
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sorvane::test {

namespace fs = std::filesystem;

namespace {

// The tests' paths are UTF-8, on Windows too, where a narrow path would be taken for the
// ANSI code page.
fs::path Native(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// The reverse of Native: the path's UTF-8 bytes in a plain std::string.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

#ifdef _WIN32
// Tries up to 100 random names. create_directory returns false without setting the error code when
// the name already exists, so a clash simply draws another number.
TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        fs::temp_directory_path() / ("sorvane-test-" + std::to_string(random()));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      path_ = Utf8(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}
#else
TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "sorvane-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place with a unique suffix and creates the folder with
  // permissions 0700; templ then holds the real name.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}
#endif

std::string NativeSeparators(std::string path) {
  for (char& c : path) {
    if (c == '/') c = kSeparator;
  }
  return path;
}

std::string TempDir::operator/(const std::string& name) const {
  return path_ + kSeparator + NativeSeparators(name);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Give back write permission first so that read-only leftovers can go too.
  for (auto it = fs::recursive_directory_iterator(Native(path_), ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // Every error goes into ec and is dropped, so the destructor never throws, even when something
  // stays behind.
  fs::remove_all(Native(path_), ec);
}

// Truncates any existing file. The one check after the write catches both a failed open and a
// failed write, since either leaves the stream bad.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(Native(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Binary mode and rdbuf copy the whole file byte for byte, with no line-ending translation.
std::string ReadFile(const std::string& path) {
  std::ifstream in(Native(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling symlink counts as existing. On error it
  // yields a status for which exists is false.
  return fs::exists(fs::symlink_status(Native(path), ec));
}

// Throws filesystem_error on failure; a folder that already exists is accepted.
void MakeFolder(const std::string& path) { fs::create_directories(Native(path)); }

#ifndef _WIN32
void MakeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zero-initialised address keeps one zero byte after the copied name, so the path must be
  // shorter than sun_path.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound =
      fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // The descriptor is closed either way; a successful bind has already left the socket's name in
  // the folder.
  if (fd >= 0) close(fd);
  if (!bound) throw std::runtime_error("socket " + path);
}

void SetAttribute(const std::string& path, const std::string& name, const std::string& value) {
  // lsetxattr sets the attribute on a symlink itself, not on its target.
  if (lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
    throw std::runtime_error("setxattr " + name + " on " + path);
  }
}

namespace {

// The kernel's form of a POSIX ACL: a version, then (tag, permission, id) entries in tag
// order, little-endian.
std::string ReadAclFor(unsigned user) {
  // For example, user 65534 gives the 4-byte version and five 8-byte entries, 44 bytes in all. The
  // user entry is 02 00 04 00 FE FF 00 00.
  std::string acl;
  const auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) acl.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const auto put16 = [&](std::uint16_t v) {
    acl.push_back(static_cast<char>(v & 0xFF));
    acl.push_back(static_cast<char>(v >> 8));
  };
  const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    put16(tag);
    put16(perm);
    put32(id);
  };
  // The id of the entries that name no particular user or group.
  constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
  put32(2);
  entry(0x01, 6, kUndefined);  // owner: read, write
  entry(0x02, 4, user);        // the user: read
  entry(0x04, 4, kUndefined);  // owning group: read
  entry(0x10, 4, kUndefined);  // mask: read
  entry(0x20, 4, kUndefined);  // others: read
  return acl;
}

}  // namespace

void SetReadAcl(const std::string& path, unsigned user) {
  SetAttribute(path, "system.posix_acl_access", ReadAclFor(user));
}

void SetDefaultAcl(const std::string& path, unsigned user) {
  SetAttribute(path, "system.posix_acl_default", ReadAclFor(user));
}

FileMetadata MetadataOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) throw std::runtime_error("lstat " + path);
  // Masking with 07777 keeps the permission bits and the set-user-ID, set-group-ID and sticky
  // bits, and drops the file type.
  FileMetadata metadata{st.st_uid, st.st_gid, static_cast<unsigned>(st.st_mode & 07777), {}};
  // The name list is read into a 64 KiB buffer. If llistxattr fails, the metadata is returned with
  // no attributes.
  std::string names(65536, '\0');
  const ssize_t size = llistxattr(path.c_str(), names.data(), names.size());
  if (size < 0) return metadata;
  names.resize(static_cast<std::size_t>(size));
  // The list is a run of zero-terminated names, and each step jumps past the next zero. For
  // example, "user.a\0user.b\0" gives names at 0 and 7, and then at = 14 ends the loop.
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const std::string name = names.c_str() + at;
    std::string value(65536, '\0');
    const ssize_t got = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    // An attribute that cannot be read is left out rather than stored with an empty value.
    if (got >= 0) metadata.attributes[name] = value.substr(0, static_cast<std::size_t>(got));
  }
  return metadata;
}

namespace {

void ChangeFlags(const std::string& path, int set, int clear) {
  // O_NONBLOCK keeps the open from blocking when path names a fifo.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open " + path);
  int flags = 0;
  // Through the comma operator, SETFLAGS runs only after GETFLAGS has succeeded. It gets the
  // current flags with `set` added and `clear` removed.
  const bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                  (flags = (flags | set) & ~clear, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  close(fd);
  if (!ok) throw std::runtime_error("file flags of " + path);
}

}  // namespace

void SetFileFlags(const std::string& path, int flags) { ChangeFlags(path, flags, 0); }
// Clears only the immutable and append-only flags and leaves every other flag as it was.
void ClearFileFlags(const std::string& path) {
  ChangeFlags(path, 0, FS_IMMUTABLE_FL | FS_APPEND_FL);
}

// The result of mknod is ignored, so without the right to make devices the folder simply has no
// "null" entry. The fifo and the socket still throw on failure.
void MakeSpecialFiles(const std::string& folder) {
  if (mkfifo((folder + "/fifo").c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
  MakeSocket(folder + "/socket");
  (void)mknod((folder + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3));
}
#endif

std::string PatternBytes(std::size_t size, std::uint32_t seed) {
  std::string out(size, '\0');
  // A seed of 0 starts the state at 1. Each byte is then the top eight bits of the next xorshift
  // state (shifts 13, 17, 5), so equal size and seed always give equal bytes.
  std::uint32_t x = seed * 2654435761u + 1u;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

#ifdef _WIN32
namespace {

std::wstring Wide(const std::string& utf8) { return Native(utf8).wstring(); }

// "sorvane_file_holder.exe" in the folder of the running test program.
std::wstring HolderProgram() {
  // GetModuleFileNameW returns how many characters it wrote, and the resize drops the unused
  // zeros.
  std::wstring self(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  self.resize(n);
  // When there is no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the bare
  // program name is used.
  return self.substr(0, self.find_last_of(L"\\/") + 1) + L"sorvane_file_holder.exe";
}

}  // namespace

FileHolder::FileHolder(const std::string& path) {
  // Both pipe ends are created inheritable so the child can take the write end as its standard
  // output. The read end is then made non-inheritable so only this process holds it.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throw std::runtime_error("pipe failed");
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  const std::wstring program = HolderProgram();
  std::wstring commandLine = L"\"" + program + L"\" \"" + Wide(path) + L"\"";
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
  // Closing this process's copy of the write end leaves the holder as the only writer. So ReadFile
  // returns instead of hanging when the holder exits without writing.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    throw std::runtime_error("cannot start the file holder");
  }
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  // The holder writes one line once the file is open, and nothing if it cannot open it.
  char buf[8] = {};
  DWORD n = 0;
  // Blocks until the holder writes "ready" or exits. A failed or empty read means it exited
  // without opening the file.
  const BOOL got = ::ReadFile(readEnd, buf, sizeof buf, &n, nullptr);
  CloseHandle(readEnd);
  if (!got || n == 0) {
    // The holder is ended and waited for before the throw, because the destructor does not run for
    // a constructor that throws.
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
    process_ = nullptr;
    throw std::runtime_error("holder could not open " + path);
  }
}

FileHolder::~FileHolder() {
  if (process_ != nullptr) {
    // Waiting after TerminateProcess means the holder's handle on the file is gone by the time the
    // destructor returns.
    TerminateProcess(process_, 0);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
  }
}
#else
FileHolder::FileHolder(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe's write end, and the child drops the read end.
  // Once this process closes its own write end, the read below ends when the shell exits.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // The shell opens the file as descriptor 3, says so, and becomes a sleep that inherits it.
  const char* script = "exec 3<\"$0\" || exit 1; echo ready; exec sleep 1000";
  // The path is passed as $0, apart from the script text, so the path needs no quoting inside the
  // script.
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script),
                  const_cast<char*>(path.c_str()), nullptr};
  const int rc = posix_spawn(&pid_, "/bin/sh", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    throw std::runtime_error("spawn failed");
  }
  char buf[8] = {};
  // "ready\n" is 6 bytes, within the 8 read. If the shell exits at "exit 1", the only write end
  // closes and read returns 0.
  const ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  if (n <= 0) throw std::runtime_error("holder could not open " + path);
}

FileHolder::~FileHolder() {
  if (pid_ > 0) {
    // SIGKILL ends the sleep that holds descriptor 3, and waitpid reaps it so no zombie is left.
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}
#endif

}  // namespace sorvane::test
