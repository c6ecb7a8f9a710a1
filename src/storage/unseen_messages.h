#pragma once

// What the program would have said in a message box when nobody was there to answer it (the run
// ended on a signal: a logout, a shutdown), kept in the data folder until the next start shows it.

#include <filesystem>
#include <optional>

#include "support/text.h"

namespace lumirack {

// Adds the message (GBK) after any kept before; false when it could not be kept.
bool KeepUnseenMessage(const std::filesystem::path& dataDir, const Text& message);

// The messages kept, one blank line between two, and forgets them; nullopt when there are none.
std::optional<Text> TakeUnseenMessages(const std::filesystem::path& dataDir);

}  // namespace lumirack
