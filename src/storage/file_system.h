#pragma once

// The platform's files behind storage: POSIX on Linux (file_system_posix.cpp), Win32 with
// UTF-16 names on Windows (file_system_win.cpp). The whole-file reads and writes of file_io.h are
// made of these. Names inside the program are UTF-8; PathFromUtf8 and Utf8FromPath are the only
// ways between a name and a path, as a path made from a narrow string takes the system's code
// page on Windows.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumirack {

std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

namespace file_system {

// An open file: a descriptor on Linux, a handle on Windows; closed when it goes.
class File {
 public:
  File() = default;
  explicit File(std::intptr_t native) : native_(native) {}
  ~File() { Close(); }
  File(File&& other) noexcept : native_(other.native_) { other.native_ = kNone; }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Close();
      native_ = other.native_;
      other.native_ = kNone;
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return native_ != kNone; }
  std::intptr_t Native() const { return native_; }
  // False when closing reported an error (a write that did not reach the disk).
  bool Close();

  static constexpr std::intptr_t kNone = -1;

 private:
  std::intptr_t native_ = kNone;
};

// The number of this process.
long ProcessId();

// Opens a regular file for reading without following a link or waiting on a FIFO; `size` gets
// its size. kMissing when nothing is there (or a folder on the way is missing).
enum class OpenStatus { kOpen, kMissing, kRefused };
OpenStatus OpenRegularForReading(const std::filesystem::path& path, File& file,
                                 std::uint64_t& size);
// Reads up to `size` bytes; 0 at the end, -1 on an error.
long ReadSome(File& file, char* buffer, std::size_t size);

// Creates a new file for writing, never opening one that exists (`exists` then true).
File CreateNew(const std::filesystem::path& path, bool& exists);
bool WriteAll(File& file, std::string_view bytes);
// Makes what was written durable.
bool SyncData(File& file);
// Gives `file` the permission bits of the regular file at `model`, when there is one.
bool KeepPermissionsOf(const std::filesystem::path& model, File& file);
// Renames over whatever is at `to`, durably.
bool ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to);
// Gives the file at `from` the name `to` as well, never replacing; kUnsupported where the file
// system cannot (then nothing changed).
enum class LinkStatus { kLinked, kExists, kUnsupported, kFailed };
LinkStatus LinkNew(const std::filesystem::path& from, const std::filesystem::path& to);
bool RemoveFile(const std::filesystem::path& path);
// Makes a rename or link in the folder of `path` survive a crash, where the platform needs it.
void SyncFolderOf(const std::filesystem::path& path);
bool MakeFolder(const std::filesystem::path& path);

// A file a process appends to and holds for as long as it lives: no other process takes it
// (TakeAbandoned fails on it) until then. Made without replacing anything, under the first free
// name of `names(n)` for n = 1, 2, ..., up to 99.
struct HeldFile {
  File file;
  std::filesystem::path path;
};
std::optional<HeldFile> CreateHeld(const std::filesystem::path& folder,
                                   std::string (*name)(long pid, int n));
// Removes the held file's name while it is still held, then lets it go.
void RemoveHeld(HeldFile& held);

// A held file whose process is gone, taken so that no other process takes it at the same time;
// nullopt while a live process holds it, or when it is no regular file.
struct TakenFile {
  File file;
  std::time_t lastChange = 0;
};
std::optional<TakenFile> TakeAbandoned(const std::filesystem::path& path);
// Removes a taken file's name while it is still taken.
bool RemoveTaken(TakenFile& taken, const std::filesystem::path& path);

// The program's executable; empty when it cannot be told.
std::filesystem::path ProgramPath();
// Whether this process may make and change files in the folder.
bool CanWriteIn(const std::filesystem::path& folder);
// The user's folder for programs' data, with the program's folder name: $XDG_DATA_HOME/lumirack
// (or ~/.local/share/lumirack) on Linux, %LOCALAPPDATA%\Lumirack on Windows.
std::filesystem::path UserDataFolder();

}  // namespace file_system
}  // namespace lumirack
