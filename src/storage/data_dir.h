#pragma once

// Where the pointer file, the profile folders and the run logs live.

#include <filesystem>
#include <optional>

namespace lumirack {

// The program's own folder (of /proc/self/exe) when it may be the data folder and can be
// written, so a copied folder travels with its settings; else FallbackDataDirectory(). Computed
// on each call unless a test has set one.
std::filesystem::path DataDirectory();

// Whether the program's own folder may be the data folder: yes (the default) for a portable
// copy, no for an installed program, whose folder (/usr/bin) holds no user's files even where
// it can be written, as it can by root.
void SetProgramFolderAsDataFolder(bool allowed);

// $XDG_DATA_HOME/lumirack, or ~/.local/share/lumirack when that variable is unset, empty or
// not an absolute path; created when missing (a failure to create it is left to the writes).
std::filesystem::path FallbackDataDirectory();

// The folder of the program's executable (/proc/self/exe); empty when it cannot be told.
std::filesystem::path ProgramDirectory();

// Where the profile is read from: the data directory, unless that holds no pointer file while
// the program's folder does (a profile copied onto a folder the program cannot write, so the
// data directory is elsewhere). The profile is saved to the data directory either way.
std::filesystem::path ProfileSourceDirectory(const std::filesystem::path& dataDir,
                                             const std::filesystem::path& programDir);

// Removes what writes cut off by the end of their process left in the data directory and in the
// profile folders in it: temporary files whose writer is gone. Call at start-up.
void RemoveLeftoverWrites(const std::filesystem::path& dataDir);

// For tests: the folder DataDirectory() gives from now on; nullopt returns to the rule above.
void SetDataDirectory(std::optional<std::filesystem::path> folder);

}  // namespace lumirack
