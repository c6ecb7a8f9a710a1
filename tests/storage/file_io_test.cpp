#include "storage/file_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace lumirack {
namespace {

using testing::Listing;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

TEST(WriteWholeFile, FailedReplaceLeavesNoTemporaryFile) {
  TempDir dir;
  WriteBytes(dir.path() / "target" / "inside", "x");  // a folder that cannot be replaced
  EXPECT_FALSE(WriteWholeFile(dir.path() / "target", "bytes"));
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"target"});
  EXPECT_FALSE(WriteWholeFile(dir.path() / "missing" / "file", "bytes"));
}

// Only a regular file within the limit is read; a folder is refused and a missing file told apart.
TEST(ReadRegularFile, ReadsARegularFileWithinTheLimitAndRefusesAFolder) {
  TempDir dir;
  const auto path = [&](const char* name) { return dir.path() / name; };
  WriteBytes(path("file"), std::string("a\0b", 3));
  WriteBytes(path("big"), std::string(101, 'x'));
  std::filesystem::create_directory(path("folder"));
  struct Case {
    const char* name;
    FileRead::Status status;
    std::string bytes;
  };
  const Case cases[] = {
      {"file", FileRead::kRead, std::string("a\0b", 3)},
      {"missing", FileRead::kMissing, ""},
      {"folder", FileRead::kRefused, ""},
      {"big", FileRead::kRefused, ""},
  };
  for (const Case& c : cases) {
    const FileRead read = ReadRegularFile(path(c.name), 100);
    EXPECT_EQ(read.status, c.status) << c.name;
    EXPECT_EQ(read.bytes, c.bytes) << c.name;
  }
  EXPECT_EQ(ReadRegularFile(dir.path() / "missing" / "file").status, FileRead::kMissing);
}

TEST(WriteNewFile, NeverReplacesAndLeavesNothingWhenItFails) {
  TempDir dir;
  const auto path = dir.path() / "log.ini";
  bool exists = true;
  ASSERT_TRUE(WriteNewFile(path, "first", &exists));
  EXPECT_FALSE(exists);
  EXPECT_FALSE(WriteNewFile(path, "second", &exists));
  EXPECT_TRUE(exists);
  EXPECT_EQ(ReadBytes(path), "first");
  EXPECT_FALSE(WriteNewFile(dir.path() / "missing" / "log.ini", "x", &exists));
  EXPECT_FALSE(exists);
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"log.ini"});
}

TEST(ReadWholeFile, KeepsNulBytesAndFailsForFolders) {
  TempDir dir;
  const std::string bytes("a\0b\r\n", 5);
  ASSERT_TRUE(WriteWholeFile(dir.path() / "f", bytes));
  EXPECT_EQ(ReadWholeFile(dir.path() / "f"), bytes);
  EXPECT_EQ(ReadWholeFile(dir.path()), std::nullopt);
  EXPECT_EQ(ReadWholeFile(dir.path() / "missing"), std::nullopt);
}

}  // namespace
}  // namespace lumirack
