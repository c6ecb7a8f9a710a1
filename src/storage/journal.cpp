#include "storage/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#include "storage/date_time.h"
#include "storage/file_io.h"
#include "storage/line_reader.h"
#include "storage/run_log.h"

namespace lumirack {
namespace {

constexpr std::string_view kPrefix = ".lumirack-";
constexpr std::string_view kSuffix = ".journal";
constexpr std::string_view kOpening = ".opening";

bool IsNamed(std::string_view name, std::string_view suffix) {
  return name.size() > kPrefix.size() + suffix.size() && name.starts_with(kPrefix) &&
         name.ends_with(suffix);
}

}  // namespace

Journal::Journal(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {}

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);
}

bool Journal::Open() {
  const std::string pid = std::to_string(::getpid());
  // Made and locked under a name that recovery passes over, then given its name: no other
  // process can take a journal for a dead one's in between.
  static std::atomic<unsigned> made{0};
  const std::filesystem::path opening =
      dataDir_ / (std::string(kPrefix) + pid + "-" + std::to_string(std::random_device{}()) + "-" +
                  std::to_string(made++) + std::string(kOpening));
  const int fd = ::open(opening.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  // A journal left under this process number by an earlier process is never taken over.
  for (int n = 1; n < 100; ++n) {
    const std::string name =
        std::string(kPrefix) + pid + (n == 1 ? "" : "-" + std::to_string(n)) + std::string(kSuffix);
    const std::filesystem::path path = dataDir_ / name;
    int error = ::link(opening.c_str(), path.c_str()) == 0 ? 0 : errno;
    if (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP) {
      // A file system without hard links (FAT): the name is taken by a rename that must not
      // replace, or the journal keeps its first name, which recovery also takes.
      error = ::renameat2(AT_FDCWD, opening.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0
                  ? 0
                  : errno;
      if (error != 0 && error != EEXIST) {
        fd_ = fd;
        path_ = opening;
        return true;
      }
    } else if (error == 0) {
      ::unlink(opening.c_str());
    }
    if (error == 0) {
      fd_ = fd;
      path_ = path;
      return true;
    }
    if (error != EEXIST) break;
  }
  ::unlink(opening.c_str());
  ::close(fd);
  return false;
}

bool Journal::Append(std::string_view bytes) {
  pending_ += bytes;
  if (fd_ < 0) {
    if (!Open()) return false;
    size_ = 0;
  }
  // A write that failed halfway left part of a line: it goes before the lines are written again.
  if (!CutFileTo(fd_, size_) || !WriteAll(fd_, pending_) || ::fdatasync(fd_) != 0) return false;
  size_ += pending_.size();
  pending_.clear();
  return true;
}

bool Journal::ForEachLine(const std::function<void(const std::string&)>& line) const {
  std::string text;
  if (!path_.empty()) {
    FileStream stream(path_);
    if (stream.Status() != FileRead::kRead) return false;
    LineReader lines(stream);
    // Only what this journal knows to be whole: a failed write may have left more.
    std::uint64_t read = 0;
    while (read < size_ && lines.Next(text)) {
      read += text.size() + 2;
      line(text);
    }
    if (lines.Failed()) return false;
  }
  std::size_t start = 0;
  while (start < pending_.size()) {
    std::size_t end = pending_.find("\r\n", start);
    if (end == std::string::npos) end = pending_.size();
    line(pending_.substr(start, end - start));
    start = end + 2;
  }
  return true;
}

void Journal::Remove() {
  pending_.clear();
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

int RecoverJournals(const std::filesystem::path& dataDir) {
  int written = 0;
  std::error_code error;
  std::filesystem::directory_iterator it(dataDir, error);
  if (error) return written;
  // A journal still under its first name counts too: its process died while it made it, or it
  // never got another (a file system without hard links).
  std::vector<std::filesystem::path> journals;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (IsNamed(name, kSuffix) || IsNamed(name, kOpening)) journals.push_back(entry.path());
  }
  for (const std::filesystem::path& path : journals) {
    FileStream journal(path);
    // A journal still locked belongs to a live process; another user's is theirs to recover.
    if (journal.Status() != FileRead::kRead || !journal.TryLock() || !journal.OwnedByUser()) {
      continue;
    }
    // Removed only once the run log is on disk: a failure keeps the lines for the next start.
    if (journal.Size() == 0) {
      ::unlink(path.c_str());
      continue;
    }
    const double lastChange = OleDateFromCalendar(LocalCalendar(journal.LastChange()));
    const ContentFiller copy = [&journal](const ByteWriter& write) {
      if (!journal.Rewind()) return false;
      std::string piece;
      while (journal.Read(piece)) {
        if (piece.empty()) return true;
        if (!write(piece)) return false;
      }
      return false;
    };
    if (SaveRunLog(dataDir, copy, lastChange)) {
      ::unlink(path.c_str());
      ++written;
    }
  }
  return written;
}

std::vector<std::filesystem::path> ListJournals(const std::filesystem::path& dataDir) {
  std::vector<std::filesystem::path> journals;
  std::error_code error;
  std::filesystem::directory_iterator it(dataDir, error);
  if (error) return journals;
  for (const auto& entry : it) {
    if (!IsNamed(entry.path().filename().string(), kSuffix)) continue;
    const FileStream journal(entry.path());
    if (journal.Status() == FileRead::kRead && !journal.OwnedByUser()) continue;
    journals.push_back(entry.path());
  }
  std::sort(journals.begin(), journals.end());
  return journals;
}

}  // namespace lumirack
