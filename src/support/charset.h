#pragma once

// Conversions between the program's GBK text (Windows code page 936) and the UTF-8 of the web
// service, on ICU's "windows-936" table with Windows' best-fit fallbacks. Every code point the page
// lacks becomes one "?", the invisible ones included; malformed UTF-8 becomes "?" too. In GBK, a
// lead byte with a byte that cannot be its trail, or with none, is one "?". Nothing is dropped,
// and every function is total.

#include <string_view>

#include "support/text.h"

namespace lumirack {

Text Utf8ToAnsi(const Text& text);
Text AnsiToUtf8(const Text& text);

// Every byte as "%XX" (upper-case hex); with `keepSafe`, "-", ".", digits and ASCII letters stay.
// With `asUtf8` the UTF-8 form of the text is encoded instead of its GBK bytes.
Text PercentEncode(const Text& text, bool keepSafe = false, bool asUtf8 = false);

// Every byte for which `escaped` holds as "%XX" (upper-case hex); the others as they are.
Text PercentEscape(const Text& text, bool (*escaped)(unsigned char));

// The program's own texts are UTF-8 literals in the source; this is the one place that turns
// them into GBK.
Text Gbk(std::string_view utf8);

}  // namespace lumirack
