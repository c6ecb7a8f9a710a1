// Runs the built lumirack-sim as a newcomer would.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "raw_client.h"

namespace lumirack::sim {
namespace {

// A spawned simulator process and the read ends of its stdout and stderr pipes. A pid of -1 means
// spawning failed, and the tests catch that through ASSERT_GT on pid.
struct Child {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

// Runs LUMIRACK_SIM_BINARY with args, with its stdout and stderr sent into two pipes. The caller
// owns the returned read ends and closes them. args is taken by value so that argv[0] can be put
// in front and data() can hand out the mutable char pointers that execv needs.
Child Spawn(std::vector<std::string> args) {
  int out[2];
  int err[2];
  // A failed pipe gives a default Child whose pid is -1.
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  // Child side: the write ends become fds 1 and 2, and the read ends it never uses are closed.
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    std::vector<char*> argv;
    // execv takes the program path as argv[0], so the binary path goes first. The strings stay
    // alive in args until execv replaces the process.
    args.insert(args.begin(), LUMIRACK_SIM_BINARY);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit skips atexit handlers and stdio flushes inherited from
    // the parent, and 127 marks a program that could not be run.
    _exit(127);
  }
  // The parent must close its write ends, or its reads would never see end of stream after the
  // child exits, and an empty-stop ReadUntil would wait its full timeout.
  close(out[1]);
  close(err[1]);
  return {pid, out[0], err[0]};
}

// Reads until `stop` is in the text, the stream ends or the time is up.
std::string ReadUntil(int fd, const std::string& stop, int timeoutMs = 5000) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // An empty stop never counts as found, so the loop then runs until end of stream, a read error
  // or the deadline. The returned text may hold bytes past stop, because one read can carry more
  // than a line.
  while (stop.empty() || text.find(stop) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd pfd{fd, POLLIN, 0};
    // poll waits only for the milliseconds left, so the total wait stays within timeoutMs. A poll
    // timeout or error ends the read with what was gathered so far.
    if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// The exit code, or -1 when the child did not end in time (it is then killed).
int WaitExit(pid_t pid, int timeoutMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // Polls every 10 ms without blocking. A death by signal returns 128 plus the signal number, so
    // it never matches an expected 0.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // On timeout the child is killed and reaped, so no zombie is left behind.
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

TEST(SimCommandLine, PrintsTheListeningLineFirstServesAndEndsOnSignals) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    // Port 0 lets the system choose a free port, which the test then learns only from the first
    // stdout line.
    Child child = Spawn({"--port", "0", "--seed", "1", "--arrival-ms", "3000"});
    ASSERT_GT(child.pid, 0);
    const std::string first = ReadUntil(child.out, "\n");
    ASSERT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << first;
    const int port = std::stoi(first.substr(first.find(':') + 1));
    EXPECT_GT(port, 0);

    const testing::RawReply pending =
        testing::Exchange(port, testing::Request("GET", "/sim/pending"));
    EXPECT_EQ(pending.status, 200);
    EXPECT_NE(pending.body.find("\"seq\""), std::string::npos);

    kill(child.pid, signal);
    // An exit code of 0 for both signals shows the program handles them itself. A death by the
    // signal would read as 128 plus the signal number.
    EXPECT_EQ(WaitExit(child.pid), 0);
    close(child.out);
    close(child.err);
  }
}

// The sign-in options reach the login address: as it stands, by a page that moves on by itself,
// or by a redirect that needs no page at all.
TEST(SimCommandLine, SignInOptionsShapeTheLoginAddress) {
  struct Case {
    const char* option;
    int status;
    const char* inBody;
  };
  // An empty inBody always matches, because find of "" returns 0, so the redirect case checks only
  // status and cookies.
  const Case cases[] = {
      {nullptr, 200, "action=\"/cgi-bin/login\""},
      {"--auto-sign-in", 200, "http-equiv=\"refresh\""},
      {"--redirect-sign-in", 302, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option ? c.option : "none");
    std::vector<std::string> args = {"--port", "0"};
    if (c.option) args.push_back(c.option);
    Child child = Spawn(args);
    ASSERT_GT(child.pid, 0);
    const std::string first = ReadUntil(child.out, "\n");
    ASSERT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << first;
    const int port = std::stoi(first.substr(first.find(':') + 1));
    const testing::RawReply login = testing::Exchange(
        port,
        testing::Request("GET",
                         "/cgi-bin/xlogin?appid=715030901&daid=73&pt_no_auth=1&s_url=https%3A%"
                         "2F%2Fqun.qq.com%2F"));
    EXPECT_EQ(login.status, c.status);
    EXPECT_NE(login.body.find(c.inBody), std::string::npos) << login.body;
    // Cookies are set on the login address only in the redirect case.
    EXPECT_EQ(!login.Headers("Set-Cookie").empty(), c.status == 302);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0);
    close(child.out);
    close(child.err);
  }
}

TEST(SimCommandLine, HelpAndBadOptions) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    bool usageOnStdout;
    bool usageOnStderr;
  };
  const Case cases[] = {
      {"help", {"--help"}, 0, true, false},
      {"unknown option", {"--bogus"}, 2, false, true},
      {"port out of range", {"--port", "70000"}, 2, false, true},
      {"port missing", {"--port"}, 2, false, true},
      {"seed not a number", {"--seed", "x"}, 2, false, true},
      {"scenario missing", {"--scenario", "/nonexistent/s.json"}, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Child child = Spawn(c.args);
    ASSERT_GT(child.pid, 0);
    // Stdout is read to end of stream first, then stderr, and only then is the exit awaited.
    const std::string out = ReadUntil(child.out, "");
    const std::string err = ReadUntil(child.err, "");
    EXPECT_EQ(WaitExit(child.pid), c.exitCode);
    EXPECT_EQ(out.find("Usage: lumirack-sim") != std::string::npos, c.usageOnStdout) << out;
    EXPECT_EQ(err.find("Usage: lumirack-sim") != std::string::npos, c.usageOnStderr) << err;
    if (c.exitCode != 0) {
      EXPECT_FALSE(err.empty());
    }
    close(child.out);
    close(child.err);
  }
}

}  // namespace
}  // namespace lumirack::sim
