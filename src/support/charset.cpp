#include "support/charset.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "support/charset_platform.h"

namespace lumirack {
namespace {

// The input ends at its first NUL, as the platform's conversion reads through the terminator.
std::string_view UpToNul(const Text& text) {
  const void* nul = std::memchr(text.data(), 0, text.size());
  return nul == nullptr
             ? std::string_view(text)
             : std::string_view(text.data(), static_cast<const char*>(nul) - text.data());
}

bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

std::size_t AsciiRunEnd(std::string_view s, std::size_t i) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  while (i + 8 <= s.size()) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if ((word & kHighBits) != 0) break;
    i += 8;
  }
  while (i < s.size() && IsAscii(s[i])) ++i;
  return i;
}

std::size_t NonAsciiRunEnd(std::string_view s, std::size_t i) {
  while (i < s.size() && !IsAscii(s[i])) ++i;
  return i;
}

// A converted text ends at its first NUL, as a platform buffer would.
Text CutAtNul(Text text) {
  const std::size_t nul = text.find('\0');
  if (nul != Text::npos) text.resize(nul);
  return text;
}

}  // namespace

namespace charset_platform {

std::size_t Utf8CutBefore(std::string_view run, std::size_t limit) {
  // Cut before a lead byte so no sequence is split; four continuation bytes in a row cannot all
  // belong to one sequence, so cutting after them splits nothing either.
  const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  std::size_t cut = limit;
  while (cut > limit - 4 && continuation(run[cut])) --cut;
  return continuation(run[cut]) ? limit : cut;
}

}  // namespace charset_platform

Text Utf8ToAnsi(const Text& text) {
  const std::string_view input = UpToNul(text);
  Text out;
  out.reserve(input.size());
  charset_platform::NonAsciiEncoder encoder;
  std::size_t i = 0;
  while (i < input.size()) {
    const std::size_t asciiEnd = AsciiRunEnd(input, i);
    out.append(input.data() + i, asciiEnd - i);
    i = NonAsciiRunEnd(input, asciiEnd);
    if (i > asciiEnd) encoder.Append(input.substr(asciiEnd, i - asciiEnd), out);
  }
  return out;
}

Text AnsiToUtf8(const Text& text) { return CutAtNul(charset_platform::GbkToUtf8(UpToNul(text))); }

Text PercentEscape(const Text& text, bool (*escaped)(unsigned char)) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  Text out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (escaped(b)) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

Text PercentEncode(const Text& text, bool keepSafe, bool asUtf8) {
  if (text.empty()) return {};
  const Text bytes = asUtf8 ? AnsiToUtf8(text) : text;
  if (!keepSafe) return PercentEscape(bytes, [](unsigned char) { return true; });
  return PercentEscape(bytes, [](unsigned char b) {
    const bool kept = (b >= 0x2D && b <= 0x39 && b != 0x2F) || (b >= 0x41 && b <= 0x5A) ||
                      (b >= 0x61 && b <= 0x7A);
    return !kept;
  });
}

Text Gbk(std::string_view utf8) { return Utf8ToAnsi(Text(utf8)); }

}  // namespace lumirack
