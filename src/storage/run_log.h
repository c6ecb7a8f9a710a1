#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "storage/file_io.h"
#include "support/text.h"

namespace lumirack {

// Writes the results text to a run log in `dataDir` named by the local time of `moment` (an OLE
// date; the current time when omitted); nothing when the text is empty. A run log is never
// replaced: when the name is taken, "(2)", "(3)", ... goes before ".ini". True when the text is
// safely on disk (or empty); `path`, when given, receives the file written or last tried.
bool SaveRunLog(const std::filesystem::path& dataDir, const Text& resultsText,
                std::optional<double> moment = std::nullopt, std::filesystem::path* path = nullptr);
// The same for a text given piece by piece (storage/file_io.h), which is written even when empty.
bool SaveRunLog(const std::filesystem::path& dataDir, const ContentFiller& fill,
                std::optional<double> moment = std::nullopt, std::filesystem::path* path = nullptr);

// A run log found in the data directory, by what its name says.
struct RunLogFile {
  std::filesystem::path path;
  std::string
      stamp;  // the date and time of the name, UTF-8, as written ("2024年05月06日 13时05分09秒")
  int counter = 1;  // n of a "(n)" before ".ini"; 1 without one
};

// The regular files named "运行记录<stamp>[(n)].ini" in `dataDir`, in the order of their stamps
// and counters: the order the runs ended, when the clock showed 24 hours.
std::vector<RunLogFile> ListRunLogs(const std::filesystem::path& dataDir);

}  // namespace lumirack
