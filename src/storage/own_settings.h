#pragma once

// Lumirack's own settings, which the Windows program never had: one plain-text dot-file in the
// data directory, ".lumirack-settings", lines "name=value" in UTF-8. The Windows program's INI
// files and run logs never carry them.

#include <filesystem>

namespace lumirack {

struct OwnSettings {
  bool notifications = false;  // desktop notifications when the polls start and stop failing
};

// The settings saved in `dataDir`; the defaults for anything missing, unreadable or unknown.
OwnSettings LoadOwnSettings(const std::filesystem::path& dataDir);
// False when they could not be written; the old file is then untouched.
bool SaveOwnSettings(const std::filesystem::path& dataDir, const OwnSettings& settings);

}  // namespace lumirack
