/*
 * Checks where data is kept on Windows: the program's own folder when that is allowed, otherwise a
 * Lumirack folder under LOCALAPPDATA, which FallbackDataDirectory also creates. ScopedEnv points
 * LOCALAPPDATA at a temporary folder for each test's scope, so no real user folder is touched.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "common/test_platform.h"
#include "storage/data_dir.h"
#include "testsupport/storage_seams.h"

namespace lumirack {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// The user's data folder on Windows: %LOCALAPPDATA%\\Lumirack, or the known local application
// data folder when the variable is unset.
TEST(DataDirectory, ProgramFolderOnlyWhenAllowed) {
  testing::StorageSeams seams;
  TempDir local;
  ScopedEnv localVar("LOCALAPPDATA", local.path().string());
  struct Case {
    const char* name;
    bool allowed;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"portable copy: its own folder", true, LUMIRACK_TEST_BINARY_DIR},
      {"installed: the user's data folder", false, local.path() / "Lumirack"},
  };
  SetDataDirectory(std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetProgramFolderAsDataFolder(c.allowed);
    // equivalent compares the folders themselves rather than how their paths are spelled, and it
    // reports an error if neither path exists.
    EXPECT_TRUE(std::filesystem::equivalent(DataDirectory(), c.expected));
  }
  SetProgramFolderAsDataFolder(true);
}

TEST(DataDirectory, FallbackFollowsLocalAppDataAndIsCreated) {
  TempDir local;
  {
    ScopedEnv localVar("LOCALAPPDATA", local.path().string());
    const std::filesystem::path folder = FallbackDataDirectory();
    EXPECT_EQ(folder, local.path() / "Lumirack");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  }
  // With the variable unset, where the folder lies depends on the machine, so only its form and
  // its existence are checked.
  ScopedEnv unset("LOCALAPPDATA", std::nullopt);
  const std::filesystem::path folder = FallbackDataDirectory();
  EXPECT_TRUE(folder.is_absolute()) << folder;
  EXPECT_EQ(folder.filename(), "Lumirack");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

}  // namespace
}  // namespace lumirack
