#include "storage/own_settings.h"

#include <string>
#include <string_view>

#include "storage/file_io.h"

namespace lumirack {
namespace {

constexpr std::string_view kFile = ".lumirack-settings";
constexpr std::string_view kNotifications = "notifications=";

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
    if (line.starts_with(kNotifications)) {
      settings.notifications = line.substr(kNotifications.size()) == "1";
    }
    start = end + 1;
  }
  return settings;
}

bool SaveOwnSettings(const std::filesystem::path& dataDir, const OwnSettings& settings) {
  return WriteWholeFile(dataDir / kFile,
                        std::string(kNotifications) + (settings.notifications ? "1" : "0") + "\n");
}

}  // namespace lumirack
