/*
 * Converts text between UTF-16 and either the GBK code page or UTF-8, each with a first call that
 * sizes the result and a second that fills it; WithCrLf turns every line end into CR LF.
 */
#include "ui/win32/wide_text.h"

#include <windows.h>

namespace lumirack {
namespace {

constexpr UINT kGbk = 936;

std::wstring Widen(UINT codePage, std::string_view text) {
  // Empty input returns early, since the conversion calls fail on a zero length.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, out.data(), n);
  return out;
}

}  // namespace

std::wstring WideFromGbk(const Text& text) { return Widen(kGbk, text); }

std::wstring WideFromUtf8(std::string_view text) { return Widen(CP_UTF8, text); }

Text GbkFromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(kGbk, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  Text out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(kGbk, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

// A lone CR, a lone LF and CR LF each become CR LF: "a\rb\nc\r\nd" gives "a\r\nb\r\nc\r\nd". The
// reserve adds an eighth for the added characters.
std::wstring WithCrLf(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      out += L"\r\n";
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else if (text[i] == L'\n') {
      out += L"\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace lumirack
