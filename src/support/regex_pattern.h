#pragma once

// The regular-expression engine behind ExtractAllBetween, for markers that are patterns rather
// than literal text. One implementation per platform: PCRE2 (regex_pattern_pcre2.cpp) and the
// standard library's std::regex (regex_pattern_std.cpp). Both read the pattern through
// regex_pattern_syntax.h and follow the character rule stated in regex_extract.h.

#include <cstddef>
#include <functional>
#include <string_view>

namespace lumirack::detail {

// The longest text, in characters, that the engine takes on (0: any); a longer one counts as the
// engine giving up.
extern const std::size_t kPatternTextLimit;

// Receives the text of capture group 1 of each match (empty when the group took no part).
using PatternMatchSink = std::function<void(std::string_view captured)>;

// Every match of escapedLeft, the group ([\s\S]*?) and escapedRight in `text`, left to right
// without overlap; after an empty match the search goes on one character further. False when
// the pattern is rejected or the engine gives up, in which case the matches already reported
// must be discarded. `allowJit` false runs the engine's interpreter where it has a compiler too.
bool ForEachPatternMatch(std::string_view text, std::string_view escapedLeft,
                         std::string_view escapedRight, bool allowJit,
                         const PatternMatchSink& onMatch);

}  // namespace lumirack::detail
