// ExtractAllBetween with any markers, text and options: no crash, no unbounded work, the literal
// scan giving what the pattern engine gives for the same markers, and JIT and the interpreter
// agreeing.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "support/regex_extract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumirack;
  using detail::ExtractEngine;
  const auto f = fuzz::Fields(data, size, 7);
  const Text& text = f[0];
  const Text& left = f[1];
  const Text& right = f[2];
  const int maxLength = fuzz::Small(f[3]);
  const int flags = fuzz::Small(f[6]);

  TextList results;
  const int n =
      ExtractAllBetween(text, left, right, results, maxLength, f[4], f[5], flags & 1, flags & 2);
  fuzz::Require(n == static_cast<int>(results.size()));

  // Where the markers are literal the call above took the literal scan; the engine, which has no
  // match limits, must find the same.
  TextList pattern;
  const int p = detail::ExtractAllBetween(ExtractEngine::kPattern, text, left, right, pattern,
                                          maxLength, f[4], f[5], flags & 1, flags & 2);
  fuzz::Require(results == pattern);

  TextList interpreted;
  const int m = detail::ExtractAllBetween(ExtractEngine::kPatternInterpreter, text, left, right,
                                          interpreted, maxLength, f[4], f[5], flags & 1, flags & 2);
  // The interpreter may give up on a match limit where JIT does not; when both answer, they
  // agree.
  if (m != 0 && p != 0) fuzz::Require(pattern == interpreted);

  EscapeMarker(left);
  return 0;
}
