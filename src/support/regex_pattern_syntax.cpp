/*
 * Reads the pattern built from the escaped left marker, the fixed middle group and the escaped
 * right marker into a list of PatternUnit values, one per character, set, anchor, group bracket,
 * quantifier or back reference. ParsePattern joins the three pieces and gives a Parser the offset
 * where the middle group begins. Run calls Next until the cursor reaches the end, and Next hands
 * off to Escape, Class, Braces and Lazy, which all move the one cursor i_. On a false return the
 * units vector may already hold some units.
 */
#include "support/regex_pattern_syntax.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "support/charset.h"
#include "support/text.h"

namespace lumirack::detail {
namespace {

using Kind = PatternUnit::Kind;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The GBK form of a code point written as \xHH or \uHHHH; nothing when the page lacks it.
std::optional<std::string> CodePointChar(std::uint32_t cp) {
  // A code point below 0x80 is its own byte. Surrogates have no UTF-8 form, so they give nothing.
  if (cp < 0x80) return std::string(1, static_cast<char>(cp));
  if (cp >= 0xD800 && cp <= 0xDFFF) return std::nullopt;
  Text utf8;
  // HexDigits reads at most four digits, so cp is at most 0xFFFF and three UTF-8 bytes always
  // suffice. For example, 0x4E2D becomes E4 B8 AD.
  if (cp < 0x800) {
    utf8 = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
  } else {
    utf8 = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F))};
  }
  const Text gbk = Utf8ToAnsi(utf8);
  if (gbk.empty() || gbk == "?") return std::nullopt;
  return gbk;
}

// \d \D \w \W \s \S: the escapes that stand for a set of characters.
bool IsClassEscape(char letter) {
  switch (letter) {
    case 'd':
    case 'D':
    case 'w':
    case 'W':
    case 's':
    case 'S':
      return true;
    default:
      return false;
  }
}

PatternUnit Literal(std::string_view ch) {
  PatternUnit unit;
  unit.kind = Kind::kLiteral;
  unit.text = std::string(ch);
  return unit;
}

PatternUnit Plain(Kind kind, std::string text = {}) {
  PatternUnit unit;
  unit.kind = kind;
  unit.text = std::move(text);
  return unit;
}

// Reads the pattern (escaped left marker, the middle group, escaped right marker).
class Parser {
 public:
  // middleAt is the offset in pattern where kMiddleGroup starts, which is the length of the
  // escaped left marker.
  Parser(std::string_view pattern, std::size_t middleAt) : p_(pattern), middleAt_(middleAt) {}

  bool Run(std::vector<PatternUnit>& units) {
    // Every successful Next moves i_ forward by at least one byte, so the loop ends.
    while (i_ < p_.size()) {
      PatternUnit unit;
      if (!Next(unit)) return false;
      units.push_back(std::move(unit));
    }
    return true;
  }

 private:
  // A character starting at i_: a lead byte takes the next byte, but never across the end of
  // the left marker.
  std::string_view TakeChar() {
    // If the left marker ends in a lead byte, that byte stays a lone character, so the "(" of the
    // middle group is not swallowed and Next still finds the group at middleAt_.
    const std::size_t end = i_ < middleAt_ ? middleAt_ : p_.size();
    const std::size_t width = (IsLeadByte(p_[i_]) && i_ + 1 < end) ? 2 : 1;
    const std::string_view ch = p_.substr(i_, width);
    i_ += width;
    return ch;
  }

