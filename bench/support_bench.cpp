// Throughput of the text work of one poll on a realistic reply: the UTF-8 to GBK conversion and
// the block extraction, on 1 MB and 10 MB, and on 100 MB to show they hold at that size; and the
// conversions of texts full of characters that the tables do not hold.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "reply_fixture.h"
#include "support/charset.h"
#include "support/regex_extract.h"
#include "support/texts.h"

namespace lumirack {
namespace {

constexpr std::size_t kMb = 1024 * 1024;

const std::string& Reply(std::size_t bytes) {
  static std::map<std::size_t, std::string> replies;
  auto [it, inserted] = replies.try_emplace(bytes);
  if (inserted) it->second = bench::MakeReply(bytes);
  return it->second;
}

const Text& GbkReply(std::size_t bytes) {
  static std::map<std::size_t, Text> replies;
  auto [it, inserted] = replies.try_emplace(bytes);
  if (inserted) it->second = Utf8ToAnsi(Reply(bytes));
  return it->second;
}

void BM_Utf8ToAnsi(benchmark::State& state) {
  const std::string& reply = Reply(static_cast<std::size_t>(state.range(0)) * kMb);
  for (auto _ : state) benchmark::DoNotOptimize(Utf8ToAnsi(reply));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_Utf8ToAnsi)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_AnsiToUtf8(benchmark::State& state) {
  const Text& reply = GbkReply(static_cast<std::size_t>(state.range(0)) * kMb);
  for (auto _ : state) benchmark::DoNotOptimize(AnsiToUtf8(reply));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_AnsiToUtf8)->Arg(1)->Unit(benchmark::kMillisecond);

// Hostile texts of 1 MB, half of whose characters the table does not hold: a zero width space
// and an emoji in UTF-8, a lead byte without its trail in GBK. Each of them costs a callback.
void BM_Utf8ToAnsiUnmapped(benchmark::State& state) {
  Text text;
  while (text.size() < kMb) {
    text +=
        "\xE2\x80\x8B"      // U+200B
        "\xE4\xB8\xAD"      // U+4E2D
        "\xF0\x9F\x98\x80"  // U+1F600
        "a";
  }
  for (auto _ : state) benchmark::DoNotOptimize(Utf8ToAnsi(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToAnsiUnmapped)->Unit(benchmark::kMillisecond);

void BM_AnsiToUtf8IllFormed(benchmark::State& state) {
  Text text;
  while (text.size() < kMb) {
    text +=
        "\x81\x30"
        "\xD6\xD0";
  }
  for (auto _ : state) benchmark::DoNotOptimize(AnsiToUtf8(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AnsiToUtf8IllFormed)->Unit(benchmark::kMillisecond);

void Extract(benchmark::State& state, detail::ExtractEngine engine) {
  const Text& reply = GbkReply(static_cast<std::size_t>(state.range(0)) * kMb);
  const Text left(texts::kBlockLeft);
  const Text right(texts::kBlockRight);
  TextList blocks;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        detail::ExtractAllBetween(engine, reply, left, right, blocks, 0, {}, {}, false, false));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
  state.counters["blocks"] = static_cast<double>(blocks.size());
}

// The poll's markers are literal: this is the literal scan.
void BM_ExtractAllBetween(benchmark::State& state) { Extract(state, detail::ExtractEngine::kAuto); }
BENCHMARK(BM_ExtractAllBetween)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The same markers through the pattern engine (PCRE2 with JIT on Linux), for comparison.
void BM_ExtractAllBetweenPattern(benchmark::State& state) {
  Extract(state, detail::ExtractEngine::kPattern);
}
BENCHMARK(BM_ExtractAllBetweenPattern)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ExtractAllBetweenInterpreter(benchmark::State& state) {
  Extract(state, detail::ExtractEngine::kPatternInterpreter);
}
BENCHMARK(BM_ExtractAllBetweenInterpreter)->Arg(1)->Unit(benchmark::kMillisecond);

// A hostile reply: left markers only. The search must end at the first one, not rescan.
void BM_ExtractAllBetweenNoRightMarker(benchmark::State& state) {
  const Text left(texts::kBlockLeft);
  Text text;
  while (text.size() < kMb) text += left + "1\">" + std::string(200, 'z');
  TextList blocks;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ExtractAllBetween(text, left, Text(texts::kBlockRight), blocks));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ExtractAllBetweenNoRightMarker)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumirack

BENCHMARK_MAIN();
