#include <windows.h>

#include <string>
#include <string_view>

#include "support/charset_platform.h"

namespace lumirack::charset_platform {
namespace {

constexpr UINT kGbk = 936;

// The system's calls take int lengths; long texts go through in pieces of at most this many bytes.
constexpr std::size_t kChunk = std::size_t{1} << 20;

bool IsLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool IsTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }

// Appends the UTF-16 form of UTF-8, with U+FFFD for each maximal ill-formed part (the way ICU
// and current Windows count them; older systems and Wine count some differently). A character
// beyond the basic plane becomes "?" at once: code page 936 has none, and the system would give
// one "?" for each half of its surrogate pair.
void AppendWideFromUtf8(std::string_view bytes, std::wstring& out) {
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < bytes.size()) {
    const unsigned char b = at(i);
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    int trail = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the byte after the lead
    char32_t c = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      trail = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      trail = 2;
      c = b & 0x0F;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      trail = 3;
      c = b & 0x07;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      out += L'\xFFFD';
      ++i;
      continue;
    }
    std::size_t k = i + 1;
    for (int n = 0; n < trail; ++n, ++k) {
      const unsigned char lo = n == 0 ? low : 0x80;
      const unsigned char hi = n == 0 ? high : 0xBF;
      if (k >= bytes.size() || at(k) < lo || at(k) > hi) break;
      c = (c << 6) | (at(k) & 0x3F);
    }
    if (k - i != static_cast<std::size_t>(trail) + 1) {
      out += L'\xFFFD';
    } else if (c > 0xFFFF) {
      out += L'?';
    } else {
      out += static_cast<wchar_t>(c);
    }
    i = k;
  }
}

// Appends the UTF-16 form of bytes in `codePage`; an invalid sequence becomes U+FFFD.
void AppendWide(UINT codePage, std::string_view bytes, std::wstring& out) {
  if (bytes.empty()) return;
  const std::size_t at = out.size();
  out.resize(at + bytes.size());  // a byte never makes more than one UTF-16 unit
  const int length = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                                         out.data() + at, static_cast<int>(bytes.size()));
  out.resize(at + static_cast<std::size_t>(length > 0 ? length : 0));
}

// Appends the bytes of UTF-16 text in `codePage`; what the page lacks becomes its default
// character, "?" for code page 936, after the system's best fit.
void AppendNarrow(UINT codePage, std::wstring_view units, Text& out) {
  if (units.empty()) return;
  const std::size_t at = out.size();
  const int room = static_cast<int>(units.size() * (codePage == CP_UTF8 ? 3 : 2));
  out.resize(at + static_cast<std::size_t>(room));
  const int length = WideCharToMultiByte(codePage, 0, units.data(), static_cast<int>(units.size()),
                                         out.data() + at, room, nullptr, nullptr);
  out.resize(at + static_cast<std::size_t>(length > 0 ? length : 0));
}

}  // namespace

struct NonAsciiEncoder::State {
  std::wstring units;
};

NonAsciiEncoder::NonAsciiEncoder() : state_(std::make_unique<State>()) {}
NonAsciiEncoder::~NonAsciiEncoder() = default;

void NonAsciiEncoder::Append(std::string_view run, Text& out) {
  while (!run.empty()) {
    const std::size_t take = run.size() <= kChunk ? run.size() : Utf8CutBefore(run, kChunk);
    state_->units.clear();
    AppendWideFromUtf8(run.substr(0, take), state_->units);
    AppendNarrow(kGbk, state_->units, out);
    run.remove_prefix(take);
  }
}

// The system decodes a lead byte with a byte that cannot be its trail differently from release
// to release, so such pairs are found here and given as one "?" each; the well-formed stretches
// between them go to the system whole.
Text GbkToUtf8(std::string_view gbk) {
  Text out;
  out.reserve(gbk.size() + gbk.size() / 2);
  std::wstring units;
  std::size_t start = 0;
  const auto flush = [&](std::size_t end) {
    units.clear();
    AppendWide(kGbk, gbk.substr(start, end - start), units);
    AppendNarrow(CP_UTF8, units, out);
  };
  std::size_t i = 0;
  while (i < gbk.size()) {
    const auto b = static_cast<unsigned char>(gbk[i]);
    if (!IsLeadByte(b)) {
      ++i;
    } else if (i + 1 < gbk.size() && IsTrailByte(static_cast<unsigned char>(gbk[i + 1]))) {
      i += 2;
    } else {
      flush(i);
      out += '?';
      i = i + 1 < gbk.size() ? i + 2 : i + 1;
      start = i;
      continue;
    }
    if (i - start >= kChunk) {
      flush(i);
      start = i;
    }
  }
  flush(i);
  return out;
}

}  // namespace lumirack::charset_platform
