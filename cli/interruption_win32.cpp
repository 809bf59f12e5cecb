// WorkFileCleanup on Windows: a console control handler (Ctrl+C, Ctrl+Break, the console
// closing, log-off, shut-down) removes the noted work file before the program ends.
//
// The handler runs on a thread of its own while the command may still be writing the file;
// the System creates work files with FILE_SHARE_DELETE, so the delete succeeds and the file
// goes once the last handle to it closes.

#include <windows.h>

#include <array>
#include <cstring>

#include "cli/interruption.h"
#include "platform/win32/wide_text.h"

namespace sorvane::cli {

namespace {

// The noted path lives in static storage, written completely before the flag is raised.
std::array<wchar_t, 4096> g_workFile{};
volatile LONG g_workFileNoted = 0;
volatile LONG g_endLineOnEvent = 0;

BOOL WINAPI RemoveWorkFileAndEnd(DWORD) {
  if (InterlockedCompareExchange(&g_workFileNoted, 0, 0) != 0) {
    // A work file made read-only could not be deleted otherwise.
    SetFileAttributesW(g_workFile.data(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(g_workFile.data());
  }
  if (g_endLineOnEvent != 0) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "\n", 1, &written, nullptr);
  }
  return FALSE;  // the next handler (the default one) ends the program
}

bool StandardErrorIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace

WorkFileCleanup::WorkFileCleanup() {
  g_endLineOnEvent = StandardErrorIsConsole() ? 1 : 0;
  SetConsoleCtrlHandler(RemoveWorkFileAndEnd, TRUE);
}

WorkFileCleanup::~WorkFileCleanup() {
  SetConsoleCtrlHandler(RemoveWorkFileAndEnd, FALSE);
  InterlockedExchange(&g_workFileNoted, 0);
}

void WorkFileCleanup::Created(const std::string& path) {
  InterlockedExchange(&g_workFileNoted, 0);
  const std::optional<std::wstring> wide = platform::win32::Widen(path);
  // A name too long to note is left alone rather than cut into some other name.
  if (!wide || wide->size() >= g_workFile.size()) return;
  std::memcpy(g_workFile.data(), wide->c_str(), (wide->size() + 1) * sizeof(wchar_t));
  InterlockedExchange(&g_workFileNoted, 1);
}

void WorkFileCleanup::Settled(const std::string& path) {
  if (InterlockedCompareExchange(&g_workFileNoted, 0, 0) == 0) return;
  const std::optional<std::wstring> wide = platform::win32::Widen(path);
  if (wide && *wide == g_workFile.data()) InterlockedExchange(&g_workFileNoted, 0);
}

}  // namespace sorvane::cli
