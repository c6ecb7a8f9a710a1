#pragma once

// The monitor window's settings and lists, kept per group number in the data directory: a pointer
// file names the profile folder saved last, which holds config.ini and the two list files.

#include <filesystem>
#include <optional>

#include "support/text.h"

namespace lumirack {

// The six boxes a profile keeps, as GBK text.
struct Profile {
  Text group{};
  Text question{};
  Text answer{};
  Text reason{};
  Text blacklist{};
  Text whitelist{};

  bool operator==(const Profile&) const = default;
};

// The profile the pointer file names; a missing value or file reads as empty. nullopt when there
// is no pointer file, so the caller's boxes keep what they hold.
std::optional<Profile> LoadProfile(const std::filesystem::path& dataDir);

// Writes the profile into the folder of its group number ("通用配置" for none) and names that
// folder in the pointer file. A failed step is skipped; the old files stay whole.
void SaveProfile(const std::filesystem::path& dataDir, const Profile& profile);

}  // namespace lumirack
