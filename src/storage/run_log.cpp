#include "storage/run_log.h"

#include <string>

#include "storage/date_time.h"
#include "storage/file_io.h"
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
    const std::string name =
        stem + (counter == 1 ? "" : "(" + std::to_string(counter) + ")") +
        std::string(texts::kRunLogSuffix);
    bool exists = false;
    if (path) *path = dataDir / name;
    if (WriteNewFile(dataDir / name, resultsText, &exists)) return true;
    if (!exists) return false;
  }
  return false;
}

}  // namespace lumirack
