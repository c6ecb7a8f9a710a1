// The guard puts back what a test changed through it or behind its back, and gives each test a
// fresh session.

#include "testsupport/seam_guard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "storage/data_dir.h"
#include "storage/date_time.h"
#include "support/http.h"
#include "testsupport/session_seams.h"
#include "testsupport/storage_seams.h"

namespace lumirack {
namespace {

using Guard = testing::SeamGuard<testing::HttpLimitsSeam, testing::SessionSeam,
                                 testing::DataFolderSeam, testing::ClockSeam>;

// The guard's scope changes every seam, and afterwards each value read before the guard existed
// must be back.
TEST(SeamGuard, PutsBackEverySeamItGuards) {
  const std::filesystem::path dataBefore = DataDirectory();
  const HttpLimits limitsBefore = HttpLimitsForTesting();
  const Text timeBefore = FormatDateTime(0.0);
  // An outer cookie set before the guard shows that the session seam restores what was there,
  // rather than only clearing it on exit.
  Session().cookies = "outer=1";
  {
    Guard guard;
    EXPECT_EQ(Session().cookies, "") << "a fresh session";
    Session().cookies = "inner=1";
    guard.SetDataFolder("/guarded/data");
    guard.SetProgramFolderAsDataFolder(false);
    guard.SetClock({2001, 2, 3, 4, 5, 6});
    guard.Limits().totalTimeoutMs = 1;
    HttpLimitsForTesting().maxBodyBytes = 2;  // behind the guard's back
    EXPECT_EQ(DataDirectory(), "/guarded/data");
    EXPECT_EQ(FormatDateTime().substr(0, 4), "2001");
  }
  EXPECT_EQ(Session().cookies, "outer=1");
  EXPECT_EQ(DataDirectory(), dataBefore) << "the override and the program-folder rule";
  EXPECT_NE(FormatDateTime().substr(0, 4), "2001");
  // Formatting a fixed moment must match the earlier result, which checks more of the clock than
  // the year of now.
  EXPECT_EQ(FormatDateTime(0.0), timeBefore);
  EXPECT_EQ(HttpLimitsForTesting().totalTimeoutMs, limitsBefore.totalTimeoutMs);
  EXPECT_EQ(HttpLimitsForTesting().maxBodyBytes, limitsBefore.maxBodyBytes);
  // Clearing the cookie this test set keeps it from reaching later tests that run in the same
  // process.
  Session().cookies.clear();
}

}  // namespace
}  // namespace lumirack
