#include "platform/profile.h"

#include <cerrno>
#include <optional>
#include <random>
#include <vector>

#include "platform/codepage.h"
#include "platform/io.h"

namespace sorvane::platform {

namespace {

// A settings file larger than this is not read: it is not one this program wrote, and a
// write would have to drop what could not be read.
constexpr std::size_t kProfileFileLimit = 1 << 20;

bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlankChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankChar(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool IsQuoted(std::string_view s) { return s.size() >= 2 && s.front() == '"' && s.back() == '"'; }

// One line of INI text: its content [begin, end) without the line break, and where the next
// line starts (after "\n" or "\r\n"; the text's end for a last line without a break).
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t newline = text.find('\n', begin);
    Line line{begin, newline == std::string_view::npos ? text.size() : newline, 0};
    line.next = newline == std::string_view::npos ? text.size() : newline + 1;
    if (line.end > line.begin && text[line.end - 1] == '\r') --line.end;
    lines.push_back(line);
    begin = line.next;
  }
  return lines;
}

// The file's own line break: that of its first line, or "\r\n" when it has none.
std::string_view LineBreakOf(std::string_view text) {
  const std::size_t newline = text.find('\n');
  if (newline == std::string_view::npos) return "\r\n";
  return newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

// What ends a text's last line when it has no line break: a lone "\r" (which the lines do
// not count as a break, and drop from the line's end) only needs its "\n"; anything else
// the file's own break. Another "\r" there would become part of that line.
std::string_view BreakAfterLastLine(std::string_view text, std::string_view lineBreak) {
  return !text.empty() && text.back() == '\r' ? "\n" : lineBreak;
}

enum class LineKind { kBlank, kComment, kSection, kEntry, kOther };

// What one line holds. A section line is '[' name ']' (the name trimmed); an entry line is
// key '=' value (both trimmed). Comments start with ';'.
struct ParsedLine {
  LineKind kind = LineKind::kBlank;
  std::string_view name;   // section name or key
  std::string_view value;  // entry value, quotes still on
  std::size_t equals = 0;  // offset of '=' in the text, for an entry
};

ParsedLine ParseLine(std::string_view text, const Line& line) {
  const std::string_view content = text.substr(line.begin, line.end - line.begin);
  const std::string_view trimmed = Trim(content);
  ParsedLine parsed;
  if (trimmed.empty()) return parsed;
  if (trimmed.front() == ';') {
    parsed.kind = LineKind::kComment;
  } else if (trimmed.front() == '[') {
    parsed.kind = LineKind::kSection;
    const std::string_view inner = trimmed.substr(1);
    parsed.name = Trim(inner.substr(0, inner.find(']')));
  } else if (const std::size_t equals = content.find('='); equals != std::string_view::npos) {
    parsed.kind = LineKind::kEntry;
    parsed.name = Trim(content.substr(0, equals));
    parsed.value = Trim(content.substr(equals + 1));
    parsed.equals = line.begin + equals;
  } else {
    parsed.kind = LineKind::kOther;
  }
  return parsed;
}

// Where a section and a key were found in the text.
struct Position {
  std::optional<std::size_t> sectionLine;  // the first section of that name
  std::size_t sectionLastLine = 0;         // its last line that is not blank
  std::optional<std::size_t> entryLine;    // the first entry of the key in such a section
  ParsedLine entry;
};

Position Find(std::string_view text, const std::vector<Line>& lines, std::string_view section,
              std::string_view key) {
  Position found;
  bool inSection = false;
  bool inFirstSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ParsedLine parsed = ParseLine(text, lines[i]);
    if (parsed.kind == LineKind::kSection) {
      inSection = SameNameIgnoringCase(parsed.name, section);
      inFirstSection = inSection && !found.sectionLine;
      if (inFirstSection) found.sectionLine = i;
    }
    if (inFirstSection && parsed.kind != LineKind::kBlank) found.sectionLastLine = i;
    if (inSection && parsed.kind == LineKind::kEntry && SameNameIgnoringCase(parsed.name, key)) {
      found.entryLine = i;
      found.entry = parsed;
      return found;
    }
  }
  return found;
}

// Names and values that the INI text can hold without changing its structure: no line
// break or NUL anywhere, names neither empty nor with blanks at their ends, no ']' in a
// section name, no '=' in a key, and no key that would read as a comment or a section.
bool IsStorable(std::string_view section, std::string_view key, std::string_view value) {
  const auto hasBreak = [](std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
  };
  if (hasBreak(section) || hasBreak(key) || hasBreak(value)) return false;
  if (section.empty() || key.empty() || Trim(section) != section || Trim(key) != key) return false;
  if (section.find(']') != std::string_view::npos) return false;
  return key.find('=') == std::string_view::npos && key.front() != ';' && key.front() != '[';
}

// The value as written after '=': in quotes when reading it back would otherwise trim its
// blanks or take off quotes of its own.
std::string EncodeValue(std::string_view value) {
  if (Trim(value) != value || IsQuoted(value)) return "\"" + std::string(value) + "\"";
  return std::string(value);
}

bool IsMissingFileError(ErrorCode error) {
#ifdef _WIN32
  return error == 2 || error == 3;  // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
#else
  return error == ENOENT;
#endif
}

enum class FileState { kRead, kMissing, kUnreadable };

// The whole text of an open file, up to the size limit: kRead or kUnreadable.
FileState ReadAll(System& system, FileHandle file, std::string& text) {
  text.clear();
  char buffer[4096];
  for (;;) {
    const Result<std::size_t> got = system.Read(file, buffer, sizeof buffer);
    if (!got.ok() || text.size() + got.value > kProfileFileLimit) return FileState::kUnreadable;
    if (got.value == 0) return FileState::kRead;
    text.append(buffer, got.value);
  }
}

// An open settings file, closed when it goes; read only, so nothing of ours is lost if the
// close fails.
struct OpenFile {
  OpenFile(System& owner, FileHandle opened) : system(owner), file(opened) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { Close(); }
  void Close() {
    if (file != kNoFile) (void)system.Close(file);
    file = kNoFile;
  }
  System& system;
  FileHandle file;
};

FileState ReadWholeFile(System& system, const std::string& path, std::string& text) {
  const Result<FileHandle> opened = system.OpenRead(path);
  if (!opened.ok()) {
    return IsMissingFileError(opened.error) ? FileState::kMissing : FileState::kUnreadable;
  }
  const OpenFile file{system, opened.value};
  return ReadAll(system, file.file, text);
}

// A temporary file beside `path`, created exclusively under the path's name, a dot and
// random letters, so it never takes the name of a file the user has.
struct Temporary {
  std::string path;
  FileHandle file = kNoFile;
};
std::optional<Temporary> CreateTemporaryBeside(System& system, const std::string& path) {
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  constexpr int kAttempts = 16;
  constexpr int kRandomLetters = 8;
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = path + ".";
    for (int i = 0; i < kRandomLetters; ++i) name += kLetters[pick(device)];
    const Result<FileHandle> created = system.CreateExclusive(name, Permission::OwnerReadWrite);
    if (created.ok()) return Temporary{std::move(name), created.value};
    if (!NamesExistingFile(created.error)) return std::nullopt;
  }
  return std::nullopt;
}

