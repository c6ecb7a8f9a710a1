#include "storage/profile.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "storage/file_io.h"
#include "storage/ini_file.h"
#include "support/charset.h"
#include "support/texts.h"

namespace lumirack {
namespace {

// The keys after "群号", walked in this order together with their fields.
constexpr std::array<std::pair<std::string_view, Text Profile::*>, 3> kTextKeys = {{
    {texts::kQuestionKey, &Profile::question},
    {texts::kAnswerKey, &Profile::answer},
    {texts::kReasonKey, &Profile::reason},
}};

// A profile folder must be one plain name inside the data directory: the group number box lets
// pasted text through, and the pointer file may have been edited by hand.
bool IsPlainFolderName(std::string_view utf8Name) {
  if (utf8Name.empty() || utf8Name == "." || utf8Name == "..") return false;
  for (const char c : utf8Name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// The file's text up to its first NUL, or the empty text when it cannot be read.
Text ReadListFile(const std::filesystem::path& path) {
  std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return {};
  return bytes->substr(0, bytes->find('\0'));
}

}  // namespace

std::optional<Profile> LoadProfile(const std::filesystem::path& data) {
  const std::filesystem::path pointer = data / texts::kPointerFile;
  std::error_code error;
  if (!std::filesystem::exists(pointer, error)) return std::nullopt;

  const Text folder =
      UnescapeIniValue(ReadIniValue(pointer, Gbk(texts::kPointerSection), Gbk(texts::kPointerKey)));
  // An empty name joins to the data directory itself, as two separators in a row do.
  std::filesystem::path profile = data;
  if (!folder.empty()) {
    const std::string name = AnsiToUtf8(folder);
    if (!IsPlainFolderName(name)) return Profile{};
    profile /= name;
  }

  Profile loaded;
  const IniFile settings = IniFile::Load(profile / texts::kSettingsFile);
  const Text section = Gbk(texts::kSettingsSection);
  loaded.group = UnescapeIniValue(settings.Get(section, Gbk(texts::kGroupKey)));
  for (const auto& [key, field] : kTextKeys) {
    loaded.*field = UnescapeIniValue(settings.Get(section, Gbk(key)));
  }
  loaded.blacklist = ReadListFile(profile / texts::kBlacklistFile);
  loaded.whitelist = ReadListFile(profile / texts::kWhitelistFile);
  return loaded;
}

void SaveProfile(const std::filesystem::path& data, const Profile& saved) {
  const Text& group = saved.group;
  const Text folder = group.empty() ? Gbk(texts::kSharedProfile) : group;
  const std::string name = AnsiToUtf8(folder);
  const bool plain = IsPlainFolderName(name);
  const std::filesystem::path profile = data / name;

  if (plain) MakeFolder(profile);
  // The pointer names even a folder that cannot be made, so the next start empties the boxes
  // instead of loading an older profile.
  WriteIniValue(data / texts::kPointerFile, Gbk(texts::kPointerSection), Gbk(texts::kPointerKey),
                EscapeIniValue(folder));
  if (!plain) return;

  const std::filesystem::path settingsPath = profile / texts::kSettingsFile;
  IniFile settings = IniFile::Load(settingsPath);
  const Text section = Gbk(texts::kSettingsSection);
  settings.Set(section, Gbk(texts::kGroupKey), EscapeIniValue(group));
  for (const auto& [key, field] : kTextKeys) {
    settings.Set(section, Gbk(key), EscapeIniValue(saved.*field));
  }
  // One write for the four keys: they land together or not at all.
  if (settings.Changed()) settings.Save(settingsPath);

  WriteWholeFile(profile / texts::kBlacklistFile, saved.blacklist);
  WriteWholeFile(profile / texts::kWhitelistFile, saved.whitelist);
}

}  // namespace lumirack
