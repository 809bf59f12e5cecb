#pragma once
// Reading and writing one value of an INI settings file, with the behaviour of the Win32
// profile functions: section and key are matched without regard to ASCII case; writing
// replaces an existing key's value in place, keeps every other line, comment and section,
// and creates the file, the section and the key when they are missing.
//
// Unlike the Win32 functions, a write never leaves a torn file: the new text goes to a
// temporary file of a fresh name beside the settings file, is flushed, and then replaces it in
// one rename. A settings file that is a symbolic link is written through to its target (the
// link stays); the new file keeps the old one's owner and permissions; a read-only settings
// file is left alone, as the Win32 functions leave it.
//
// Values are paths. The file holds them as PathToSettingsText makes them (platform/codepage.h):
// in the ANSI code page on Windows, as the bytes themselves elsewhere.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace sorvane::platform {

// The longest value the Win32 profile functions give, in bytes; ProfileLookup cuts longer
// values (never inside a character).
inline constexpr std::size_t kProfileValueLimit = 260;

// The longest value ReadProfileString gives, in bytes of the file's text: Windows keeps the
// profile functions' 260; elsewhere a stored path may be as long as any path the system
// takes (its limit less the terminator).
[[nodiscard]] std::size_t ProfileValueLimit(const System& system);

// The value of `key` in `section` of the INI text, or `fallback` when either is missing.
[[nodiscard]] std::string ProfileLookup(std::string_view text, std::string_view section,
                                        std::string_view key, std::string_view fallback);

// The INI text with `key` in `section` set to `value`.
[[nodiscard]] std::string ProfileAssign(std::string_view text, std::string_view section,
                                        std::string_view key, std::string_view value);

// Reads the value from the file, at most ProfileValueLimit bytes of it; a missing or
// unreadable file, or a value that is no text of the file's encoding, reads as `fallback`.
[[nodiscard]] std::string ReadProfileString(System& system, const std::string& file,
                                            std::string_view section, std::string_view key,
                                            std::string_view fallback);

// Writes the value into the file; true when the new file is in place. False, with the file
// unchanged, for a read-only file and for a value without a form in the file's encoding.
[[nodiscard]] bool WriteProfileString(System& system, const std::string& file,
                                      std::string_view section, std::string_view key,
                                      std::string_view value);

}  // namespace sorvane::platform
