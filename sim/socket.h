#pragma once

// The stand-in's loopback TCP sockets: socket_posix.cpp on Linux, socket_win.cpp (Winsock) on
// Windows. Every socket here is non-blocking once accepted; none raises a signal when its peer
// has gone.

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumirack::sim::net {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

// Once per process before the first socket (Winsock's start; on Linux a write to a peer that hung
// up must not end the process). True when sockets can be used.
bool StartSockets();

// A socket listening on 127.0.0.1:port (0: a free port), with the port it got; kNoSocket when
// the port cannot be had.
Socket ListenLoopback(int port, int& boundPort);

// The next waiting connection, non-blocking and without send delay; kNoSocket when none waits.
Socket Accept(Socket listener);

struct Readiness {
  bool readable = false;  // data, the peer's end, or an error waits
  bool writable = false;
  bool failed = false;
};

// Waits up to `timeoutMs` for what is asked; all false when the time ran out.
Readiness Wait(Socket socket, bool read, bool write, int timeoutMs);

enum class Io { kDone, kWouldBlock, kClosed, kFailed };

// Appends what the socket holds now (kClosed: the peer ended its side).
Io Receive(Socket socket, std::string& into);
// Sends from the front of `pending` what the socket takes now, erasing what went.
Io Send(Socket socket, std::string& pending);
// Sends all of `bytes`, blocking; for the short replies of a connection refused at once.
void SendAll(Socket socket, const std::string& bytes);

// Ends the sending side: the peer reads the end after what was sent.
void ShutdownWrite(Socket socket);
void Close(Socket socket);

}  // namespace lumirack::sim::net
