#pragma once

// TCP on 127.0.0.1 for tests that play a server byte by byte: test_socket_posix.cpp on Linux,
// test_socket_win.cpp (Winsock) on Windows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumirack::testing {

class Connection {
 public:
  explicit Connection(std::intptr_t socket) : socket_(socket) {}
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // What arrives within the time; empty when the peer closed, nullopt when nothing came.
  std::optional<std::string> Receive(int timeoutMs);
  bool Send(std::string_view bytes);

 private:
  std::intptr_t socket_;
};

// A connection to 127.0.0.1:port, or nullptr when it was refused.
std::unique_ptr<Connection> ConnectLoopback(int port);

// A socket listening on a free port of 127.0.0.1; with `listening` false it is bound only, so
// that every connection to its port is refused at once.
class Listener {
 public:
  explicit Listener(bool listening = true);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int Port() const { return port_; }
  // The next connection, or nullptr when none came within the time.
  std::unique_ptr<Connection> Accept(int timeoutMs);

 private:
  std::intptr_t socket_ = -1;
  int port_ = 0;
};

}  // namespace lumirack::testing
