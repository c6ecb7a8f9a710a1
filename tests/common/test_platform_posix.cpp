/*
 * Linux versions of the test platform calls, each one or two POSIX calls: setenv or unsetenv,
 * utimensat, chown and getpid.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "common/test_platform.h"

namespace lumirack::testing {

void SetEnvironment(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // The old value is read before the new one is set, so the destructor restores it, or unsets a
  // name that was absent.
  if (const char* old = std::getenv(name)) previous_ = old;
  SetEnvironment(name_, value);
}

ScopedEnv::~ScopedEnv() { SetEnvironment(name_, previous_); }

bool SetLastChange(const std::filesystem::path& path, std::time_t moment) {
  // The first entry is the access time and the second the change time; both get `moment` with zero
  // nanoseconds.
  const timespec times[2] = {{moment, 0}, {moment, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool GiveToAnotherUser(const std::filesystem::path& path) {
  // Only an effective root may chown, and the short-circuit skips chown for anyone else.
  return ::geteuid() == 0 && ::chown(path.c_str(), 65534, 65534) == 0;
}

long CurrentProcessId() { return static_cast<long>(::getpid()); }

}  // namespace lumirack::testing
