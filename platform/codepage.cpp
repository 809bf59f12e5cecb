#include "platform/codepage.h"

namespace sorvane::platform {

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }
bool IsLeadByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0xC0u; }

}  // namespace

std::string_view CutUtf8(std::string_view utf8, std::size_t maxBytes) {
  if (utf8.size() <= maxBytes) return utf8;
  // utf8[maxBytes] is the first byte left out. When it continues a character that began
  // inside the prefix (at most three bytes back), the cut moves to that character's start.
  std::size_t start = maxBytes;
  while (start > 0 && maxBytes - start < 3 && IsContinuationByte(utf8[start])) --start;
  if (start != maxBytes && IsLeadByte(utf8[start])) return utf8.substr(0, start);
  return utf8.substr(0, maxBytes);
}

}  // namespace sorvane::platform
