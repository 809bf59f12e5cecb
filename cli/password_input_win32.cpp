// The password's sources on Windows: a file, a hidden prompt on the console (its echo mode
// switched off), or the first line of whatever else standard input is.

#include <windows.h>

#include <string>

#include "cli/password_input.h"
#include "cli/password_lines.h"
#include "platform/native.h"
#include "platform/win32/wide_text.h"

namespace sorvane::cli {

namespace {

// The console's input mode to put back when Ctrl+C or a closing console ends the program
// during a hidden prompt. The control handler runs on a thread of its own and reaches only
// static storage, hence these two.
HANDLE g_hiddenConsole = nullptr;
DWORD g_savedMode = 0;
volatile LONG g_echoIsOff = 0;

BOOL WINAPI RestoreConsoleAndEnd(DWORD) {
  if (InterlockedExchange(&g_echoIsOff, 0) != 0) {
    SetConsoleMode(g_hiddenConsole, g_savedMode);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "\n", 1, &written, nullptr);
  }
  return FALSE;  // the next handler (the default one) ends the program
}

std::string SystemMessage(DWORD error) {
  return platform::MakeNativeSystem()->ErrorText(static_cast<platform::ErrorCode>(error));
}

// One byte of `input`, for ReadFirstLineWith; GetLastError tells why on kError.
ByteRead ReadByte(HANDLE input, char& byte) {
  DWORD n = 0;
  if (!ReadFile(input, &byte, 1, &n, nullptr)) {
    // The writer closing its end of a pipe is the end of the input, not an error.
    return GetLastError() == ERROR_BROKEN_PIPE ? ByteRead::kEnd : ByteRead::kError;
  }
  return n == 0 ? ByteRead::kEnd : ByteRead::kByte;
}

// Turns the console's echo off for its lifetime, and puts it back also when a console
// event ends the program meanwhile.
class HiddenInput {
 public:
  explicit HiddenInput(HANDLE console) {
    if (!GetConsoleMode(console, &g_savedMode)) return;
    g_hiddenConsole = console;
    SetConsoleCtrlHandler(RestoreConsoleAndEnd, TRUE);
    InterlockedExchange(&g_echoIsOff, 1);
    if (!SetConsoleMode(console, g_savedMode & ~DWORD{ENABLE_ECHO_INPUT})) {
      InterlockedExchange(&g_echoIsOff, 0);
    }
    active_ = true;
  }
  ~HiddenInput() {
    if (!active_) return;
    if (InterlockedExchange(&g_echoIsOff, 0) != 0) SetConsoleMode(g_hiddenConsole, g_savedMode);
    SetConsoleCtrlHandler(RestoreConsoleAndEnd, FALSE);
  }
  HiddenInput(const HiddenInput&) = delete;
  HiddenInput& operator=(const HiddenInput&) = delete;

 private:
  bool active_ = false;
};

// One line typed at the console, read as UTF-16 so that any character typed arrives
// whatever the console's code page, and given as UTF-8.
std::optional<std::string> ReadConsoleLine(HANDLE console) {
  std::wstring line;
  while (line.size() < kLineLimit) {
    wchar_t c = 0;
    DWORD n = 0;
    if (!ReadConsoleW(console, &c, 1, &n, nullptr)) {
      SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
      return std::nullopt;
    }
    if (n == 0 || c == L'\n') break;
    line.push_back(c);
  }
  if (!line.empty() && line.back() == L'\r') line.pop_back();
  std::string utf8 = platform::win32::Narrow(line);
  SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
  return utf8;
}

std::optional<std::string> PromptHidden(HANDLE console, const char* prompt) {
  // The echo goes off before the prompt shows, so nothing typed at the prompt is ever echoed.
  HiddenInput hidden(console);
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  std::optional<std::string> line = ReadConsoleLine(console);
  // Without echo the Enter key does not move to the next line either.
  std::fputc('\n', stderr);
  std::fflush(stderr);
  return line;
}

}  // namespace

// Opened directly rather than through the System: the file may be a pipe, which the
// System's OpenRead refuses by design.
PasswordInput ReadPasswordFile(const std::string& path) {
  const std::optional<std::wstring> wide = platform::win32::Widen(path);
  HANDLE file = wide ? CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                     : INVALID_HANDLE_VALUE;
  if (file == INVALID_HANDLE_VALUE) {
    return UnreadablePasswordFile(path,
                                  SystemMessage(wide ? GetLastError() : DWORD{ERROR_INVALID_NAME}));
  }
  std::optional<std::string> line =
      ReadFirstLineWith([file](char& byte) { return ReadByte(file, byte); });
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!line) return UnreadablePasswordFile(path, SystemMessage(error));
  return PasswordOfFileLine(std::move(*line));
}

PasswordInput ReadPasswordFromInput(Confirmation confirmation) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
    return FirstLineOfInput([input](char& byte) { return ReadByte(input, byte); });
  }
  return AskOnTerminal(confirmation,
                       [input](const char* prompt) { return PromptHidden(input, prompt); });
}

}  // namespace sorvane::cli
