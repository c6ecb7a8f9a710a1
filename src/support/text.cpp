#include "support/text.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/charset.h"
#include "support/texts.h"

namespace lumirack {
namespace {

constexpr char kSpace = ' ';
constexpr char kWideSpaceByte = '\xA1';

bool SameBytes(const char* a, const char* b, std::size_t n, bool ignoreCase) {
  if (!ignoreCase) return std::memcmp(a, b, n) == 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// Length of the space that starts at `i` (1 or 2 bytes), or 0.
std::size_t SpaceAt(std::string_view text, std::size_t i) {
  if (text[i] == kSpace) return 1;
  if (text[i] == kWideSpaceByte && i + 1 < text.size() && text[i + 1] == kWideSpaceByte) return 2;
  return 0;
}

// Width of the character that starts at `i`: 2 for a lead byte that has a second byte, else 1.
std::size_t CharWidth(std::string_view text, std::size_t i) {
  return (IsLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
}

// The first byte-for-byte occurrence of `sought` (not empty) at or after `i`, or npos. Lists of
// numbers are dense in every byte a number starts with, so candidates are positions where the
// first two bytes and the last one match, sixteen positions a step.
std::size_t FindBytes(std::string_view text, std::string_view sought, std::size_t i) {
#if defined(__SSE2__)
  const std::size_t m = sought.size();
  if (m >= 2) {
    const __m128i first = _mm_set1_epi8(sought[0]);
    const __m128i second = _mm_set1_epi8(sought[1]);
    const __m128i last = _mm_set1_epi8(sought[m - 1]);
    while (i + m - 1 + 16 <= text.size()) {
      const char* at = text.data() + i;
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + m - 1));
      const __m128i hits =
          _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second)),
                        _mm_cmpeq_epi8(c, last));
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
      while (mask != 0) {
        const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
        if (std::memcmp(at + bit + 1, sought.data() + 1, m - 2) == 0) return i + bit;
        mask &= mask - 1;
      }
      i += 16;
    }
  }
#endif
  return text.find(sought, i);
}

// From the character boundary `i`, steps over whole characters to `target` or to the boundary
// just past it (when `target` is the second byte of a character). ASCII goes eight bytes a step.
std::size_t WalkToCharacter(std::string_view text, std::size_t i, std::size_t target) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  while (i < target) {
    if (target - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if ((word & kHighBits) == 0) {
        i += 8;
        continue;
      }
    }
    i += IsLeadByte(text[i]) ? 2 : 1;
  }
  return i;
}

}  // namespace

Text TextFromBytes(const Bytes& bytes) {
  if (bytes.empty()) return {};
  // memchr and a pointer range: a whole reply goes through here on every poll.
  const char* data = reinterpret_cast<const char*>(bytes.data());
  const void* nul = std::memchr(data, 0, bytes.size());
  return Text(data, nul == nullptr ? bytes.size() : static_cast<const char*>(nul) - data);
}

Bytes BytesFromText(const Text& text) { return Bytes(text.begin(), text.end()); }

Text LowerAscii(const Text& text) {
  Text out = text;
  for (char& c : out) c = FoldAscii(c);
  return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size(), true);
}

std::size_t FindTextOffset(std::string_view text, std::string_view sought, std::size_t from,
                           bool ignoreCase) {
  const std::size_t n = text.size();
  if (from >= n) return std::string_view::npos;
  if (sought.empty()) return from;
  const std::size_t m = sought.size();
  std::size_t i = from;
  if (!ignoreCase) {
    // Candidates are whole-byte matches; one is valid only on a character boundary, which the
    // walk keeps track of. A candidate inside a character is passed, and the search goes on from
    // the boundary after it.
    while (i + m <= n) {
      const std::size_t h = FindBytes(text, sought, i);
      if (h == std::string_view::npos) return std::string_view::npos;
      i = WalkToCharacter(text, i, h);
      if (i == h) return h;
    }
    return std::string_view::npos;
  }
  while (i + m <= n) {
    if (SameBytes(text.data() + i, sought.data(), m, true)) return i;
    if (IsLeadByte(text[i])) {
      if (i + 1 >= n) return std::string_view::npos;
      i += 2;
    } else {
      ++i;
    }
  }
  return std::string_view::npos;
}

