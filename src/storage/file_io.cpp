#include "storage/file_io.h"

#include <atomic>
#include <cstdint>
#include <random>
#include <string>

#include "storage/file_system.h"

namespace lumirack {
namespace {

using file_system::File;

// A name no other writer picks: dot-prefixed so listings skip it, unique per process and call.
std::filesystem::path TemporaryName(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  const std::string name = "." + Utf8FromPath(path.filename()) + ".tmp-" +
                           std::to_string(file_system::ProcessId()) + "-" + std::to_string(seed) +
                           "-" + std::to_string(counter++);
  return path.parent_path() / PathFromUtf8(name);
}

// A new temporary file beside `path`, open for writing; not open when none could be made.
File OpenTemporary(const std::filesystem::path& path, std::filesystem::path& temporary) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = TemporaryName(path);
    bool exists = false;
    File file = file_system::CreateNew(temporary, exists);
    if (file.IsOpen() || !exists) return file;
  }
  return File();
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
  if (path.filename().empty()) return false;
  std::filesystem::path temporary;
  File file = OpenTemporary(path, temporary);
  if (!file.IsOpen()) return false;
  bool ok = file_system::KeepPermissionsOf(path, file);
  ok = ok && file_system::WriteAll(file, bytes) && file_system::SyncData(file);
  ok = file.Close() && ok;
  ok = ok && file_system::ReplaceByRename(temporary, path);
  if (!ok) {
    file_system::RemoveFile(temporary);
    return false;
  }
  return true;
}

bool WriteNewFile(const std::filesystem::path& path, std::string_view bytes, bool* exists) {
  if (exists) *exists = false;
  if (path.filename().empty()) return false;
  std::filesystem::path temporary;
  File file = OpenTemporary(path, temporary);
  if (!file.IsOpen()) return false;
  bool ok = file_system::WriteAll(file, bytes) && file_system::SyncData(file);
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
  if (!file_system::WriteAll(direct, bytes) || !file_system::SyncData(direct) || !direct.Close()) {
    file_system::RemoveFile(path);
    return false;
  }
  file_system::SyncFolderOf(path);
  return true;
}

bool MakeFolder(const std::filesystem::path& path) { return file_system::MakeFolder(path); }

}  // namespace lumirack
