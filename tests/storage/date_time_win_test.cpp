#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "storage/date_time.h"

namespace lumirack {
namespace {

// The clock form comes from the user's locale, which Wine takes from the environment it starts
// in: ctest runs this case once under a 24-hour locale and once under a 12-hour one, and tells
// it which through LUMIRACK_EXPECT_24_HOUR.
TEST(LocaleClock, FollowsTheUserLocale) {
  const char* expected = std::getenv("LUMIRACK_EXPECT_24_HOUR");
  if (expected == nullptr) GTEST_SKIP() << "run by ctest with a locale of its choosing";
  EXPECT_EQ(LocaleUses24HourClock(), std::string(expected) == "1");
}

}  // namespace
}  // namespace lumirack
