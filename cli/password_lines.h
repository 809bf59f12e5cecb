#pragma once
// The parts of reading a password that do not depend on the system: cutting the first line
// out of a byte source, the message for a password file that cannot be read, and asking on a
// terminal once or twice. The POSIX and Win32 password sources supply the system calls.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cli/console_report.h"
#include "cli/password_input.h"
#include "resources/fill.h"
#include "resources/texts.h"

namespace sorvane::cli {

// More than any password can be; a longer line is cut here and is refused for its length.
inline constexpr std::size_t kLineLimit = 1024;

enum class ByteRead { kByte, kEnd, kError };

// Reads up to the first line end through `readByte` (ByteRead(char&)), one byte at a time so
// that nothing after the line is consumed, and drops a "\r" before the "\n". Gives nothing,
// and wipes what it had read, when `readByte` reports an error.
template <class ReadByte>
[[nodiscard]] std::optional<std::string> ReadFirstLineWith(ReadByte&& readByte) {
  std::string line;
  while (line.size() < kLineLimit) {
    char byte = 0;
    const ByteRead read = readByte(byte);
    if (read == ByteRead::kError) {
      WipeSecret(line);
      return std::nullopt;
    }
    if (read == ByteRead::kEnd || byte == '\n') break;
    line.push_back(byte);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The failure of a password file that cannot be opened or read, with the system's reason.
[[nodiscard]] inline PasswordInput UnreadablePasswordFile(const std::string& path,
                                                          const std::string& reason) {
  return PasswordInput::Failure(texts::Fill(texts::kCliPasswordFileUnreadable, "%s", {path}) +
                                " (" + reason + ")");
}

// The password of a file's first line. A leading UTF-8 byte-order mark, which Windows
// Notepad writes, is no part of it.
[[nodiscard]] inline PasswordInput PasswordOfFileLine(std::string line) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (line.starts_with(kByteOrderMark)) line.erase(0, kByteOrderMark.size());
  return PasswordInput::Success(std::move(line));
}

// Asks on the terminal through `prompt` (std::optional<std::string>(const char* text)): once,
// or twice and refused when the two lines differ. Every copy not handed back is wiped.
template <class Prompt>
[[nodiscard]] PasswordInput AskOnTerminal(Confirmation confirmation, Prompt&& prompt) {
  std::optional<std::string> first = prompt(texts::kCliPasswordPrompt);
  if (!first) return PasswordInput::Failure(texts::kCliPasswordUnreadable);
  if (confirmation == Confirmation::kOnce) return PasswordInput::Success(std::move(*first));

  std::optional<std::string> second = prompt(texts::kCliPasswordPromptAgain);
  const bool same = second && *second == *first;
  if (second) WipeSecret(*second);
  if (!same) {
    WipeSecret(*first);
    return PasswordInput::Failure(texts::kCliPasswordMismatch);
  }
  return PasswordInput::Success(std::move(*first));
}

// The first line of a source that is not a terminal.
template <class ReadByte>
[[nodiscard]] PasswordInput FirstLineOfInput(ReadByte&& readByte) {
  std::optional<std::string> line = ReadFirstLineWith(readByte);
  if (!line) return PasswordInput::Failure(texts::kCliPasswordUnreadable);
  return PasswordInput::Success(std::move(*line));
}

}  // namespace sorvane::cli