// Puts `text` in place of the file through a flushed temporary file beside it, so that the
// file is at every moment either the old one or the new one, whole. `old`, when the file
// exists, is the old file open with its status: the new one takes its owner, group,
// permissions and extended attributes from there, and it is closed before the rename (Win32
// will not replace an open file).
bool ReplaceFileText(System& system, const std::string& path, std::string_view text, OpenFile& old,
                     const SourceStatus& status) {
  const std::optional<Temporary> temporary = CreateTemporaryBeside(system, path);
  if (!temporary) return false;
  bool ok =
      old.file == kNoFile ||
      system.TakeOverMetadata(old.file, status, temporary->file, Permission::OwnerReadWrite).ok();
  old.Close();
  ok = ok &&
       WriteAll(system, temporary->file, reinterpret_cast<const std::uint8_t*>(text.data()),
                text.size()) == 0 &&
       system.FlushData(temporary->file) == 0;
  ok = system.Close(temporary->file) == 0 && ok;
  ok = ok && system.Replace(temporary->path, path) == 0;
  if (!ok) {
    (void)system.Remove(temporary->path);
    return false;
  }
  // After the rename the new text is in place; false here says it may not survive a power
  // cut, as the folder's new entry was not made durable.
  return system.FlushFolderOf(path) == 0;
}

