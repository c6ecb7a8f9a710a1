// A crash of a process that holds the session's cookies leaves no core file behind.

#include "app/ending.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/temp_dir.h"

namespace lumirack {
namespace {

// Crashes a child in `folder` with core files allowed; whether a file named core* appeared.
bool CrashLeavesACore(const std::filesystem::path& folder, bool protect) {
  const pid_t child = ::fork();
  if (child == 0) {
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_CORE, &unlimited);
    if (::chdir(folder.c_str()) != 0) ::_exit(2);
    if (protect) ProtectSessionSecrets();
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("core")) return true;
  }
  return false;
}

TEST(Ending, ACrashLeavesNoCoreFile) {
  std::string pattern;
  std::getline(std::ifstream("/proc/sys/kernel/core_pattern"), pattern);
  testing::TempDir with, without;
  EXPECT_FALSE(CrashLeavesACore(with.path(), true));
  // Where the system writes plain core files at all, the same crash unprotected leaves one.
  if (pattern.starts_with("core")) {
    EXPECT_TRUE(CrashLeavesACore(without.path(), false));
  }
}

// Not being dumpable ends with an exec; the core-size limit does not: every process started
// after the protection (the login, the browser engine's) is held at 0 and cannot raise it.
TEST(Ending, ProcessesStartedLaterInheritACoreLimitOfZero) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_CORE, &unlimited);
    ProtectSessionSecrets();
    ::execl("/bin/sh", "sh", "-c", "ulimit -c unlimited 2>/dev/null; ulimit -c; ulimit -H -c",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(said, "0\n0\n");
}

}  // namespace
}  // namespace lumirack
