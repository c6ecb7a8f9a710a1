#pragma once

// What tests need from the platform beyond the standard library: test_platform_posix.cpp on
// Linux, test_platform_win.cpp on Windows.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace lumirack::testing {

// Sets an environment variable of this process; nullopt removes it.
void SetEnvironment(const char* name, const std::optional<std::string>& value);

// Sets an environment variable (nullopt: unsets it) and puts the old value back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// Sets a file's time of last change.
bool SetLastChange(const std::filesystem::path& path, std::time_t moment);

// Gives the file to another user; false where the test cannot (not root, or Windows, where the
// program does not look at owners).
bool GiveToAnotherUser(const std::filesystem::path& path);

// The number of this process.
long CurrentProcessId();

}  // namespace lumirack::testing
