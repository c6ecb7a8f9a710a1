/*
 * Serves HTTP/1.1 on a loopback port with one accept thread and one thread per connection.
 * AcceptLoop waits at most kPollMs at a time, so it notices soon when Stop sets stopping_. It
 * joins finished connection threads on each pass and all of them when it leaves. Each Serve loop
 * also checks stopping_, so Stop returns only after the connections end. Serve passes complete
 * requests to handle_ in order, queues their replies and pulls streamed bodies from their source
 * in pieces.
 */
#include "sim/raw_front.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace lumirack::sim {
namespace {

constexpr int kPollMs = 50;
// As the Keep-Alive header announces.
constexpr auto kIdleTimeout = std::chrono::seconds(120);
// After this many replies on one connection, the last carries Connection: close, matching the max
// in the Keep-Alive header.
constexpr int kMaxRequestsPerConnection = 100000;
// Replies wait here up to this size before the next request is handled or more of a streamed
// body is made.
constexpr std::size_t kMaxBuffered = 256 * 1024;
// The most a stream source is asked for in one call.
constexpr std::uint64_t kStreamPiece = 64 * 1024;
// How long a closing connection reads what the client still sends, so that the client gets the
// reply before the end instead of a reset.
constexpr auto kDrainTime = std::chrono::seconds(2);

// Reason text for a failed parse. The status numbers chosen in Serve follow the same cases, and
// any other failure is a 400.
const char* ReasonOf(ParseStatus status) {
  switch (status) {
    case ParseStatus::kHeadTooLarge:
      return "Request Header Fields Too Large";
    case ParseStatus::kBodyTooLarge:
      return "Payload Too Large";
    default:
      return "Bad Request";
  }
}

// The bytes a connection still owes for a streamed body.
struct Stream {
  BodySource source;
  // Bytes of the body already placed in the write buffer.
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  // False once the announced length is reached or the source refuses; while true, no further
  // request is handled.
  bool active = false;
};

}  // namespace

