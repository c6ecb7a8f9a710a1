/*
 * Checks how the data folder, the folder a profile is read from, and the fallback under
 * XDG_DATA_HOME or HOME are chosen, and that leftover temporary writes are removed. The tests
 * change process-wide state, namely environment variables, a test-set data folder and the
 * program-folder flag. The local ScopedEnv puts each variable back when it goes out of scope. The
 * program's folder is taken from /proc/self/exe, so these checks assume a system that provides
 * that link.
 */
#include "storage/data_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "testsupport/storage_seams.h"

namespace lumirack {
namespace {

using testing::TempDir;

// Sets an environment variable (nullopt: unsets it) and puts the old value back afterwards.
class ScopedEnv {
 public:
  // The old value is read before Set overwrites it; an unset variable leaves previous_ empty, so
  // the destructor unsets it again.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(previous_); }
  // Copying is forbidden so that only one object restores the variable.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // The 1 passed to setenv overwrites any existing value.
  void Set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Only the pointer is kept, so the name must outlive the object; every caller here passes a
  // string literal.
  const char* name_;
  std::optional<std::string> previous_;
};

TEST(DataDirectory, IsTheProgramsFolderWhenWritableUnlessATestSetsOne) {
  testing::StorageSeams seams;
  SetDataDirectory(std::nullopt);
  // /proc/self/exe links to the running binary, and its parent is the program's folder; this test
  // does not set the program-folder flag.
  EXPECT_EQ(DataDirectory(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
  SetDataDirectory("/somewhere/else");
  EXPECT_EQ(DataDirectory(), "/somewhere/else");
}

// A profile copied onto a folder the program cannot write is read from there, as long as the
// data directory holds none of its own.
TEST(ProfileSourceDirectory, IsTheProgramsFolderOnlyWhenItAloneHoldsAPointer) {
  TempDir data, program;
  // The pointer file is 配置.ini; only whether it exists matters, so its contents are empty.
  const auto pointer = [](const TempDir& dir) { return dir.path() / "配置.ini"; };
  struct Case {
    const char* name;
    bool inData, inProgram;
    bool fromProgram;
  };
  const Case cases[] = {
      {"neither", false, false, false},
      {"only the program's folder", false, true, true},
      {"only the data directory", true, false, false},
      {"both", true, true, false},
  };
  for (const Case& c : cases) {
    // Both pointers are removed before each case so that files from the previous case do not carry
    // over; removing an absent file just returns false.
    std::filesystem::remove(pointer(data));
    std::filesystem::remove(pointer(program));
    if (c.inData) testing::WriteBytes(pointer(data), "");
    if (c.inProgram) testing::WriteBytes(pointer(program), "");
    // The program's folder wins only in the second case: data lacks the pointer and program has
    // it, and in every other case data wins.
    EXPECT_EQ(ProfileSourceDirectory(data.path(), program.path()),
              c.fromProgram ? program.path() : data.path())
        << c.name;
  }
  // An empty program path always gives the data folder.
  EXPECT_EQ(ProfileSourceDirectory(data.path(), {}), data.path());
}

TEST(DataDirectory, ProgramFolderOnlyWhenAllowed) {
  testing::StorageSeams seams;
  TempDir xdg;
  ScopedEnv xdgVar("XDG_DATA_HOME", xdg.path().string());
  const std::filesystem::path programFolder =
      std::filesystem::read_symlink("/proc/self/exe").parent_path();
  struct Case {
    const char* name;
    bool allowed;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"portable copy: its own folder", true, programFolder},
      {"installed: the user's data folder", false, xdg.path() / "lumirack"},
  };
  // Clears any set folder, because a set folder would override both cases.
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
  // HOME points at the temporary folder, so the default .local/share/lumirack lands there too.
  ScopedEnv homeVar("HOME", h);
  for (const FallbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // This scope ends with each pass, so each case starts from the value set before the loop.
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    const std::filesystem::path folder = FallbackDataDirectory();
    // With home /tmp/h, XdgSet gives /tmp/h/xdg/lumirack and the others give
    // /tmp/h/.local/share/lumirack.
    EXPECT_EQ(folder, home.path() / c.expected);
    // The folder must also be created, not only named.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  }
}

// A start-up clears what writes of a gone process left in the data folder and in its profile
// folders, and follows no link out of it.
TEST(RemoveLeftoverWrites, ClearsTheDataFolderAndItsProfileFolders) {
  TempDir data, elsewhere;
  // The child exits at once and is reaped, so its pid names a process that is gone; pid 4242 gives
  // .config.ini.tmp-4242-1-0.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string left = ".config.ini.tmp-" + std::to_string(child) + "-1-0";
  testing::WriteBytes(data.path() / (".配置.ini.tmp-" + std::to_string(child) + "-1-0"), "x");
  testing::WriteBytes(data.path() / "通用配置" / left, "x");
  testing::WriteBytes(data.path() / "123456" / left, "x");
  testing::WriteBytes(elsewhere.path() / left, "x");
  // The link target holds the same leftover name, so that file survives only if cleanup does not
  // follow links.
  std::filesystem::create_directory_symlink(elsewhere.path(), data.path() / "linked");

  RemoveLeftoverWrites(data.path());
  // Only the top-level leftover is removed; the subfolders and the link itself remain.
  EXPECT_EQ(testing::Listing(data.path()), (std::set<std::string>{"123456", "linked", "通用配置"}));
  EXPECT_TRUE(testing::Listing(data.path() / "通用配置").empty());
  EXPECT_TRUE(testing::Listing(data.path() / "123456").empty());
  // The file reached through the link is still there.
  EXPECT_EQ(testing::Listing(elsewhere.path()), std::set<std::string>{left});
}

}  // namespace
}  // namespace lumirack
