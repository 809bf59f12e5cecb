// CheckOneFile: does a file begin with the password's check block? Reads at most 8 bytes and
// changes nothing.

#include <cstring>

#include "cipher/keystream.h"
#include "files/io.h"
#include "files/protect.h"

namespace sorvane::files {

int CheckOneFile(platform::System& system, const std::string& path, const Password& password) {
  using platform::AccessMode;
  if (!system.Access(path, AccessMode::ReadWrite) && !system.Access(path, AccessMode::Read) &&
      !system.Access(path, AccessMode::Write)) {
    return 0;
  }
  platform::Result<platform::FileHandle> file = system.OpenRead(path);
  if (!file.ok()) return 0;
  const cipher::CheckBlockBytes block = cipher::CheckBlock(password.data());
  std::uint8_t head[cipher::kPasswordSize];
  const platform::Result<std::size_t> got = ReadFull(system, file.value, head, sizeof head);
  (void)system.Close(file.value);
  return got.ok() && got.value == sizeof head &&
                 std::memcmp(head, block.data(), sizeof head) == 0
             ? 1
             : 0;
}

}  // namespace sorvane::files
