// Fuzzes the settings file's INI rules: parse, assign, parse again, and the same through a
// real file with WriteProfileString and ReadProfileString.
//
// Input: section NUL key NUL value NUL text. Whatever the text, reading never fails or gives
// more than the value limit; an assignment that changes the text reads back as the value
// assigned, assigning it again changes nothing, and a key of another section is unchanged.

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/native.h"
#include "platform/profile.h"

namespace {

using namespace sorvane::platform;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The next piece up to a NUL, taken off `input`; nothing when there is no NUL left.
bool TakePiece(std::string_view& input, std::string_view& piece) {
  const std::size_t nul = input.find('\0');
  if (nul == std::string_view::npos) return false;
  piece = input.substr(0, nul);
  input.remove_prefix(nul + 1);
  return true;
}

std::string ReadAll(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), {}};
}

// One settings file in a folder of its own for the whole run, removed when the run ends.
// On tmpfs, so that the flushes of every write cost nothing.
char g_folder[] = "/dev/shm/profile-fuzz-XXXXXX";

const std::string& SettingsPath() {
  static const std::string path = [] {
    Require(mkdtemp(g_folder) != nullptr, "a scratch folder");
    std::atexit([] {
      (void)unlink((std::string(g_folder) + "/zqa.dat").c_str());
      (void)rmdir(g_folder);
    });
    return std::string(g_folder) + "/zqa.dat";
  }();
  return path;
}

// Whether the scratch folder holds nothing but the settings file.
bool OnlyTheSettingsFile() {
  DIR* folder = opendir(g_folder);
  Require(folder != nullptr, "the scratch folder lists");
  bool only = true;
  while (const dirent* entry = readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && name != "zqa.dat") only = false;
  }
  closedir(folder);
  return only;
}

void CheckFileRoundTrip(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value, const std::string& assigned) {
  static const std::unique_ptr<System> system = MakeNativeSystem();
  const std::string& path = SettingsPath();
  {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const bool written = WriteProfileString(*system, path, section, key, value);
  if (written) {
    Require(ReadAll(path) == assigned, "the file holds the assigned text");
    Require(ReadProfileString(*system, path, section, key, "") ==
                CutUtf8(value, ProfileValueLimit(*system)),
            "the file reads back the value");
  } else {
    Require(ReadAll(path) == text, "a refused write leaves the file as it was");
  }
  Require(OnlyTheSettingsFile(), "no temporary file is left");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view section, key, value;
  if (!TakePiece(input, section) || !TakePiece(input, key) || !TakePiece(input, value)) return 0;
  const std::string_view text = input;

  const std::string before = ProfileLookup(text, section, key, "");
  Require(before.size() <= kProfileValueLimit, "a read stays within the limit");
  const std::string other = ProfileLookup(text, "Other", "Key", "none");

  const std::string assigned = ProfileAssign(text, section, key, value);
  if (assigned != text) {
    Require(ProfileLookup(assigned, section, key, "") == CutUtf8(value, kProfileValueLimit),
            "an assigned value reads back");
    Require(ProfileAssign(assigned, section, key, value) == assigned,
            "assigning the same value again changes nothing");
    if (!SameIgnoringAsciiCase(section, "Other")) {
      Require(ProfileLookup(assigned, "Other", "Key", "none") == other,
              "another section's key is unchanged");
    }
  }
  CheckFileRoundTrip(text, section, key, value, assigned);
  return 0;
}
