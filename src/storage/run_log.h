#pragma once

#include <filesystem>

#include "support/text.h"

namespace lumirack {

// Writes the results text to a run log in `dataDir` named by the current local time; nothing when
// the text is empty.
void SaveRunLog(const std::filesystem::path& dataDir, const Text& resultsText);

}  // namespace lumirack
