#include "support/regex_extract.h"

#include <optional>
#include <string_view>

#include "support/charset.h"
#include "support/regex_pattern.h"
#include "support/texts.h"

namespace lumirack {
namespace {

// The text a marker's pattern stands for when the pattern is literal: no ".", "^", "$", "|" or
// backslash where a character starts. Everything EscapeMarker escapes is then literal, the quote
// placeholder is a double quote and CR LF a line feed.
std::optional<Text> LiteralMarker(const Text& marker) {
  for (std::size_t i = 0; i < marker.size(); ++i) {
    switch (marker[i]) {
      case '.':
      case '^':
      case '$':
      case '|':
      case '\\':
        return std::nullopt;
      default:
        if (IsLeadByte(marker[i])) ++i;
    }
  }
  static const Text kQuotePlaceholder = Gbk(texts::kQuotePlaceholder);
  return ReplaceAll(ReplaceAll(marker, kQuotePlaceholder, "\""), "\r\n", "\n");
}

// The matches of two literal markers, as the pattern engine finds them: each left marker on a
// character boundary, then the first right marker after it.
template <typename Sink>
void ScanLiteral(std::string_view text, std::string_view left, std::string_view right,
                 const Sink& onMatch) {
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t start = FindCharactersOffset(text, left, from);
    if (start == std::string_view::npos) return;
    const std::size_t middle = start + left.size();
    const std::size_t end = FindCharactersOffset(text, right, middle);
    // A later left marker would look for a right one among fewer places: the scan ends here
    // rather than going over the rest of the text once per left marker.
    if (end == std::string_view::npos) return;
    onMatch(text.substr(middle, end - middle));
    const std::size_t after = end + right.size();
    if (after > start) {
      from = after;
    } else {  // an empty match: go on one character further
      from = start + ((start + 1 < text.size() && IsLeadByte(text[start])) ? 2 : 1);
    }
  }
}

}  // namespace

Text EscapeMarker(const Text& marker) {
  static const Text kQuotePlaceholder = Gbk(texts::kQuotePlaceholder);
  Text out = marker;
  for (const char* c : {"?", "*", "+", "[", "]", "(", ")", "{", "}"}) {
    out = ReplaceAll(out, c, Text("\\") + c);
  }
  out = ReplaceAll(out, kQuotePlaceholder, "\"");
  return ReplaceAll(out, "\r\n", "\\n");
}

namespace detail {

int ExtractAllBetween(ExtractEngine engine, const Text& text, const Text& left, const Text& right,
                      TextList& results, int maxLength, const Text& prefix, const Text& suffix,
                      bool addLeft, bool addRight) {
  // The texts already in `results` are overwritten in place and the rest dropped at the end: a
  // poll refills the same list with much the same blocks every tick, and this keeps their
  // storage instead of freeing and allocating some thousand texts each time.
  std::size_t count = 0;
  auto add = [&](std::string_view captured) {
    if (maxLength != 0 && static_cast<long long>(captured.size()) > maxLength) return;
    Text& item = count < results.size() ? results[count] : results.emplace_back();
    ++count;
    item.clear();
    item.reserve((addLeft ? left.size() : 0) + prefix.size() + captured.size() + suffix.size() +
                 (addRight ? right.size() : 0));
    if (addLeft) item += left;
    item += prefix;
    item += captured;
    item += suffix;
    if (addRight) item += right;
  };

  const std::optional<Text> literalLeft = LiteralMarker(left);
  const std::optional<Text> literalRight = LiteralMarker(right);
  if (engine == ExtractEngine::kAuto && literalLeft && literalRight) {
    ScanLiteral(text, *literalLeft, *literalRight, add);
  } else if (!ForEachPatternMatch(text, EscapeMarker(left), EscapeMarker(right),
                                  engine != ExtractEngine::kPatternInterpreter, add)) {
    results.clear();
    return 0;
  }
  results.resize(count);
  return static_cast<int>(count);
}

}  // namespace detail

int ExtractAllBetween(const Text& text, const Text& left, const Text& right, TextList& results,
                      int maxLength, const Text& prefix, const Text& suffix, bool addLeft,
                      bool addRight) {
  return detail::ExtractAllBetween(detail::ExtractEngine::kAuto, text, left, right, results,
                                   maxLength, prefix, suffix, addLeft, addRight);
}

}  // namespace lumirack
