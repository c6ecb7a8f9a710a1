#include "storage/journal.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "storage/date_time.h"
#include "storage/file_io.h"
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
  if (!held_) held_ = file_system::CreateHeld(dataDir_, JournalName);
  if (!held_) return false;
  return file_system::WriteAll(held_->file, bytes) && file_system::SyncData(held_->file);
}

void Journal::Remove() {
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
    std::optional<file_system::TakenFile> taken = file_system::TakeAbandoned(path);
    if (!taken) continue;
    const FileRead lines = ReadRegularFile(path);
    if (lines.status == FileRead::kRead) {
      const double lastChange = OleDateFromCalendar(LocalCalendar(taken->lastChange));
      // Removed only once the run log is on disk: a failure keeps the lines for the next start.
      if (lines.bytes.empty()) {
        file_system::RemoveTaken(*taken, path);
      } else if (SaveRunLog(dataDir, lines.bytes, lastChange)) {
        file_system::RemoveTaken(*taken, path);
        ++written;
      }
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
    if (IsNamed(Utf8FromPath(entry.path().filename()), kSuffix)) journals.push_back(entry.path());
  }
  std::sort(journals.begin(), journals.end());
  return journals;
}

}  // namespace lumirack