// The value of the key as the text holds it, without quotes of its own; nothing when the
// section or the key is missing.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key) {
  const Position found = Find(text, SplitLines(text), Trim(section), Trim(key));
  if (!found.entryLine) return std::nullopt;
  std::string_view value = found.entry.value;
  if (IsQuoted(value)) value = value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::size_t ProfileValueLimit(const System& system) {
#ifdef _WIN32
  (void)system;
  return kProfileValueLimit;
#else
  return system.PathLimit() - 1;
#endif
}

std::string ProfileLookup(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view fallback) {
  return std::string(CutUtf8(FindValue(text, section, key).value_or(fallback), kProfileValueLimit));
}

// Names or a value that the text cannot hold (see IsStorable) leave it unchanged.
std::string ProfileAssign(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value) {
  if (!IsStorable(section, key, value)) return std::string(text);
  const std::vector<Line> lines = SplitLines(text);
  const Position found = Find(text, lines, section, key);
  const std::string_view lineBreak = LineBreakOf(text);
  std::string out(text);
  if (found.entryLine) {
    // The key keeps its spelling and indentation; only what follows '=' changes.
    const Line& line = lines[*found.entryLine];
    out.replace(found.entry.equals + 1, line.end - found.entry.equals - 1, EncodeValue(value));
    return out;
  }
  const std::string entry = std::string(key) + "=" + EncodeValue(value);
  if (found.sectionLine) {
    const Line& last = lines[found.sectionLastLine];
    // The section's last line may end the text without a line break (a lone "\r" is no
    // break either): the new entry then needs one before it.
    if (last.next == text.size() && text.back() != '\n') {
      out.insert(last.next, std::string(BreakAfterLastLine(text, lineBreak)) + entry);
    } else {
      out.insert(last.next, entry + std::string(lineBreak));
    }
    return out;
  }
  if (!out.empty() && out.back() != '\n') out += BreakAfterLastLine(out, lineBreak);
  out += "[" + std::string(section) + "]" + std::string(lineBreak) + entry + std::string(lineBreak);
  return out;
}

std::string ReadProfileString(System& system, const std::string& file, std::string_view section,
                              std::string_view key, std::string_view fallback) {
  const std::size_t limit = ProfileValueLimit(system);
  std::string text;
  if (ReadWholeFile(system, file, text) == FileState::kRead) {
    if (const std::optional<std::string_view> value = FindValue(text, section, key)) {
      if (std::optional<std::string> path = SettingsTextToPath(CutSettingsText(*value, limit))) {
        return std::move(*path);
      }
    }
  }
  return std::string(CutUtf8(fallback, limit));
}

bool WriteProfileString(System& system, const std::string& file, std::string_view section,
                        std::string_view key, std::string_view value) {
  // A path with no form in the file's encoding is not stored in another one.
  const std::optional<std::string> stored = PathToSettingsText(value);
  if (!stored || !IsStorable(section, key, *stored)) return false;
  // A link (a dotfile manager's, say) stays a link: its target is what gets rewritten.
  const Result<std::string> target = system.LinkTarget(file);
  if (!target.ok()) return false;
  // The file is looked up once, by this open; what it tells (its permission bits, owner and
  // group) serves the read-only test and the new file. The access test alone asks the path
  // again, for the user's own right, which the bits cannot tell where access lists exist.
  std::string text;
  SourceStatus status;
  const Result<FileHandle> opened = system.OpenSource(target.value, status);
  OpenFile old{system, opened.ok() ? opened.value : kNoFile};
  if (!opened.ok()) {
    if (!IsMissingFileError(opened.error)) return false;  // writing would drop what it holds
  } else {
    if (ReadAll(system, old.file, text) != FileState::kRead) return false;
    // A settings file made read-only keeps its content, as the Win32 functions do; the
    // permission bits tell it even where the access test passes everything (root).
    if ((status.mode & 0222u) == 0 || !system.Access(target.value, AccessMode::Write)) {
      return false;
    }
  }
  const std::string updated = ProfileAssign(text, section, key, *stored);
  if (updated == text) return true;  // already holds the value
  return ReplaceFileText(system, target.value, updated, old, status);
}

}  // namespace sorvane::platform