namespace {

// Whether `sought` matches at the character boundary `at` (with `sought` fitting before the end),
// character by character as FindCharactersOffset describes.
bool SameCharacters(std::string_view text, std::size_t at, std::string_view sought) {
  const std::size_t m = sought.size();
  for (std::size_t j = 0; j < m;) {
    const char a = text[at + j];
    const char b = sought[j];
    if (!IsLeadByte(b)) {
      if (FoldAscii(a) != FoldAscii(b)) return false;
      ++j;
    } else if (j + 1 < m) {
      if (a != b || text[at + j + 1] != sought[j + 1]) return false;
      j += 2;
    } else {
      return a == b && at + j + 1 == text.size();
    }
  }
  return true;
}

bool IsAsciiLetter(char c) { return FoldAscii(c) != c || (c >= 'a' && c <= 'z'); }

// The first position at or after `i` where `sought` may start with ASCII letters folded: its
// first, second and last bytes agree (a letter in either case), sixteen positions a step; npos
// when there is none. The caller compares the whole of `sought`.
std::size_t FindFoldedCandidate(std::string_view text, std::string_view sought, std::size_t i) {
  const std::size_t n = text.size();
  const std::size_t m = sought.size();
  // A byte agrees when (byte | mask) == value: the mask 0x20 puts both cases of a letter on
  // its lower case and no other byte there.
  auto mask = [](char c) { return static_cast<char>(IsAsciiLetter(c) ? 0x20 : 0); };
  auto value = [&mask](char c) { return static_cast<char>(c | mask(c)); };
  const std::size_t second = m >= 2 ? 1 : 0;
  const char v0 = value(sought[0]), v1 = value(sought[second]), v2 = value(sought[m - 1]);
  const char k0 = mask(sought[0]), k1 = mask(sought[second]), k2 = mask(sought[m - 1]);
#if defined(__SSE2__)
  const __m128i value0 = _mm_set1_epi8(v0), value1 = _mm_set1_epi8(v1), value2 = _mm_set1_epi8(v2);
  const __m128i mask0 = _mm_set1_epi8(k0), mask1 = _mm_set1_epi8(k1), mask2 = _mm_set1_epi8(k2);
  while (i + m - 1 + 16 <= n) {
    const char* at = text.data() + i;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + second));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + m - 1));
    const __m128i hits =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, mask0), value0),
                                    _mm_cmpeq_epi8(_mm_or_si128(b, mask1), value1)),
                      _mm_cmpeq_epi8(_mm_or_si128(c, mask2), value2));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (bits != 0) return i + static_cast<std::size_t>(__builtin_ctz(bits));
    i += 16;
  }
