#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "support/charset_platform.h"

namespace lumirack::charset_platform {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's calls take 32-bit lengths; long texts go through in pieces of at most this many bytes.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// Every character the page lacks becomes its default character "?". ICU's own substitution
// leaves out the default-ignorable code points instead (U+200B, U+FEFF, the variation selectors,
// ...), which would make "abc" + U+FEFF equal "abc".
void SubstituteUnmapped(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                        UChar32, UConverterCallbackReason reason, UErrorCode* status) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close and clone carry nothing to write
  *status = U_ZERO_ERROR;
  ucnv_cbFromUWriteSub(args, 0, status);
}

// A lead byte and the byte after it are one character even when that byte cannot be a trail
// byte, and such a pair decodes as one "?", as does a lead byte that ends the text. ICU reports
// the lead byte alone and puts the byte after it back into the input, so it is stepped over here;
// no character of the page is longer than two bytes, so that byte is always still in the input.
void SubstituteIllFormedPair(const void*, UConverterToUnicodeArgs* args, const char*,
                             int32_t length, UConverterCallbackReason reason, UErrorCode* status) {
  if (reason > UCNV_IRREGULAR) return;
  if (reason == UCNV_ILLEGAL && length == 1 && args->source < args->sourceLimit) ++args->source;
  *status = U_ZERO_ERROR;
  static constexpr UChar kQuestionMark = u'?';
  ucnv_cbToUWriteUChars(args, &kQuestionMark, 1, 0, status);
}

// A fresh converter per call: converters keep state and are not safe to share between threads,
// while opening one from ICU's cache is cheap. Fallbacks on give Windows' best-fit bytes.
Converter OpenConverter(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter cnv(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  ucnv_setFallback(cnv.get(), true);
  status = U_ZERO_ERROR;
  ucnv_setSubstChars(cnv.get(), "?", 1, &status);
  status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(cnv.get(), SubstituteUnmapped, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return nullptr;
  return cnv;
}

}  // namespace

// Converts non-ASCII UTF-8 bytes to code page 936. ASCII never takes part in a multi-byte
// sequence, so a run between ASCII bytes converts the same alone as in context; each malformed
// sequence becomes U+FFFD and so "?", as the Windows decoder and encoder do.
struct NonAsciiEncoder::State {
  Converter cnv = OpenConverter("windows-936");
  std::u16string units;
};

NonAsciiEncoder::NonAsciiEncoder() : state_(std::make_unique<State>()) {}
NonAsciiEncoder::~NonAsciiEncoder() = default;

namespace {

// ICU's table falls back from a few characters to control bytes (the half-width arrows U+FFE9
// to U+FFEC to ESC, CAN, SUB and EM, U+FFEE to TAB), which Windows' table lacks and gives as
// "?". The input here holds no ASCII, and no trail byte is below 0x40 or 0x7F, so every such
// byte is one of those fallbacks.
void ReplaceControlBytes(Text& out, std::size_t from) {
  for (std::size_t i = from; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b < 0x20 || b == 0x7F) out[i] = '?';
  }
}

}  // namespace

void NonAsciiEncoder::Append(std::string_view run, Text& out) {
  while (!run.empty()) {
    const std::size_t take = run.size() <= kChunk ? run.size() : Utf8CutBefore(run, kChunk);
    const std::string_view piece = run.substr(0, take);
    run.remove_prefix(take);
    std::u16string& units = state_->units;
    units.resize(piece.size() + 1);  // a byte never makes more than one UTF-16 unit
    int32_t unitCount = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &unitCount, piece.data(),
                         static_cast<int32_t>(piece.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status) || !state_->cnv) continue;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(unitCount) * 2 + 1);  // two bytes a unit suffice
    status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_fromUChars(state_->cnv.get(), out.data() + at, static_cast<int32_t>(out.size() - at),
                        units.data(), unitCount, &status);
    out.resize(U_FAILURE(status) ? at : at + static_cast<std::size_t>(length));
    ReplaceControlBytes(out, at);
  }
}

// Streams GBK to UTF-8 through ICU's pivot buffer.
Text GbkToUtf8(std::string_view input) {
  if (input.empty()) return {};
  Converter target = OpenConverter("UTF-8");
  Converter source = OpenConverter("windows-936");
  if (!target || !source) return {};
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(source.get(), SubstituteIllFormedPair, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return {};
  Text out;
  out.reserve(input.size() + input.size() / 2);
  UChar pivot[1024];
  UChar* pivotSource = pivot;
  UChar* pivotTarget = pivot;
  char buffer[8192];
  const char* in = input.data();
  const char* const inEnd = input.data() + input.size();
  bool reset = true;
  for (;;) {
    char* outPtr = buffer;
    status = U_ZERO_ERROR;
    ucnv_convertEx(target.get(), source.get(), &outPtr, buffer + sizeof buffer, &in, inEnd, pivot,
                   &pivotSource, &pivotTarget, pivot + 1024, reset, true, &status);
    reset = false;
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
  }
  return out;
}

}  // namespace lumirack::charset_platform
