// sorvane_file_holder.exe PATH: opens PATH for reading, letting others read and write it
// but not open it without sharing, says "ready" on standard output and waits until it is
// ended. The tests' FileHolder starts it to have a real second process hold a file open.
// It exits with 1, saying nothing, when PATH cannot be opened.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/command_line.h"
#include "platform/win32/wide_text.h"

int main() {
  const std::vector<std::string> arguments = sorvane::platform::win32::CommandLineArguments();
  if (arguments.size() != 1) return 2;
  const std::optional<std::wstring> path = sorvane::platform::win32::Widen(arguments[0]);
  if (!path) return 2;
  HANDLE file = CreateFileW(path->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready\n", 6, &written, nullptr);
  CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
  Sleep(INFINITE);
  return 0;
}
