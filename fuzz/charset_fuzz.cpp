// The conversions are total: any bytes in, no NUL out, and GBK text that came from UTF-8 goes
// back to UTF-8 and again to the same GBK. Nothing is dropped: well-formed UTF-8 gives one GBK
// character per code point, and any GBK text one code point per character, a lead byte taking
// the byte after it, with "?" and never U+FFFD for a bad one. PercentEncode gives three bytes per
// byte encoded.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "support/charset.h"

namespace {

// The number of code points of well-formed UTF-8, or -1 for any other bytes.
long CodePoints(std::string_view s) {
  long count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t length = 1;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (b < 0x80) {
      length = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;   // no overlong forms
      if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return -1;
    }
    if (length > s.size() - i) return -1;
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return -1;
    }
    i += length;
  }
  return count;
}

// The number of GBK characters: a lead byte takes the byte after it, whatever that byte is.
long GbkCharacters(std::string_view s) {
  long count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    const auto b = static_cast<unsigned char>(s[i]);
    i += (b >= 0x81 && b <= 0xFE && i + 1 < s.size()) ? 2 : 1;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumirack;
  const auto f = fuzz::Fields(data, size, 2);
  const Text& text = f[0];
  const int flags = fuzz::Small(f[1]);

  const Text gbk = Utf8ToAnsi(text);
  fuzz::Require(gbk.find('\0') == Text::npos);
  const long codePoints = CodePoints(text);
  if (codePoints >= 0) fuzz::Require(GbkCharacters(gbk) == codePoints);
  const Text utf8 = AnsiToUtf8(text);
  fuzz::Require(utf8.find('\0') == Text::npos);
  fuzz::Require(CodePoints(utf8) == GbkCharacters(text));
  fuzz::Require(utf8.find("\xEF\xBF\xBD") == Text::npos);
  fuzz::Require(Utf8ToAnsi(AnsiToUtf8(gbk)) == gbk);

  const Text all = PercentEncode(text, false, false);
  fuzz::Require(all.size() == 3 * text.size());
  const Text chosen = PercentEncode(text, flags & 1, flags & 2);
  for (char c : chosen) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       c == '%' || c == '-' || c == '.';
    fuzz::Require(plain);
  }
  return 0;
}