#endif
  for (; i + m <= n; ++i) {
    if ((text[i] | k0) == v0 && (text[i + second] | k1) == v1 && (text[i + m - 1] | k2) == v2) {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::size_t FindCharactersOffset(std::string_view text, std::string_view sought, std::size_t from) {
  const std::size_t n = text.size();
  if (from > n) return std::string_view::npos;
  if (sought.empty()) return from;
  const std::size_t m = sought.size();
  std::size_t i = from;
  while (i + m <= n) {
    const std::size_t h = FindFoldedCandidate(text, sought, i);
    if (h == std::string_view::npos || h + m > n) return std::string_view::npos;
    // A byte below 0x80 always ends a character, so the walk to h starts at the last one before
    // it rather than at i: the scan then never walks the long stretches between candidates.
    std::size_t known = h;
    while (known > i && IsLeadByte(text[known - 1])) --known;
    i = WalkToCharacter(text, known, h);
    if (i != h) continue;  // h is the second byte of a character
    if (SameCharacters(text, h, sought)) return h;
    i = h + CharWidth(text, h);
  }
  return std::string_view::npos;
}

int FindText(const Text& text, const Text& sought, int start, bool ignoreCase) {
  const long long b = std::max(0LL, static_cast<long long>(start) - 1);
  if (sought.empty()) return b < static_cast<long long>(text.size()) ? 1 : -1;
  const std::size_t hit = FindTextOffset(text, sought, static_cast<std::size_t>(b), ignoreCase);
  return hit == std::string_view::npos ? -1 : static_cast<int>(hit + 1);
}

Text ReplaceAll(const Text& text, const Text& from, const Text& to, bool ignoreCase) {
  if (from.empty()) return text;
  Text out;
  std::size_t done = 0;
  for (;;) {
    const std::size_t hit = FindTextOffset(text, from, done, ignoreCase);
    if (hit == std::string_view::npos) break;
    out.append(text, done, hit - done);
    out += to;
    done = hit + from.size();
  }
  out.append(text, done, Text::npos);
  return out;
}

Text TextBetween(const Text& text, const Text& left, const Text& right, int start,
                 bool ignoreCase) {
  static const Text kQuotePlaceholder = Gbk(texts::kQuotePlaceholder);
  const Text l = ReplaceAll(left, kQuotePlaceholder, "\"");
  const Text r = ReplaceAll(right, kQuotePlaceholder, "\"");
  long long p = FindText(text, l, start, ignoreCase);
  if (p == -1) return {};
  p += static_cast<long long>(l.size());
  if (p > static_cast<long long>(text.size())) return {};
  const int q = FindText(text, r, static_cast<int>(p), ignoreCase);
  if (q == -1 || q - p <= 0) return {};
  return text.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(q - p));
}

Text TrimLeadingSpaces(const Text& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t w = SpaceAt(text, i);
    if (w == 0) break;
    i += w;
  }
  return text.substr(i);
}

Text TrimTrailingSpaces(const Text& text) {
  // Trailing spaces are found walking forward, so a 0xA1 0xA1 that is the second half of one
  // character and the first half of the next is never taken for a space.
  std::size_t keep = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t w = SpaceAt(text, i);
    if (w != 0) {
      i += w;
    } else {
      i += CharWidth(text, i);
      keep = i;
    }
  }
  return text.substr(0, keep);
}

Text TrimSpaces(const Text& text) { return TrimTrailingSpaces(TrimLeadingSpaces(text)); }

Text RemoveSpaces(const Text& text) {
  Text out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t w = SpaceAt(text, i);
    if (w != 0) {
      i += w;
    } else if (IsLeadByte(text[i])) {
      if (i + 1 >= text.size()) break;  // a character cut in half
      out += text[i];
      out += text[i + 1];
      i += 2;
    } else {
      out += text[i++];
    }
  }
  return out;
}

namespace {

// The ASCII form of a two-byte character that has one, or 0.
char AsciiFormOf(unsigned char lead, unsigned char trail) {
  if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFD && trail != 0xA4) {
    return static_cast<char>(trail - 0x80);
  }
  if (lead == 0xA1) {
    if (trail == 0xA1) return ' ';
    if (trail == 0xE7) return '$';
    if (trail == 0xAB) return '~';
  }
  return 0;
}

}  // namespace

Text LenientFold(const Text& text) {
  Text out;
  out.reserve(text.size());
  bool spaceDue = false;  // a run of spaces seen after something kept
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    const bool twoBytes = IsLeadByte(c) && i + 1 < text.size();
    if (twoBytes) {
      c = AsciiFormOf(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]));
    }
    if (c == ' ') {
      spaceDue = !out.empty();
      if (twoBytes) ++i;
      continue;
    }
    if (spaceDue) out += ' ';
    spaceDue = false;
    if (twoBytes && c == 0) {
      out.append(text, i, 2);
      ++i;
    } else {
      out += FoldAscii(c);
      if (twoBytes) ++i;
    }
  }
  return out;
}

TextList SplitText(const Text& text, const Text& separator) {
  TextList pieces;
  if (text.empty()) return pieces;
  if (separator.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t hit = FindTextOffset(text, separator, done);
    if (hit == std::string_view::npos) {
      pieces.push_back(text.substr(done));
      return pieces;
    }
    pieces.push_back(text.substr(done, hit - done));
    done = hit + separator.size();
  }
  return pieces;
}

Text DecimalText(long long value) { return std::to_string(value); }

}  // namespace lumirack
