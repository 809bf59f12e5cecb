/*
 * Splits the process's wide command line and returns each argument after the program's name as
 * UTF-8.
 */
#include "platform/win32/command_line.h"

#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

#include "platform/win32/wide_text.h"

namespace sorvane::platform::win32 {

std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** values = CommandLineToArgvW(GetCommandLineW(), &count);
  if (values == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Narrow(values[i]));
  // The array is freed only after every argument has been copied out of it.
  LocalFree(values);
  return arguments;
}

}  // namespace sorvane::platform::win32
