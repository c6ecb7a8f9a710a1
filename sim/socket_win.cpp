#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

#include "sim/socket.h"

namespace lumirack::sim::net {
namespace {

SOCKET Native(Socket socket) { return static_cast<SOCKET>(socket); }

// A send or receive that would block, or a call cut by another thread's.
bool Transient(int error) { return error == WSAEWOULDBLOCK || error == WSAEINTR; }

}  // namespace

bool StartSockets() {
  // Never matched by WSACleanup: other parts of the process may use Winsock until it ends.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

Socket ListenLoopback(int port, int& boundPort) {
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNoSocket;
  // Not SO_REUSEADDR: on Windows it lets a second listener take a port in use.
  BOOL exclusive = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
             sizeof exclusive);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 64) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    closesocket(s);
    return kNoSocket;
  }
  // Not inherited by the programs this process starts (the login process); non-blocking, as
  // the connections it accepts are then too.
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  boundPort = ntohs(addr.sin_port);
  return static_cast<Socket>(s);
}

Socket Accept(Socket listener) {
  const SOCKET s = accept(Native(listener), nullptr, nullptr);
  if (s == INVALID_SOCKET) return kNoSocket;
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  BOOL one = TRUE;
  // Without it a reply sent as head and body in two writes waits for a delayed ACK.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  return static_cast<Socket>(s);
}

Readiness Wait(Socket socket, bool read, bool write, int timeoutMs) {
  // select, not WSAPoll: one socket at a time, and select reports a reset peer everywhere.
  fd_set readSet, writeSet, errorSet;
  FD_ZERO(&readSet);
  FD_ZERO(&writeSet);
  FD_ZERO(&errorSet);
  if (read) FD_SET(Native(socket), &readSet);
  if (write) FD_SET(Native(socket), &writeSet);
  FD_SET(Native(socket), &errorSet);
  timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  Readiness ready;
  if (select(0, &readSet, &writeSet, &errorSet, &wait) <= 0) return ready;
  ready.readable = FD_ISSET(Native(socket), &readSet);
  ready.writable = FD_ISSET(Native(socket), &writeSet);
  ready.failed = FD_ISSET(Native(socket), &errorSet);
  return ready;
}

Io Receive(Socket socket, std::string& into) {
  char buffer[64 * 1024];
  const int n = recv(Native(socket), buffer, sizeof buffer, 0);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
    return Io::kDone;
  }
  if (n == 0) return Io::kClosed;
  return Transient(WSAGetLastError()) ? Io::kWouldBlock : Io::kFailed;
}

Io Send(Socket socket, std::string& pending) {
  while (!pending.empty()) {
    const int chunk = static_cast<int>(std::min<std::size_t>(pending.size(), 1 << 20));
    const int n = send(Native(socket), pending.data(), chunk, 0);
    if (n > 0) {
      pending.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && Transient(WSAGetLastError())) return Io::kWouldBlock;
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

void ShutdownWrite(Socket socket) { shutdown(Native(socket), SD_SEND); }

void Close(Socket socket) {
  if (socket != kNoSocket) closesocket(Native(socket));
}

}  // namespace lumirack::sim::net
