/*
 * Winsock versions of the test Connection and Listener. Winsock is started once before the first
 * socket. SOCKET handles are kept in the intptr_t fields and read back through Native. select does
 * the waiting before recv and accept.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "common/test_socket.h"

namespace lumirack::testing {
namespace {

SOCKET Native(std::intptr_t socket) { return static_cast<SOCKET>(socket); }

void EnsureWinsock() {
  // The function-local static runs WSAStartup for version 2.2 only on the first ConnectLoopback or
  // Listener.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

bool Readable(SOCKET socket, int timeoutMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  // Milliseconds are split into seconds and microseconds, so 1500 ms becomes {1, 500000}.
  timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  // Winsock ignores the first argument; with one socket in the set, 1 means it is readable.
  return select(0, &set, nullptr, nullptr, &wait) == 1;
}

}  // namespace

Connection::~Connection() { closesocket(Native(socket_)); }

std::optional<std::string> Connection::Receive(int timeoutMs) {
  if (!Readable(Native(socket_), timeoutMs)) return std::nullopt;
  char buffer[65536];
  const int n = recv(Native(socket_), buffer, sizeof buffer, 0);
  // Each call returns what one recv gives, at most 64 KiB; an error reads as the empty string, as
  // a close does.
  return n <= 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

bool Connection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // A partial send loops over what is left, and a failure or a zero stops with false.
    const int n = send(Native(socket_), bytes.data(), static_cast<int>(bytes.size()), 0);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::unique_ptr<Connection> ConnectLoopback(int port) {
  EnsureWinsock();
  const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A refused connect closes the socket before returning nullptr.
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(socket);
    return nullptr;
  }
  return std::make_unique<Connection>(static_cast<std::intptr_t>(socket));
}

Listener::Listener(bool listening) {
  EnsureWinsock();
  const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed address leaves port 0, so the system picks a free port, which getsockname reads
  // back.
  bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  if (listening) listen(socket, 8);
  int length = sizeof address;
  getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  socket_ = static_cast<std::intptr_t>(socket);
}

Listener::~Listener() { closesocket(Native(socket_)); }

std::unique_ptr<Connection> Listener::Accept(int timeoutMs) {
  // A readable listening socket has a connection waiting, so accept returns at once.
  if (!Readable(Native(socket_), timeoutMs)) return nullptr;
  const SOCKET connection = accept(Native(socket_), nullptr, nullptr);
  if (connection == INVALID_SOCKET) return nullptr;
  return std::make_unique<Connection>(static_cast<std::intptr_t>(connection));
}

}  // namespace lumirack::testing
