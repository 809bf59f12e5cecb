#pragma once
// The program's command-line arguments on Windows, as UTF-8. The narrow argv of Windows is in
// the ANSI code page and loses every character outside it, so the arguments are taken from the
// wide command line instead.

#include <string>
#include <vector>

namespace sorvane::platform::win32 {

// The arguments after the program's name, split by the rules of CommandLineToArgvW; none when
// the command line cannot be split.
[[nodiscard]] std::vector<std::string> CommandLineArguments();

}  // namespace sorvane::platform::win32
