// The record export over a data folder of 100,000 results lines: ten run logs of 10,000 lines, of
// every kind, as a long-running group collects them. Goal: under 1 s for the whole table.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/record_export.h"
#include "processing/decision_rules.h"
#include "support/charset.h"

namespace lumirack {
namespace {

constexpr int kLogs = 10;
constexpr int kLinesPerLog = 10000;

// A data folder with the run logs, made once and removed at exit.
class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "export-bench-XXXXXX");
    path_ = ::mkdtemp(pattern.data());
    const Text succeeded = Gbk("成功");
    const Text failed = Gbk("失败");
    for (int log = 0; log < kLogs; ++log) {
      Text results;
      for (int i = 0; i < kLinesPerLog; ++i) {
        const Text uin = DecimalText(100000000 + log * kLinesPerLog + i);
        const Text group = DecimalText(600000 + i % 7);
        if (i % 50 == 0) {
          results += QuitLine(uin, group);
        } else {
          results +=
              ResultLine(static_cast<Verdict>(i % 4), uin, group, i % 9 == 0 ? failed : succeeded);
        }
      }
      const std::string name =
          "运行记录2024年05月" + std::to_string(10 + log) + "日 13时05分09秒.ini";
      std::ofstream(path_ / name, std::ios::binary) << results;
    }
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void BM_RecordCsvOf100kLines(benchmark::State& state) {
  static const Folder folder;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string csv;
    std::string error;
    if (!RecordCsv(folder.path(), csv, error)) state.SkipWithError(error.c_str());
    bytes = csv.size();
    benchmark::DoNotOptimize(csv);
  }
  state.counters["csv_bytes"] = static_cast<double>(bytes);
  state.counters["lines"] = kLogs * kLinesPerLog;
}
BENCHMARK(BM_RecordCsvOf100kLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumirack

BENCHMARK_MAIN();
