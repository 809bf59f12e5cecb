// ChoosePermission and ReadHead, the checks every single-file operation makes first, and
// CheckOneFile, which makes only those: does a file begin with the password's check block?
// It reads at most 8 bytes and changes nothing.

#include <cstring>

#include "cipher/keystream.h"
#include "files/io.h"
#include "files/protect.h"
#include "files/source_checks.h"

namespace sorvane::files {

using platform::AccessMode;
using platform::Permission;

std::optional<Permission> ChoosePermission(platform::System& system, const std::string& path) {
  if (system.Access(path, AccessMode::ReadWrite)) return Permission::OwnerReadWrite;
  if (system.Access(path, AccessMode::Read)) return Permission::OwnerRead;
  if (system.Access(path, AccessMode::Write)) return Permission::OwnerWrite;
  return std::nullopt;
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
  if (!ChoosePermission(system, path)) return 0;
  platform::Result<platform::FileHandle> file = system.OpenRead(path);
  if (!file.ok()) return 0;
  const HeadRead head = ReadHead(system, file.value, password);
  (void)system.Close(file.value);
  return head.match == HeadMatch::kMatches ? 1 : 0;
}

}  // namespace sorvane::files
