#pragma once

// The pattern that ExtractAllBetween builds from two escaped markers, read into units that say
// what each piece means. Both engines (regex_pattern_pcre2.cpp, regex_pattern_std.cpp) write their
// own syntax from these units, so they accept the same markers and give them the same meaning.

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace lumirack::detail {

// The group between the markers, as ExtractAllBetween writes it.
inline constexpr std::string_view kMiddleGroup = "([\\s\\S]*?)";

// A set of characters, as a bracketed class or an escape like \d describes it.
struct CharSet {
  std::bitset<128> ascii;
  bool allTwoByte = false;           // every character of 0x80 and above, a cut one included
  std::vector<std::string> twoByte;  // single characters of 0x80 and above, when not all

  void AddRange(unsigned char lo, unsigned char hi);
  // \d \D \w \W \s \S.
  void AddClassEscape(char letter);
};

struct PatternUnit {
  enum class Kind {
    kLiteral,          // `text`: one character (ASCII, two bytes, or a lead byte cut off)
    kAnyChar,          // "."
    kLineStart,        // "^": at the start or after CR or LF
    kLineEnd,          // "$": at the end or before CR or LF
    kSet,              // `set`, `negated`
    kNever,            // an escape for a code point the page lacks
    kWordBoundary,     // \b
    kNotWordBoundary,  // \B
    kGroupOpen,        // `text`: "(", "(?:", "(?=" or "(?!"
    kGroupClose,
    kAlternation,
    kQuantifier,     // `text` as written: "*", "+?", "{2,3}"...
    kBackReference,  // `text`: the group number
    kMiddle,         // the group between the markers
  };
  Kind kind = Kind::kLiteral;
  std::string text;
  CharSet set;
  bool negated = false;
};

// Reads escapedLeft, the middle group and escapedRight into units, ASCII letters to be matched
// without regard to case. False where the pattern is malformed (a lone trailing backslash, an
// unterminated class) and for ranges of two-byte characters, which bytes cannot express; an
// engine may still reject what this accepts (an unbalanced group).
bool ParsePattern(std::string_view escapedLeft, std::string_view escapedRight,
                  std::vector<PatternUnit>& units);

}  // namespace lumirack::detail
