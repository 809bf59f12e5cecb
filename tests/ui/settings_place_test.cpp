// Where the settings file lives: beside a copy run from a writable, non-install folder; in
// the user's configuration folder for an installed copy. Both platforms' rules, as the
// program has them, are tried here, with the environment and the folder's writability set
// through the fault system.

#include "ui/settings_place.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "faulty_system.h"
#include "platform/native.h"

namespace sorvane::ui {
namespace {

// Which platform's rule a case tries; the POSIX one with /usr/bin as its install folder.
enum class Rule { kLinux, kWindows };

// The Windows rule is built with no arguments, while the POSIX rule gets /usr/bin as its only
// install folder. Only a program directly in /usr/bin counts as installed: in
// BinFolderIsComparedExactly, /usr/bin/sub/sorvane5 keeps its file beside itself at
// /usr/bin/sub/zqa.dat.
SettingsRule RuleOf(Rule rule) {
  return rule == Rule::kWindows ? WindowsSettingsRule() : PosixSettingsRule({"/usr/bin"});
}

// Whether the fault system lets files be created in the program's folder. kReadOnly sends either
// rule to the user's configuration folder, as in UnwritableFolderUsesHomeConfigWithoutXdg and
// WindowsUnwritableFolder.
enum class Folder { kWritable, kReadOnly };

// One placement scenario. The program path, the rule, the folder's writability and the environment
// go in; the settings file and the folders to make are what FindSettingsPlace must return.
struct Case {
  const char* name;
  Rule rule;
  std::string program;
  Folder folder;
  // Applied after every variable the rule reads has been cleared. std::nullopt leaves a variable
  // unset, while any string value, even an empty one, sets it.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  std::optional<std::string> file;  // the settings file, nothing when there is none
  // The folders the place asks to have made, parent before child, e.g. /home/u/.cfg then
  // /home/u/.cfg/sorvane5. Every case that keeps the file beside the program expects this to be
  // empty.
  std::vector<std::string> folders;
};

// The program folders are made up: whether the user may write one is set for each case.
const std::vector<Case> kCases = {
    {.name = "PortableCopyKeepsItBesideItself",
     .rule = Rule::kLinux,
     .program = "/opt/x/sorvane5",
     .folder = Folder::kWritable,
     .environment = {{"XDG_CONFIG_HOME", "/home/u/.cfg"}},
     .file = "/opt/x/zqa.dat",
     .folders = {}},
    {.name = "InstallBinFolderUsesXdgConfigHome",
     .rule = Rule::kLinux,
     .program = "/usr/bin/sorvane5",
     .folder = Folder::kWritable,
     .environment = {{"XDG_CONFIG_HOME", "/home/u/.cfg"}, {"HOME", "/home/u"}},
     .file = "/home/u/.cfg/sorvane5/zqa.dat",
     .folders = {"/home/u/.cfg", "/home/u/.cfg/sorvane5"}},
    {.name = "UnwritableFolderUsesHomeConfigWithoutXdg",
     .rule = Rule::kLinux,
     .program = "/srv/apps/sorvane5",
     .folder = Folder::kReadOnly,
     .environment = {{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", "/home/u"}},
     .file = "/home/u/.config/sorvane5/zqa.dat",
     .folders = {"/home/u/.config", "/home/u/.config/sorvane5"}},
    {.name = "RelativeOrEmptyXdgConfigHomeIsIgnored",
     .rule = Rule::kLinux,
     .program = "/usr/bin/sorvane5",
     .folder = Folder::kWritable,
     .environment = {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/root"}},
     .file = "/root/.config/sorvane5/zqa.dat",
     .folders = {"/root/.config", "/root/.config/sorvane5"}},
    {.name = "InstalledWithoutHomeHasNone",
     .rule = Rule::kLinux,
     .program = "/usr/bin/sorvane5",
     .folder = Folder::kWritable,
     .environment = {{"XDG_CONFIG_HOME", ""}, {"HOME", std::nullopt}},
     .file = std::nullopt,
     .folders = {}},
    {.name = "BinFolderIsComparedExactly",
     .rule = Rule::kLinux,
     .program = "/usr/bin/sub/sorvane5",
     .folder = Folder::kWritable,
     .environment = {},
     .file = "/usr/bin/sub/zqa.dat",
     .folders = {}},
    {.name = "NoSeparatorHasNone",
     .rule = Rule::kLinux,
     .program = "sorvane5",
     .folder = Folder::kWritable,
     .environment = {},
     .file = std::nullopt,
     .folders = {}},
    {.name = "WindowsUnderProgramFilesAnyCase",
     .rule = Rule::kWindows,
     .program = "C:\\PROGRAM FILES\\Sorvane５\\Sorvane５.exe",
     .folder = Folder::kWritable,
     .environment = {{"ProgramFiles", "C:\\Program Files\\"},
                     {"APPDATA", "C:\\users\\u\\AppData\\Roaming"}},
     .file = "C:\\users\\u\\AppData\\Roaming\\Sorvane５\\zqa.dat",
     .folders = {"C:\\users\\u\\AppData\\Roaming", "C:\\users\\u\\AppData\\Roaming\\Sorvane５"}},
    {.name = "WindowsUnderProgramW6432",
     .rule = Rule::kWindows,
     .program = "C:\\Program Files\\Sorvane５\\Sorvane５.exe",
     .folder = Folder::kWritable,
     .environment = {{"ProgramFiles", "C:\\Program Files (x86)"},
                     {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
                     {"ProgramW6432", "C:\\Program Files"},
                     {"APPDATA", "C:\\Users\\u\\AppData\\Roaming"}},
     .file = "C:\\Users\\u\\AppData\\Roaming\\Sorvane５\\zqa.dat",
     .folders = {"C:\\Users\\u\\AppData\\Roaming", "C:\\Users\\u\\AppData\\Roaming\\Sorvane５"}},
    {.name = "WindowsNameThatOnlyStartsLikeProgramFiles",
     .rule = Rule::kWindows,
     .program = "C:\\Program Files2\\Sorvane５.exe",
     .folder = Folder::kWritable,
     .environment = {{"ProgramFiles", "C:\\Program Files"}, {"ProgramFiles(x86)", std::nullopt}},
     .file = "C:\\Program Files2\\zqa.dat",
     .folders = {}},
    {.name = "WindowsUnwritableFolder",
     .rule = Rule::kWindows,
     .program = "D:\\tools\\Sorvane５.exe",
     .folder = Folder::kReadOnly,
     .environment = {{"ProgramFiles", "C:\\Program Files"},
                     {"APPDATA", "C:\\Users\\u\\AppData\\Roaming"}},
     .file = "C:\\Users\\u\\AppData\\Roaming\\Sorvane５\\zqa.dat",
     .folders = {"C:\\Users\\u\\AppData\\Roaming", "C:\\Users\\u\\AppData\\Roaming\\Sorvane５"}},
    {.name = "WindowsMemoryStickKeepsItBesideItself",
     .rule = Rule::kWindows,
     .program = "E:\\Sorvane５.exe",
     .folder = Folder::kWritable,
     .environment = {{"ProgramFiles", "C:\\Program Files"}},
     .file = "E:\\zqa.dat",
     .folders = {}},
};

class SettingsPlaceTest : public ::testing::TestWithParam<Case> {};

// Builds a fault system around the native one, fixes the program path, separator, environment and
// writability, and then compares the place found with the case.
TEST_P(SettingsPlaceTest, FileAndFoldersToMake) {
  const Case& c = GetParam();
  // The fault system is given a reference to this object, so it is declared first. Locals are
  // destroyed in reverse order, so the native system outlives the wrapper.
  const std::unique_ptr<platform::System> native = platform::MakeNativeSystem();
  platform::FaultySystem system(*native);
  system.SetProgramPath(c.program);
  // The separator follows the rule rather than the host, so Windows paths such as C:\Program
  // Files2\Sorvane５.exe are split at backslashes when the test runs on Linux too.
  system.SetSeparator(c.rule == Rule::kWindows ? '\\' : '/');
  const SettingsRule rule = RuleOf(c.rule);
  // Every variable the rule reads is set, so the machine's own environment never leaks in.
  for (const std::string& name : rule.installRootVariables) {
    // Clearing must come before the case's own values. Done after them, it would wipe out values
    // such as HOME that the case sets.
    system.SetEnvironmentVariable(name, std::nullopt);
  }
  for (const SettingsRule::Base& base : rule.configBases) {
    system.SetEnvironmentVariable(base.variable, std::nullopt);
  }
  // Applied last, so a case's value overrides the clearing above.
  for (const auto& [name, value] : c.environment) system.SetEnvironmentVariable(name, value);
  system.SetCanCreateIn(c.folder == Folder::kWritable);

  // This returns nothing when the program path has no separator (NoSeparatorHasNone) or when an
  // installed copy has no usable configuration folder (InstalledWithoutHomeHasNone).
  const std::optional<SettingsPlace> place = FindSettingsPlace(system, rule);
  // A hard assertion, so that *c.file below is only read when both sides hold a value.
  ASSERT_EQ(place.has_value(), c.file.has_value());
  if (!place) return;
  EXPECT_EQ(place->file, *c.file);
  EXPECT_EQ(place->folders, c.folders);
}

// Each test is named after its case's name, so the names in kCases must be unique and valid
// test-name characters.
INSTANTIATE_TEST_SUITE_P(Rules, SettingsPlaceTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace sorvane::ui
