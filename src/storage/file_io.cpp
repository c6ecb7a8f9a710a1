#include "storage/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>

namespace lumirack {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// A name no other writer picks: dot-prefixed so listings skip it, unique per process and call.
std::filesystem::path TemporaryName(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  std::string name = "." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                     std::to_string(seed) + "-" + std::to_string(counter++);
  return path.parent_path() / name;
}

}  // namespace

FileRead ReadRegularFile(const std::filesystem::path& path, std::size_t limit) {
  FileRead read;
  // O_NONBLOCK: opening a FIFO must not wait for a writer; O_NOFOLLOW: a link is not followed to
  // whatever it names (a device that never ends, a file elsewhere).
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    read.status = errno == ENOENT || errno == ENOTDIR ? FileRead::kMissing : FileRead::kRefused;
    return read;
  }
  read.status = FileRead::kRefused;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uintmax_t>(st.st_size) > limit) {
    return read;
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return read;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > limit) return read;  // grew while it was read
  }
  read.status = FileRead::kRead;
  read.bytes = std::move(bytes);
  return read;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  FileRead read = ReadRegularFile(path);
  if (read.status != FileRead::kRead) return std::nullopt;
  return std::move(read.bytes);
}

namespace {

// A new temporary file beside `path`, open for writing; -1 when none could be made.
int OpenTemporary(const std::filesystem::path& path, std::filesystem::path& temporary) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = TemporaryName(path);
    // The mode passed here is reduced by the umask, as for any new file.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Makes a rename or link in the folder survive a crash.
void SyncFolderOf(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  if (path.filename().empty()) return false;
  std::filesystem::path temporary;
  const int raw = OpenTemporary(path, temporary);
  if (raw < 0) return false;
  Fd fd(raw);

  struct stat old {};
  bool ok = true;
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    ok = ::fchmod(fd.get(), old.st_mode & 07777) == 0;
  }
  ok = ok && WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  ok = fd.Close() && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  SyncFolderOf(path);
  return true;
}

bool WriteNewFile(const std::filesystem::path& path, std::string_view bytes, bool* exists) {
  if (exists) *exists = false;
  if (path.filename().empty()) return false;
  std::filesystem::path temporary;
  const int raw = OpenTemporary(path, temporary);
  if (raw < 0) return false;
  Fd fd(raw);
  bool ok = WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  ok = fd.Close() && ok;
  // The whole file appears under its name at once, or not at all; a link never replaces.
  int linkError = 0;
  if (ok && ::link(temporary.c_str(), path.c_str()) != 0) linkError = errno;
  ::unlink(temporary.c_str());
  if (!ok) return false;
  if (linkError == 0) {
    SyncFolderOf(path);
    return true;
  }
  if (linkError == EEXIST) {
    if (exists) *exists = true;
    return false;
  }
  if (linkError != EPERM && linkError != ENOTSUP && linkError != EOPNOTSUPP) return false;
  // A file system without hard links (FAT, as on a memory stick): made under its own name,
  // exclusively, and removed again if it could not be written whole.
  Fd direct(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (direct.get() < 0) {
    if (errno == EEXIST && exists) *exists = true;
    return false;
  }
  if (!WriteAll(direct.get(), bytes) || ::fsync(direct.get()) != 0 || !direct.Close()) {
    ::unlink(path.c_str());
    return false;
  }
  SyncFolderOf(path);
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool MakeFolder(const std::filesystem::path& path) { return ::mkdir(path.c_str(), 0777) == 0; }

}  // namespace lumirack
