#pragma once
// The look at a rewrite's guard (System::Unchanged) that the single-file operations and the
// replace queue both make before a work file may take its source's place.

#include <optional>
#include <string>

#include "files/failure.h"
#include "platform/system.h"

namespace sorvane::files {

// Nothing when `source` (named `path`) is as its guard noted it; otherwise the failure to
// report: another program opened or changed it (kChangedMeanwhile), or the look itself
// failed (kCannotRead, with the system's reason), which proves nothing either way and so
// never lets the work file in.
[[nodiscard]] inline std::optional<Failure> GuardFailure(platform::System& system,
                                                         platform::FileHandle source,
                                                         const platform::FileWatch& watch,
                                                         const std::string& path) {
  const platform::Result<bool> unchanged = system.Unchanged(source, watch);
  if (!unchanged.ok()) return Failure{path, FailureReason::kCannotRead, unchanged.error};
  if (!unchanged.value) return Failure{path, FailureReason::kChangedMeanwhile, 0};
  return std::nullopt;
}

}  // namespace sorvane::files
