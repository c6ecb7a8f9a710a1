#include "storage/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "storage/file_io.h"
#include "support/texts.h"

namespace lumirack {
namespace {

std::optional<std::filesystem::path> overrideFolder;
bool programFolderAllowed = true;

std::filesystem::path HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

}  // namespace

std::filesystem::path FallbackDataDirectory() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    base = HomeDirectory() / ".local" / "share";
  }
  std::filesystem::path folder = base / "lumirack";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return folder;
}

std::filesystem::path ProgramDirectory() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

std::filesystem::path DataDirectory() {
  if (overrideFolder) return *overrideFolder;
  if (!programFolderAllowed) return FallbackDataDirectory();
  const std::filesystem::path folder = ProgramDirectory();
  if (!folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0) return folder;
  return FallbackDataDirectory();
}

std::filesystem::path ProfileSourceDirectory(const std::filesystem::path& dataDir,
                                             const std::filesystem::path& programDir) {
  auto holdsPointer = [](const std::filesystem::path& folder) {
    std::error_code error;
    return !folder.empty() && std::filesystem::exists(std::filesystem::symlink_status(
                                  folder / texts::kPointerFile, error));
  };
  if (holdsPointer(dataDir) || !holdsPointer(programDir)) return dataDir;
  return programDir;
}

void SetDataDirectory(std::optional<std::filesystem::path> folder) {
  overrideFolder = std::move(folder);
}

void SetProgramFolderAsDataFolder(bool allowed) { programFolderAllowed = allowed; }

void RemoveLeftoverWrites(const std::filesystem::path& dataDir) {
  RemoveOrphanedTemporaries(dataDir);
  std::error_code ec;
  std::filesystem::directory_iterator it(dataDir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // Profile folders only: a link may lead anywhere.
    if (it->is_directory(ec) && !it->is_symlink(ec)) RemoveOrphanedTemporaries(it->path());
  }
}

}  // namespace lumirack