// Always closes the connection; the message goes into the JSON string as given.
std::string JsonErrorReply(int status, const std::string& reason, int ec,
                           const std::string& message) {
  const std::string body = "{\"ec\":" + std::to_string(ec) + ",\"em\":\"" + message + "\"}";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

RawFront::RawFront(Handle handle) : handle_(std::move(handle)) {}

RawFront::~RawFront() { Stop(); }

bool RawFront::Start(int port) {
  if (!net::StartSockets()) return false;
  listener_ = net::ListenLoopback(port, port_);
  if (listener_ == net::kNoSocket) return false;
  // Cleared before the thread starts, so Start after Stop serves again.
  stopping_ = false;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void RawFront::Stop() {
  // Does nothing unless Start launched the accept thread. The listener is closed only after that
  // thread, its only user, has ended.
  if (!acceptThread_.joinable()) return;
  stopping_ = true;
  acceptThread_.join();
  net::Close(listener_);
  listener_ = net::kNoSocket;
}

// Only the accept thread calls this. With all set it also joins threads still running, which end
// once they see stopping_.
void RawFront::ReapFinished(bool all) {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (all || (*it)->done) {
      (*it)->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void RawFront::AcceptLoop() {
  while (!stopping_) {
    ReapFinished(false);
    if (!net::Wait(listener_, true, false, kPollMs).readable) continue;
    const net::Socket client = net::Accept(listener_);
    if (client == net::kNoSocket) continue;
    // Once kMaxConnections threads are live, a new client gets a 503 JSON reply and is closed
    // without a thread of its own.
    if (connections_.size() >= kMaxConnections) {
      net::SendAll(client, JsonErrorReply(503, "Service Unavailable", 503, "too many connections"));
      net::Close(client);
      continue;
    }
    auto connection = std::make_unique<Connection>();
    // self stays valid for the thread because the Connection stays in connections_ until
    // ReapFinished has joined that thread.
    Connection* self = connection.get();
    connection->thread = std::thread([this, client, self] {
      Serve(client);
      self->done = true;
    });
    connections_.push_back(std::move(connection));
  }
  ReapFinished(true);
}

void RawFront::Serve(net::Socket client) {
  std::string fromClient;
  std::string toClient;
  Stream stream;
  bool clientEof = false;
  bool closeAfterFlush = false;  // the connection ends once the replies are out
  bool continueSent = false;
  bool needMore = false;  // fromClient holds the start of a request and nothing complete
  bool broken = false;    // the client is gone: nothing more can reach it
  int served = 0;
  auto lastActivity = std::chrono::steady_clock::now();

  // Handles the complete requests in order while their replies fit.
  const auto handleRequests = [&] {
    needMore = false;
    // Stops while a stream is active, so replies stay in request order. Also stops while the write
    // buffer is full, so a client that keeps sending requests without reading cannot make it grow
    // without bound.
    while (!closeAfterFlush && !stream.active && toClient.size() < kMaxBuffered &&
           !fromClient.empty()) {
      ParseResult parsed = ParseRequest(fromClient);
      if (parsed.status == ParseStatus::kNeedMore) {
        needMore = true;
        // Sent at most once per request, only after its head has arrived and only if it asked;
        // continueSent is reset when the request completes.
        if (parsed.headComplete && parsed.request.expectContinue && !continueSent) {
          toClient += "HTTP/1.1 100 Continue\r\n\r\n";
          continueSent = true;
        }
        return;
      }
      if (parsed.status != ParseStatus::kComplete) {
        const int status = parsed.status == ParseStatus::kHeadTooLarge   ? 431
                           : parsed.status == ParseStatus::kBodyTooLarge ? 413
                                                                         : 400;
        const std::string message = parsed.status == ParseStatus::kBad
                                        ? parsed.error
                                        : std::string(ReasonOf(parsed.status));
        // A parse failure answers with 431, 413 or 400 and ends the connection, since where the
        // next request would start is unknown.
        toClient += JsonErrorReply(status, ReasonOf(parsed.status), status, message);
        closeAfterFlush = true;
        return;
      }
      continueSent = false;
      // Drops exactly this request's bytes and leaves any pipelined ones for the next pass.
      fromClient.erase(0, parsed.consumed);
      HttpResponse response;
      // A handler that returns false ends the connection with no reply to this request.
      if (!handle_(parsed.request, response)) {
        closeAfterFlush = true;
        return;
      }
      ++served;
      const std::string* connection = FindHeader(parsed.request.headers, "Connection");
      const bool closing =
          (connection && EqualsNoCase(*connection, "close")) || served >= kMaxRequestsPerConnection;
      const bool head = parsed.request.method == "HEAD";
      toClient += ResponseHead(response, closing, head);
      // A HEAD reply gets only its head. A stream of length 0 starts inactive and adds nothing
      // after the head.
      if (!head && response.stream) {
        stream = {std::move(response.stream), 0, response.streamLength, response.streamLength > 0};
      } else if (!head) {
        toClient += response.body;
      }
      // A closing reply ends the loop at its next check, so later pipelined requests go
      // unanswered.
      closeAfterFlush = closing;
    }
  };
  // Makes more of a streamed body while the buffer has room.
  const auto fillStream = [&] {
    while (stream.active && toClient.size() < kMaxBuffered) {
      const std::size_t before = toClient.size();
      // For example, a 100000-byte stream is asked for 65536 bytes and then for 34464.
      const std::uint64_t want = std::min(kStreamPiece, stream.length - stream.offset);
      const bool more = stream.source(stream.offset, want, toClient);
      // Bytes beyond want are cut, so the body never exceeds the announced length.
      if (toClient.size() - before > want) toClient.resize(before + want);
      stream.offset += toClient.size() - before;
      // A refusing source ends the connection after what it gave, even if fewer bytes than
      // announced went out.
      if (!more) {
        stream.active = false;
        closeAfterFlush = true;
      } else if (stream.offset >= stream.length) {
        stream.active = false;
      } else if (toClient.size() == before) {
        return;  // nothing yet: try again after a wait
      }
    }
  };

  while (!stopping_) {
    // Streaming before handling lets a running stream go on; streaming after lets a stream just
    // started by a new reply fill the buffer in the same pass.
    fillStream();
    handleRequests();
    fillStream();
    // Leaves only with nothing queued or streaming, and only once the connection is closing or the
    // client has finished sending.
    if (toClient.empty() && !stream.active && (closeAfterFlush || clientEof)) break;

    // While a partial request waits for more bytes, reading goes on past kMaxBuffered, so the
    // parser can finish it or reject it under its own limits.
    const bool read =
        !clientEof && !closeAfterFlush && (needMore || fromClient.size() < kMaxBuffered);
    const net::Readiness ready = net::Wait(client, read, !toClient.empty(), kPollMs);
    const auto now = std::chrono::steady_clock::now();
    if (ready.failed) {
      broken = true;
      break;
    }
    if (!ready.readable && !ready.writable) {
      // The idle time counts from the last time the socket was readable or writable.
      if (now - lastActivity > kIdleTimeout) break;
      continue;
    }
    lastActivity = now;
    if (ready.readable) {
      const net::Io io = net::Receive(client, fromClient);
      if (io == net::Io::kFailed) {
        broken = true;
        break;
      }
      if (io == net::Io::kClosed) clientEof = true;
    }
    // Send is tried whenever something is queued, whether or not the wait reported the socket
    // writable.
    if (!toClient.empty() && net::Send(client, toClient) == net::Io::kFailed) {
      broken = true;
      break;
    }
  }

  // The drain is skipped when the client is gone or the server is stopping.
  if (!broken && !stopping_) {
    // Shutting the write side marks the end of the replies while reading goes on.
    net::ShutdownWrite(client);
    const auto until = std::chrono::steady_clock::now() + kDrainTime;
    std::string discarded;
    while (!stopping_ && !clientEof && std::chrono::steady_clock::now() < until) {
      if (!net::Wait(client, true, false, kPollMs).readable) continue;
      discarded.clear();
      const net::Io io = net::Receive(client, discarded);
      if (io == net::Io::kClosed || io == net::Io::kFailed) break;
    }
  }
  net::Close(client);
}

}  // namespace lumirack::sim
