#include "processing/decision_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/golden.h"

namespace lumirack {
namespace {

// The lines of a text, each with its CR LF.
TextList LinesWithEnds(const Text& text) {
  TextList lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != Text::npos; start = end + 2) {
    lines.push_back(text.substr(start, end + 2 - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The golden run log holds one results line of each kind, in this order.
TEST(ResultLines, MatchTheLinesOfTheWindowsProgramsRunLog) {
  const Text succeeded = "\xB3\xC9\xB9\xA6";  // 成功
  const Text failed = "\xCA\xA7\xB0\xDC";     // 失败
  struct Case {
    const char* name;
    Text line;
  };
  const Case cases[] = {
      {"quit notice", QuitLine("10002", "123456")},
      {"blacklisted", ResultLine(Verdict::kBlacklisted, "10003", "123456", succeeded)},
      {"outside the whitelist", ResultLine(Verdict::kNotWhitelisted, "10005", "123456", succeeded)},
      {"wrong answer", ResultLine(Verdict::kWrongAnswer, "10004", "123456", failed)},
      {"approved", ResultLine(Verdict::kApproved, "10001", "123456", succeeded)},
      {"approval the service refused", ResultLine(Verdict::kApproved, "10006", "654321", failed)},
  };
  const std::map<std::string, std::string> runLog =
      testing::FileTree(testing::GoldenPath("run_log"));
  ASSERT_EQ(runLog.size(), 1u);
  const TextList golden = LinesWithEnds(runLog.begin()->second);
  ASSERT_EQ(golden.size(), std::size(cases));
  for (std::size_t i = 0; i < golden.size(); ++i) {
    EXPECT_EQ(cases[i].line, golden[i]) << cases[i].name;
  }
}

}  // namespace
}  // namespace lumirack
