// ChoosePermission and ReadHead, the checks every single-file operation makes first, and
// CheckOneFile, which makes only those: does a file begin with the password's check block?
// It reads at most 8 bytes and changes nothing.

#include <cstring>
#include <utility>

#include "cipher/keystream.h"
#include "files/io.h"
#include "files/protect.h"
#include "files/source_checks.h"

namespace sorvane::files {

using platform::AccessMode;
using platform::Permission;

platform::Result<Permission> ChoosePermission(platform::System& system, const std::string& path) {
  platform::ErrorCode error = 0;
  for (const auto& [mode, permission] :
       {std::pair{AccessMode::ReadWrite, Permission::OwnerReadWrite},
        std::pair{AccessMode::Read, Permission::OwnerRead},
        std::pair{AccessMode::Write, Permission::OwnerWrite}}) {
    error = system.CheckAccess(path, mode);
    if (error == 0) return {permission, 0};
  }
  return {Permission::OwnerReadWrite, error};
}

HeadRead ReadHead(platform::System& system, platform::FileHandle source, const Password& password) {
  const cipher::CheckBlockBytes block = cipher::CheckBlock(password.data());
  std::uint8_t head[cipher::kPasswordSize];
  const platform::Result<std::size_t> got = ReadFull(system, source, head, sizeof head);
  if (!got.ok()) return {HeadMatch::kUnreadable, got.error};
  const bool matches =
      got.value == sizeof head && std::memcmp(head, block.data(), sizeof head) == 0;
  return {matches ? HeadMatch::kMatches : HeadMatch::kDiffers, 0};
}

int CheckOneFile(platform::System& system, const std::string& path, const Password& password) {
  if (!ChoosePermission(system, path).ok()) return 0;
  platform::Result<platform::FileHandle> file = system.OpenRead(path);
  if (!file.ok()) return 0;
  const HeadRead head = ReadHead(system, file.value, password);
  (void)system.Close(file.value);
  return head.match == HeadMatch::kMatches ? 1 : 0;
}

}  // namespace sorvane::files
