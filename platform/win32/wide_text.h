#pragma once
// UTF-8 <-> UTF-16 for the wide (W) Windows API. The program's logic keeps every path and
// text in UTF-8; only the calls into Windows see UTF-16.

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::platform::win32 {

// The UTF-16 form of `utf8`; nothing when it is not valid UTF-8.
[[nodiscard]] std::optional<std::wstring> Widen(std::string_view utf8);

// The UTF-8 form of `wide`; unpaired surrogates become U+FFFD.
[[nodiscard]] std::string Narrow(std::wstring_view wide);

}  // namespace sorvane::platform::win32
