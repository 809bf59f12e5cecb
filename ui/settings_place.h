#pragma once
// Where the settings file zqa.dat lives.
//
// A copy of the program run from a folder where the user may create files, and that is not
// an install location (the build folder, an unpacked archive, a memory stick), keeps zqa.dat
// beside itself, so that the remembered path travels with the copy. An installed copy keeps
// it in the user's own configuration folder instead, where it can be written and where
// every user has their own: an installed copy is one whose folder is an install location
// known at build time (the install prefix's bin folder), lies under a folder that the
// environment names as the home of installed programs (Program Files on Windows), or is a
// folder in which the user cannot create files.
//
//   POSIX: $XDG_CONFIG_HOME/sorvane5/zqa.dat, else $HOME/.config/sorvane5/zqa.dat
//   Win32: %APPDATA%\Sorvane５\zqa.dat
//
// What it does not do: it reads, writes and creates nothing; the caller creates `folders`
// (in order) before it writes the file.

#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"

namespace sorvane::ui {

// The conventions of one platform, as data so that either platform's rule can be tried.
struct SettingsRule {
  // Program folders that are install locations, compared exactly.
  std::vector<std::string> installFolders;
  // Environment variables naming folders whose whole tree holds installed programs;
  // compared without regard to ASCII case when the separator is a backslash.
  std::vector<std::string> installRootVariables;
  // Where the user's configuration folder is: the first variable that is set to an absolute
  // path, with the suffix appended ("" or "/.config").
  struct Base {
    std::string variable;
    std::string suffix;
  };
  std::vector<Base> configBases;
  // The program's own folder inside the configuration folder.
  std::string appFolder;
};

// The rules of the two platforms. A POSIX copy is installed in `installFolders` (the build
// names them); a Windows copy under any Program Files folder, the 64-bit one included as a
// 32-bit program sees it (ProgramW6432).
[[nodiscard]] SettingsRule PosixSettingsRule(std::vector<std::string> installFolders);
[[nodiscard]] SettingsRule WindowsSettingsRule();
// The rule of the platform the program was built for.
[[nodiscard]] SettingsRule NativeSettingsRule();

struct SettingsPlace {
  std::string file;
  // Folders to create, parents first, before the file is written; empty beside the program.
  std::vector<std::string> folders;
};

// The settings file of the running program. Nothing when the program's folder is unknown
// (its path holds no separator), or for an installed copy whose user has no configuration
// folder: the path is then neither read nor stored.
[[nodiscard]] std::optional<SettingsPlace> FindSettingsPlace(platform::System& system,
                                                             const SettingsRule& rule);

// The settings file's name.
inline constexpr const char* kSettingsFileName = "zqa.dat";

}  // namespace sorvane::ui
