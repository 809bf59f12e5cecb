// sorvane_file_holder.exe PATH: opens PATH for reading, letting others read and write it
// but not open it without sharing, says "ready" on standard output and waits until it is
// ended. The tests' FileHolder starts it to have a real second process hold a file open.
// It exits with 1, saying nothing, when PATH cannot be opened.

#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 2) return 2;
  HANDLE file = CreateFileW(arguments[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready\n", 6, &written, nullptr);
  CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
  Sleep(INFINITE);
  return 0;
}
