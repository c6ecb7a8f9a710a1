// The tick's CPU time against the conversion alone on a 1 MiB reply, without Google Benchmark,
// so that the Windows build (which has no Google Benchmark from Debian) gives the same figure as
// processing_bench: the median of repeated runs of each, in process CPU time.
//   tick_ratio [repetitions]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu_time.h"
#include "support/charset.h"
#include "tick_fixture.h"

namespace lumirack {
namespace {

// The median CPU seconds of one call of `work`, over `repetitions` runs of enough calls to last
// about 0.2 s each.
template <typename Work>
double MedianSeconds(int repetitions, Work work) {
  int calls = 1;
  for (;;) {
    const double start = bench::ProcessCpuSeconds();
    for (int i = 0; i < calls; ++i) work();
    if (bench::ProcessCpuSeconds() - start >= 0.2 || calls >= 1 << 20) break;
    calls *= 2;
  }
  std::vector<double> runs;
  for (int r = 0; r < repetitions; ++r) {
    const double start = bench::ProcessCpuSeconds();
    for (int i = 0; i < calls; ++i) work();
    runs.push_back((bench::ProcessCpuSeconds() - start) / calls);
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

int Run(int repetitions) {
  const std::size_t kib = 1024;
  bench::Monitor m;
  if (const std::string why = bench::PrepareTick(m, kib, bench::kLongBlacklist); !why.empty()) {
    std::fprintf(stderr, "tick_ratio: %s\n", why.c_str());
    return 1;
  }
  const Bytes& reply = bench::Reply(kib);
  std::size_t sink = 0;
  const double convert =
      MedianSeconds(repetitions, [&] { sink += Utf8ToAnsi(TextFromBytes(reply)).size(); });
  const double tick = MedianSeconds(repetitions, [&] { sink += bench::Tick(m, reply); });
  std::printf("Utf8ToAnsi 1 MiB: %.3f ms CPU\n", convert * 1000);
  std::printf("tick 1 MiB (100,000-entry blacklist): %.3f ms CPU\n", tick * 1000);
  std::printf("tick / Utf8ToAnsi: %.2f (at most 2)%s\n", tick / convert,
              sink == 0 ? " (nothing measured)" : "");
  return tick / convert <= 2.0 ? 0 : 2;
}

}  // namespace
}  // namespace lumirack

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  return lumirack::Run(repetitions);
}
