/*
 * Chooses the folder that holds the program's data: an override when one is set, else the
 * program's own folder when allowed and writable, else the per-user folder, created if needed.
 * ProfileSourceDirectory picks which of two folders to read profiles from by which one holds the
 * pointer file.
 */
#include "storage/data_dir.h"

#include <string>
#include <system_error>

#include "storage/file_system.h"
#include "support/texts.h"

namespace lumirack {
namespace {

std::optional<std::filesystem::path> overrideFolder;
bool programFolderAllowed = true;

}  // namespace

std::filesystem::path FallbackDataDirectory() {
  std::filesystem::path folder = file_system::UserDataFolder();
  std::error_code error;
  // A failure to create the folder is ignored and the path is still returned, so callers meet the
  // failure only when they write.
  std::filesystem::create_directories(folder, error);
  return folder;
}

std::filesystem::path ProgramDirectory() { return file_system::ProgramPath().parent_path(); }

std::filesystem::path DataDirectory() {
  if (overrideFolder) return *overrideFolder;
  if (!programFolderAllowed) return FallbackDataDirectory();
  const std::filesystem::path folder = ProgramDirectory();
  // An empty program path falls through to the per-user folder.
  if (!folder.empty() && file_system::CanWriteIn(folder)) return folder;
  return FallbackDataDirectory();
}

std::filesystem::path ProfileSourceDirectory(const std::filesystem::path& dataDir,
                                             const std::filesystem::path& programDir) {
  auto holdsPointer = [](const std::filesystem::path& folder) {
    std::error_code error;
    // symlink_status makes a dangling link count as present; a failed status reads as absent.
    return !folder.empty() && std::filesystem::exists(std::filesystem::symlink_status(
                                  folder / PathFromUtf8(texts::kPointerFile), error));
  };
  // The program folder is chosen only when it alone holds the pointer; in every other case the
  // data folder is used.
  if (holdsPointer(dataDir) || !holdsPointer(programDir)) return dataDir;
  return programDir;
}

void SetDataDirectory(std::optional<std::filesystem::path> folder) {
  overrideFolder = std::move(folder);
}

void SetProgramFolderAsDataFolder(bool allowed) { programFolderAllowed = allowed; }

}  // namespace lumirack