  // Reads `count` hex digits after i_, or nothing.
  std::optional<std::uint32_t> HexDigits(int count) {
    // Too few or non-hex digits leave i_ unchanged. The escape letter then stands for itself, so
    // "\x4g" reads as "x", "4", "g". For example, "41" gives 4*16+1 = 0x41; (c | 0x20) lowers A–F.
    if (i_ + static_cast<std::size_t>(count) > p_.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (int k = 0; k < count; ++k) {
      const char c = p_[i_ + static_cast<std::size_t>(k)];
      if (!IsHexDigit(c)) return std::nullopt;
      value = value * 16 + static_cast<std::uint32_t>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    i_ += static_cast<std::size_t>(count);
    return value;
  }

  // The character an escape stands for, when it stands for one; i_ is past the backslash and
  // the escape letter. Sets `never` for a code point the page lacks.
  std::optional<std::string> EscapedChar(char letter, bool& never) {
    never = false;
    switch (letter) {
      case 'n':
        return "\n";
      case 'r':
        return "\r";
      case 't':
        return "\t";
      case 'f':
        return "\f";
      case 'v':
        return "\v";
      case 'x':
      case 'u': {
        const std::optional<std::uint32_t> cp = HexDigits(letter == 'x' ? 2 : 4);
        if (!cp) return std::string(1, letter);
        std::optional<std::string> ch = CodePointChar(*cp);
        if (!ch) never = true;
        return ch;
      }
      case 'c':
        if (i_ < p_.size() && IsAsciiLetter(p_[i_])) {
          // This is a control escape. For example, \cJ gives 'J' & 0x1F = 0x0A.
          return std::string(1, static_cast<char>(p_[i_++] & 0x1F));
        }
        return "c";
      default:
        return std::string(1, letter);
    }
  }

  bool Next(PatternUnit& unit) {
    // The middle group is recognised only at exactly middleAt_, so the same text inside a marker
    // is parsed as ordinary syntax.
    if (i_ == middleAt_ && p_.substr(i_, kMiddleGroup.size()) == kMiddleGroup) {
      unit = Plain(Kind::kMiddle);
      i_ += kMiddleGroup.size();
      return true;
    }
    const char c = p_[i_];
    switch (c) {
      case '\\':
        return Escape(unit);
      case '.':
        ++i_;
        unit = Plain(Kind::kAnyChar);
        return true;
      case '^':
        ++i_;
        unit = Plain(Kind::kLineStart);
        return true;
      case '$':
        ++i_;
        unit = Plain(Kind::kLineEnd);
        return true;
      case '|':
        ++i_;
        unit = Plain(Kind::kAlternation);
        return true;
      case ')':
        ++i_;
        unit = Plain(Kind::kGroupClose);
        return true;
      case '(':
        // Any other "(?" form gives a plain "(" followed by a "?" quantifier, which the engine may
        // reject.
        if (p_.substr(i_, 3) == "(?:" || p_.substr(i_, 3) == "(?=" || p_.substr(i_, 3) == "(?!") {
          unit = Plain(Kind::kGroupOpen, std::string(p_.substr(i_, 3)));
          i_ += 3;
        } else {
          ++i_;
          unit = Plain(Kind::kGroupOpen, "(");
        }
        return true;
      case '*':
      case '+':
      case '?':
        ++i_;
        // Lazy folds a trailing "?" into the same unit, so "*?" is one quantifier.
        unit = Plain(Kind::kQuantifier, std::string(1, c) + Lazy());
        return true;
      case '{':
        if (std::optional<std::string> q = Braces()) {
          unit = Plain(Kind::kQuantifier, *q + Lazy());
        } else {
          ++i_;
          // A brace that starts no quantifier, as in "{a}" or "{,3}", is a literal character.
          unit = Literal("{");
        }
        return true;
      case '[':
        return Class(unit);
      default:
        unit = Literal(TakeChar());
        return true;
    }
  }

  std::string Lazy() {
    if (i_ < p_.size() && p_[i_] == '?') {
      ++i_;
      return "?";
    }
    return {};
  }

  // {n}, {n,} or {n,m}; nothing (and i_ unchanged) when the brace starts no quantifier.
  std::optional<std::string> Braces() {
    // At least one digit must follow the brace. "{2}", "{2,}" and "{2,3}" are copied whole, braces
    // included.
    std::size_t j = i_ + 1;
    const std::size_t digitsStart = j;
    while (j < p_.size() && IsDigit(p_[j])) ++j;
    if (j == digitsStart) return std::nullopt;
    if (j < p_.size() && p_[j] == ',') {
      ++j;
      while (j < p_.size() && IsDigit(p_[j])) ++j;
    }
    if (j >= p_.size() || p_[j] != '}') return std::nullopt;
    std::string q(p_.substr(i_, j + 1 - i_));
    i_ = j + 1;
    return q;
  }

  bool Escape(PatternUnit& unit) {
    ++i_;
    if (i_ >= p_.size()) return false;  // a pattern may not end in a lone backslash
    // An escaped two-byte character is just that character as a literal.
    if (IsLeadByte(p_[i_])) {
      unit = Literal(TakeChar());
      return true;
    }
    const char letter = p_[i_++];
    if (IsClassEscape(letter)) {
      unit = Plain(Kind::kSet);
      unit.set.AddClassEscape(letter);
      return true;
    }
    if (letter == 'b' || letter == 'B') {
      unit = Plain(letter == 'b' ? Kind::kWordBoundary : Kind::kNotWordBoundary);
      return true;
    }
    // "\0" counts as NUL only when no digit follows; "\01" falls through to a back reference with
    // the text "01".
    if (letter == '0' && !(i_ < p_.size() && IsDigit(p_[i_]))) {
      unit = Literal(std::string_view("\0", 1));
      return true;
    }
    if (IsDigit(letter)) {
      // A back reference; the groups keep their numbers in every engine's syntax.
      std::string digits(1, letter);
      while (i_ < p_.size() && IsDigit(p_[i_])) digits += p_[i_++];
      unit = Plain(Kind::kBackReference, digits);
      return true;
    }
    bool never = false;
    const std::optional<std::string> ch = EscapedChar(letter, never);
    // A code point the page lacks becomes a unit that never matches, so the pattern still compiles
    // but that branch cannot succeed.
    if (never || !ch) {
      unit = Plain(Kind::kNever);
      return true;
    }
    unit = Literal(*ch);
    return true;
  }

  // One member of a class: a single character, or a set escape (\d ...).
  bool ClassMember(std::optional<std::string>& single, CharSet& set, bool& never) {
    never = false;
    single.reset();
    // Inside a class, "\b" is backspace and "\0" is always NUL. A class escape goes straight into
    // set and leaves single empty.
    if (p_[i_] != '\\') {
      single = std::string(TakeChar());
      return true;
    }
    ++i_;
    if (i_ >= p_.size()) return false;
    if (IsLeadByte(p_[i_])) {
      single = std::string(TakeChar());
      return true;
    }
    const char letter = p_[i_++];
    if (IsClassEscape(letter)) {
      set.AddClassEscape(letter);
      return true;
    }
    switch (letter) {
      case 'b':
        single = "\b";
        return true;
      case '0':
        single = std::string(1, '\0');
        return true;
      default:
        single = EscapedChar(letter, never);
        return true;
    }
  }

  static void AddChar(CharSet& set, const std::string& ch) {
    // A single byte below 0x80 goes into the bitset. A two-byte character or a lone cut-off lead
    // byte goes into the twoByte list.
    if (ch.size() == 1 && !IsLeadByte(ch[0])) {
      set.ascii.set(static_cast<unsigned char>(ch[0]));
    } else {
      set.twoByte.push_back(ch);
    }
  }

  bool Class(PatternUnit& unit) {
    ++i_;
    bool negated = false;
    // A "]" right after "[" or "[^" closes the class at once, which gives an empty set.
    if (i_ < p_.size() && p_[i_] == '^') {
      negated = true;
      ++i_;
    }
    CharSet set;
    for (;;) {
      if (i_ >= p_.size()) return false;  // unterminated
      if (p_[i_] == ']') {
        ++i_;
        break;
      }
      std::optional<std::string> low;
      bool never = false;
      if (!ClassMember(low, set, never)) return false;
      // A dropped member leaves low empty, so after "\d" a "-" is read as the next member. For
      // example, "[\d-z]" adds '-' and 'z'.
      if (never || !low) continue;
      // A "-" just before "]", or as the last byte, is a literal member.
      const bool range = i_ + 1 < p_.size() && p_[i_] == '-' && p_[i_ + 1] != ']';
      if (!range) {
        AddChar(set, *low);
        continue;
      }
      ++i_;
      std::optional<std::string> high;
      if (!ClassMember(high, set, never)) return false;
      if (never || !high) return false;
      const bool asciiEnds = low->size() == 1 && !IsLeadByte((*low)[0]) && high->size() == 1 &&
                             !IsLeadByte((*high)[0]);
      // Only ranges with single-byte ends can be expressed; "[a-\x7A]" is accepted, while a range
      // ending in a two-byte character fails the whole pattern.
      if (!asciiEnds) return false;
      const auto lo = static_cast<unsigned char>((*low)[0]);
      const auto hi = static_cast<unsigned char>((*high)[0]);
      // A reversed range such as "[z-a]" fails the pattern.
      if (lo > hi) return false;
      set.AddRange(lo, hi);
    }
    unit = Plain(Kind::kSet);
    unit.set = std::move(set);
    unit.negated = negated;
    return true;
  }

  // This is a view of the string owned by ParsePattern, which outlives the Parser.
  std::string_view p_;
  std::size_t middleAt_;
  std::size_t i_ = 0;
};

}  // namespace

void CharSet::AddRange(unsigned char lo, unsigned char hi) {
  for (unsigned c = lo; c <= hi; ++c) ascii.set(c);
}

void CharSet::AddClassEscape(char letter) {
  CharSet base;
  // OR-ing with 0x20 maps an upper-case escape letter to its lower case, which picks the base set.
  switch (letter | 0x20) {
    case 'd':
      base.AddRange('0', '9');
      break;
    case 'w':
      base.AddRange('0', '9');
      base.AddRange('A', 'Z');
      base.AddRange('a', 'z');
      base.ascii.set('_');
      break;
    default:  // 's'
      // '\t' to '\r' covers tab, LF, VT, FF and CR (0x09–0x0D).
      base.AddRange('\t', '\r');
      base.ascii.set(' ');
      break;
  }
  // A lower-case escape adds its base set. An upper-case one adds the ASCII complement and every
  // non-ASCII character. For example, \D gives all ASCII except the digits, with allTwoByte set.
  if (letter >= 'a') {
    ascii |= base.ascii;
  } else {
    ascii |= ~base.ascii;
    allTwoByte = true;
  }
}

bool ParsePattern(std::string_view escapedLeft, std::string_view escapedRight,
                  std::vector<PatternUnit>& units) {
  // The joined string must stay alive while the Parser runs, since p_ only views it.
  std::string source(escapedLeft);
  source += kMiddleGroup;
  source += escapedRight;
  return Parser(source, escapedLeft.size()).Run(units);
}

}  // namespace lumirack::detail
