#include "storage/file_io.h"

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>

#include "storage/file_system.h"

namespace lumirack {
namespace {

using file_system::File;

constexpr std::string_view kTemporaryMark = ".tmp-";

// A name no other writer picks: dot-prefixed so listings skip it, unique per process and call:
// ".<name>.tmp-<pid>-<seed>-<counter>".
std::filesystem::path TemporaryName(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  const std::string name = "." + Utf8FromPath(path.filename()) + std::string(kTemporaryMark) +
                           std::to_string(file_system::ProcessId()) + "-" + std::to_string(seed) +
                           "-" + std::to_string(counter++);
  return path.parent_path() / PathFromUtf8(name);
}

// The writer's process id in a name TemporaryName gives, or 0 when the name is not one.
long TemporaryOwner(const std::string& name) {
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
  return runs == 2 && inRun && pid > 0 ? static_cast<long>(pid) : 0;
}

// A new temporary file beside `path`, open for writing; not open when none could be made.
File OpenTemporary(const std::filesystem::path& path, std::filesystem::path& temporary) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = TemporaryName(path);
    bool exists = false;
    File file = file_system::CreateNew(temporary, exists);
    if (file.IsOpen()) {
      // Held until the file is closed: while it is, no start-up takes the file for a leftover.
      file_system::HoldWhileOpen(file);
      return file;
    }
    if (!exists) return file;
  }
  return File();
}

// Hands the whole of `bytes` to the writer at once.
ContentFiller FillerOf(std::string_view bytes) {
  return [bytes](const ByteWriter& write) { return write(bytes); };
}

bool FillFile(File& file, const ContentFiller& fill) {
  return fill([&file](std::string_view piece) { return file_system::WriteAll(file, piece); });
}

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

