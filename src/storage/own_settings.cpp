/*
 * Keeps the OwnSettings switches as "name=1" or "name=0" lines in one file of the data directory.
 * Load and save both walk kSwitches, which pairs each written name with the member it sets, so
 * they agree on names and order. Loading starts from the defaults and lets each recognised line
 * set its switch.
 */
#include "storage/own_settings.h"

#include <string>
#include <string_view>

#include "storage/file_io.h"

namespace lumirack {
namespace {

constexpr std::string_view kFile = ".lumirack-settings";

// The switches in the order they are written, the notifications first.
struct Switch {
  std::string_view name;
  bool OwnSettings::*field;
};
constexpr Switch kSwitches[] = {
    {"notifications", &OwnSettings::notifications},
    {"lenient_answers", &OwnSettings::lenientAnswers},
    {"answer_alternatives", &OwnSettings::answerAlternatives},
    {"per_group_rules", &OwnSettings::perGroupRules},
};

}  // namespace

OwnSettings LoadOwnSettings(const std::filesystem::path& dataDir) {
  OwnSettings settings;
  const std::optional<std::string> text = ReadWholeFile(dataDir / kFile);
  if (!text) return settings;
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string_view line(text->data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    for (const Switch& s : kSwitches) {
      // The '=' right after the name stops a longer name with the same start from matching, and
      // the size check keeps that index in range. A later line for the same switch overrides an
      // earlier one.
      if (line.size() > s.name.size() && line.starts_with(s.name) && line[s.name.size()] == '=') {
        settings.*s.field = line.substr(s.name.size() + 1) == "1";
      }
    }
    start = end + 1;
  }
  return settings;
}

bool SaveOwnSettings(const std::filesystem::path& dataDir, const OwnSettings& settings) {
  std::string text;
  for (const Switch& s : kSwitches) {
    const bool on = settings.*s.field;
    if (on || s.field == &OwnSettings::notifications) {
      text += std::string(s.name) + (on ? "=1\n" : "=0\n");
    }
  }
  return WriteWholeFile(dataDir / kFile, text);
}

}  // namespace lumirack
