#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "common/test_platform.h"
#include "storage/data_dir.h"

namespace lumirack {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(DataDirectory, ProgramFolderOnlyWhenAllowed) {
  TempDir xdg;
  ScopedEnv xdgVar("XDG_DATA_HOME", xdg.path().string());
  const std::filesystem::path programFolder = LUMIRACK_TEST_BINARY_DIR;
  struct Case {
    const char* name;
    bool allowed;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"portable copy: its own folder", true, programFolder},
      {"installed: the user's data folder", false, xdg.path() / "lumirack"},
  };
  SetDataDirectory(std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetProgramFolderAsDataFolder(c.allowed);
    EXPECT_EQ(DataDirectory(), c.expected);
  }
  // A folder a test sets wins either way.
  SetDataDirectory("/somewhere/else");
  EXPECT_EQ(DataDirectory(), "/somewhere/else");
  SetDataDirectory(std::nullopt);
  SetProgramFolderAsDataFolder(true);
}

struct FallbackCase {
  const char* name;
  std::optional<std::string> xdg;  // relative to the temporary home when not absolute
  std::string expected;            // relative to the temporary home
};

TEST(DataDirectory, FallbackFollowsXdgDataHomeAndIsCreated) {
  TempDir home;
  const std::string h = home.path().string();
  const std::vector<FallbackCase> cases = {
      {"XdgSet", h + "/xdg", "xdg/lumirack"},
      {"XdgUnset", std::nullopt, ".local/share/lumirack"},
      {"XdgEmpty", "", ".local/share/lumirack"},
      {"XdgRelativeIgnored", "relative/data", ".local/share/lumirack"},
  };
  ScopedEnv homeVar("HOME", h);
  for (const FallbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    const std::filesystem::path folder = FallbackDataDirectory();
    EXPECT_EQ(folder, home.path() / c.expected);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  }
}

}  // namespace
}  // namespace lumirack
