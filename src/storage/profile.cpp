#include "storage/profile.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>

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

// A list file's text up to its first NUL; a file that is there but gives less than its whole
// text (refused, or cut at a NUL) is noted in the report.
Text ReadListFile(const std::filesystem::path& path, bool& incomplete, ProfileLoad& report) {
  FileRead read = ReadRegularFile(path);
  const std::size_t nul = read.bytes.find('\0');
  if (read.status == FileRead::kRefused || nul != std::string::npos) {
    incomplete = true;
    report.incomplete.push_back(path);
  }
  if (nul != std::string::npos) read.bytes.resize(nul);
  return std::move(read.bytes);
}

// The settings and lists of one profile folder; what did not come whole goes into `report`.
Profile LoadFolder(const std::filesystem::path& profile, ProfileLoad& report) {
  report.folder = profile;

  Profile p;
  const std::filesystem::path settingsPath = profile / texts::kSettingsFile;
  const IniFile settings = IniFile::Load(settingsPath);
  if (settings.Unreadable()) {
    report.settingsIncomplete = true;
    report.incomplete.push_back(settingsPath);
  }
  const Text section = Gbk(texts::kSettingsSection);
  p.group = UnescapeIniValue(settings.Get(section, Gbk(texts::kGroupKey)));
  for (const auto& [key, field] : kTextKeys) {
    p.*field = UnescapeIniValue(settings.Get(section, Gbk(key)));
  }
  p.blacklist = ReadListFile(profile / texts::kBlacklistFile, report.blacklistIncomplete, report);
  p.whitelist = ReadListFile(profile / texts::kWhitelistFile, report.whitelistIncomplete, report);
  return p;
}

}  // namespace

std::optional<Profile> LoadProfile(const std::filesystem::path& data, ProfileLoad* reportOut) {
  ProfileLoad report;
  std::optional<Profile> loaded = [&]() -> std::optional<Profile> {
    const std::filesystem::path pointer = data / texts::kPointerFile;
    const FileRead pointerRead = ReadRegularFile(pointer);
    if (pointerRead.status == FileRead::kMissing) return std::nullopt;
    const std::optional<Text> stored =
        pointerRead.status == FileRead::kRead
            ? IniFile(pointerRead.bytes).Find(Gbk(texts::kPointerSection), Gbk(texts::kPointerKey))
            : std::nullopt;
    if (!stored) {
      report.pointerIncomplete = report.settingsIncomplete = true;
      report.blacklistIncomplete = report.whitelistIncomplete = true;
      report.incomplete.push_back(pointer);
      return Profile{};
    }
    const Text folder = UnescapeIniValue(*stored);
    // An empty name joins to the data directory itself, as two separators in a row do.
    std::filesystem::path profile = data;
    if (!folder.empty()) {
      const std::string name = AnsiToUtf8(folder);
      if (!IsPlainFolderName(name)) return Profile{};
      profile /= name;
    }
    return LoadFolder(profile, report);
  }();
  if (reportOut) {
    report.loaded = loaded.value_or(Profile{});
    *reportOut = std::move(report);
  }
  return loaded;
}

std::optional<Profile> LoadGroupProfile(const std::filesystem::path& data, const Text& group,
                                        ProfileLoad* reportOut) {
  const std::string name = AnsiToUtf8(group.empty() ? Gbk(texts::kSharedProfile) : group);
  if (!IsPlainFolderName(name)) return std::nullopt;
  const std::filesystem::path profile = data / name;
  std::error_code error;
  if (!std::filesystem::is_directory(profile, error)) return std::nullopt;
  ProfileLoad report;
  Profile loaded = LoadFolder(profile, report);
  if (reportOut) {
    report.loaded = loaded;
    *reportOut = std::move(report);
  }
  return loaded;
}

bool SaveProfilePointer(const std::filesystem::path& data, const Text& group) {
  const Text folder = group.empty() ? Gbk(texts::kSharedProfile) : group;
  return WriteIniValue(data / texts::kPointerFile, Gbk(texts::kPointerSection),
                       Gbk(texts::kPointerKey), EscapeIniValue(folder));
}

std::vector<std::filesystem::path> SaveProfile(const std::filesystem::path& data,
                                               const Profile& saved, const ProfileLoad* load) {
  // A value that a failed load left behind, unchanged since, is kept out of the save.
  auto leftBehind = [&](bool ProfileLoad::*incomplete, Text Profile::*field) {
    return load != nullptr && load->*incomplete && saved.*field == load->loaded.*field;
  };
  std::vector<std::filesystem::path> failed;
  const Text& group = saved.group;
  const Text folder = group.empty() ? Gbk(texts::kSharedProfile) : group;
  const std::string name = AnsiToUtf8(folder);
  bool plain = IsPlainFolderName(name);
  std::filesystem::path profile = data / name;

  // A group box that a failed load left empty does not say where the profile belongs: it goes
  // back to the folder it came from, which the pointer names already.
  if (leftBehind(&ProfileLoad::settingsIncomplete, &Profile::group) && !load->folder.empty()) {
    profile = load->folder;
    plain = true;
  } else {
    if (plain) MakeFolder(profile);
    // The pointer names even a folder that cannot be made, so the next start empties the boxes
    // instead of loading an older profile.
    const std::filesystem::path pointer = data / texts::kPointerFile;
    if (!leftBehind(&ProfileLoad::pointerIncomplete, &Profile::group) &&
        !WriteIniValue(pointer, Gbk(texts::kPointerSection), Gbk(texts::kPointerKey),
                       EscapeIniValue(folder))) {
      failed.push_back(pointer);
    }
  }
  if (!plain) return failed;

  const std::filesystem::path settingsPath = profile / texts::kSettingsFile;
  IniFile settings = IniFile::Load(settingsPath);
  const Text section = Gbk(texts::kSettingsSection);
  const std::pair<std::string_view, Text Profile::*> keys[] = {
      {texts::kGroupKey, &Profile::group}, kTextKeys[0], kTextKeys[1], kTextKeys[2]};
  for (const auto& [key, field] : keys) {
    if (leftBehind(&ProfileLoad::settingsIncomplete, field)) continue;
    settings.Set(section, Gbk(key), EscapeIniValue(saved.*field));
  }
  // One write for the four keys: they land together or not at all.
  if (settings.Changed() && !settings.Save(settingsPath)) failed.push_back(settingsPath);

  const std::tuple<std::string_view, Text Profile::*, bool ProfileLoad::*> lists[] = {
      {texts::kBlacklistFile, &Profile::blacklist, &ProfileLoad::blacklistIncomplete},
      {texts::kWhitelistFile, &Profile::whitelist, &ProfileLoad::whitelistIncomplete},
  };
  for (const auto& [file, field, incomplete] : lists) {
    if (leftBehind(incomplete, field)) continue;
    const std::filesystem::path path = profile / file;
    if (!WriteWholeFile(path, saved.*field)) failed.push_back(path);
  }
  return failed;
}

}  // namespace lumirack
