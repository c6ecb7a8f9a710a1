#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "storage/date_time.h"

namespace lumirack {
namespace {

TEST(LocaleClock, QueryRestoresTheProgramsLocale) {
  const std::string before = std::setlocale(LC_TIME, nullptr);
  ASSERT_NE(std::setlocale(LC_TIME, "C.UTF-8"), nullptr);
  const std::string set = std::setlocale(LC_TIME, nullptr);
  // Only the C locales are installed here; their format is "%H:%M:%S".
  EXPECT_TRUE(LocaleUses24HourClock());
  EXPECT_EQ(std::setlocale(LC_TIME, nullptr), set);
  std::setlocale(LC_TIME, before.c_str());
}

}  // namespace
}  // namespace lumirack
