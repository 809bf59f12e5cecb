#pragma once
// Text conversion through the C library's iconv, private to the POSIX System.

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::platform::posix {

// `text` converted from the encoding `from` to `to` (iconv names); nothing when the
// conversion is unknown, or when some character is invalid or has no form in `to`.
// Nothing is transliterated or dropped.
[[nodiscard]] std::optional<std::string> ConvertText(std::string_view text, const char* from,
                                                     const char* to);

}  // namespace sorvane::platform::posix
