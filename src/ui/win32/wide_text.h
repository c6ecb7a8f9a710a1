#pragma once

// Text crossing between the program (GBK, CR LF) and the Win32 controls (UTF-16), on the
// system's own code page 936 table.

#include <string>
#include <string_view>

#include "support/text.h"

namespace lumirack {

// GBK to UTF-16 and back, line ends as they stand. A character code page 936 lacks becomes "?".
std::wstring WideFromGbk(const Text& text);
Text GbkFromWide(std::wstring_view text);

// The definitions' own texts are UTF-8.
std::wstring WideFromUtf8(std::string_view text);

// Every line break (CR LF, a lone CR or a lone LF) as CR LF, the only one an edit box shows.
std::wstring WithCrLf(std::wstring_view text);

}  // namespace lumirack