FileRead ReadRegularFile(const std::filesystem::path& path, std::size_t limit) {
  FileRead read;
  File file;
  std::uint64_t size = 0;
  switch (file_system::OpenRegularForReading(path, file, size)) {
    case file_system::OpenStatus::kMissing:
      read.status = FileRead::kMissing;
      return read;
    case file_system::OpenStatus::kRefused:
      read.status = FileRead::kRefused;
      return read;
    case file_system::OpenStatus::kOpen:
      break;
  }
  read.status = FileRead::kRefused;
  if (size > limit) return read;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  for (;;) {
    const long n = file_system::ReadSome(file, buffer, sizeof buffer);
    if (n < 0) return read;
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

bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  return WriteWholeFile(path, FillerOf(bytes));
}

bool WriteWholeFile(const std::filesystem::path& path, const ContentFiller& fill) {
  if (path.filename().empty()) return false;
  std::filesystem::path temporary;
  File file = OpenTemporary(path, temporary);
  if (!file.IsOpen()) return false;
  bool ok = file_system::KeepPermissionsOf(path, file);
  ok = ok && FillFile(file, fill) && file_system::SyncData(file);
  ok = file.Close() && ok;
  ok = ok && file_system::ReplaceByRename(temporary, path);
  if (!ok) {
    file_system::RemoveFile(temporary);
    return false;
  }
  return true;
}

bool WriteNewFile(const std::filesystem::path& path, std::string_view bytes, bool* exists) {
  return WriteNewFile(path, FillerOf(bytes), exists);
}

bool WriteNewFile(const std::filesystem::path& path, const ContentFiller& fill, bool* exists) {
  if (exists) *exists = false;
  if (path.filename().empty()) return false;
  std::filesystem::path temporary;
  File file = OpenTemporary(path, temporary);
  if (!file.IsOpen()) return false;
  bool ok = FillFile(file, fill) && file_system::SyncData(file);
  ok = file.Close() && ok;
  // The whole file appears under its name at once, or not at all; a link never replaces.
  const file_system::LinkStatus linked =
      ok ? file_system::LinkNew(temporary, path) : file_system::LinkStatus::kFailed;
  file_system::RemoveFile(temporary);
  if (!ok) return false;
  if (linked == file_system::LinkStatus::kLinked) return true;
  if (linked == file_system::LinkStatus::kExists) {
    if (exists) *exists = true;
    return false;
  }
  if (linked != file_system::LinkStatus::kUnsupported) return false;
  // A file system without hard links (FAT, as on a memory stick): made under its own name,
  // exclusively, and removed again if it could not be written whole.
  bool taken = false;
  File direct = file_system::CreateNew(path, taken);
  if (!direct.IsOpen()) {
    if (taken && exists) *exists = true;
    return false;
  }
  if (!FillFile(direct, fill) || !file_system::SyncData(direct) || !direct.Close()) {
    file_system::RemoveFile(path);
    return false;
  }
  file_system::SyncFolderOf(path);
  return true;
}

bool WriteOutput(const std::filesystem::path& path, const ContentFiller& fill, std::string& error) {
  const std::optional<std::filesystem::path> target = FollowLinks(path);
  if (!target) {
    error = "cannot follow the links of " + Utf8FromPath(path);
    return false;
  }
  std::error_code statusError;
  const std::filesystem::file_status status = std::filesystem::status(*target, statusError);
  if (statusError || std::filesystem::is_regular_file(status)) {
    if (WriteWholeFile(*target, fill)) return true;
    error = "cannot write " + Utf8FromPath(path);
    return false;
  }
  if (std::filesystem::is_directory(status)) {
    error = Utf8FromPath(path) + " is a folder";
    return false;
  }
  // A device, a FIFO or a socket stays what it is; what it does with the bytes is its own.
  File file = file_system::OpenExistingForWriting(*target);
  if (!file.IsOpen() || !FillFile(file, fill) || !file.Close()) {
    error = "cannot write " + Utf8FromPath(path);
    return false;
  }
  return true;
}

bool WriteStandardOutput(const ContentFiller& fill, std::string& error) {
  constexpr int kStandardOutput = 1;
  if (!fill([](std::string_view piece) { return WriteAll(kStandardOutput, piece); })) {
    error = "cannot write the standard output";
    return false;
  }
  return true;
}

FileStream::FileStream(const std::filesystem::path& path) : path_(path) {
  switch (file_system::OpenRegularForReading(path, file_, size_)) {
    case file_system::OpenStatus::kMissing:
      status_ = FileRead::kMissing;
      return;
    case file_system::OpenStatus::kRefused:
      status_ = FileRead::kRefused;
      file_.Close();
      return;
    case file_system::OpenStatus::kOpen:
      break;
  }
  status_ = FileRead::kRead;
  lastChange_ = file_system::LastChange(file_);
  ownedByUser_ = file_system::OwnedByUser(file_);
}

FileStream::~FileStream() = default;

bool FileStream::Read(std::string& piece, std::size_t most) {
  piece.resize(most);
  const long n = file_.IsOpen() ? file_system::ReadSome(file_, piece.data(), most) : -1;
  piece.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return n >= 0;
}

bool FileStream::Rewind() { return file_.IsOpen() && file_system::Rewind(file_); }

bool FileStream::OwnedByUser() const { return file_.IsOpen() && ownedByUser_; }

bool FileStream::TryLock() { return file_.IsOpen() && file_system::TryLock(path_, file_, lock_); }

bool CutFileTo(file_system::File& file, std::uint64_t size) {
  return file_system::CutTo(file, size);
}

int RemoveOrphanedTemporaries(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return 0;
  int removed = 0;
  const long self = file_system::ProcessId();
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::filesystem::path& path = it->path();
    const long owner = TemporaryOwner(Utf8FromPath(path.filename()));
    if (owner == 0 || owner == self || !file_system::ProcessGone(owner)) continue;
    // A writer in another process namespace has a number that means nothing here: its lock
    // still says it is there.
    {
      FileStream file(path);
      if (file.Status() != FileRead::kRead || !file.TryLock()) continue;
    }
    if (file_system::RemoveFile(path)) ++removed;
  }
  return removed;
}

bool MakeFolder(const std::filesystem::path& path) { return file_system::MakeFolder(path); }

}  // namespace lumirack
