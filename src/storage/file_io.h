#pragma once

// Whole-file reads and the one way files are written: into a temporary file in the same folder,
// flushed to disk and renamed over the old one, so a failed write leaves the old file whole.

#include <filesystem>
#include <optional>
#include <string_view>

#include "support/text.h"

namespace lumirack {

// The most any of the program's files is read to: far beyond any list a user keeps.
inline constexpr std::size_t kReadLimit = std::size_t{64} << 20;

// A read of one of the program's files. Only a regular file is read: a link, a FIFO, a device or
// a folder is refused without waiting on it, and so is a file over the limit.
struct FileRead {
  enum Status { kRead, kMissing, kRefused };
  Status status = kMissing;
  std::string bytes;  // NUL bytes included; empty unless read
};
FileRead ReadRegularFile(const std::filesystem::path& path, std::size_t limit = kReadLimit);

// The file's bytes (NUL bytes included), or nothing when ReadRegularFile would not read them.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Replaces the file's content by `bytes`. A new file gets 0666 less the umask, a replaced one
// keeps its permission bits. False when anything failed; then the old file is untouched and no
// temporary file is left.
bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);

// Writes a new file, never replacing one: false when something is at `path` already (then
// `exists`, when given, is set) or when the write failed; a failed write leaves no file.
bool WriteNewFile(const std::filesystem::path& path, std::string_view bytes,
                  bool* exists = nullptr);

// Writes every byte to the descriptor, going on after a signal interrupts it; false on an error.
bool WriteAll(int fd, std::string_view bytes);

// Removes from `folder` the temporary files of writes whose process is gone (killed or cut off in
// the middle of a write). A temporary file is named after the file it is for and the process
// writing it, which holds an flock on it while it is there: one is removed only when that process
// is gone and its lock is free. Returns how many were removed.
int RemoveOrphanedTemporaries(const std::filesystem::path& folder);

// Makes one folder level; false when it was not made (it exists, or its parent is missing).
bool MakeFolder(const std::filesystem::path& path);

}  // namespace lumirack
