// The pattern engine on Linux: PCRE2 over bytes, with JIT where it compiles.

#include "support/regex_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/regex_pattern_syntax.h"

namespace lumirack::detail {
namespace {

using Kind = PatternUnit::Kind;

// The units become a byte-level pattern that keeps to whole characters. One character of the
// text: an ASCII byte, or a byte of 0x80 or above with the byte after it (alone at the very end).
constexpr std::string_view kAnyChar = "(?:[\\x00-\\x7F]|[\\x80-\\xFF][\\x00-\\xFF]?+)";
constexpr std::string_view kTwoByteChar = "[\\x80-\\xFF][\\x00-\\xFF]?+";
constexpr std::string_view kNever = "(?!)";

bool IsHigh(char c) { return static_cast<unsigned char>(c) >= 0x80; }

std::string HexByte(unsigned char b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {'\\', 'x', kDigits[b >> 4], kDigits[b & 0x0F]};
}

bool IsQuantifier(const PatternUnit& unit) { return unit.kind == Kind::kQuantifier; }
unsigned char FirstByte(const PatternUnit& literal) {
  return static_cast<unsigned char>(literal.text[0]);
}

// A literal character of the pattern: one ASCII byte, a two-byte character, or a lead byte cut
// off at the end of a marker (which in the text is a character only at the very end).
std::string LiteralPattern(std::string_view ch) {
  const auto first = static_cast<unsigned char>(ch[0]);
  if (!IsHigh(ch[0])) return HexByte(first);
  // Case folding stays off inside a two-byte character: its second byte is no letter.
  std::string out = "(?-i:" + HexByte(first);
  if (ch.size() == 2) {
    out += HexByte(static_cast<unsigned char>(ch[1]));
  } else {
    out += "(?![\\x00-\\xFF])";
  }
  return out + ")";
}

// Byte ranges of the ASCII part of a set, ready to go between brackets.
std::string AsciiRanges(const CharSet& set) {
  std::string out;
  for (unsigned c = 0; c < 128; ++c) {
    if (!set.ascii.test(c)) continue;
    unsigned end = c;
    while (end + 1 < 128 && set.ascii.test(end + 1)) ++end;
    out += HexByte(static_cast<unsigned char>(c));
    if (end > c) out += "-" + HexByte(static_cast<unsigned char>(end));
    c = end;
  }
  return out;
}

std::string SetPattern(const CharSet& set, bool negated) {
  std::vector<std::string> alternatives;
  std::string literals;
  for (const std::string& ch : set.twoByte) {
    if (!literals.empty()) literals += '|';
    literals += LiteralPattern(ch);
  }
  if (!negated) {
    if (set.ascii.any()) alternatives.push_back("[" + AsciiRanges(set) + "]");
    if (set.allTwoByte) {
      alternatives.emplace_back(kTwoByteChar);
    } else if (!literals.empty()) {
      alternatives.push_back(literals);
    }
  } else {
    // A negated class keeps PCRE2's own negation for the ASCII part, so that ignoring case
    // leaves out both cases of a listed letter.
    if (!set.ascii.all()) {
      alternatives.push_back(set.ascii.none() ? std::string("[\\x00-\\x7F]")
                                              : "[^" + AsciiRanges(set) + "\\x80-\\xFF]");
    }
    if (!set.allTwoByte) {
      alternatives.push_back(literals.empty() ? std::string(kTwoByteChar)
                                              : "(?!" + literals + ")" + std::string(kTwoByteChar));
    }
  }
  if (alternatives.empty()) return std::string(kNever);
  std::string out = "(?:";
  for (std::size_t i = 0; i < alternatives.size(); ++i) {
    if (i > 0) out += '|';
    out += alternatives[i];
  }
  return out + ")";
}

// PCRE2 syntax for every unit but the middle group, which Assemble writes.
std::string Pcre2Pattern(const PatternUnit& unit) {
  switch (unit.kind) {
    case Kind::kLiteral:
      return LiteralPattern(unit.text);
    case Kind::kAnyChar:
      return std::string(kAnyChar);
    case Kind::kLineStart:
      return "(?<![^\\n\\r])";  // multi-line: at the start or after a line break
    case Kind::kLineEnd:
      return "(?![^\\n\\r])";
    case Kind::kSet:
      return SetPattern(unit.set, unit.negated);
    case Kind::kNever:
      return std::string(kNever);
    case Kind::kWordBoundary:
      return "\\b";
    case Kind::kNotWordBoundary:
      return "\\B";
    case Kind::kGroupOpen:
    case Kind::kQuantifier:
      return unit.text;
    case Kind::kGroupClose:
      return ")";
    case Kind::kAlternation:
      return "|";
    case Kind::kBackReference:
      return "(?:\\" + unit.text + ")";
    case Kind::kMiddle:
      break;
  }
  return {};
}

// Answers whether a byte offset starts a character. Offsets asked for mostly grow, so the walk
// goes on from the last answer; otherwise it starts after the nearest ASCII byte before the
// offset, which always ends a character.
class BoundaryWalker {
 public:
  explicit BoundaryWalker(std::string_view text) : text_(text) {}

