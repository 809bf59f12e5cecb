#pragma once
// The texts a front end shows for what the commands report: the size walk's refusal box and
// the result of a command. Shared by the dialog and the command-line tool, so both say the
// same thing for the same event.

#include <string>

#include "files/commands.h"
#include "files/host.h"
#include "platform/system.h"

namespace sorvane::ui {

// The refusal box's text: the name, a line break and why (the system's text for a file or
// folder that cannot be sized or listed), within the 255 bytes of the message buffer and
// never cut inside a character. For a file an encryption would certainly fail on, the reason
// is kept whole and a long name is cut instead.
[[nodiscard]] std::string SizingRefusalText(platform::System& system,
                                            const files::SizingRefusal& refusal);

// The result box's text of a protect or restore.
[[nodiscard]] std::string ResultText(files::CommandKind command,
                                     const files::CommandResult& result);

}  // namespace sorvane::ui
