#pragma once
// Conversions between the program's UTF-8 text and the Japanese Windows code page (CP932),
// in which passwords are counted and handed to the cipher, so that a file protected on one
// platform opens on every other.

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::platform {

// The CP932 bytes of `utf8`; nothing when some character has no CP932 form or the input is
// not valid UTF-8. U+301C (wave dash) maps to 0x81 0x60 as on Japanese Windows.
[[nodiscard]] std::optional<std::string> Utf8ToCp932(std::string_view utf8);

// The UTF-8 text of CP932 bytes; nothing when they are not valid CP932.
[[nodiscard]] std::optional<std::string> Cp932ToUtf8(std::string_view cp932);

// A path as the settings file holds it, and back. The Windows profile functions keep narrow
// text in the system's ANSI code page (CP932 on a Japanese system), so on Windows a path is
// stored in that code page, as copies that used those functions stored it; elsewhere the file
// holds the path's bytes unchanged. Nothing when the path has no form in that code page, or
// the text is not valid in it.
[[nodiscard]] std::optional<std::string> PathToSettingsText(std::string_view path);
[[nodiscard]] std::optional<std::string> SettingsTextToPath(std::string_view text);

// The longest prefix of settings text of at most `maxBytes` bytes that does not end inside a
// character of the file's encoding (see PathToSettingsText).
[[nodiscard]] std::string_view CutSettingsText(std::string_view text, std::size_t maxBytes);

// The longest prefix of `utf8` of at most `maxBytes` bytes that does not end inside a
// multi-byte character.
[[nodiscard]] std::string_view CutUtf8(std::string_view utf8, std::size_t maxBytes);

}  // namespace sorvane::platform
