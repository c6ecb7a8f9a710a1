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
