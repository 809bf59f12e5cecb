#pragma once
// The tool's exit status for each result of the commands.

#include "cli/run.h"
#include "files/commands.h"

namespace sorvane::cli {

// encrypt and decrypt: done only when the command did all it was asked.
[[nodiscard]] ExitStatus StatusOf(files::CommandStatus status);
// check: done when protected with the password, failed when not, nothing to judge otherwise.
[[nodiscard]] ExitStatus StatusOf(files::Judgement judgement);

}  // namespace sorvane::cli
