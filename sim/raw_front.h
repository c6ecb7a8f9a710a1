#pragma once

// The stand-in's listener. It reads every request itself, so that what was received is known
// byte for byte (the order and spelling of header lines included), hands each to the handlers
// in turn, and sends their replies: whole, streamed, or cut where the handler says. Framing
// errors and oversized requests are answered here.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "sim/http_message.h"
#include "sim/request_parser.h"
#include "sim/socket.h"

namespace lumirack::sim {

class RawFront {
 public:
  // Called on the connection's thread for every complete request, in the order they came;
  // false closes the connection without a reply.
  using Handle = std::function<bool(const ParsedRequest&, HttpResponse&)>;

  explicit RawFront(Handle handle);
  ~RawFront();

  // Listens on 127.0.0.1:port (0: a free port).
  bool Start(int port);
  // Ends every connection, a reply being sent included, and waits for their threads.
  void Stop();
  int Port() const { return port_; }

  static constexpr int kMaxConnections = 48;

 private:
  struct Connection {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void AcceptLoop();
  void Serve(net::Socket client);
  void ReapFinished(bool all);

  Handle handle_;
  net::Socket listener_ = net::kNoSocket;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  std::list<std::unique_ptr<Connection>> connections_;  // touched by the accept thread only
};

// A complete reply with a short JSON error body; the connection closes after it.
std::string JsonErrorReply(int status, const std::string& reason, int ec,
                           const std::string& message);

}  // namespace lumirack::sim
