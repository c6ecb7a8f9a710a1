#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "sim/socket.h"

namespace lumirack::sim::net {
namespace {

int Fd(Socket socket) { return static_cast<int>(socket); }

}  // namespace

bool StartSockets() {
  // The process's other writers (a pipe, a socket of the embedding program) get EPIPE too,
  // as the stand-in's HTTP server arranged before the stand-in served its requests itself.
  static const bool started = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  return started;
}

Socket ListenLoopback(int port, int& boundPort) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kNoSocket;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return kNoSocket;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
  boundPort = ntohs(addr.sin_port);
  return fd;
}

Socket Accept(Socket listener) {
  const int fd = accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return kNoSocket;
  int one = 1;
  // Without it a reply sent as head and body in two writes waits for a delayed ACK.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

Readiness Wait(Socket socket, bool read, bool write, int timeoutMs) {
  pollfd pfd{Fd(socket), static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0};
  Readiness ready;
  if (poll(&pfd, 1, timeoutMs) <= 0) return ready;
  ready.readable = read && (pfd.revents & (POLLIN | POLLHUP | POLLERR));
  ready.writable = write && (pfd.revents & POLLOUT);
  // A hang-up nobody reads is the end of the connection, or it would wake every wait.
  ready.failed = pfd.revents & (POLLERR | POLLNVAL | (read ? 0 : POLLHUP));
  return ready;
}

Io Receive(Socket socket, std::string& into) {
  char buffer[64 * 1024];
  const ssize_t n = recv(Fd(socket), buffer, sizeof buffer, 0);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
    return Io::kDone;
  }
  if (n == 0) return Io::kClosed;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Io::kWouldBlock;
  return Io::kFailed;
}

Io Send(Socket socket, std::string& pending) {
  while (!pending.empty()) {
    const ssize_t n = send(Fd(socket), pending.data(), pending.size(), MSG_NOSIGNAL);
    if (n > 0) {
      pending.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      return Io::kWouldBlock;
    }
    return Io::kFailed;
  }
  return Io::kDone;
}

void SendAll(Socket socket, const std::string& bytes) {
  std::string pending = bytes;
  while (Send(socket, pending) == Io::kWouldBlock) {
    if (!Wait(socket, false, true, 1000).writable) return;
  }
}

void ShutdownWrite(Socket socket) { shutdown(Fd(socket), SHUT_WR); }

void Close(Socket socket) {
  if (socket != kNoSocket) close(Fd(socket));
}

}  // namespace lumirack::sim::net
