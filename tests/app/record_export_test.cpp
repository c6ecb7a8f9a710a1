#include "app/record_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/golden.h"
#include "common/temp_dir.h"

namespace lumirack {
namespace {

namespace fs = std::filesystem;

// The tables of the golden data folders, written by hand (tests/data/record_csv/).
TEST(RecordExport, MatchesTheHandWrittenTables) {
  struct Case {
    const char* folder;
    const char* table;
  };
  const Case cases[] = {
      // The Windows program's run log: one line of each kind.
      {"run_log", "record_csv/run_log.csv"},
      // Two logs of one second, lines the program never writes, and a run still open.
      {"record", "record_csv/record.csv"},
  };
  for (const Case& c : cases) {
    std::string csv;
    std::string error;
    ASSERT_TRUE(RecordCsv(testing::GoldenPath(c.folder), csv, error)) << error;
    EXPECT_EQ(csv, testing::ReadBytes(testing::GoldenPath(c.table)).value_or("<missing>"))
        << c.folder;
  }
}

TEST(RecordExport, QuotesOnlyTheFieldsThatNeedIt) {
  struct Case {
    const char* name;
    std::string field;
    std::string written;
  };
  const Case cases[] = {
      {"plain", "10001", "10001"},
      {"empty", "", ""},
      {"comma", "a,b", "\"a,b\""},
      {"quotes doubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line feed", "a\nb", "\"a\nb\""},
      {"carriage return", "a\rb", "\"a\rb\""},
      {"spaces stay bare", " a b ", " a b "},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvField(c.field), c.written) << c.name;
}

TEST(RecordExport, ShowsTheRunLogsTimeFromItsName) {
  struct Case {
    const char* name;
    std::string stamp;
    int counter;
    std::string time;
  };
  const Case cases[] = {
      {"24-hour name", "2024年05月06日 13时05分09秒", 1, "2024-05-06 13:05:09"},
      {"second log of the second", "2024年05月06日 13时05分09秒", 2, "2024-05-06 13:05:09 (2)"},
      {"not a stamp", "abc", 1, "abc"},
      {"a digit short", "2024年5月06日 13时05分09秒", 1, "2024年5月06日 13时05分09秒"},
      {"something after it", "2024年05月06日 13时05分09秒x", 1, "2024年05月06日 13时05分09秒x"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunTimeOf(c.stamp, c.counter), c.time) << c.name;
}

// An export that cannot be whole says so and leaves no table behind.
TEST(RecordExport, FailsWithAReasonRatherThanLeaveRowsOut) {
  testing::TempDir dir;
  const fs::path data = dir.path() / "data";
  fs::create_directories(data);
  std::string error;
  EXPECT_TRUE(ExportRecord(data, dir.path() / "empty.csv", error)) << error;
  EXPECT_EQ(testing::ReadBytes(dir.path() / "empty.csv"),
            "\xEF\xBB\xBFrun_time,line,kind,qq,group,result,text\r\n");

  EXPECT_FALSE(ExportRecord(data, dir.path() / "missing" / "x.csv", error));
  EXPECT_EQ(error, "cannot write " + (dir.path() / "missing" / "x.csv").string());

  ASSERT_EQ(::mkfifo((data / ".lumirack-7.journal").c_str(), 0600), 0);
  EXPECT_FALSE(ExportRecord(data, dir.path() / "refused.csv", error));
  EXPECT_EQ(error, "cannot read " + (data / ".lumirack-7.journal").string());
  EXPECT_FALSE(fs::exists(dir.path() / "refused.csv"));
}

}  // namespace
}  // namespace lumirack
