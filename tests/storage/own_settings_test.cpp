#include "storage/own_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "data_fixture.h"
#include "storage/journal.h"

namespace lumirack {
namespace {

class OwnSettingsTest : public testing::DataFixture {};

TEST_F(OwnSettingsTest, ReadsWhatIsSavedAndDefaultsTheRest) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: none
    bool notifications;
  };
  const Case cases[] = {
      {"no file", std::nullopt, false},
      {"on", "notifications=1\n", true},
      {"off", "notifications=0\n", false},
      {"CR LF and other lines", "colour=red\r\nnotifications=1\r\n", true},
      {"not a 1", "notifications=yes\n", false},
      {"no line end", "notifications=1", true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Path(".lumirack-settings"));
    if (c.file) testing::WriteBytes(Path(".lumirack-settings"), *c.file);
    EXPECT_EQ(LoadOwnSettings(data_).notifications, c.notifications) << c.name;
  }
}

// The answer and group switches, as a folder prepared by hand holds them.
TEST_F(OwnSettingsTest, ReadsTheSwitchesByName) {
  struct Case {
    const char* name;
    std::string file;
    OwnSettings expected;
  };
  const Case cases[] = {
      {"all on",
       "lenient_answers=1\nanswer_alternatives=1\nper_group_rules=1\n",
       {.lenientAnswers = true, .answerAlternatives = true, .perGroupRules = true}},
      {"0 is off", "lenient_answers=0\nanswer_alternatives=1\n", {.answerAlternatives = true}},
      {"one on, CR LF, among others",
       "x=1\r\nper_group_rules=1\r\nnotifications=1\r\n",
       {.notifications = true, .perGroupRules = true}},
      {"a longer name is another switch", "lenient_answers_x=1\nper_group_rules2=1\n", {}},
      {"a space is no 1", "lenient_answers= 1\n", {}},
  };
  for (const Case& c : cases) {
    testing::WriteBytes(Path(".lumirack-settings"), c.file);
    EXPECT_EQ(LoadOwnSettings(data_), c.expected) << c.name;
  }
}

// Only the switches that are on are written after the notifications line, so a switch turned off
// leaves the file as it was before any was turned on.
TEST_F(OwnSettingsTest, WritesTheSwitchesThatAreOn) {
  struct Case {
    const char* name;
    OwnSettings settings;
    std::string file;
  };
  const Case cases[] = {
      {"all on",
       {.notifications = true,
        .lenientAnswers = true,
        .answerAlternatives = true,
        .perGroupRules = true},
       "notifications=1\nlenient_answers=1\nanswer_alternatives=1\nper_group_rules=1\n"},
      {"one on", {.perGroupRules = true}, "notifications=0\nper_group_rules=1\n"},
      {"all off", {}, "notifications=0\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SaveOwnSettings(data_, c.settings)) << c.name;
    EXPECT_EQ(Read(".lumirack-settings"), c.file) << c.name;
    EXPECT_EQ(LoadOwnSettings(data_), c.settings) << c.name;
  }
}

// The file is Lumirack's own: the Windows program's files are untouched, and no start takes it
// for a journal to recover.
TEST_F(OwnSettingsTest, SavesOneDotFileOfItsOwn) {
  ASSERT_TRUE(SaveOwnSettings(data_, {.notifications = true}));
  EXPECT_EQ(testing::Listing(data_), std::set<std::string>{".lumirack-settings"});
  EXPECT_EQ(Read(".lumirack-settings"), "notifications=1\n");
  EXPECT_TRUE(LoadOwnSettings(data_).notifications);
  ASSERT_TRUE(SaveOwnSettings(data_, {.notifications = false}));
  EXPECT_EQ(Read(".lumirack-settings"), "notifications=0\n");
  EXPECT_EQ(RecoverJournals(data_), 0);
  EXPECT_TRUE(ListJournals(data_).empty());
  EXPECT_EQ(testing::Listing(data_), std::set<std::string>{".lumirack-settings"});
  EXPECT_FALSE(SaveOwnSettings(data_ / "missing", {}));
}

}  // namespace
}  // namespace lumirack
