#include <fcntl.h>
#include <io.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "storage/file_io.h"
#include "storage/file_system.h"

namespace lumirack {

// Made from UTF-8 explicitly: a path made from a narrow string takes the system's code page.
std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

bool WriteAll(int fd, std::string_view bytes) {
  // The bytes as they are: a descriptor in the C runtime's text mode would put a CR before each
  // LF, and a table's CR LF would become CR CR LF.
  ::_setmode(fd, _O_BINARY);
  while (!bytes.empty()) {
    const unsigned piece = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
    const int n = ::_write(fd, bytes.data(), piece);
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

namespace file_system {
namespace {

HANDLE Native(const File& file) { return reinterpret_cast<HANDLE>(file.Native()); }

File Own(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? File() : File(reinterpret_cast<std::intptr_t>(handle));
}

// Every process may read, write and remove a file the program opens, except a held one.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::time_t UnixTime(const FILETIME& time) {
  ULARGE_INTEGER ticks;
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  // 100 ns ticks since 1601-01-01; 11644473600 s from then to 1970-01-01.
  return static_cast<std::time_t>(ticks.QuadPart / 10000000ULL) - 11644473600LL;
}

bool MarkForDeletion(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

}  // namespace

bool File::Close() {
  if (native_ == kNone) return true;
  const HANDLE handle = reinterpret_cast<HANDLE>(native_);
  native_ = kNone;
  return CloseHandle(handle) != 0;
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

OpenStatus OpenRegularForReading(const std::filesystem::path& path, File& file,
                                 std::uint64_t& size) {
  // A reparse point (a link) is opened itself, not what it names; a folder needs a flag this
  // call leaves out, so it is refused.
  File opened = Own(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!opened.IsOpen()) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? OpenStatus::kMissing
                                                                          : OpenStatus::kRefused;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(Native(opened)) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(Native(opened), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return OpenStatus::kRefused;
  }
  size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  file = std::move(opened);
  return OpenStatus::kOpen;
}

long ReadSome(File& file, char* buffer, std::size_t size) {
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!ReadFile(Native(file), buffer, want, &got, nullptr)) return -1;
  return static_cast<long>(got);
}

File CreateNew(const std::filesystem::path& path, bool& exists) {
  File file = Own(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, kShareAll, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  const DWORD error = GetLastError();
  exists = !file.IsOpen() && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
  return file;
}

bool WriteAll(File& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(Native(file), bytes.data(), piece, &written, nullptr) || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool SyncData(File& file) { return FlushFileBuffers(Native(file)) != 0; }

// Windows files carry no permission bits: the new file gets the folder's inherited rights, as
// the replaced one had them.
bool KeepPermissionsOf(const std::filesystem::path&, File&) { return true; }

bool ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

LinkStatus LinkNew(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return LinkStatus::kLinked;
  switch (GetLastError()) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return LinkStatus::kExists;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_ACCESS_DENIED:
      return LinkStatus::kUnsupported;
    default:
      return LinkStatus::kFailed;
  }
}

bool RemoveFile(const std::filesystem::path& path) { return DeleteFileW(path.c_str()) != 0; }

// A rename with MOVEFILE_WRITE_THROUGH and a flushed file are durable on their own.
void SyncFolderOf(const std::filesystem::path&) {}

bool MakeFolder(const std::filesystem::path& path) {
  return CreateDirectoryW(path.c_str(), nullptr) != 0;
}

std::optional<HeldFile> CreateHeld(const std::filesystem::path& folder,
                                   std::string (*name)(long pid, int n)) {
  const long pid = ProcessId();
  // Open for as long as the process lives and shared for reading only (and for the removal
  // below): no other process can take it, as TryLock asks to write. Made directly under
  // its name, as nothing can take it between its making and its holding.
  for (int n = 1; n < 100; ++n) {
    const std::filesystem::path path = folder / PathFromUtf8(name(pid, n));
    File file = Own(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.IsOpen()) return HeldFile{std::move(file), path};
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return std::nullopt;
}

void RemoveHeld(HeldFile& held) {
  // Removed while still held: the name never stands free for another process to take.
  File remover = Own(CreateFileW(held.path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!remover.IsOpen() || !MarkForDeletion(Native(remover))) {
    remover.Close();
    held.file.Close();
    DeleteFileW(held.path.c_str());
  }
  remover.Close();
  held.file.Close();
  held.path.clear();
}

bool ProcessGone(long pid) {
  const HANDLE process =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// A handle that writes, shared for everything, holds already: TryLock asks for a handle that
// shares no writing.
void HoldWhileOpen(File&) {}

bool TryLock(const std::filesystem::path& path, File&, File& lock) {
  lock = Own(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return lock.IsOpen();
}

File OpenExistingForWriting(const std::filesystem::path& path) {
  return Own(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool CutTo(File& file, std::uint64_t size) {
  LARGE_INTEGER offset;
  offset.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(Native(file), offset, nullptr, FILE_BEGIN) && SetEndOfFile(Native(file));
}

bool Rewind(File& file) {
  LARGE_INTEGER start{};
  return SetFilePointerEx(Native(file), start, nullptr, FILE_BEGIN) != 0;
}

std::int64_t LastChange(File& file) {
  FILETIME written{};
  if (!GetFileTime(Native(file), nullptr, nullptr, &written)) return 0;
  return static_cast<std::int64_t>(UnixTime(written));
}

// The data folder is the user's own (%LOCALAPPDATA%); the system's rights keep others out.
bool OwnedByUser(File&) { return true; }

std::filesystem::path ProgramPath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

bool CanWriteIn(const std::filesystem::path& folder) {
  // Rights on Windows are told best by trying: a file that goes when its handle closes.
  const std::filesystem::path probe =
      folder / PathFromUtf8(".lumirack-write-test-" + std::to_string(ProcessId()));
  const HANDLE handle = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

std::filesystem::path UserDataFolder() {
  // The variable first, as the Windows program reads it; the known folder when it is unset.
  std::filesystem::path base;
  if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && *local) {
    base = local;
  } else {
    PWSTR known = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &known) == S_OK) {
      base = known;
    }
    CoTaskMemFree(known);
  }
  return base / L"Lumirack";
}

}  // namespace file_system
}  // namespace lumirack
