/*
 * Checks how the data folder is chosen and cleaned. DataDirectory returns a folder a test set;
 * otherwise it returns the program's folder when the flag allows it, and otherwise XDG_DATA_HOME
 * plus lumirack. FallbackDataDirectory builds its path from XDG_DATA_HOME or HOME and creates it.
 * RemoveLeftoverWrites deletes temporary writes named after a process that is gone. The tests
 * change process-wide state: the environment, the set folder and the permission flag.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <set>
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

TEST(DataDirectory, ProgramFolderOnlyWhenAllowed) {
  testing::StorageSeams seams;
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
  // Clears any folder a test set, because a set folder wins and would hide what the flag chooses.
  SetDataDirectory(std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the flag off, the answer moves to the temporary xdg folder plus lumirack.
    SetProgramFolderAsDataFolder(c.allowed);
    EXPECT_EQ(DataDirectory(), c.expected);
  }
  // A folder a test sets wins either way.
  SetDataDirectory("/somewhere/else");
  EXPECT_EQ(DataDirectory(), "/somewhere/else");
  // Ends with no set folder and the flag allowed, so tests that run later in this process start
  // from that state.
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
    // Empty and relative values must fall back to HOME/.local/share, just as an unset one does.
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    const std::filesystem::path folder = FallbackDataDirectory();
    EXPECT_EQ(folder, home.path() / c.expected);
    // The fallback must also exist on disk, not just be computed.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  }
}

// A start-up clears what writes of a gone process left in the data folder and in its profile
// folders, and follows no link out of it.
TEST(RemoveLeftoverWrites, ClearsTheDataFolderAndItsProfileFolders) {
  TempDir data, elsewhere;
  // The child exits at once and is reaped, so its pid names a process that is gone; with pid 4242
  // the leftover name is .config.ini.tmp-4242-1-0.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string left = ".config.ini.tmp-" + std::to_string(child) + "-1-0";
  testing::WriteBytes(data.path() / (".配置.ini.tmp-" + std::to_string(child) + "-1-0"), "x");
  testing::WriteBytes(data.path() / "通用配置" / left, "x");
  testing::WriteBytes(data.path() / "123456" / left, "x");
  testing::WriteBytes(elsewhere.path() / left, "x");
  // The linked folder holds the same leftover name, so it survives only if cleanup does not follow
  // the link.
  std::filesystem::create_directory_symlink(elsewhere.path(), data.path() / "linked");

  RemoveLeftoverWrites(data.path());
  // Only the top-level leftover goes; the profile folders and the link itself stay.
  EXPECT_EQ(testing::Listing(data.path()), (std::set<std::string>{"123456", "linked", "通用配置"}));
  EXPECT_TRUE(testing::Listing(data.path() / "通用配置").empty());
  EXPECT_TRUE(testing::Listing(data.path() / "123456").empty());
  EXPECT_EQ(testing::Listing(elsewhere.path()), std::set<std::string>{left});
}

}  // namespace
}  // namespace lumirack
