// sorvane5-cli: protects files and folders in place from a terminal or a script, with the
// same logic, outcomes and texts as the dialog.

#include <clocale>
#include <string>
#include <vector>

#ifdef _WIN32
// windows.h comes first: shellapi.h builds on its definitions.
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/win32/wide_text.h"
#endif

#include "cli/run.h"
#include "platform/native.h"

namespace {

#ifdef _WIN32
// The arguments as UTF-8, taken from the wide command line: the narrow argv of Windows is in
// the ANSI code page and loses every character outside it.
std::vector<std::string> ArgumentsAfterProgram(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(sorvane::platform::win32::Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

// The texts are UTF-8 and lines end in "\n" alone, on every platform: the console is told to
// show UTF-8, and the streams are binary so that a pipe gets the same bytes as on Linux.
void PrepareStreams() {
  SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}
#else
std::vector<std::string> ArgumentsAfterProgram(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void PrepareStreams() {}
#endif

}  // namespace

int main(int argc, char** argv) {
  // The system's error texts follow the user's locale.
  std::setlocale(LC_ALL, "");
  // A write over the file size limit fails like any other write; many open files are fine.
  sorvane::platform::PrepareProcessLimits();
  PrepareStreams();
  return static_cast<int>(sorvane::cli::Run(ArgumentsAfterProgram(argc, argv)));
}
