#pragma once
// Puts values into the texts of texts.h that hold markers ("%1", "%d", "%s").

#include <initializer_list>
#include <string>
#include <string_view>

namespace sorvane::texts {

// The format with each occurrence of `marker` replaced, in order, by the next of `values`;
// markers beyond the last value stay as they are, values beyond the last marker are unused.
[[nodiscard]] inline std::string Fill(std::string_view format, std::string_view marker,
                                      std::initializer_list<std::string_view> values) {
  std::string text;
  const std::string_view* value = values.begin();
  std::size_t from = 0;
  for (std::size_t at = format.find(marker); at != std::string_view::npos && value != values.end();
       at = format.find(marker, from), ++value) {
    text.append(format.substr(from, at - from));
    text.append(*value);
    from = at + marker.size();
  }
  text.append(format.substr(from));
  return text;
}

}  // namespace sorvane::texts
