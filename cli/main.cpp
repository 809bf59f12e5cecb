// sorvane5-cli: protects files and folders in place from a terminal or a script, with the
// same logic, outcomes and texts as the dialog.

#include <clocale>
#include <string>
#include <vector>

#include "cli/run.h"

int main(int argc, char** argv) {
  // The system's error texts follow the user's locale.
  std::setlocale(LC_ALL, "");
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return static_cast<int>(sorvane::cli::Run(arguments));
}
