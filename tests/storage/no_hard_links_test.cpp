// A data folder on a file system without hard links (FAT, as on a memory stick a folder was
// copied to from Windows): link() fails there, and renameat2 may not keep a name from being
// replaced. The calls are refused here by a seccomp filter in a child process, as such a file
// system refuses them.

#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "fixed_clock.h"
#include "storage/file_io.h"
#include "storage/journal.h"

namespace lumirack {
namespace {

using testing::Listing;

// Runs `body` in a child whose link() and linkat() fail with EPERM and, when asked, whose
// renameat2() fails with EINVAL; true when the child ran it to the end.
bool WithoutHardLinks(bool noRenameFlags, const std::function<void()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_link, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 3, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, noRenameFlags ? (SECCOMP_RET_ERRNO | EINVAL) : SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      ::_exit(2);
    }
    body();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class NoHardLinks : public testing::DataFixture {};

TEST_F(NoHardLinks, NewFilesAreStillWrittenAndNeverReplaced) {
  ASSERT_TRUE(WithoutHardLinks(false, [&] {
    bool exists = false;
    ASSERT_EQ(::link("/nonexistent", "/nonexistent2"), -1);
    ASSERT_EQ(errno, EPERM);
    EXPECT_TRUE(WriteNewFile(data_ / "log.ini", "first", &exists));
    EXPECT_FALSE(WriteNewFile(data_ / "log.ini", "second", &exists));
    EXPECT_TRUE(exists);
  }));
  EXPECT_EQ(Read("log.ini"), "first");
  EXPECT_EQ(Listing(data_), std::set<std::string>{"log.ini"});
}

TEST_F(NoHardLinks, TheJournalKeepsItsLinesAndIsRecovered) {
  for (const bool noRenameFlags : {false, true}) {
    SCOPED_TRACE(noRenameFlags ? "nor renameat2" : "renameat2");
    std::filesystem::remove_all(data_);
    std::filesystem::create_directories(data_);
    // The child ends without removing its journal, as a killed run does.
    ASSERT_TRUE(WithoutHardLinks(noRenameFlags, [&] {
      static Journal* journal = new Journal(data_);  // never closed: the process just ends
      EXPECT_TRUE(journal->Append("a\r\n"));
      EXPECT_TRUE(journal->Append("b\r\n"));
    }));
    ASSERT_EQ(Listing(data_).size(), 1u);
    testing::FixedClock clock;
    EXPECT_EQ(RecoverJournals(data_), 1);
    const std::set<std::string> left = Listing(data_);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left.begin()->starts_with("运行记录")) << *left.begin();
    EXPECT_EQ(Read(*left.begin()), "a\r\nb\r\n");
  }
}

}  // namespace
}  // namespace lumirack
