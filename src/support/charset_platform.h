#pragma once

// The platform's code page 936 table behind the conversions of charset.h: ICU's "windows-936"
// with best-fit fallbacks on Linux (charset_icu.cpp), the system's own on Windows
// (charset_win.cpp). Both keep the rules charset.h states.

#include <memory>
#include <string_view>

#include "support/text.h"

namespace lumirack::charset_platform {

// Appends the GBK bytes of a run of UTF-8 that holds no ASCII byte; each malformed sequence
// becomes "?" and so does every character the page lacks. Keeps what it opens across runs.
class NonAsciiEncoder {
 public:
  NonAsciiEncoder();
  ~NonAsciiEncoder();
  NonAsciiEncoder(const NonAsciiEncoder&) = delete;
  NonAsciiEncoder& operator=(const NonAsciiEncoder&) = delete;

  void Append(std::string_view run, Text& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The UTF-8 form of GBK bytes without NUL; an ill-formed pair, or a lead byte that ends the
// text, is one "?".
Text GbkToUtf8(std::string_view gbk);

// Where a long UTF-8 run may be cut below `limit` without splitting a sequence.
std::size_t Utf8CutBefore(std::string_view run, std::size_t limit);

}  // namespace lumirack::charset_platform
