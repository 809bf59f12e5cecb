/*
 * Turns the words after the program's name into a command, a path and options, or into a help,
 * version or usage-error request. The whole line is first scanned for --help and --version, so
 * these win even over words that would be errors. A single pass then sorts each word: options are
 * handled in place, and other words go to takeWord, the command first and then the path. Parsing
 * stops at the first error, whose message is a filled text.
 */
#include "cli/arguments.h"

#include <string_view>

#include "resources/fill.h"
#include "resources/texts.h"

namespace sorvane::cli {

namespace {

constexpr std::string_view kPasswordFileOption = "--password-file";

std::optional<Command> CommandNamed(std::string_view name) {
  if (name == "encrypt") return Command::kEncrypt;
  if (name == "decrypt") return Command::kDecrypt;
  if (name == "check") return Command::kCheck;
  return std::nullopt;
}

ParsedArguments UsageError(std::string message) {
  ParsedArguments parsed;
  parsed.request = Request::kUsageError;
  parsed.error = std::move(message);
  return parsed;
}

// An option that would put the password on the command line, in any spelling.
bool NamesPasswordItself(std::string_view option) {
  // When there is no '=', find gives npos and the whole option is kept. Example: "--password=x"
  // gives "--password".
  const std::string_view name = option.substr(0, option.find('='));
  return name == "--password" || name == "-p";
}

// True when --help or --version stands among the options (before any "--").
std::optional<Request> InformationRequest(const std::vector<std::string>& arguments) {
  std::optional<Request> found;
  for (const std::string& argument : arguments) {
    // Words after "--" are not options, so "-- --help" names a path rather than asking for help.
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") return Request::kHelp;
    // --version is only noted, so a later --help still wins. Example: "--version --help" gives
    // kHelp.
    if (argument == "--version" && !found) found = Request::kVersion;
  }
  return found;
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
  if (const std::optional<Request> information = InformationRequest(arguments)) {
    ParsedArguments parsed;
    parsed.request = *information;
    return parsed;
  }

  ParsedArguments parsed;
  parsed.request = Request::kRun;
  std::optional<Command> command;
  std::optional<std::string> path;
  bool optionsEnded = false;

  // Takes one word that is not an option: first the command, then the path.
  auto takeWord = [&](const std::string& word) -> std::optional<std::string> {
    // The first word that is not an option must name a command; anything else stops the parse.
    if (!command) {
      command = CommandNamed(word);
      if (!command) return texts::Fill(texts::kCliUnknownCommand, "%s", {word});
      return std::nullopt;
    }
    // A third plain word is refused.
    if (path) return texts::Fill(texts::kCliExtraArgument, "%s", {word});
    path = word;
    return std::nullopt;
  };

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" is one character long, so it counts as a word and can serve as a path.
    const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
    if (!isOption) {
      if (auto error = takeWord(argument)) return UsageError(*error);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--quiet" || argument == "-q") {
      parsed.options.verbosity = Verbosity::kQuiet;
    } else if (argument == kPasswordFileOption ||
               argument.starts_with(std::string(kPasswordFileOption) + "=")) {
      // A second --password-file is refused, in either spelling.
      if (parsed.options.passwordFile) {
        return UsageError(texts::Fill(texts::kCliOptionTwice, "%s", {kPasswordFileOption}));
      }
      std::string file;
      // Only the "=" form is longer than the name. Example: "--password-file=k" gives "k", and
      // "--password-file=" gives an empty name, which is refused below.
      if (argument.size() > kPasswordFileOption.size()) {
        file = argument.substr(kPasswordFileOption.size() + 1);
      } else if (i + 1 < arguments.size()) {
        file = arguments[++i];
      }
      if (file.empty()) {
        return UsageError(texts::Fill(texts::kCliOptionNeedsFile, "%s", {kPasswordFileOption}));
      }
      parsed.options.passwordFile = std::move(file);
    } else if (NamesPasswordItself(argument)) {
      return UsageError(texts::kCliNoPasswordArgument);
    } else {
      // Only the option's name is repeated: a value after "=" might be a secret.
      return UsageError(
          texts::Fill(texts::kCliUnknownOption, "%s", {argument.substr(0, argument.find('='))}));
    }
  }

  // The command is checked before the path, so an empty line reports the missing command.
  if (!command) return UsageError(texts::kCliNoCommand);
  if (!path) return UsageError(texts::kCliNoPath);
  // An empty path is the dialog's own first refusal; here it is a usage error.
  if (path->empty()) return UsageError(texts::kEnterFileName);
  parsed.options.command = *command;
  parsed.options.path = std::move(*path);
  return parsed;
}

}  // namespace sorvane::cli
