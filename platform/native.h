#pragma once
// The System of the platform the program was built for.

#include <memory>

#include "platform/system.h"

namespace sorvane::platform {

[[nodiscard]] std::unique_ptr<System> MakeNativeSystem();

// Prepares the process for long work on many files, once at its start: a write beyond the
// file size limit fails with an error instead of ending the process (SIGXFSZ is ignored), a
// lease being broken does not end it either (SIGIO is ignored), and the soft limit of open
// files is raised to the hard limit (at most to 65536). Nothing to do on Win32. Before the
// first System is made.
void PrepareProcessLimits();

}  // namespace sorvane::platform
