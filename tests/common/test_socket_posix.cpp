#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/test_socket.h"

namespace lumirack::testing {
namespace {

bool Readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  // This is true only when the one descriptor is ready within the time; a timeout gives 0 and an
  // error gives -1.
  return ::poll(&p, 1, timeoutMs) == 1;
}

}  // namespace

Connection::~Connection() { ::close(static_cast<int>(socket_)); }

std::optional<std::string> Connection::Receive(int timeoutMs) {
  const int fd = static_cast<int>(socket_);
  if (!Readable(fd, timeoutMs)) return std::nullopt;
  char buffer[65536];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  // Each call returns what one recv gives, at most 64 KiB; an error reads as the empty string, as
  // a close does.
  return n <= 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

bool Connection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE, and a partial send loops
    // over the rest.
    const ssize_t n = ::send(static_cast<int>(socket_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::unique_ptr<Connection> ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A refused connect closes the descriptor before returning nullptr.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<Connection>(fd);
}

Listener::Listener(bool listening) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  if (listening) ::listen(fd, 8);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  socket_ = fd;
}

Listener::~Listener() { ::close(static_cast<int>(socket_)); }

std::unique_ptr<Connection> Listener::Accept(int timeoutMs) {
  const int fd = static_cast<int>(socket_);
  // A listening socket that is readable has a connection waiting, so accept does not block.
  if (!Readable(fd, timeoutMs)) return nullptr;
  const int connection = ::accept(fd, nullptr, nullptr);
  return connection < 0 ? nullptr : std::make_unique<Connection>(connection);
}

}  // namespace lumirack::testing
