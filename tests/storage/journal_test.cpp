#include "storage/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "fixed_clock.h"
#include "storage/file_io.h"

namespace lumirack {
namespace {

using testing::Listing;
using testing::WriteBytes;

class JournalTest : public testing::DataFixture {
 protected:
  // A journal as a process that is gone left it, last changed at `moment` (local time).
  std::filesystem::path LeftBehind(const std::string& name, const std::string& lines,
                                   std::tm moment) {
    const auto path = data_ / name;
    WriteBytes(path, lines);
    moment.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&moment), 0}, {std::mktime(&moment), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
  }
};

// 2024-05-06 13:05:09, local time.
std::tm Moment() {
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 4;
  t.tm_mday = 6;
  t.tm_hour = 13;
  t.tm_min = 5;
  t.tm_sec = 9;
  return t;
}

TEST_F(JournalTest, HoldsEveryLineOnDiskFromTheFirstAppendUntilRemoved) {
  Journal journal(data_);
  EXPECT_TRUE(journal.Path().empty());
  EXPECT_TRUE(Listing(data_).empty());  // nothing until a line comes
  ASSERT_TRUE(journal.Append("line 1\r\n"));
  ASSERT_TRUE(journal.Append("line 2\r\n"));
  const std::string name = ".lumirack-" + std::to_string(::getpid()) + ".journal";
  EXPECT_EQ(journal.Path(), data_ / name);
  EXPECT_EQ(Listing(data_), std::set<std::string>{name});
  EXPECT_EQ(Read(name), "line 1\r\nline 2\r\n");
  journal.Remove();
  EXPECT_TRUE(Listing(data_).empty());
}

TEST_F(JournalTest, RecoversOnlyTheJournalsOfProcessesThatAreGone) {
  testing::FixedClock clock({2030, 1, 1, 0, 0, 0}, true);
  Journal live(data_);
  ASSERT_TRUE(live.Append("still running\r\n"));
  LeftBehind(".lumirack-1.journal", "a\r\nb\r\n", Moment());
  LeftBehind(".lumirack-2.journal", "", Moment());
  // An earlier run log of that very second stays as it was.
  WriteBytes(data_ / "运行记录2024年05月06日 13时05分09秒.ini", "earlier\r\n");

  EXPECT_EQ(RecoverJournals(data_), 1);
  EXPECT_EQ(Listing(data_), (std::set<std::string>{live.Path().filename().string(),
                                                   "运行记录2024年05月06日 13时05分09秒.ini",
                                                   "运行记录2024年05月06日 13时05分09秒(2).ini"}));
  EXPECT_EQ(Read("运行记录2024年05月06日 13时05分09秒(2).ini"), "a\r\nb\r\n");
  EXPECT_EQ(Read("运行记录2024年05月06日 13时05分09秒.ini"), "earlier\r\n");
  EXPECT_EQ(Read(live.Path().filename().string()), "still running\r\n");
}

// Two processes never share a journal, even under one process number.
TEST_F(JournalTest, ANewJournalNeverTakesOverAnother) {
  const std::string pid = std::to_string(::getpid());
  LeftBehind(".lumirack-" + pid + ".journal", "earlier run\r\n", Moment());
  Journal journal(data_);
  ASSERT_TRUE(journal.Append("this run\r\n"));
  EXPECT_EQ(journal.Path(), data_ / (".lumirack-" + pid + "-2.journal"));
  EXPECT_EQ(Read(".lumirack-" + pid + ".journal"), "earlier run\r\n");
}

TEST_F(JournalTest, KeepsAJournalWhoseRunLogCannotBeWritten) {
  const auto journal = LeftBehind(".lumirack-1.journal", "a\r\n", Moment());
  // Every name the run log could take is a folder already.
  std::filesystem::create_directory(data_ / "运行记录2024年05月06日 13时05分09秒.ini");
  for (int n = 2; n <= 1000; ++n) {
    std::filesystem::create_directory(
        data_ / ("运行记录2024年05月06日 13时05分09秒(" + std::to_string(n) + ").ini"));
  }
  testing::FixedClock clock({2024, 5, 6, 13, 5, 9}, true);
  EXPECT_EQ(RecoverJournals(data_), 0);
  EXPECT_EQ(Read(".lumirack-1.journal"), "a\r\n");
}

// A folder that cannot be written for a while (taken away here, as a full disk or a read-only
// mount would refuse it) loses no line: each append tries again with what is still waiting.
TEST_F(JournalTest, KeepsFailedLinesForTheNextAppend) {
  const std::filesystem::path folder = data_ / "later";
  Journal journal(folder);
  EXPECT_FALSE(journal.Append("line 1\r\n"));
  EXPECT_TRUE(journal.Behind());
  EXPECT_FALSE(journal.Append("line 2\r\n"));
  std::filesystem::create_directory(folder);
  ASSERT_TRUE(journal.Append("line 3\r\n"));
  EXPECT_FALSE(journal.Behind());
  EXPECT_EQ(testing::ReadBytes(journal.Path()), "line 1\r\nline 2\r\nline 3\r\n");
  std::vector<std::string> lines;
  ASSERT_TRUE(journal.ForEachLine([&lines](const std::string& line) { lines.push_back(line); }));
  EXPECT_EQ(lines, (std::vector<std::string>{"line 1", "line 2", "line 3"}));
}

// A run that crashed after a long time leaves a journal of any size; it is copied piece by piece.
TEST_F(JournalTest, RecoversAJournalBeyondTheReadLimit) {
  std::string lines;
  const std::string line = "同意QQ：123456789加入QQ群：900成功\r\n";
  while (lines.size() <= kReadLimit) lines += line;
  LeftBehind(".lumirack-1.journal", lines, Moment());
  testing::FixedClock clock({2030, 1, 1, 0, 0, 0}, true);
  EXPECT_EQ(RecoverJournals(data_), 1);
  EXPECT_EQ(Listing(data_), std::set<std::string>{"运行记录2024年05月06日 13时05分09秒.ini"});
  EXPECT_TRUE(Read("运行记录2024年05月06日 13时05分09秒.ini") == lines);
}

// In a folder shared with another user, their journals are theirs: recovering them here would
// make a run log of them at every start.
TEST_F(JournalTest, LeavesOtherUsersJournalsAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to give a file to another user";
  const auto theirs = LeftBehind(".lumirack-1.journal", "theirs\r\n", Moment());
  LeftBehind(".lumirack-2.journal", "mine\r\n", Moment());
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  EXPECT_EQ(ListJournals(data_), std::vector<std::filesystem::path>{data_ / ".lumirack-2.journal"});
  testing::FixedClock clock({2030, 1, 1, 0, 0, 0}, true);
  EXPECT_EQ(RecoverJournals(data_), 1);
  EXPECT_EQ(RecoverJournals(data_), 0);
  EXPECT_EQ(Listing(data_), (std::set<std::string>{".lumirack-1.journal",
                                                   "运行记录2024年05月06日 13时05分09秒.ini"}));
  EXPECT_EQ(Read("运行记录2024年05月06日 13时05分09秒.ini"), "mine\r\n");
}

// The runs without a run log yet: every journal, whether its process lives or not, and nothing
// that is still being made.
TEST(Journals, ListsEveryJournalButNothingElse) {
  testing::TempDir dir;
  for (const char* name : {".lumirack-20.journal", ".lumirack-3.journal", ".lumirack-3-2.journal",
                           ".lumirack-4.opening", ".lumirack-.journal", "lumirack-5.journal"}) {
    testing::WriteBytes(dir.path() / name, "x");
  }
  Journal live(dir.path());
  ASSERT_TRUE(live.Append("line\r\n"));
  std::set<std::filesystem::path> expected = {dir.path() / ".lumirack-20.journal",
                                              dir.path() / ".lumirack-3.journal",
                                              dir.path() / ".lumirack-3-2.journal", live.Path()};
  const std::vector<std::filesystem::path> listed = ListJournals(dir.path());
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
  EXPECT_EQ(std::set<std::filesystem::path>(listed.begin(), listed.end()), expected);
}

}  // namespace
}  // namespace lumirack
