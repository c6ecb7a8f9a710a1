#include "storage/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace lumirack {
namespace {

using testing::Listing;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Everything a writer has put into the FIFO; opened for reading before anyone writes, so that a
// writer need not wait, and read once the writer is done.
class FifoReader {
 public:
  explicit FifoReader(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~FifoReader() { ::close(fd_); }
  std::string Read() {
    std::string bytes;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

 private:
  int fd_;
};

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
  const std::vector<UmaskCase> cases = {{022, 0644}, {077, 0600}, {002, 0664}};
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
  EXPECT_EQ(ModeOf(kept), 0640u);
  EXPECT_EQ(ReadBytes(kept), "new");
  ::umask(saved);
}

TEST(WriteWholeFile, FailedReplaceLeavesNoTemporaryFile) {
  TempDir dir;
  WriteBytes(dir.path() / "target" / "inside", "x");  // a folder that cannot be replaced
  EXPECT_FALSE(WriteWholeFile(dir.path() / "target", "bytes"));
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"target"});
  EXPECT_FALSE(WriteWholeFile(dir.path() / "missing" / "file", "bytes"));
}

// A process id that no process has now: a child that has ended and been reaped.
pid_t GonePid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Only what a write of a process that is gone left behind goes; a write under way, of this
// process or another, and anything that merely looks alike stay.
TEST(RemoveOrphanedTemporaries, RemovesOnlyTheTemporariesOfGoneWriters) {
  TempDir dir;
  const pid_t live = ::fork();
  if (live == 0) {
    ::pause();
    ::_exit(0);
  }
  const std::string gone = std::to_string(GonePid());
  const std::string self = std::to_string(::getpid());
  enum Kind { kFile, kLockedFile, kFolder, kLink };
  struct Case {
    std::string name;
    Kind kind;
    bool removed;
  };
  const std::vector<Case> cases = {
      {".配置.ini.tmp-" + gone + "-123-0", kFile, true},
      {".config.ini.tmp-" + gone + "-4294967295-17", kFile, true},
      {".配置.ini.tmp-" + std::to_string(live) + "-1-2", kFile, false},
      {".配置.ini.tmp-" + self + "-1-2", kFile, false},
      // A writer in another process namespace: its number means nothing here, its lock does.
      {".白名单.ini.tmp-" + gone + "-1-3", kLockedFile, false},
      {"配置.ini.tmp-" + gone + "-1-2", kFile, false},
      {".配置.ini.tmp-" + gone + "-1", kFile, false},
      {".配置.ini.tmp-" + gone + "-1-2x", kFile, false},
      {".配置.ini.tmp-" + gone + "--1-2", kFile, false},
      {".tmp-" + gone + "-1-2", kFile, false},
      {".folder.tmp-" + gone + "-1-2", kFolder, false},
      {".link.tmp-" + gone + "-1-2", kLink, false},
      {"配置.ini", kFile, false},
  };
  TempDir elsewhere;
  WriteBytes(elsewhere.path() / "target", "kept");
  std::vector<int> locks;
  for (const Case& c : cases) {
    const auto path = dir.path() / c.name;
    switch (c.kind) {
      case kFile:
        WriteBytes(path, "half");
        break;
      case kLockedFile: {
        WriteBytes(path, "half");
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        locks.push_back(fd);
        break;
      }
      case kFolder:
        std::filesystem::create_directory(path);
        break;
      case kLink:
        std::filesystem::create_symlink(elsewhere.path() / "target", path);
        break;
    }
  }
  int removed = 0;
  for (const Case& c : cases) removed += c.removed;

  EXPECT_EQ(RemoveOrphanedTemporaries(dir.path()), removed);
  const std::set<std::string> left = Listing(dir.path());
  for (const Case& c : cases) {
    EXPECT_EQ(left.count(c.name), c.removed ? 0u : 1u) << c.name;
  }
  EXPECT_EQ(ReadBytes(elsewhere.path() / "target"), "kept");
  for (int fd : locks) ::close(fd);
  ::kill(live, SIGKILL);
  ::waitpid(live, nullptr, 0);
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

namespace lumirack {
namespace {

// What a user names as an output keeps what it is: a link stays a link and its file takes the
// bytes, a FIFO or a device is written in place; only a regular file or nothing is replaced.
TEST(WriteOutput, WritesWhereThePathLeadsAndReplacesOnlyARegularFile) {
  TempDir dir;
  const std::filesystem::path d = dir.path();
  WriteBytes(d / "old", "old bytes");
  WriteBytes(d / "linked", "old bytes");
  std::filesystem::create_symlink("linked", d / "link");
  std::filesystem::create_symlink("link", d / "link to link");
  std::filesystem::create_symlink("not yet", d / "dangling");
  std::filesystem::create_symlink("fifo", d / "fifo link");
  ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(d / "folder");

  struct Case {
    const char* name;
    std::filesystem::path path;
    bool written;
    std::filesystem::path file;       // where the bytes are then; empty: nowhere to read them
    std::filesystem::file_type type;  // of `path` afterwards, links not followed
  };
  using enum std::filesystem::file_type;
  const Case cases[] = {
      {"nothing there", d / "new", true, d / "new", regular},
      {"regular file", d / "old", true, d / "old", regular},
      {"link", d / "link", true, d / "linked", symlink},
      {"link to a link", d / "link to link", true, d / "linked", symlink},
      {"dangling link", d / "dangling", true, d / "not yet", symlink},
      {"folder", d / "folder", false, "", directory},
      {"missing folder", d / "missing" / "x", false, "", not_found},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(
        WriteOutput(
            c.path, [](const ByteWriter& write) { return write("new") && write(" bytes"); }, error),
        c.written)
        << c.name;
    EXPECT_EQ(error.empty(), c.written) << c.name << ": " << error;
    if (!c.file.empty()) {
      EXPECT_EQ(ReadBytes(c.file), "new bytes") << c.name;
    }
    EXPECT_EQ(std::filesystem::symlink_status(c.path).type(), c.type) << c.name;
  }

  // A FIFO, named or behind a link, is written in place, for its reader.
  for (const char* name : {"fifo", "fifo link"}) {
    FifoReader reader(d / "fifo");
    std::string error;
    EXPECT_TRUE(WriteOutput(
        d / name, [](const ByteWriter& write) { return write("to a reader"); }, error))
        << error;
    EXPECT_EQ(reader.Read(), "to a reader") << name;
  }
  EXPECT_EQ(std::filesystem::symlink_status(d / "fifo").type(), fifo);
  EXPECT_EQ(std::filesystem::symlink_status(d / "fifo link").type(), symlink);
  // No temporary file is left anywhere.
  EXPECT_EQ(Listing(d), (std::set<std::string>{"old", "linked", "link", "link to link", "dangling",
                                               "not yet", "fifo link", "fifo", "folder", "new"}));
}

}  // namespace
}  // namespace lumirack
