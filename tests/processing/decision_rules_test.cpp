/*
 * Checks the result lines of decision_rules against a golden run log, and the order of the verdict
 * rules. GoldenLines reads the one file under the golden run_log path and splits it with
 * LinesWithEnds; the two golden tests line its entries up by index with their case tables, so a
 * case's place must match its line's place in the file. ResultLine and QuitLine must reproduce
 * each line byte for byte and ParseResultLine must read each back, while the remaining tests cover
 * odd lines, the list verdict, answer matching and one-line output.
 */
#include "processing/decision_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "common/golden.h"

namespace lumirack {
namespace {

// The lines of a text, each with its CR LF.
TextList LinesWithEnds(const Text& text) {
  TextList lines;
  std::size_t start = 0;
  // Splits only at CR LF, so a lone LF stays inside a line; for example a\r\nb gives a\r\n and b,
  // and empty text gives no lines.
  for (std::size_t end; (end = text.find("\r\n", start)) != Text::npos; start = end + 2) {
    lines.push_back(text.substr(start, end + 2 - start));
  }
  // A tail with no CR LF becomes the last line; text ending in CR LF adds no empty line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The lines of the golden run log, which holds one results line of each kind, in this order.
TextList GoldenLines() {
  const std::map<std::string, std::string> runLog =
      testing::FileTree(testing::GoldenPath("run_log"));
  // The directory must hold exactly one file; with none, an empty list comes back so the size
  // checks fail instead of begin() being read.
  EXPECT_EQ(runLog.size(), 1u);
  return runLog.empty() ? TextList{} : LinesWithEnds(runLog.begin()->second);
}

// Each case's text is compared with the golden line at the same index, CR LF included, so the
// table order follows the file.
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
  const TextList golden = GoldenLines();
  ASSERT_EQ(golden.size(), std::size(cases));
  for (std::size_t i = 0; i < golden.size(); ++i) {
    EXPECT_EQ(cases[i].line, golden[i]) << cases[i].name;
  }
}

// Every line of the golden run log reads back as what it says.
TEST(ResultLines, ReadBackTheLinesOfTheWindowsProgramsRunLog) {
  struct Case {
    LineKind kind;
    Text uin, group, word;
  };
  const Text succeeded = "\xB3\xC9\xB9\xA6";  // 成功
  const Text failed = "\xCA\xA7\xB0\xDC";     // 失败
  // The quit line reads back with an empty word, and the refused approval keeps kApproved with the
  // failed word, so the outcome lives in the word, not the kind.
  const Case cases[] = {
      {LineKind::kQuit, "10002", "123456", ""},
      {LineKind::kBlacklisted, "10003", "123456", succeeded},
      {LineKind::kNotWhitelisted, "10005", "123456", succeeded},
      {LineKind::kWrongAnswer, "10004", "123456", failed},
      {LineKind::kApproved, "10001", "123456", succeeded},
      {LineKind::kApproved, "10006", "654321", failed},
  };
  const TextList golden = GoldenLines();
  ASSERT_EQ(golden.size(), std::size(cases));
  for (std::size_t i = 0; i < golden.size(); ++i) {
    // Drops the last two bytes, the CR LF, because ParseResultLine takes a line without its end;
    // each golden line is expected to end with one.
    const ParsedLine parsed = ParseResultLine(golden[i].substr(0, golden[i].size() - 2));
    EXPECT_EQ(parsed.kind, cases[i].kind) << i;
    EXPECT_EQ(parsed.uin, cases[i].uin) << i;
    EXPECT_EQ(parsed.group, cases[i].group) << i;
    EXPECT_EQ(parsed.word, cases[i].word) << i;
  }
}

// Lines the program never writes are kOther with nothing taken out; odd fields of lines it does
// write come back as they were shown.
TEST(ResultLines, ReadBackOnlyWhatTheProgramWrites) {
  struct Case {
    const char* name;
    Text line;  // GBK, without its CR LF
    LineKind kind;
    Text uin, group, word;
  };
  const Text joining = "\xBC\xD3\xC8\xEBQQ\xC8\xBA\xA3\xBA";    // 加入QQ群：
  const Text approved = "\xCD\xAC\xD2\xE2QQ\xA3\xBA";           // 同意QQ：
  const Text quitGroup = "\xCD\xCB\xB3\xF6QQ\xC8\xBA\xA3\xBA";  // 退出QQ群：
  const Text succeeded = "\xB3\xC9\xB9\xA6";                    // 成功
  // A line missing the group piece or the closing word is kOther with every field empty, while one
  // with all its pieces is read even when uin and group are empty, and question marks or a
  // two-byte character stay as they are.
  const Case cases[] = {
      {"empty", "", LineKind::kOther, "", "", ""},
      {"a note", "note", LineKind::kOther, "", "", ""},
      {"no word at the end", approved + "1" + joining + "2", LineKind::kOther, "", "", ""},
      {"no group piece", approved + "1" + succeeded, LineKind::kOther, "", "", ""},
      {"quit without its group piece",
       "QQ\xA3\xBA"
       "1",
       LineKind::kOther, "", "", ""},
      {"empty fields", approved + joining + succeeded, LineKind::kApproved, "", "", succeeded},
      {"a two-byte character in the group", approved + "1" + joining + "\xB0\xA1" + succeeded,
       LineKind::kApproved, "1", "\xB0\xA1", succeeded},
      {"quit with question marks", "QQ\xA3\xBA?1" + quitGroup + "2?", LineKind::kQuit, "?1", "2?",
       ""},
  };
  for (const Case& c : cases) {
    const ParsedLine parsed = ParseResultLine(c.line);
    EXPECT_EQ(parsed.kind, c.kind) << c.name;
    EXPECT_EQ(parsed.uin, c.uin) << c.name;
    EXPECT_EQ(parsed.group, c.group) << c.name;
    EXPECT_EQ(parsed.word, c.word) << c.name;
  }
}

// ListVerdict returns a verdict only when a list decides it; nullopt sends the applicant on to the
// answer rule.
TEST(DecisionRules, BlacklistThenWhitelistThenAnswer) {
  struct Case {
    const char* name;
    Text uin, blacklist, whitelist;
    std::optional<Verdict> verdict;  // nullopt: on to the answer rule
  };
  // The blacklist wins over the whitelist, and a number matches only a whole line with its CR LF,
  // so its start or ending, a trailing space or an unterminated last line never match, and any
  // non-empty whitelist refuses whoever it lacks.
  const Case cases[] = {
      {"blacklisted, though also whitelisted", "222", "111\r\n222\r\n", "222\r\n",
       Verdict::kBlacklisted},
      {"ending of a blacklisted number", "654321", "7654321\r\n", "", std::nullopt},
      {"shorter ending of a blacklisted number", "54321", "111\r\n7654321\r\n", "", std::nullopt},
      {"start of a blacklisted number", "765", "7654321\r\n", "", std::nullopt},
      {"blacklisted on a later line", "7654321", "1\r\n7654321\r\n", "", Verdict::kBlacklisted},
      {"ending of a whitelisted number", "234567", "", "1234567\r\n", Verdict::kNotWhitelisted},
      {"shorter ending of a whitelisted number", "34567", "", "1234567\r\n",
       Verdict::kNotWhitelisted},
      {"whitelisted on a later line", "1234567", "", "1\r\n1234567\r\n", std::nullopt},
      {"blank applicant, whitelist line with a trailing space", " ", "", "55555 \r\n",
       Verdict::kNotWhitelisted},
      {"number before a trailing space", "55555", "", "55555 \r\n", Verdict::kNotWhitelisted},
      {"last whitelist line without its line end", "333", "", "111\r\n333",
       Verdict::kNotWhitelisted},
      {"no applicant, blacklist without an empty line", "", "7654321\r\n", "333\r\n",
       Verdict::kBlacklisted},
      {"no applicant, whitelist with an empty line", "", "", "333\r\n\r\n",
       Verdict::kNotWhitelisted},
      {"no lists", "444", "", "", std::nullopt},
      {"whitelisted", "333", "", "333\r\n", std::nullopt},
      {"outside the whitelist", "444", "", "333\r\n", Verdict::kNotWhitelisted},
      {"no applicant, blacklist with a line", "", "1\r\n", "", Verdict::kBlacklisted},
      {"no applicant, whitelist with a line", "", "", "1\r\n", Verdict::kNotWhitelisted},
      {"no applicant, no lists", "", "", "", std::nullopt},
  };
  // An empty uin is blacklisted by any blacklist with a line and refused by any whitelist with a
  // line, even one with an empty line; with neither list it goes on to the answer.
  for (const Case& c : cases) {
    EXPECT_EQ(ListVerdict(c.uin, c.blacklist, c.whitelist), c.verdict) << c.name;
  }
  // With the two-argument call an empty expected answer approves anything; otherwise the answer
  // must equal it exactly, letter case included, so an empty answer is wrong.
  EXPECT_EQ(AnswerVerdict("ABC", ""), Verdict::kApproved);
  EXPECT_EQ(AnswerVerdict("abc", "abc"), Verdict::kApproved);
  EXPECT_EQ(AnswerVerdict("ABC", "abc"), Verdict::kWrongAnswer);
  EXPECT_EQ(AnswerVerdict("", "abc"), Verdict::kWrongAnswer);
}

// The answer rule with each switch: lenient folding, several accepted answers, both, neither.
TEST(DecisionRules, AnswerAsTheSwitchesSay) {
  // A default-built AnswerMatching turns both switches off; the others set lenient, alternatives,
  // or both by name.
  constexpr AnswerMatching kExact{};
  constexpr AnswerMatching kLenient{.lenient = true};
  constexpr AnswerMatching kSeveral{.alternatives = true};
  constexpr AnswerMatching kBoth{.lenient = true, .alternatives = true};
  const Text fullGreen = "\xA3\xE7\xA3\xF2\xA3\xE5\xA3\xE5\xA3\xEE";  // ｇｒｅｅｎ
  const Text ideographicSpace = "\xA1\xA1";
  struct Case {
    const char* name;
    Text answer, expected;
    AnswerMatching matching;
    Verdict verdict;
  };
  // Lenient folding ignores letter case, full-width forms and spaces at the ends, and shrinks a
  // run of inner spaces to one without removing it; an expected answer of only spaces then accepts
  // nothing, while an empty one accepts anything.
  const Case cases[] = {
      {"exact: letter case counts", "Green", "green", kExact, Verdict::kWrongAnswer},
      {"exact: a '|' is part of the answer", "a|b", "a|b", kExact, Verdict::kApproved},
      {"lenient: letter case", "GREEN", "green", kLenient, Verdict::kApproved},
      {"lenient: spaces at the ends", " green" + ideographicSpace, "green", kLenient,
       Verdict::kApproved},
      {"lenient: full-width forms", fullGreen, "Green", kLenient, Verdict::kApproved},
      {"lenient: a run of spaces inside", "sesame" + ideographicSpace + "  open", "Sesame Open",
       kLenient, Verdict::kApproved},
      {"lenient: a space inside still counts", "gre en", "green", kLenient, Verdict::kWrongAnswer},
      {"lenient: a box of spaces accepts no answer", "", "  ", kLenient, Verdict::kWrongAnswer},
      {"lenient: nothing expected", "x", "", kLenient, Verdict::kApproved},
      {"several: the first", "red", "red|green", kSeveral, Verdict::kApproved},
      {"several: the last", "green", "red|green", kSeveral, Verdict::kApproved},
      {"several: none of them", "blue", "red|green", kSeveral, Verdict::kWrongAnswer},
      {"several: not folded", "Green", "red|green", kSeveral, Verdict::kWrongAnswer},
      {"several: a '|' in the answer is one whole answer", "red|green", "red|green", kSeveral,
       Verdict::kWrongAnswer},
      {"several: empty alternatives let no empty answer in", "", "red||green|", kSeveral,
       Verdict::kWrongAnswer},
      {"several: empty alternatives leave the others", "green", "|red||green|", kSeveral,
       Verdict::kApproved},
      {"several: a lone '|' accepts nothing", "", "|", kSeveral, Verdict::kWrongAnswer},
      {"several: a lone '|' is no answer either", "|", "|", kSeveral, Verdict::kWrongAnswer},
      // 0x7C is also the trail byte of some two-byte characters: it never separates there.
      {"several: a trail byte 0x7C does not split", "\x81\x7C", "\x81\x7C", kSeveral,
       Verdict::kApproved},
      {"both: folded alternatives", fullGreen, "RED | GREEN", kBoth, Verdict::kApproved},
      {"both: an alternative of spaces accepts nothing", ideographicSpace, "red| ", kBoth,
       Verdict::kWrongAnswer},
  };
  // With alternatives, only a '|' in the expected text splits, never one in the given answer;
  // empty alternatives are skipped, so neither an empty answer nor a lone '|' passes, and with
  // both switches each alternative is folded and trimmed, so RED | GREEN accepts the full-width
  // green.
  for (const Case& c : cases) {
    EXPECT_EQ(AnswerVerdict(c.answer, c.expected, c.matching), c.verdict) << c.name;
  }
}

// A line break inside a field from the service would forge a line of its own in the box and in
// the run log; every other byte, two-byte characters included, stays.
TEST(DecisionRules, ResultLinesKeepToOneLine) {
  const Text word = "\xB3\xC9\xB9\xA6";  // 成功
  EXPECT_EQ(ResultLine(Verdict::kApproved,
                       "1\r\n\xCD\xAC\xD2\xE2QQ\xA3\xBA"
                       "9\x7F",
                       "2\t3", word),
            "\xCD\xAC\xD2\xE2QQ\xA3\xBA"  // 同意QQ：
            "1??\xCD\xAC\xD2\xE2QQ\xA3\xBA"
            "9?"                                  // the uin
            "\xBC\xD3\xC8\xEBQQ\xC8\xBA\xA3\xBA"  // 加入QQ群：
            "2?3\xB3\xC9\xB9\xA6\r\n");
  EXPECT_EQ(QuitLine("12\n", "3\r"),
            "QQ\xA3\xBA"                             // QQ：
            "12?\xCD\xCB\xB3\xF6QQ\xC8\xBA\xA3\xBA"  // 退出QQ群：
            "3?\r\n");
}

}  // namespace
}  // namespace lumirack
