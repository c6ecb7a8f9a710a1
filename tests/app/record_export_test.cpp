#include "app/record_export.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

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

constexpr std::string_view kHeader = "\xEF\xBB\xBFrun_time,line,kind,qq,group,result,text\r\n";

// A spreadsheet takes a cell that starts with = + - @, a tab or CR for a formula, whoever wrote
// it: the service, the user, or the name of a file put into the folder. NUL bytes never reach
// the table.
TEST(RecordExport, GuardsEveryCellAndDropsNulBytes) {
  struct Case {
    const char* name;
    std::string runTime;
    std::string line;  // GBK
    std::string row;   // UTF-8
  };
  const Case cases[] = {
      {"formula in the run time", "=1+8", "x", "'=1+8,1,other,,,,x\r\n"},
      {"at sign in the run time", "@A1", "x", "'@A1,1,other,,,,x\r\n"},
      {"tab before a note", "open", "\t=1", "open,1,other,,,,'\t=1\r\n"},
      {"CR before a note", "open", "\r=1", "open,1,other,,,,\"'\r=1\"\r\n"},
      {"minus in the group", "open",
       "\xCD\xAC\xD2\xE2QQ\xA3\xBA"
       "1\xBC\xD3\xC8\xEBQQ\xC8\xBA\xA3\xBA-2\xB3\xC9\xB9\xA6",
       "open,1,approved,1,'-2,成功,同意QQ：1加入QQ群：-2成功\r\n"},
      {"NUL bytes in a line", "open",
       std::string("\xCD\xAC\xD2\xE2QQ\xA3\xBA"
                   "1\0"
                   "2\xBC\xD3\xC8\xEBQQ\xC8\xBA\xA3\xBA"
                   "3\0\xB3\xC9\xB9\xA6",
                   27),
       "open,1,approved,12,3,成功,同意QQ：12加入QQ群：3成功\r\n"},
  };
  for (const Case& c : cases) {
    std::string csv;
    AppendRunRows(csv, c.runTime, c.line);
    EXPECT_EQ(csv, c.row) << c.name;
  }
  // The run time of a run log whose name is no stamp comes from the name itself.
  testing::TempDir dir;
  testing::WriteBytes(dir.path() / "运行记录=1+8.ini", "x\r\n");
  std::string csv;
  std::string error;
  ASSERT_TRUE(RecordCsv(dir.path(), csv, error)) << error;
  EXPECT_EQ(csv, std::string(kHeader) + "'=1+8,1,other,,,,x\r\n");
}

// What cannot be read is left out and named; everything else is exported.
TEST(RecordExport, SkipsWhatCannotBeReadAndExportsTheRest) {
  testing::TempDir dir;
  const fs::path data = dir.path() / "data";
  fs::create_directories(data);
  testing::WriteBytes(data / "运行记录2024年05月06日 13时05分09秒.ini", "x\r\n");
  testing::WriteBytes(data / ".lumirack-9.journal", "y\r\n");
  ASSERT_EQ(::mkfifo((data / ".lumirack-7.journal").c_str(), 0600), 0);
  fs::create_symlink(".lumirack-9.journal", data / ".lumirack-8.journal");
  fs::create_directory(data / "运行记录2024年05月07日 13时05分09秒.ini");  // no file: not listed

  const ExportResult exported = ExportRecord(data, (dir.path() / "out.csv").string());
  EXPECT_TRUE(exported.written) << exported.error;
  EXPECT_EQ(exported.skipped,
            (std::vector<fs::path>{data / ".lumirack-7.journal", data / ".lumirack-8.journal"}));
  EXPECT_EQ(testing::ReadBytes(dir.path() / "out.csv"),
            std::string(kHeader) + "2024-05-06 13:05:09,1,other,,,,x\r\nopen,1,other,,,,y\r\n");

  const ExportResult failed = ExportRecord(data, (dir.path() / "missing" / "x.csv").string());
  EXPECT_FALSE(failed.written);
  EXPECT_EQ(failed.error, "cannot write " + (dir.path() / "missing" / "x.csv").string());
}

// "-" is the standard output, never a file of that name.
TEST(RecordExport, DashIsTheStandardOutput) {
  testing::TempDir dir;
  testing::WriteBytes(dir.path() / "运行记录2024年05月06日 13时05分09秒.ini", "x\r\n");
  const fs::path captured = dir.path() / "stdout";
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ::dup2(file, STDOUT_FILENO);
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  const ExportResult exported = ExportRecord(dir.path(), "-");
  fs::current_path(cwd);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(file);
  EXPECT_TRUE(exported.written) << exported.error;
  EXPECT_EQ(testing::ReadBytes(captured),
            std::string(kHeader) + "2024-05-06 13:05:09,1,other,,,,x\r\n");
  EXPECT_FALSE(fs::exists(dir.path() / "-"));
}

// A run log of any size is exported, in pieces that stay near the longest row: ten run logs of
// 60 MB must not make the program hold gigabytes.
TEST(RecordExport, StreamsARunLogBeyondTheReadLimit) {
  testing::TempDir dir;
  const std::string line = std::string(4094, 'a') + "\r\n";
  const std::size_t lines = kReadLimit / line.size() + 2;
  {
    std::ofstream log(dir.path() / "运行记录2024年05月06日 13时05分09秒.ini", std::ios::binary);
    for (std::size_t i = 0; i < lines; ++i) log << line;
  }
  std::size_t rows = 0;
  std::size_t largest = 0;
  std::vector<fs::path> skipped;
  ASSERT_TRUE(WriteRecordCsv(
      dir.path(),
      [&](std::string_view piece) {
        rows += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
        largest = std::max(largest, piece.size());
        return true;
      },
      skipped));
  EXPECT_TRUE(skipped.empty());
  EXPECT_EQ(rows, lines + 1);
  EXPECT_LT(largest, std::size_t{1} << 18);
}

}  // namespace
}  // namespace lumirack
