#include "app/ending.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

#include "app/login_child.h"

namespace lumirack {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Signals this close to the first are the same ending: a desktop session's end sends SIGTERM and
// SIGHUP one right after the other, and must not cut short the close that the first one asked for.
constexpr std::int64_t kSameEndingNs = 100'000'000;

int wakeRead = -1;
int wakeWrite = -1;
std::atomic<bool> running{false};  // a run is up that a signal must end through its close
std::atomic<int> received{0};
std::atomic<bool> pollWaiting{false};
std::int64_t firstSignalAt = 0;  // written and read only in OnSignal, which never nests

std::int64_t MonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);  // safe in a signal handler
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void OnSignal(int signal) {
  // Only async-signal-safe calls here: the work is done by the notifier, on the window thread.
  if (!running.load()) {
    EndLoginProcesses();
    _exit(0);
  }
  if (received.fetch_add(1) > 0) {
    // The closing steps have begun, or are about to: cut short, they would lose the profile
    // or leave half a file. Only a poll that waits on the service is not worth waiting for,
    // when the signal is a later one, not part of the first's ending.
    if (!pollWaiting.load() || MonotonicNs() - firstSignalAt < kSameEndingNs) return;
    EndLoginProcesses();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  const int saved = errno;
  firstSignalAt = MonotonicNs();
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
  errno = saved;
}

}  // namespace

void ProtectSessionSecrets() {
#ifdef Q_OS_LINUX
  ::prctl(PR_SET_DUMPABLE, 0);
  // Not dumpable lasts only until an exec: the core-size limit, inherited by every process
  // started from here on (the login, the browser engine's), keeps their memory off the disk.
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
#endif
}

void TakeEndSignals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = fds[0];
    wakeWrite = fds[1];
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : kEndSignals) sigaddset(&action.sa_mask, signal);  // never nested
  action.sa_flags = SA_RESTART;
  for (const int signal : kEndSignals) sigaction(signal, &action, nullptr);
}

void EndRunOnSignals(std::function<void()> endRun) {
  if (wakeRead < 0) return;
  auto* notifier = new QSocketNotifier(wakeRead, QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp,
                   [notifier, endRun = std::move(endRun)] {
                     char bytes[16];
                     while (::read(wakeRead, bytes, sizeof bytes) > 0) {
                     }
                     notifier->setEnabled(false);
                     endRun();
                   });
  running = true;
}

void SetPollWaiting(bool waiting) { pollWaiting = waiting; }

}  // namespace lumirack
