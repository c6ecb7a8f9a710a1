#pragma once

// Whole-file reads and the one way files are written: into a temporary file in the same folder,
// flushed to disk and renamed over the old one, so a failed write leaves the old file whole.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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

// A content too long to hold, given piece by piece: `fill` hands every piece to `write` in
// order and returns false when a piece could not be had or `write` refused it. A writer may call
// `fill` again, for a fresh attempt, and then needs the whole content again from its first byte.
using ByteWriter = std::function<bool(std::string_view)>;
using ContentFiller = std::function<bool(const ByteWriter& write)>;
bool WriteWholeFile(const std::filesystem::path& path, const ContentFiller& fill);
bool WriteNewFile(const std::filesystem::path& path, const ContentFiller& fill,
                  bool* exists = nullptr);

// Writes the content where `path` leads, as a user who names an output expects: a link is followed
// to its file; a regular file, or nothing, is replaced whole as WriteWholeFile does; anything else
// (a device, a FIFO, a terminal) is written in place and never replaced. False when it could not
// be written; `error` then says why.
bool WriteOutput(const std::filesystem::path& path, const ContentFiller& fill, std::string& error);
// The same to the process's standard output.
bool WriteStandardOutput(const ContentFiller& fill, std::string& error);

// A regular file read piece by piece, never whole: as ReadRegularFile, only a regular file is
// opened, without following a link or waiting on a FIFO, but there is no size limit.
class FileStream {
 public:
  explicit FileStream(const std::filesystem::path& path);
  ~FileStream();
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // kRead once the file is open; kMissing or kRefused as for ReadRegularFile.
  FileRead::Status Status() const { return status_; }
  // The next piece, at most `most` bytes, in `piece`; empty at the end. False on a read error.
  bool Read(std::string& piece, std::size_t most = std::size_t{1} << 16);
  // Back to the first byte; false when that failed.
  bool Rewind();
  // Whether the user running the program owns the file.
  bool OwnedByUser() const;
  // An exclusive lock held until the stream closes, taken without waiting: false while another
  // process holds one.
  bool TryLock();
  // The size and the time of the last change (seconds since 1970) when the file was opened.
  std::uint64_t Size() const { return size_; }
  std::int64_t LastChange() const { return lastChange_; }

 private:
  int fd_ = -1;
  FileRead::Status status_ = FileRead::kMissing;
  unsigned owner_ = 0;
  std::uint64_t size_ = 0;
  std::int64_t lastChange_ = 0;
};

// Cuts the open file back to `size` bytes and puts the write position there, so what a failed
// write left half-written is gone before the next one.
bool CutFileTo(int fd, std::uint64_t size);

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
