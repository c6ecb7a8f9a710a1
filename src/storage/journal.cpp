#include "storage/journal.h"

#include <algorithm>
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

// ".lumirack-<pid>.journal", then ".lumirack-<pid>-<n>.journal" for a name already taken.
std::string JournalName(long pid, int n) {
  return std::string(kPrefix) + std::to_string(pid) + (n == 1 ? "" : "-" + std::to_string(n)) +
         std::string(kSuffix);
}

}  // namespace

Journal::Journal(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {}

Journal::~Journal() = default;

const std::filesystem::path& Journal::Path() const {
  static const std::filesystem::path kNone;
  return held_ ? held_->path : kNone;
}

bool Journal::Append(std::string_view bytes) {
  pending_ += bytes;
  if (!held_) {
    held_ = file_system::CreateHeld(dataDir_, JournalName);
    if (!held_) return false;
    size_ = 0;
  }
  // A write that failed halfway left part of a line: it goes before the lines are written again.
  if (!CutFileTo(held_->file, size_) || !file_system::WriteAll(held_->file, pending_) ||
      !file_system::SyncData(held_->file)) {
    return false;
  }
  size_ += pending_.size();
  pending_.clear();
  return true;
}

bool Journal::ForEachLine(const std::function<void(const std::string&)>& line) const {
  std::string text;
  if (held_) {
    FileStream stream(held_->path);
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
  if (!held_) return;
  file_system::RemoveHeld(*held_);
  held_.reset();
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
    const std::string name = Utf8FromPath(entry.path().filename());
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
      file_system::RemoveFile(path);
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
      file_system::RemoveFile(path);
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
    if (!IsNamed(Utf8FromPath(entry.path().filename()), kSuffix)) continue;
    const FileStream journal(entry.path());
    if (journal.Status() == FileRead::kRead && !journal.OwnedByUser()) continue;
    journals.push_back(entry.path());
  }
  std::sort(journals.begin(), journals.end());
  return journals;
}

}  // namespace lumirack
