#pragma once
// Where the tool's password comes from: a file named on the command line, a hidden prompt
// on the terminal, or the first line of standard input. Never from an argument.
//
// It returns the text as it was typed; whether it is 8 bytes of CP932 is the caller's
// check. It never shows, logs or keeps the password: the terminal's echo is off while it is
// typed, and the echo comes back on every way out, a signal that ends the program included.

#include <optional>
#include <string>
#include <utility>

namespace sorvane::cli {

enum class Confirmation { kOnce, kTwice };

struct PasswordInput {
  std::optional<std::string> password;  // nothing on failure
  std::string error;                    // the message, on failure

  [[nodiscard]] static PasswordInput Failure(std::string message) {
    return {std::nullopt, std::move(message)};
  }
  [[nodiscard]] static PasswordInput Success(std::string password) {
    return {std::move(password), {}};
  }
};

// The first line of the file, without its line end ("\n" or "\r\n").
[[nodiscard]] PasswordInput ReadPasswordFile(const std::string& path);

// From standard input: prompted without echo on a terminal (asked a second time with
// kTwice, and refused when the two differ), otherwise its first line.
[[nodiscard]] PasswordInput ReadPasswordFromInput(Confirmation confirmation);

}  // namespace sorvane::cli
