#pragma once

// The monitor window's settings and lists, kept per group number in the data directory: a pointer
// file names the profile folder saved last, which holds config.ini and the two list files.

#include <filesystem>
#include <optional>
#include <vector>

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

// How a load went: what the boxes were given, and which files did not come whole, so that the
// user is told and the save at close never writes back what a failure left behind.
struct ProfileLoad {
  Profile loaded{};
  std::filesystem::path folder{};  // the profile folder the pointer named; empty if none
  // Files that are there but did not load whole: not a regular file, unreadable, over the read
  // limit, a pointer without its key, a list cut at a NUL byte. In the order they were met.
  std::vector<std::filesystem::path> incomplete{};
  bool pointerIncomplete = false;  // nothing was loaded at all
  bool settingsIncomplete = false;
  bool blacklistIncomplete = false;
  bool whitelistIncomplete = false;
};

// The profile the pointer file names; a missing value or file reads as empty. nullopt when there
// is no pointer file, so the caller's boxes keep what they hold. `report`, when given, says how
// the load went.
std::optional<Profile> LoadProfile(const std::filesystem::path& dataDir,
                                   ProfileLoad* report = nullptr);

// The profile saved in the folder of `group` ("通用配置" for none), whether or not the pointer
// names it; nullopt when there is no such folder or the number names none.
std::optional<Profile> LoadGroupProfile(const std::filesystem::path& dataDir, const Text& group,
                                        ProfileLoad* report = nullptr);

// Names the folder of `group` ("通用配置" for none) in the pointer file, as a save does; false
// when it could not be written.
bool SaveProfilePointer(const std::filesystem::path& dataDir, const Text& group);

// Writes the profile into the folder of its group number ("通用配置" for none) and names that
// folder in the pointer file. A failed step is skipped; the old files stay whole. With the
// report of the load, a value that did not load whole and is unchanged since is not written: a
// list or setting the failure left empty never replaces what is stored. Returns the files that
// could not be written.
std::vector<std::filesystem::path> SaveProfile(const std::filesystem::path& dataDir,
                                               const Profile& profile,
                                               const ProfileLoad* loaded = nullptr);

}  // namespace lumirack
