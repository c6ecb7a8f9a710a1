/*
 * Tests for saving the results box as a run log and for listing run logs. SaveRunLog writes the
 * given text unchanged into data_, in a file named from a fixed prefix plus the closing time that
 * FixedClock supplies. That time is written with 24-hour or 12-hour hours, and a name that is
 * already taken gets a "(n)" before ".ini". ListRunLogs reads those names back into a stamp and a
 * counter. Each test creates its FixedClock before calling SaveRunLog, and the fixture's RunLogs
 * helper ignores every other file in data_.
 */
#include "storage/run_log.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/golden.h"
#include "data_fixture.h"
#include "fixed_clock.h"
#include "support/charset.h"

namespace lumirack {
namespace {

using testing::FileTree;
using testing::FixedClock;
using testing::GoldenPath;
using testing::Listing;

// Fixture over DataFixture, which supplies data_, Path and Read as used below.
class RunLog : public testing::DataFixture {
 protected:
  // Keeps only the entries of data_ that start with the run-log prefix, in the order Listing
  // returns them; the collision test expects "(2)" and "(3)" ahead of the plain name, so it relies
  // on that order.
  std::vector<std::string> RunLogs() const {
    std::vector<std::string> logs;
    for (const std::string& name : Listing(data_)) {
      if (name.starts_with("运行记录")) logs.push_back(name);
    }
    return logs;
  }
};

// The clock exists here too, so an empty text is the only reason no file appears.
TEST_F(RunLog, EmptyResultsBoxWritesNoLog) {
  FixedClock clock;
  SaveRunLog(data_, "");
  EXPECT_TRUE(RunLogs().empty());
}

// hours24 selects the clock's hour style; name is the one file expected.
struct NameCase {
  bool hours24;
  const char* name;
};

TEST_F(RunLog, WritesTheResultsBoxToAFileNamedByTheClosingTime) {
  const Text results = Gbk("同意QQ：10001加入QQ群：123456成功\r\nQQ：10002退出QQ群：123456\r\n");
  // The same 13:05:09 gives "13" with 24-hour hours and "01" without them (13 - 12), with no
  // marker for the afternoon.
  const std::vector<NameCase> cases = {
      {true, "运行记录2024年05月06日 13时05分09秒.ini"},
      {false, "运行记录2024年05月06日 01时05分09秒.ini"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty directory, so RunLogs sees only the file this case wrote.
    std::filesystem::remove_all(data_);
    std::filesystem::create_directories(data_);
    FixedClock clock({2024, 5, 6, 13, 5, 9}, c.hours24);
    SaveRunLog(data_, results);
    EXPECT_EQ(RunLogs(), std::vector<std::string>{c.name});
    EXPECT_EQ(Read(c.name), results);
  }
}

// The results box's bytes go to the file unchanged, under the name the closing time gives it.
TEST_F(RunLog, MatchesTheWindowsProgramsLogByteForByte) {
  // The golden tree must hold exactly one file; its bytes are saved, and the whole tree that
  // results, names and contents, must equal the golden tree.
  const std::map<std::string, std::string> golden = FileTree(GoldenPath("run_log"));
  ASSERT_EQ(golden.size(), 1u);
  FixedClock clock({2024, 5, 6, 13, 5, 9}, true);
  SaveRunLog(data_, golden.begin()->second);
  EXPECT_EQ(FileTree(data_), golden);
}

// A run log is never replaced: runs that end in the same second count on before ".ini".
TEST_F(RunLog, RunsEndingInOneSecondKeepEveryLog) {
  // All three saves fall in the same second: the first takes the plain name, the second gets "(2)"
  // and the third gets "(3)".
  FixedClock clock({2024, 5, 6, 13, 5, 9}, true);
  for (const char* text : {"first\r\n", "second\r\n", "third\r\n"}) {
    EXPECT_TRUE(SaveRunLog(data_, text));
  }
  EXPECT_EQ(RunLogs(), (std::vector<std::string>{"运行记录2024年05月06日 13时05分09秒(2).ini",
                                                 "运行记录2024年05月06日 13时05分09秒(3).ini",
                                                 "运行记录2024年05月06日 13时05分09秒.ini"}));
  EXPECT_EQ(Read("运行记录2024年05月06日 13时05分09秒.ini"), "first\r\n");
  EXPECT_EQ(Read("运行记录2024年05月06日 13时05分09秒(2).ini"), "second\r\n");
  EXPECT_EQ(Read("运行记录2024年05月06日 13时05分09秒(3).ini"), "third\r\n");
}

TEST_F(RunLog, AFailedWriteSaysSoAndNamesTheFile) {
  FixedClock clock({2024, 5, 6, 13, 5, 9}, true);
  std::filesystem::path tried;
  // The directory does not exist, so the write fails; the fourth argument receives the path that
  // was tried.
  EXPECT_FALSE(SaveRunLog(data_ / "missing", "lines\r\n", std::nullopt, &tried));
  EXPECT_EQ(tried, data_ / "missing" / testing::U8Path("运行记录2024年05月06日 13时05分09秒.ini"));
  EXPECT_TRUE(SaveRunLog(data_ / "missing", ""));  // nothing to write
}

// Only the program's run logs are listed, in the order the runs ended; the "(n)" a second run of
// the same second gets is read off its name.
TEST_F(RunLog, ListsTheRunLogsInTheOrderTheRunsEnded) {
  // Valid names are mixed with a counter that is not a number, a wrong extension and unrelated
  // files.
  for (const char* name :
       {"运行记录2024年05月06日 13时05分09秒(2).ini", "运行记录2024年05月06日 13时05分09秒(10).ini",
        "运行记录2024年05月06日 13时05分09秒.ini", "运行记录2023年12月31日 23时59分59秒.ini",
        "运行记录2024年01月01日 00时00分00秒(x).ini", "运行记录2024年01月01日 00时00分01秒.txt",
        "配置.ini", ".lumirack-1.journal"}) {
    testing::WriteBytes(Path(name), "x");
  }
  // A directory that matches the name pattern must not be listed.
  std::filesystem::create_directory(Path("运行记录folder.ini"));
  // A link, where the platform lets a test make one (Wine does not).
  std::error_code noLinks;
  // The error_code overload keeps a failed link creation from throwing, so the test runs either
  // way.
  std::filesystem::create_symlink(Path("配置.ini"), Path("运行记录link.ini"), noLinks);
  struct Expected {
    std::string stamp;
    int counter;
    std::string name;
  };
  // Logs are sorted by stamp, then by counter as a number, so 10 comes after 2 even though "(10)"
  // sorts first as text; "(x)" is no counter, so it stays in the stamp with counter 1.
  const std::vector<Expected> expected = {
      {"2023年12月31日 23时59分59秒", 1, "运行记录2023年12月31日 23时59分59秒.ini"},
      {"2024年01月01日 00时00分00秒(x)", 1, "运行记录2024年01月01日 00时00分00秒(x).ini"},
      {"2024年05月06日 13时05分09秒", 1, "运行记录2024年05月06日 13时05分09秒.ini"},
      {"2024年05月06日 13时05分09秒", 2, "运行记录2024年05月06日 13时05分09秒(2).ini"},
      {"2024年05月06日 13时05分09秒", 10, "运行记录2024年05月06日 13时05分09秒(10).ini"},
  };
  const std::vector<RunLogFile> logs = ListRunLogs(data_);
  ASSERT_EQ(logs.size(), expected.size());
  for (std::size_t i = 0; i < logs.size(); ++i) {
    EXPECT_EQ(logs[i].stamp, expected[i].stamp) << i;
    EXPECT_EQ(logs[i].counter, expected[i].counter) << i;
    EXPECT_EQ(logs[i].path, Path(expected[i].name)) << i;
  }
  // A missing directory gives an empty list, not an error.
  EXPECT_TRUE(ListRunLogs(Path("missing")).empty());
}

}  // namespace
}  // namespace lumirack
