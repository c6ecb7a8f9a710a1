#include "storage/run_log.h"

#include <string>

#include "storage/date_time.h"
#include "storage/file_io.h"
#include "support/charset.h"
#include "support/texts.h"

namespace lumirack {

void SaveRunLog(const std::filesystem::path& dataDir, const Text& resultsText) {
  if (resultsText.empty()) return;
  // Two closings in one second give one name; the later log replaces the earlier.
  const std::string name = std::string(texts::kRunLogPrefix) + AnsiToUtf8(FormatDateTime()) +
                           std::string(texts::kRunLogSuffix);
  WriteWholeFile(dataDir / name, resultsText);
}

}  // namespace lumirack
