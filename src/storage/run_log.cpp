/*
 * Writes each run's results to a new file named by its end time, never replacing one, and lists
 * those files back in time order. SaveRunLog adds "(n)" from 2 on when a name is taken, and
 * ListRunLogs splits that suffix off again, so a log sorts beside the others with its stamp.
 */
#include "storage/run_log.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "storage/date_time.h"
#include "storage/file_io.h"
#include "storage/file_system.h"
#include "support/charset.h"
#include "support/texts.h"

namespace lumirack {

bool SaveRunLog(const std::filesystem::path& dataDir, const Text& resultsText,
                std::optional<double> moment, std::filesystem::path* path) {
  if (resultsText.empty()) return true;
  const std::string stem = std::string(texts::kRunLogPrefix) + AnsiToUtf8(FormatDateTime(moment));
  // Two runs that end in the same second would share a name: the later one counts on.
  constexpr int kMaxCounter = 1000;
  for (int counter = 1; counter <= kMaxCounter; ++counter) {
    const std::string name = stem + (counter == 1 ? "" : "(" + std::to_string(counter) + ")") +
                             std::string(texts::kRunLogSuffix);
    bool exists = false;
    // Set before each attempt, so after a failure it names the last file tried.
    if (path) *path = dataDir / PathFromUtf8(name);
    if (WriteNewFile(dataDir / PathFromUtf8(name), resultsText, &exists)) return true;
    // Any failure other than a taken name ends the search at once. The counter moves on only past
    // files that already exist.
    if (!exists) return false;
  }
  return false;
}

std::vector<RunLogFile> ListRunLogs(const std::filesystem::path& dataDir) {
  std::vector<RunLogFile> logs;
  std::error_code error;
  std::filesystem::directory_iterator it(dataDir, error);
  if (error) return logs;
  for (const auto& entry : it) {
    std::string name = Utf8FromPath(entry.path().filename());
    if (!name.starts_with(texts::kRunLogPrefix) || !name.ends_with(texts::kRunLogSuffix)) continue;
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
    RunLogFile log{entry.path(), name.substr(texts::kRunLogPrefix.size(),
                                             name.size() - texts::kRunLogPrefix.size() -
                                                 texts::kRunLogSuffix.size())};
    // "(n)" with n from 2 on, as SaveRunLog counts; anything else belongs to the stamp.
    if (const std::size_t open = log.stamp.rfind('(');
        open != std::string::npos && log.stamp.ends_with(')') && open + 2 < log.stamp.size()) {
      const std::string digits = log.stamp.substr(open + 1, log.stamp.size() - open - 2);
      // At most six digits keep std::stoi within int range, and a leading zero is refused, so
      // "(02)" stays part of the stamp. A name ending in "(3)" gives counter 3 and the stamp
      // before it.
      if (digits.size() <= 6 && digits[0] != '0' &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        log.counter = std::stoi(digits);
        log.stamp.resize(open);
      }
    }
    logs.push_back(std::move(log));
  }
  std::sort(logs.begin(), logs.end(), [](const RunLogFile& a, const RunLogFile& b) {
    // Stamps compare as UTF-8 bytes. Equal stamps order by counter, so the unnumbered log (counter
    // 1) comes first.
    return a.stamp != b.stamp ? a.stamp < b.stamp : a.counter < b.counter;
  });
  return logs;
}

}  // namespace lumirack
