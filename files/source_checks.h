#pragma once
// The two questions every single-file operation asks of its source before it changes anything:
// may it be opened at all (and with what permission the work file is made), and does it begin
// with the password's check block. Shared by the rewrites and by the read-only check, so that
// "protected with this password" means the same to both.

#include <optional>
#include <string>

#include "files/protect.h"
#include "platform/system.h"

namespace sorvane::files {

// The work file's permission by the access test on the source: read and write, else read
// only, else write only. When no test passes (the source is not to be touched), the error
// of the last test: the system's reason, such as a file that is gone or one it denies.
[[nodiscard]] platform::Result<platform::Permission> ChoosePermission(platform::System& system,
                                                                      const std::string& path);

enum class HeadMatch {
  kMatches,     // the first bytes are the password's check block
  kDiffers,     // shorter than a check block, or other bytes
  kUnreadable,  // the read failed: no verdict on the password
};

// What the first bytes of a source say: the match, and for kUnreadable the read's error code.
struct HeadRead {
  HeadMatch match = HeadMatch::kUnreadable;
  platform::ErrorCode error = 0;
};

// Reads the first bytes of an open source (the file position must be at its start) and
// compares them with the password's check block. Leaves the position after them.
[[nodiscard]] HeadRead ReadHead(platform::System& system, platform::FileHandle source,
                                const Password& password);

}  // namespace sorvane::files
