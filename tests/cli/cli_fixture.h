#pragma once
// What the tool's tests share: the password they protect with, and the tool run on a target
// with that password given in a file.

#include <string>

#include "cli_process.h"
#include "test_support.h"

namespace sorvane::test {

inline constexpr const char* kPassword = "abcd1234";

// A password file holding `password` and a line end, inside `dir`.
inline std::string PasswordFile(const TempDir& dir, const std::string& password,
                                const std::string& name = "password.txt") {
  const std::string path = dir / name;
  WriteFile(path, password + "\n");
  return path;
}

// Runs `command` on `target` with `password` read from a file in `dir`.
inline CliResult RunWith(const std::string& command, const std::string& target, const TempDir& dir,
                         const std::string& password = kPassword) {
  return RunCli({command, "--password-file", PasswordFile(dir, password), target});
}

}  // namespace sorvane::test
