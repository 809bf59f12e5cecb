// WorkFileCleanup on Windows: a console control handler (Ctrl+C, Ctrl+Break, the console
// closing, log-off, shut-down) removes the noted work files before the program ends.
//
// The handler runs on a thread of its own while the command may still be writing a file;
// the System creates work files with FILE_SHARE_DELETE, so the delete succeeds and the file
// goes once the last handle to it closes.

#include <windows.h>

#include <optional>
#include <string>

#include "cli/interruption.h"
#include "cli/noted_files.h"
#include "files/replace_queue.h"
#include "platform/win32/wide_text.h"

namespace sorvane::cli {

namespace {

static_assert(WorkFileCleanup::kMaxNoted >= 2 * files::ReplaceQueue::kMaxWorkFiles);

constinit NotedFiles<wchar_t, WorkFileCleanup::kMaxNoted> g_workFiles;
volatile LONG g_endLineOnEvent = 0;

// Held while a work file is created and noted, and by the handler while it removes files:
// the handler, on a thread of its own, never runs between a creation and its note.
SRWLOCK g_creation = SRWLOCK_INIT;

BOOL WINAPI RemoveWorkFilesAndEnd(DWORD) {
  AcquireSRWLockExclusive(&g_creation);
  g_workFiles.ForEach([](const wchar_t* path) {
    // A work file made read-only could not be deleted otherwise.
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path);
  });
  // The lock stays held: no new work file is to be created while the program ends.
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
  SetConsoleCtrlHandler(RemoveWorkFilesAndEnd, TRUE);
}

WorkFileCleanup::~WorkFileCleanup() {
  SetConsoleCtrlHandler(RemoveWorkFilesAndEnd, FALSE);
  g_workFiles.ForgetAll();
}

void WorkFileCleanup::CreationHold::Hold() {
  if (held_) return;
  AcquireSRWLockExclusive(&g_creation);
  held_ = true;
}

void WorkFileCleanup::CreationHold::Release() {
  if (!held_) return;
  held_ = false;
  ReleaseSRWLockExclusive(&g_creation);
}

void WorkFileCleanup::Created(const std::string& path) {
  const std::optional<std::wstring> wide = platform::win32::Widen(path);
  if (wide) g_workFiles.Note(*wide);
}

void WorkFileCleanup::Settled(const std::string& path) {
  const std::optional<std::wstring> wide = platform::win32::Widen(path);
  if (wide) g_workFiles.Forget(*wide);
}

}  // namespace sorvane::cli
