#include "storage/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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

constexpr std::string_view kTemporaryMark = ".tmp-";

// A name no other writer picks: dot-prefixed so listings skip it, unique per process and call:
// ".<name>.tmp-<pid>-<seed>-<counter>".
std::filesystem::path TemporaryName(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  std::string name = "." + path.filename().string() + std::string(kTemporaryMark) +
                     std::to_string(::getpid()) + "-" + std::to_string(seed) + "-" +
                     std::to_string(counter++);
  return path.parent_path() / name;
}

// The writer's process id in a name TemporaryName gives, or 0 when the name is not one.
pid_t TemporaryOwner(const std::string& name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  const std::size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string::npos || mark < 2) return 0;
  // Three runs of digits joined by "-", the first the process id.
  std::int64_t pid = 0;
  int runs = 0;
  bool inRun = false;
  for (std::size_t i = mark + kTemporaryMark.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (c >= '0' && c <= '9') {
      if (runs == 0) {
        pid = pid * 10 + (c - '0');
        if (pid > 0x7fffffff) return 0;
      }
      inRun = true;
    } else if (c == '-' && inRun && runs < 2) {
      ++runs;
      inRun = false;
    } else {
      return 0;
    }
  }
  return runs == 2 && inRun && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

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
    if (fd >= 0) {
      // Held until the file is closed: while it is, no start-up takes the file for a leftover.
      ::flock(fd, LOCK_EX | LOCK_NB);
      return fd;
    }
    if (errno != EEXIST) return fd;
  }
  return -1;
}

// Makes a rename or link in the folder survive a crash.
void SyncFolderOf(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

// Hands the whole of `bytes` to the writer at once.
ContentFiller FillerOf(std::string_view bytes) {
  return [bytes](const ByteWriter& write) { return write(bytes); };
}

bool FillDescriptor(int fd, const ContentFiller& fill) {
  return fill([fd](std::string_view piece) { return WriteAll(fd, piece); });
}

}  // namespace

bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  return WriteWholeFile(path, FillerOf(bytes));
}

bool WriteWholeFile(const std::filesystem::path& path, const ContentFiller& fill) {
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
  ok = ok && FillDescriptor(fd.get(), fill) && ::fsync(fd.get()) == 0;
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
  return WriteNewFile(path, FillerOf(bytes), exists);
}

bool WriteNewFile(const std::filesystem::path& path, const ContentFiller& fill, bool* exists) {
  if (exists) *exists = false;
  if (path.filename().empty()) return false;
  std::filesystem::path temporary;
  const int raw = OpenTemporary(path, temporary);
  if (raw < 0) return false;
  Fd fd(raw);
  bool ok = FillDescriptor(fd.get(), fill) && ::fsync(fd.get()) == 0;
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
  if (!FillDescriptor(direct.get(), fill) || ::fsync(direct.get()) != 0 || !direct.Close()) {
    ::unlink(path.c_str());
    return false;
  }
  SyncFolderOf(path);
  return true;
}

namespace {

// Where a chain of links ends: the path of the file the last link names, which may not exist.
std::optional<std::filesystem::path> FollowLinks(std::filesystem::path path) {
  constexpr int kMostLinks = 40;  // as the kernel allows in one path
  for (int i = 0; i < kMostLinks; ++i) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return std::nullopt;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return std::nullopt;
}

}  // namespace

bool WriteOutput(const std::filesystem::path& path, const ContentFiller& fill, std::string& error) {
  const std::optional<std::filesystem::path> target = FollowLinks(path);
  if (!target) {
    error = "cannot follow the links of " + path.string();
    return false;
  }
  struct stat st {};
  if (::stat(target->c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
    if (WriteWholeFile(*target, fill)) return true;
    error = "cannot write " + path.string();
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = path.string() + " is a folder";
    return false;
  }
  // A device, a FIFO or a socket stays what it is; what it does with the bytes is its own.
  Fd fd(::open(target->c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0 || !FillDescriptor(fd.get(), fill) || !fd.Close()) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

bool WriteStandardOutput(const ContentFiller& fill, std::string& error) {
  if (!FillDescriptor(STDOUT_FILENO, fill)) {
    error = "cannot write the standard output";
    return false;
  }
  return true;
}

FileStream::FileStream(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) {
    status_ = errno == ENOENT || errno == ENOTDIR ? FileRead::kMissing : FileRead::kRefused;
    return;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    status_ = FileRead::kRefused;
    ::close(fd_);
    fd_ = -1;
    return;
  }
  status_ = FileRead::kRead;
  owner_ = st.st_uid;
  size_ = static_cast<std::uint64_t>(st.st_size);
  lastChange_ = st.st_mtime;
}

FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileStream::Read(std::string& piece, std::size_t most) {
  piece.resize(most);
  for (;;) {
    const ssize_t n = fd_ < 0 ? -1 : ::read(fd_, piece.data(), most);
    if (n < 0 && errno == EINTR) continue;
    piece.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return n >= 0;
  }
}

bool FileStream::Rewind() { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0; }

bool FileStream::OwnedByUser() const { return fd_ >= 0 && owner_ == ::geteuid(); }

bool FileStream::TryLock() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

bool CutFileTo(int fd, std::uint64_t size) {
  const auto offset = static_cast<off_t>(size);
  return ::ftruncate(fd, offset) == 0 && ::lseek(fd, offset, SEEK_SET) == offset;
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

int RemoveOrphanedTemporaries(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return 0;
  int removed = 0;
  const pid_t self = ::getpid();
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::filesystem::path& path = it->path();
    const pid_t owner = TemporaryOwner(path.filename().string());
    if (owner == 0 || owner == self || !ProcessGone(owner)) continue;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A writer in another process namespace has a number that means nothing here: its lock
    // still says it is there.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

bool MakeFolder(const std::filesystem::path& path) { return ::mkdir(path.c_str(), 0777) == 0; }

}  // namespace lumirack
