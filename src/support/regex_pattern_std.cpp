// The pattern engine on Windows, which has no PCRE2: std::regex over one code unit per character,
// so that every position the engine can stop at is a character boundary.
//
// libstdc++'s ECMAScript executor backtracks and recurses once per character that a repetition
// takes (some 100 to 300 bytes of stack each), so a long match would overflow the stack; its
// breadth-first executor does not recurse but picks the longest match, not the first one the lazy
// group calls for. So the text is bounded: a longer one counts as the engine giving up. The
// program's own markers are literal and never come here. Unlike PCRE2, a back reference compares
// letters exactly.

#include <bitset>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "support/regex_pattern.h"
#include "support/regex_pattern_syntax.h"
#include "support/text.h"

namespace lumirack::detail {
namespace {

using Kind = PatternUnit::Kind;

}  // namespace

// Within the 2 MiB of stack that a Windows thread has by default, an unoptimised build included.
const std::size_t kPatternTextLimit = 4096;

namespace {

// Only ASCII has character classes (the word characters of \b), as in PCRE2 over bytes.
struct UnitTraits : std::regex_traits<wchar_t> {
  bool isctype(wchar_t c, char_class_type f) const {
    return c < 0x80 && std::regex_traits<wchar_t>::isctype(c, f);
  }
};
using UnitRegex = std::basic_regex<wchar_t, UnitTraits>;
using UnitIterator = std::wstring::const_iterator;

// A character as one code unit: ASCII as itself, a lead byte cut off at the very end as itself
// (0x80 to 0xFF, which no two-byte character gives), a two-byte character in 0x8000 to 0xFFFF.
wchar_t CharUnit(std::string_view ch) {
  const auto first = static_cast<unsigned char>(ch[0]);
  if (ch.size() == 1) return static_cast<wchar_t>(first);
  return static_cast<wchar_t>(0x8000 | ((first & 0x7F) << 8) | static_cast<unsigned char>(ch[1]));
}

void AppendCharBytes(wchar_t unit, std::string& out) {
  const auto u = static_cast<std::uint32_t>(unit);
  if (u < 0x100) {
    out += static_cast<char>(u);
  } else {
    out += static_cast<char>(0x80 | ((u >> 8) & 0x7F));
    out += static_cast<char>(u & 0xFF);
  }
}

std::wstring TextUnits(std::string_view text) {
  std::wstring units;
  units.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t width = (IsLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
    units += CharUnit(text.substr(i, width));
    i += width;
  }
  return units;
}

std::wstring Escaped(wchar_t unit) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  const auto u = static_cast<std::uint32_t>(unit);
  return {L'\\',
          L'u',
          kDigits[(u >> 12) & 0xF],
          kDigits[(u >> 8) & 0xF],
          kDigits[(u >> 4) & 0xF],
          kDigits[u & 0xF]};
}

bool IsAsciiLetter(unsigned c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A bracketed class. Letters count in both cases, before any negation, as under PCRE2's
// caseless matching.
std::wstring SetPattern(const CharSet& set, bool negated) {
  std::bitset<128> ascii = set.ascii;
  for (unsigned c = 0; c < 128; ++c) {
    if (set.ascii.test(c) && IsAsciiLetter(c)) ascii.set(c ^ 0x20);
  }
  std::wstring members;
  for (unsigned c = 0; c < 128; ++c) {
    if (!ascii.test(c)) continue;
    unsigned end = c;
    while (end + 1 < 128 && ascii.test(end + 1)) ++end;
    members += Escaped(static_cast<wchar_t>(c));
    if (end > c) members += L'-' + Escaped(static_cast<wchar_t>(end));
    c = end;
  }
  if (set.allTwoByte) {
    members += Escaped(0x80) + L'-' + Escaped(0xFF) + Escaped(0x8000) + L'-' + Escaped(0xFFFF);
  } else {
    for (const std::string& ch : set.twoByte) members += Escaped(CharUnit(ch));
  }
  if (members.empty()) return negated ? L"[\\s\\S]" : L"(?!)";
  return (negated ? L"[^" : L"[") + members + L"]";
}

std::wstring UnitPattern(const PatternUnit& unit) {
  switch (unit.kind) {
    case Kind::kLiteral: {
      const auto first = static_cast<unsigned char>(unit.text[0]);
      if (unit.text.size() == 1 && IsAsciiLetter(first)) {
        return {L'[', static_cast<wchar_t>(first), static_cast<wchar_t>(first ^ 0x20), L']'};
      }
      return Escaped(CharUnit(unit.text));
    }
    case Kind::kAnyChar:
      return L"[\\s\\S]";
    case Kind::kLineStart:
      return L"^";  // multi-line
    case Kind::kLineEnd:
      return L"$";
    case Kind::kSet:
      return SetPattern(unit.set, unit.negated);
    case Kind::kNever:
      return L"(?!)";
    case Kind::kWordBoundary:
      return L"\\b";
    case Kind::kNotWordBoundary:
      return L"\\B";
    case Kind::kGroupOpen:
    case Kind::kQuantifier:
    case Kind::kBackReference:
      return (unit.kind == Kind::kBackReference ? L"\\" : L"") +
             std::wstring(unit.text.begin(), unit.text.end());
    case Kind::kGroupClose:
      return L")";
    case Kind::kAlternation:
      return L"|";
    case Kind::kMiddle:
      return L"([\\s\\S]*?)";
  }
  return {};
}

}  // namespace

bool ForEachPatternMatch(std::string_view text, std::string_view escapedLeft,
                         std::string_view escapedRight, bool /*allowJit*/,
                         const PatternMatchSink& onMatch) {
  std::vector<PatternUnit> units;
  if (!ParsePattern(escapedLeft, escapedRight, units)) return false;
  std::wstring pattern;
  for (const PatternUnit& unit : units) pattern += UnitPattern(unit);
  const std::wstring subject = TextUnits(text);
  if (subject.size() > kPatternTextLimit) return false;

  UnitRegex regex;
  try {
    regex.assign(pattern, std::regex_constants::ECMAScript | std::regex_constants::multiline);
  } catch (const std::regex_error&) {
    return false;  // rejected
  }

  std::match_results<UnitIterator> match;
  std::string captured;
  const UnitIterator begin = subject.cbegin();
  const UnitIterator end = subject.cend();
  UnitIterator from = begin;
  for (;;) {
    // The text before `from` stays visible to "^" and \b.
    const auto flags = from == begin ? std::regex_constants::match_default
                                     : std::regex_constants::match_prev_avail;
    try {
      if (!std::regex_search(from, end, match, regex, flags)) break;
    } catch (const std::regex_error&) {
      return false;  // the engine gave up
    }
    captured.clear();
    if (match.size() > 1 && match[1].matched) {
      for (auto it = match[1].first; it != match[1].second; ++it) AppendCharBytes(*it, captured);
    }
    onMatch(captured);
    // After an empty match the search goes on one character further.
    if (match[0].second != match[0].first) {
      from = match[0].second;
    } else if (match[0].first != end) {
      from = match[0].first + 1;
    } else {
      break;
    }
  }
  return true;
}

}  // namespace lumirack::detail
