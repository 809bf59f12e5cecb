#pragma once
// Reading and writing one value of an INI settings file, with the behaviour of the Win32
// profile functions: section and key are matched without regard to ASCII case; writing
// replaces an existing key's value in place, keeps every other line, comment and section,
// and creates the file, the section and the key when they are missing.
//
// Unlike the Win32 functions, a write never leaves a torn file: the new text goes to a
// temporary file beside the settings file, is flushed, and then replaces it in one rename.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace sorvane::platform {

// The longest value a read gives, in bytes; longer values are cut (never inside a character).
inline constexpr std::size_t kProfileValueLimit = 260;

// The value of `key` in `section` of the INI text, or `fallback` when either is missing.
[[nodiscard]] std::string ProfileLookup(std::string_view text, std::string_view section,
                                        std::string_view key, std::string_view fallback);

// The INI text with `key` in `section` set to `value`.
[[nodiscard]] std::string ProfileAssign(std::string_view text, std::string_view section,
                                        std::string_view key, std::string_view value);

// Reads the value from the file; a missing or unreadable file reads as `fallback`.
[[nodiscard]] std::string ReadProfileString(System& system, const std::string& file,
                                            std::string_view section, std::string_view key,
                                            std::string_view fallback);

// Writes the value into the file; true when the new file is in place.
[[nodiscard]] bool WriteProfileString(System& system, const std::string& file,
                                      std::string_view section, std::string_view key,
                                      std::string_view value);

}  // namespace sorvane::platform
