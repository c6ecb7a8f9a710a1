/*
 * Windows versions of the test platform calls: the environment through _putenv_s, file times
 * through a handle and SetFileTime, and the process number from the system.
 */
#include <windows.h>

#include <cstdlib>

#include "common/test_platform.h"

namespace lumirack::testing {

void SetEnvironment(const char* name, const std::optional<std::string>& value) {
  // "NAME=" removes the variable; an empty value cannot be kept on Windows.
  _putenv_s(name, value ? value->c_str() : "");
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  if (const char* old = std::getenv(name)) previous_ = old;
  SetEnvironment(name_, value);
}

ScopedEnv::~ScopedEnv() { SetEnvironment(name_, previous_); }

bool SetLastChange(const std::filesystem::path& path, std::time_t moment) {
  // Write-attributes access is enough for SetFileTime, and the sharing flags let the file open
  // while others hold it.
  const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ULARGE_INTEGER ticks;
  // FILETIME counts 100 ns ticks, 10000000 a second, from an earlier start than time_t, hence the
  // added offset. For example, moment 0 gives 116444736000000000 ticks.
  ticks.QuadPart = (static_cast<unsigned long long>(moment) + 11644473600ULL) * 10000000ULL;
  FILETIME time{ticks.LowPart, ticks.HighPart};
  // A null creation time leaves that time alone, while last access and last write take the new
  // time; the handle is closed either way.
  const bool set = SetFileTime(file, nullptr, &time, &time) != 0;
  CloseHandle(file);
  return set;
}

bool GiveToAnotherUser(const std::filesystem::path&) { return false; }

long CurrentProcessId() { return static_cast<long>(GetCurrentProcessId()); }

}  // namespace lumirack::testing
