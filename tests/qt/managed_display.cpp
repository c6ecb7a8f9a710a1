#include "managed_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace lumirack::testing_support {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kStartLimit{10};
constexpr std::chrono::seconds kStopLimit{5};

// Runs the program with its output dropped, keeping `keepFd` open across exec. The child gets
// SIGTERM when the test process ends, so a crashed test leaves no server behind.
pid_t Spawn(std::vector<std::string> args, int keepFd = -1) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Reaps the child if it has ended; its id is then forgotten.
bool Exited(pid_t& pid) {
  if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) pid = -1;
  return pid <= 0;
}

void Halt(pid_t& pid) {
  if (pid <= 0) return;
  const pid_t id = pid;
  kill(id, SIGTERM);
  const auto deadline = Clock::now() + kStopLimit;
  while (!Exited(pid)) {
    if (Clock::now() > deadline) {
      kill(id, SIGKILL);
      waitpid(id, nullptr, 0);
      pid = -1;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

// The display number Xvfb writes to its -displayfd once it accepts connections, or "".
std::string ReadDisplayNumber(int fd, pid_t& server) {
  std::string number;
  const auto deadline = Clock::now() + kStartLimit;
  while (Clock::now() < deadline && !Exited(server)) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[16];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
    if (number.find('\n') != std::string::npos) return number.substr(0, number.find('\n'));
  }
  return {};
}

// Whether a window manager takes a new window: a reparenting one puts it into a frame. A manager
// that has announced itself may still be starting up and miss windows mapped meanwhile.
bool ManagerTakesWindows(xcb_connection_t* c, Clock::time_point deadline) {
  if (xcb_connection_has_error(c)) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t probe = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 16, 16, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  xcb_map_window(c, probe);
  bool framed = false;
  while (!framed && !xcb_connection_has_error(c) && Clock::now() < deadline) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, probe), nullptr);
    framed = tree && tree->parent != screen->root;
    std::free(tree);
    if (!framed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  xcb_destroy_window(c, probe);
  xcb_flush(c);
  return framed;
}

}  // namespace

ManagedDisplay::~ManagedDisplay() { Stop(); }

bool ManagedDisplay::Start(std::string* error) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  server_ = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp"},
                  pipeFds[1]);
  close(pipeFds[1]);
  const std::string number = ReadDisplayNumber(pipeFds[0], server_);
  close(pipeFds[0]);
  if (number.empty()) {
    *error = "Xvfb reported no display";
    Stop();
    return false;
  }
  name_ = ":" + number;
  setenv("DISPLAY", name_.c_str(), 1);

  manager_ = Spawn({"openbox", "--sm-disable"});
  xcb_connection_t* c = xcb_connect(name_.c_str(), nullptr);
  const bool running = ManagerTakesWindows(c, Clock::now() + kStartLimit);
  xcb_disconnect(c);
  if (!running) {
    *error = "openbox did not take " + name_;
    Stop();
    return false;
  }
  return true;
}

void ManagedDisplay::Stop() {
  Halt(manager_);
  Halt(server_);
}

}  // namespace lumirack::testing_support
