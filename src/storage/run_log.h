#pragma once

#include <filesystem>
#include <optional>

#include "support/text.h"

namespace lumirack {

// Writes the results text to a run log in `dataDir` named by the local time of `moment` (an OLE
// date; the current time when omitted); nothing when the text is empty. A run log is never
// replaced: when the name is taken, "(2)", "(3)", ... goes before ".ini". True when the text is
// safely on disk (or empty); `path`, when given, receives the file written or last tried.
bool SaveRunLog(const std::filesystem::path& dataDir, const Text& resultsText,
                std::optional<double> moment = std::nullopt,
                std::filesystem::path* path = nullptr);

}  // namespace lumirack
