/*
 * Tests on POSIX that WriteWholeFile gives a new file the mode the umask allows but keeps a
 * replaced file's mode. Also tests that ReadRegularFile reads only a regular file no bigger than
 * its limit, and refuses anything else without waiting on it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "storage/file_io.h"

namespace lumirack {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The stat result is not checked, so on failure st stays zeroed and the mode reads 0. The 07777
// mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

struct UmaskCase {
  mode_t umask;
  mode_t mode;
};

TEST(WriteWholeFile, NewFilesGetTheUmaskReplacedFilesKeepTheirMode) {
  TempDir dir;
  // A new file gets 0666 with the umask's bits cleared: 0666 & ~022 is 0644, & ~077 is 0600, and &
  // ~002 is 0664.
  const std::vector<UmaskCase> cases = {{022, 0644}, {077, 0600}, {002, 0664}};
  // umask is process-wide; the mask it returns here is put back at the end.
  const mode_t saved = ::umask(022);
  for (const UmaskCase& c : cases) {
    SCOPED_TRACE(c.umask);
    const auto path = dir.path() / ("new-" + std::to_string(c.umask));
    ::umask(c.umask);
    ASSERT_TRUE(WriteWholeFile(path, "x"));
    EXPECT_EQ(ModeOf(path), c.mode);
  }
  ::umask(022);
  const auto kept = dir.path() / "kept";
  WriteBytes(kept, "old");
  ::chmod(kept.c_str(), 0640);
  ASSERT_TRUE(WriteWholeFile(kept, "new"));
  // Under umask 022 a new file would be 0644, so 0640 afterwards shows the old mode was kept.
  EXPECT_EQ(ModeOf(kept), 0640u);
  EXPECT_EQ(ReadBytes(kept), "new");
  ::umask(saved);
}

// Only a regular file is read, and opening one never waits: a FIFO would hang the program before
// its window appears, a link to /dev/zero would fill its memory.
TEST(ReadRegularFile, ReadsOnlyARegularFileWithinTheLimit) {
  TempDir dir;
  const auto path = [&](const char* name) { return dir.path() / name; };
  WriteBytes(path("file"), std::string("a\0b", 3));
  WriteBytes(path("big"), std::string(101, 'x'));
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(path("file"), path("link to a file"));
  std::filesystem::create_symlink("/dev/zero", path("link to zero"));
  std::filesystem::create_directory(path("folder"));
  struct Case {
    const char* name;
    FileRead::Status status;
    std::string bytes;
  };
  const Case cases[] = {
      {"file", FileRead::kRead, std::string("a\0b", 3)},
      {"missing", FileRead::kMissing, ""},
      {"fifo", FileRead::kRefused, ""},
      {"link to a file", FileRead::kRefused, ""},
      {"link to zero", FileRead::kRefused, ""},
      {"folder", FileRead::kRefused, ""},
      {"big", FileRead::kRefused, ""},
  };
  for (const Case& c : cases) {
    const FileRead read = ReadRegularFile(path(c.name), 100);
    EXPECT_EQ(read.status, c.status) << c.name;
    EXPECT_EQ(read.bytes, c.bytes) << c.name;
  }
  EXPECT_EQ(ReadRegularFile(dir.path() / "missing" / "file").status, FileRead::kMissing);
  EXPECT_EQ(ReadRegularFile(path("file") / "below").status, FileRead::kMissing);
}

}  // namespace
}  // namespace lumirack
