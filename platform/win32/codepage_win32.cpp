// UTF-8 <-> CP932 through UTF-16 with the system's code page 932 tables, and the UTF-8 <->
// UTF-16 conversions the Win32 System uses for paths.

#include <windows.h>

#include <climits>
#include <string>

#include "platform/codepage.h"
#include "platform/win32/wide_text.h"

namespace sorvane::platform {

namespace win32 {

std::optional<std::wstring> Widen(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  if (utf8.size() > INT_MAX) return std::nullopt;
  const int inLength = static_cast<int>(utf8.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inLength, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inLength, wide.data(),
                          length) != length) {
    return std::nullopt;
  }
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int inLength = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), inLength, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), inLength, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace win32

namespace {

constexpr UINT kCodePage932 = 932;

// Characters that the Linux CP932 table accepts in their JIS form as well as in Microsoft's
// form, while code page 932 of Windows knows only Microsoft's (or only by a best fit, which
// is refused here). Each is replaced by the form that gives the same bytes on both systems.
wchar_t ToMicrosoftForm(wchar_t c) {
  switch (c) {
    case L'\u301C':  // WAVE DASH -> FULLWIDTH TILDE, 0x81 0x60
      return L'\uFF5E';
    case L'\u2016':  // DOUBLE VERTICAL LINE -> PARALLEL TO, 0x81 0x61
      return L'\u2225';
    case L'\u2212':  // MINUS SIGN -> FULLWIDTH HYPHEN-MINUS, 0x81 0x7C
      return L'\uFF0D';
    case L'\u00A2':  // CENT SIGN -> FULLWIDTH CENT SIGN, 0x81 0x91
      return L'\uFFE0';
    case L'\u00A3':  // POUND SIGN -> FULLWIDTH POUND SIGN, 0x81 0x92
      return L'\uFFE1';
    case L'\u00AC':  // NOT SIGN -> FULLWIDTH NOT SIGN, 0x81 0xCA
      return L'\uFFE2';
    case L'\u2014':  // EM DASH -> HORIZONTAL BAR, 0x81 0x5C
      return L'\u2015';
    default:
      return c;
  }
}

}  // namespace

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
  std::optional<std::wstring> wide = win32::Widen(utf8);
  if (!wide) return std::nullopt;
  if (wide->empty()) return std::string();
  for (wchar_t& c : *wide) c = ToMicrosoftForm(c);
  const int inLength = static_cast<int>(wide->size());
  // No best fit: a character without its own CP932 form must be refused, not replaced by a
  // look-alike that would give a different password.
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, wide->data(), inLength,
                                         nullptr, 0, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(length), '\0');
  usedDefault = FALSE;
  if (WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, wide->data(), inLength, bytes.data(),
                          length, nullptr, &usedDefault) != length ||
      usedDefault) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> Cp932ToUtf8(std::string_view cp932) {
  if (cp932.empty()) return std::string();
  if (cp932.size() > INT_MAX) return std::nullopt;
  const int inLength = static_cast<int>(cp932.size());
  const int length =
      MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, cp932.data(), inLength, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, cp932.data(), inLength, wide.data(),
                          length) != length) {
    return std::nullopt;
  }
  return win32::Narrow(wide);
}

// The ANSI code page's text of a UTF-8 path, refusing a character it has no form for (no
// best fit: a look-alike would name another file).
std::optional<std::string> PathToSettingsText(std::string_view path) {
  const UINT codePage = GetACP();
  if (codePage == CP_UTF8) return std::string(path);
  std::optional<std::wstring> wide = win32::Widen(path);
  if (!wide) return std::nullopt;
  if (wide->empty()) return std::string();
  const int inLength = static_cast<int>(wide->size());
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide->data(), inLength,
                                         nullptr, 0, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  usedDefault = FALSE;
  if (WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide->data(), inLength, text.data(),
                          length, nullptr, &usedDefault) != length ||
      usedDefault) {
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> SettingsTextToPath(std::string_view text) {
  const UINT codePage = GetACP();
  if (codePage == CP_UTF8 || text.empty()) return std::string(text);
  if (text.size() > INT_MAX) return std::nullopt;
  const int inLength = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), inLength, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), inLength, wide.data(),
                          length) != length) {
    return std::nullopt;
  }
  return win32::Narrow(wide);
}

std::string_view CutSettingsText(std::string_view text, std::size_t maxBytes) {
  const UINT codePage = GetACP();
  if (codePage == CP_UTF8) return CutUtf8(text, maxBytes);
  if (text.size() <= maxBytes) return text;
  // Walk the characters: a lead byte of the code page starts a two-byte character.
  std::size_t end = 0;
  while (end < maxBytes) {
    const std::size_t width = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[end])) ? 2 : 1;
    if (end + width > maxBytes) break;
    end += width;
  }
  return text.substr(0, end);
}

}  // namespace sorvane::platform
