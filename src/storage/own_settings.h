#pragma once

// Lumirack's own settings, which the Windows program never had: one plain-text dot-file in the
// data directory, ".lumirack-settings", lines "name=value" in UTF-8. The Windows program's INI
// files and run logs never carry them. Each switch is on for "1" and off for anything else or
// when missing, so a folder can be prepared by hand.

#include <filesystem>

namespace lumirack {

struct OwnSettings {
  bool notifications = false;       // desktop notifications when the polls start and stop failing
  bool lenientAnswers = false;      // answers compared after LenientFold
  bool answerAlternatives = false;  // the answer box holds accepted answers separated by "|"
  bool perGroupRules = false;       // with the group box empty, each group by its own saved profile

  bool operator==(const OwnSettings&) const = default;
};

// The settings saved in `dataDir`; the defaults for anything missing, unreadable or unknown.
OwnSettings LoadOwnSettings(const std::filesystem::path& dataDir);
// False when they could not be written; the old file is then untouched. The notifications line
// is always written; a switch that is off is left out, so the file of a user who never turned
// one on stays as it always was.
bool SaveOwnSettings(const std::filesystem::path& dataDir, const OwnSettings& settings);

}  // namespace lumirack
