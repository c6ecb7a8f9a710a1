#include "storage/data_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "testsupport/storage_seams.h"

namespace lumirack {
namespace {

using testing::TempDir;

TEST(DataDirectory, IsTheProgramsFolderWhenWritableUnlessATestSetsOne) {
  testing::StorageSeams seams;
  SetDataDirectory(std::nullopt);
  EXPECT_TRUE(std::filesystem::equivalent(DataDirectory(), LUMIRACK_TEST_BINARY_DIR));
  SetDataDirectory("/somewhere/else");
  EXPECT_EQ(DataDirectory(), "/somewhere/else");
}

// A profile copied onto a folder the program cannot write is read from there, as long as the
// data directory holds none of its own.
TEST(ProfileSourceDirectory, IsTheProgramsFolderOnlyWhenItAloneHoldsAPointer) {
  TempDir data, program;
  const auto pointer = [](const TempDir& dir) { return dir.path() / testing::U8Path("配置.ini"); };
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
    std::filesystem::remove(pointer(data));
    std::filesystem::remove(pointer(program));
    if (c.inData) testing::WriteBytes(pointer(data), "");
    if (c.inProgram) testing::WriteBytes(pointer(program), "");
    EXPECT_EQ(ProfileSourceDirectory(data.path(), program.path()),
              c.fromProgram ? program.path() : data.path())
        << c.name;
  }
  EXPECT_EQ(ProfileSourceDirectory(data.path(), {}), data.path());
}

}  // namespace
}  // namespace lumirack
