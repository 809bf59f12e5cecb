#include <errno.h>
#include <iconv.h>

#include "platform/codepage.h"
#include "platform/posix/iconv_text.h"

namespace sorvane::platform {

namespace posix {

std::optional<std::string> ConvertText(std::string_view text, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(text.size() * 2 + 16, '\0');
  // iconv takes a non-const input pointer but does not write through it.
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  std::size_t used = 0;
  bool ok = true;
  // The second pass (null input) ends any shift state; CP932 and UTF-8 have none.
  for (bool flushing = false;;) {
    char* outPtr = out.data() + used;
    std::size_t outLeft = out.size() - used;
    const std::size_t rc = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                    : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    used = out.size() - outLeft;
    if (rc != static_cast<std::size_t>(-1)) {
      if (flushing) break;
      flushing = true;
      continue;
    }
    if (errno != E2BIG) {  // EILSEQ: invalid or unencodable; EINVAL: cut-off sequence
      ok = false;
      break;
    }
    out.resize(out.size() * 2);
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(used);
  return out;
}

}  // namespace posix

// glibc's CP932 is Microsoft's table (U+FF5E and U+301C both give 0x81 0x60, U+2212 and
// U+FF0D both 0x81 0x7C, and so on), so no character needs mapping here.
std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
  return posix::ConvertText(utf8, "UTF-8", "CP932");
}

std::optional<std::string> Cp932ToUtf8(std::string_view cp932) {
  return posix::ConvertText(cp932, "CP932", "UTF-8");
}

// A path here is bytes, whatever their encoding: the settings file keeps them as they are.
std::optional<std::string> PathToSettingsText(std::string_view path) { return std::string(path); }

std::optional<std::string> SettingsTextToPath(std::string_view text) { return std::string(text); }

std::string_view CutSettingsText(std::string_view text, std::size_t maxBytes) {
  return CutUtf8(text, maxBytes);
}

}  // namespace sorvane::platform
