#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <random>

#include "storage/file_io.h"
#include "storage/file_system.h"

namespace lumirack {

std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::filesystem::path(utf8); }

std::string Utf8FromPath(const std::filesystem::path& path) { return path.string(); }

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

namespace file_system {
namespace {

int Fd(const File& file) { return static_cast<int>(file.Native()); }

}  // namespace

bool File::Close() {
  if (native_ == kNone) return true;
  const int fd = static_cast<int>(native_);
  native_ = kNone;
  return ::close(fd) == 0;
}

long ProcessId() { return static_cast<long>(::getpid()); }

OpenStatus OpenRegularForReading(const std::filesystem::path& path, File& file,
                                 std::uint64_t& size) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; O_NOFOLLOW: a link is not followed to
  // whatever it names (a device that never ends, a file elsewhere).
  File opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!opened.IsOpen()) {
    return errno == ENOENT || errno == ENOTDIR ? OpenStatus::kMissing : OpenStatus::kRefused;
  }
  struct stat st {};
  if (::fstat(Fd(opened), &st) != 0 || !S_ISREG(st.st_mode)) return OpenStatus::kRefused;
  size = static_cast<std::uint64_t>(st.st_size);
  file = std::move(opened);
  return OpenStatus::kOpen;
}

long ReadSome(File& file, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(Fd(file), buffer, size);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

File CreateNew(const std::filesystem::path& path, bool& exists) {
  // The mode passed here is reduced by the umask, as for any new file.
  File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  exists = !file.IsOpen() && errno == EEXIST;
  return file;
}

bool WriteAll(File& file, std::string_view bytes) { return lumirack::WriteAll(Fd(file), bytes); }

bool SyncData(File& file) { return ::fdatasync(Fd(file)) == 0; }

bool KeepPermissionsOf(const std::filesystem::path& model, File& file) {
  struct stat old {};
  if (::stat(model.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return true;
  return ::fchmod(Fd(file), old.st_mode & 07777) == 0;
}

bool ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  SyncFolderOf(to);
  return true;
}

LinkStatus LinkNew(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) == 0) {
    SyncFolderOf(to);
    return LinkStatus::kLinked;
  }
  if (errno == EEXIST) return LinkStatus::kExists;
  if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) return LinkStatus::kUnsupported;
  return LinkStatus::kFailed;
}

bool RemoveFile(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; }

void SyncFolderOf(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  File dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.IsOpen()) ::fsync(Fd(dir));
}

bool MakeFolder(const std::filesystem::path& path) { return ::mkdir(path.c_str(), 0777) == 0; }

std::optional<HeldFile> CreateHeld(const std::filesystem::path& folder,
                                   std::string (*name)(long pid, int n)) {
  const long pid = ProcessId();
  // Made and locked under a name that recovery passes over (the first name with ".opening" for
  // its end), then given its name: no other process can take a held file for a dead one's in
  // between.
  static std::atomic<unsigned> made{0};
  const std::filesystem::path opening =
      folder / (name(pid, 1) + "-" + std::to_string(std::random_device{}()) + "-" +
                std::to_string(made++) + ".opening");
  File file(::open(opening.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.IsOpen()) return std::nullopt;
  if (::flock(Fd(file), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  // A file left under this process number by an earlier process is never taken over.
  for (int n = 1; n < 100; ++n) {
    const std::filesystem::path path = folder / name(pid, n);
    int error = ::link(opening.c_str(), path.c_str()) == 0 ? 0 : errno;
    if (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP) {
      // A file system without hard links (FAT): the name is taken by a rename that must not
      // replace, or the file keeps its first name, which recovery also takes.
      error = ::renameat2(AT_FDCWD, opening.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0
                  ? 0
                  : errno;
      if (error != 0 && error != EEXIST) return HeldFile{std::move(file), opening};
    } else if (error == 0) {
      ::unlink(opening.c_str());
    }
    if (error == 0) return HeldFile{std::move(file), path};
    if (error != EEXIST) break;
  }
  ::unlink(opening.c_str());
  return std::nullopt;
}

void RemoveHeld(HeldFile& held) {
  ::unlink(held.path.c_str());
  held.file.Close();
  held.path.clear();
}

std::optional<TakenFile> TakeAbandoned(const std::filesystem::path& path) {
  File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!file.IsOpen()) return std::nullopt;
  struct stat st {};
  // A file still locked belongs to a live process.
  if (::flock(Fd(file), LOCK_EX | LOCK_NB) != 0 || ::fstat(Fd(file), &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return TakenFile{std::move(file), st.st_mtime};
}

bool RemoveTaken(TakenFile&, const std::filesystem::path& path) {
  return ::unlink(path.c_str()) == 0;
}

std::filesystem::path ProgramPath() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program;
}

bool CanWriteIn(const std::filesystem::path& folder) {
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::filesystem::path UserDataFolder() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
    base = std::filesystem::path(entry->pw_dir) / ".local" / "share";
  } else {
    base = "/.local/share";
  }
  return base / "lumirack";
}

}  // namespace file_system
}  // namespace lumirack