  bool IsBoundary(std::size_t q) {
    if (q == 0 || q >= text_.size()) return true;
    const std::size_t floor = known_ <= q ? known_ : 0;
    std::size_t at = q;
    while (at > floor && IsHigh(text_[at - 1])) --at;
    while (at < q) at += Width(at);
    known_ = at;
    return at == q;
  }

  std::size_t Width(std::size_t at) const {
    return (IsHigh(text_[at]) && at + 1 < text_.size()) ? 2 : 1;
  }

 private:
  std::string_view text_;
  std::size_t known_ = 0;  // an offset known to start a character
};

// Callout numbers: which offset must start a character.
enum Callout : std::uint32_t {
  kHere = 1,         // the current one
  kBeforeLeft = 2,   // the one a literal left marker of known length started at
  kBeforeRight = 3,  // the one a literal right marker of known length started at
};

struct CalloutData {
  BoundaryWalker* walker;
  std::size_t leftLength;
  std::size_t rightLength;
};

int BoundaryCallout(pcre2_callout_block* block, void* data) {
  const auto* d = static_cast<const CalloutData*>(data);
  std::size_t at = block->current_position;
  if (block->callout_number == kBeforeLeft) at -= d->leftLength;
  if (block->callout_number == kBeforeRight) at -= d->rightLength;
  return d->walker->IsBoundary(at) ? 0 : 1;
}

struct Assembled {
  std::string pattern;
  std::size_t leftLength = 0;
  std::size_t rightLength = 0;
};

// Literal units from `begin` to `end` and their length in bytes, or nothing.
std::optional<std::size_t> LiteralLength(const std::vector<PatternUnit>& units, std::size_t begin,
                                         std::size_t end) {
  std::size_t length = 0;
  for (std::size_t k = begin; k < end; ++k) {
    if (units[k].kind != Kind::kLiteral || (k + 1 < units.size() && IsQuantifier(units[k + 1]))) {
      return std::nullopt;
    }
    length += units[k].text.size();
  }
  return length;
}

// Assembles the units. A callout keeps the start of a match on a character boundary; the middle
// group runs over bytes and a second callout keeps its end on one too.
//
// Without alternation, quantifiers and back references, the left part matches in one way only
// and whether the right marker follows a position does not depend on where the match started,
// while a later start sees only later positions. So once a left marker finds no right marker
// after it, no later one will: (*COMMIT) ends the search there instead of scanning to the end
// again for every further left marker.
Assembled Assemble(const std::vector<PatternUnit>& units) {
  bool commit = true;
  std::size_t middle = units.size();
  for (std::size_t k = 0; k < units.size(); ++k) {
    const Kind kind = units[k].kind;
    if (kind == Kind::kAlternation || kind == Kind::kQuantifier || kind == Kind::kBackReference) {
      commit = false;
    }
    if (kind == Kind::kMiddle && middle == units.size()) middle = k;
  }
  Assembled out;
  // The start is checked once a literal left marker has matched, not at every candidate.
  const std::optional<std::size_t> leftLength = LiteralLength(units, 0, middle);
  if (!leftLength) out.pattern = "(?C1)";
  for (std::size_t k = 0; k < units.size(); ++k) {
    if (units[k].kind != Kind::kMiddle) {
      out.pattern += Pcre2Pattern(units[k]);
      continue;
    }
    if (k == middle && leftLength) {
      out.leftLength = *leftLength;
      out.pattern += "(?C2)";
    }
    if (commit) out.pattern += "(*COMMIT)";
    std::string right;
    bool plainRight = k + 1 < units.size() && units[k + 1].kind == Kind::kLiteral;
    for (std::size_t r = k + 1; r < units.size(); ++r) {
      const Kind kind = units[r].kind;
      plainRight = plainRight && kind != Kind::kAlternation && kind != Kind::kQuantifier &&
                   kind != Kind::kBackReference && kind != Kind::kGroupOpen &&
                   kind != Kind::kGroupClose && kind != Kind::kMiddle;
      right += Pcre2Pattern(units[r]);
    }
    if (plainRight) {
      // The right marker starts with a known byte and holds no group: skip runs without that
      // byte, and at each one look for the right marker on a character boundary. This gives the
      // same end as the lazy group below, several times faster.
      const std::string first = HexByte(FirstByte(units[k + 1]));
      std::string found;
      if (const std::optional<std::size_t> rightLength =
              LiteralLength(units, k + 1, units.size())) {
        out.rightLength = *rightLength;
        found = right + "(?C3)";
      } else {
        found = "(?C1)" + right;
      }
      out.pattern += "([^" + first + "]*+(?:(?!" + found + ")" + first + "[^" + first + "]*+)*+)";
      continue;
    }
    out.pattern += "([\\x00-\\xFF]*?)";
    const bool literalNext = k + 1 < units.size() && units[k + 1].kind == Kind::kLiteral &&
                             !(k + 2 < units.size() && IsQuantifier(units[k + 2]));
    if (literalNext) {
      out.pattern += "(?=" + HexByte(FirstByte(units[k + 1])) + ")";
    }
    out.pattern += "(?C1)";
  }
  return out;
}

struct CodeDeleter {
  void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};
struct JitStackDeleter {
  void operator()(pcre2_jit_stack* p) const { pcre2_jit_stack_free(p); }
};

// The compiled pattern with what a match needs, released together.
class CompiledPattern {
 public:
  static std::optional<CompiledPattern> Compile(const std::string& pattern, bool allowJit) {
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    CompiledPattern compiled;
    compiled.code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                       PCRE2_CASELESS | PCRE2_MATCH_UNSET_BACKREF |
                                           PCRE2_NEVER_UTF | PCRE2_NEVER_UCP |
                                           PCRE2_NEVER_BACKSLASH_C,
                                       &error, &errorOffset, nullptr));
    if (!compiled.code_) return std::nullopt;
    compiled.matchData_.reset(pcre2_match_data_create_from_pattern(compiled.code_.get(), nullptr));
    compiled.context_.reset(pcre2_match_context_create(nullptr));
    if (!compiled.matchData_ || !compiled.context_) return std::nullopt;
    // Long blocks in long texts must never hit the engine's limits.
    pcre2_set_match_limit(compiled.context_.get(), UINT32_MAX);
    pcre2_set_depth_limit(compiled.context_.get(), UINT32_MAX);
    pcre2_set_heap_limit(compiled.context_.get(), UINT32_MAX);
    if (allowJit && pcre2_jit_compile(compiled.code_.get(), PCRE2_JIT_COMPLETE) == 0) {
      compiled.jitStack_.reset(pcre2_jit_stack_create(32 * 1024, 64 * 1024 * 1024, nullptr));
      if (compiled.jitStack_) {
        pcre2_jit_stack_assign(compiled.context_.get(), nullptr, compiled.jitStack_.get());
      }
    }
    return compiled;
  }

