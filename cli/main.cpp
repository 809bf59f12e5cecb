// sorvane5-cli: protects files and folders in place from a terminal or a script, with the
// same logic, outcomes and texts as the dialog.

#include <clocale>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/win32/command_line.h"
#endif

#include "cli/run.h"
#include "platform/native.h"

namespace {

// The arguments after the program's name, as UTF-8. On Windows the narrow argv is in the ANSI
// code page and has lost what lies outside it, so they come from the wide command line there.
std::vector<std::string> ArgumentsAfterProgram([[maybe_unused]] int argc,
                                               [[maybe_unused]] char** argv) {
#ifdef _WIN32
  return sorvane::platform::win32::CommandLineArguments();
#else
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
}

#ifdef _WIN32
// The texts are UTF-8 and lines end in "\n" alone, on every platform: the console is told to
// show UTF-8, and the streams are binary so that a pipe gets the same bytes as on Linux.
void PrepareStreams() {
  SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}
#else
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
