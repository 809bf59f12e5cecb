/*
 * Chooses where the settings file goes, using only the program's path, environment variables and a
 * writability check. It builds no files itself. FindSettingsPlace cuts the program's folder from
 * its path, and IsInstalled then tests it three ways: against the exact install folders, against
 * install roots named by environment variables, and by whether files can be created there. A
 * portable copy gets the file beside itself. An installed copy gets the first usable configuration
 * base, plus the list of folders the caller must create.
 */
#include "ui/settings_place.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace sorvane::ui {
namespace {

bool IsAbsolute(std::string_view path, char separator) {
  if (separator == '/') return !path.empty() && path.front() == '/';
  // A drive's root ("C:\") or a network share ("\\server\share").
  const auto slash = [](char c) { return c == '\\' || c == '/'; };
  // A drive root such as "C:\" or "C:/" needs a letter, a colon and a slash.
  if (path.size() >= 3 && path[1] == ':' && slash(path[2])) return true;
  return path.size() >= 2 && slash(path[0]) && slash(path[1]);
}

bool SameText(std::string_view a, std::string_view b, bool ignoreCase) {
  const auto fold = [ignoreCase](char c) {
    // Goes through unsigned char so that bytes above 127 give std::tolower no negative value.
    return ignoreCase ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
  };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return fold(x) == fold(y); });
}

// Whether `folder` is `root` or lies inside it.
bool IsInside(std::string_view folder, std::string_view root, char separator) {
  const bool windows = separator == '\\';
  while (root.size() > 1 && (root.back() == '\\' || root.back() == '/')) root.remove_suffix(1);
  if (root.empty() || folder.size() < root.size()) return false;
  if (!SameText(folder.substr(0, root.size()), root, windows)) return false;
  // The boundary check keeps "C:\Program FilesX" out of "C:\Program Files", while "C:\Program
  // Files\app" is inside.
  return folder.size() == root.size() || folder[root.size()] == separator;
}

bool IsInstalled(platform::System& system, const SettingsRule& rule, const std::string& folder) {
  const char separator = system.Separator();
  if (std::find(rule.installFolders.begin(), rule.installFolders.end(), folder) !=
      rule.installFolders.end()) {
    return true;
  }
  for (const std::string& variable : rule.installRootVariables) {
    const std::optional<std::string> root = system.EnvironmentVariable(variable);
    // An unset or relative variable is skipped, so a strange environment value cannot mark every
    // folder installed.
    if (root && IsAbsolute(*root, separator) && IsInside(folder, *root, separator)) return true;
  }
  // The last test: a folder the user cannot create files in counts as installed.
  return !system.CanCreateIn(folder);
}

}  // namespace

SettingsRule PosixSettingsRule(std::vector<std::string> installFolders) {
  // The bases are tried in order: XDG_CONFIG_HOME as it stands, then HOME with "/.config"
  // appended.
  return {
      std::move(installFolders), {}, {{"XDG_CONFIG_HOME", ""}, {"HOME", "/.config"}}, "sorvane5"};
}

SettingsRule WindowsSettingsRule() {
  return {
      {}, {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}, {{"APPDATA", ""}}, "Sorvane５"};
}

SettingsRule NativeSettingsRule() {
#ifdef _WIN32
  return WindowsSettingsRule();
#else
  // The bin folders of `cmake --install` and of the package, set by the build.
  std::vector<std::string> installFolders;
  for (const char* folder : {SORVANE_INSTALL_BINDIR, SORVANE_PACKAGE_BINDIR}) {
    // A build that leaves either folder empty contributes nothing, so an empty string never
    // matches.
    if (*folder != '\0') installFolders.emplace_back(folder);
  }
  return PosixSettingsRule(std::move(installFolders));
#endif
}

std::optional<SettingsPlace> FindSettingsPlace(platform::System& system, const SettingsRule& rule) {
  const char separator = system.Separator();
  const std::string program = system.ProgramPath();
  // "/opt/s/bin/sorvane" gives the folder "/opt/s/bin". A bare name with no separator gives
  // nothing.
  const std::size_t cut = program.rfind(separator);
  if (cut == std::string::npos) return std::nullopt;
  const std::string folder = program.substr(0, cut);

  if (!IsInstalled(system, rule, folder))
    return SettingsPlace{folder + separator + kSettingsFileName, {}};

  for (const SettingsRule::Base& base : rule.configBases) {
    std::optional<std::string> value = system.EnvironmentVariable(base.variable);
    // A missing or relative value passes to the next base.
    if (!value || !IsAbsolute(*value, separator)) continue;
    std::string config = *value + base.suffix;
    std::string own = config + separator + rule.appFolder;
    std::string file = own + separator + kSettingsFileName;
    // The first usable base wins. Its folders are listed parents first: the configuration folder,
    // then the app's own.
    return SettingsPlace{std::move(file), {std::move(config), std::move(own)}};
  }
  return std::nullopt;
}

}  // namespace sorvane::ui