  // Matches from `from`; the result code of pcre2_match.
  int Match(std::string_view text, std::size_t from, CalloutData& callout) {
    pcre2_set_callout(context_.get(), BoundaryCallout, &callout);
    return pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0,
                       matchData_.get(), context_.get());
  }

  const PCRE2_SIZE* Offsets() const { return pcre2_get_ovector_pointer(matchData_.get()); }

 private:
  CompiledPattern() = default;

  std::unique_ptr<pcre2_code, CodeDeleter> code_;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> matchData_;
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> context_;
  std::unique_ptr<pcre2_jit_stack, JitStackDeleter> jitStack_;
};

}  // namespace

const std::size_t kPatternTextLimit = 0;

bool ForEachPatternMatch(std::string_view text, std::string_view escapedLeft,
                         std::string_view escapedRight, bool allowJit,
                         const PatternMatchSink& onMatch) {
  std::vector<PatternUnit> units;
  if (!ParsePattern(escapedLeft, escapedRight, units)) return false;
  const Assembled assembled = Assemble(units);
  std::optional<CompiledPattern> compiled = CompiledPattern::Compile(assembled.pattern, allowJit);
  if (!compiled) return false;

  BoundaryWalker walker(text);
  CalloutData callout{&walker, assembled.leftLength, assembled.rightLength};
  std::size_t from = 0;
  while (from <= text.size()) {
    const int rc = compiled->Match(text, from, callout);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) return false;  // the engine gave up: report nothing rather than a partial list
    const PCRE2_SIZE* offsets = compiled->Offsets();
    const std::size_t start = offsets[0];
    const std::size_t end = offsets[1];
    if (!walker.IsBoundary(start)) {
      from = start + 1;  // the character that straddles `start` ends here
      continue;
    }
    std::string_view captured;
    if (rc >= 2 && offsets[2] != PCRE2_UNSET) {
      captured = text.substr(offsets[2], offsets[3] - offsets[2]);
    }
    onMatch(captured);
    // After an empty match the search goes on one character further.
    from = end > start ? end : (start < text.size() ? start + walker.Width(start) : start + 1);
  }
  return true;
}

}  // namespace lumirack::detail
