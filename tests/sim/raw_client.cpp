/*
 * A small HTTP client that talks to the simulator over loopback and keeps reply bytes exactly as
 * they arrived. ExchangeInParts sends parts one at a time, waiting for the first reply bytes
 * between parts. ReceiveAll then reads until the server closes or the deadline passes, and
 * ParseReply splits the kept bytes into head, body, status and header lines. Request builds
 * requests that always carry Connection: close, so reading ends when the server closes rather than
 * by parsing lengths. Header lookups match names without regard to case.
 */
#include "raw_client.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "common/test_socket.h"
#include "sim/request_parser.h"

namespace lumirack::sim::testing {

std::string RawReply::Header(const std::string& name) const {
  const std::string* value = FindHeader(headers, name);
  // An absent header reads as an empty string, the same as a present empty value.
  return value ? *value : std::string();
}

// Every value of the same-named lines, in arrival order, which is what repeated Set-Cookie lines
// need.
std::vector<std::string> RawReply::Headers(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (EqualsNoCase(key, name)) values.push_back(value);
  }
  return values;
}

namespace {

// Reads until the server closes or the time is up, keeping at most `keepBytes`.
void ReceiveAll(lumirack::testing::Connection& connection, RawReply& reply, int timeoutMs,
                std::size_t keepBytes) {
  // received counts every byte, while bytes keeps at most keepBytes. A large body can therefore be
  // measured without storing it: with keepBytes 4096 and a 100 MiB body, bytes holds the first
  // 4096 bytes and received the full count.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    const std::optional<std::string> bytes = connection.Receive(static_cast<int>(left));
    // No data or an empty piece is taken as the server closing or the wait ending.
    if (!bytes || bytes->empty()) break;
    reply.received += bytes->size();
    if (reply.bytes.size() < keepBytes) {
      // Only the room left is appended. For example, with 4000 bytes kept and keepBytes 4096, a
      // 1000-byte piece adds 96 bytes.
      reply.bytes.append(*bytes, 0, std::min(bytes->size(), keepBytes - reply.bytes.size()));
    }
  }
}

void ParseReply(RawReply& reply) {
  // Skip interim 1xx replies.
  std::size_t start = 0;
  while (true) {
    // Without a complete head, head and body stay empty.
    const std::size_t headEnd = reply.bytes.find("\r\n\r\n", start);
    if (headEnd == std::string::npos) return;
    // Interim replies such as 100 Continue are skipped, so head describes the final reply. body
    // then holds everything after that head, including any later pipelined replies.
    if (reply.bytes.compare(start, 10, "HTTP/1.1 1") == 0) {
      start = headEnd + 4;
      continue;
    }
    reply.head = reply.bytes.substr(start, headEnd - start);
    reply.body = reply.bytes.substr(headEnd + 4);
    break;
  }
  const std::size_t lineEnd = reply.head.find("\r\n");
  const std::string statusLine = reply.head.substr(0, lineEnd);
  // "HTTP/1.1 " is 9 characters, so the code starts at offset 9, and 12 is the shortest line that
  // holds three digits. atoi stops at the following space.
  if (statusLine.size() >= 12) reply.status = std::atoi(statusLine.c_str() + 9);
  // When the head is only a status line, lineEnd is npos and no header line is read.
  std::size_t pos = lineEnd;
  while (pos != std::string::npos) {
    const std::size_t from = pos + 2;
    pos = reply.head.find("\r\n", from);
    // A line runs from after one CRLF to the next CRLF, or to the end of the head for the last
    // line.
    const std::string line = reply.head.substr(from, pos == std::string::npos ? pos : pos - from);
    const std::size_t colon = line.find(':');
    // Lines without a colon are skipped.
    if (colon == std::string::npos) continue;
    std::size_t valueStart = colon + 1;
    while (valueStart < line.size() && line[valueStart] == ' ') ++valueStart;
    reply.headers.emplace_back(line.substr(0, colon), line.substr(valueStart));
  }
}

}  // namespace

RawReply Exchange(int port, const std::string& request, int timeoutMs, std::size_t keepBytes) {
  return ExchangeInParts(port, {request}, timeoutMs, keepBytes);
}

RawReply ExchangeInParts(int port, const std::vector<std::string>& parts, int timeoutMs,
                         std::size_t keepBytes) {
  RawReply reply;
  const std::unique_ptr<lumirack::testing::Connection> connection =
      lumirack::testing::ConnectLoopback(port);
  // A reply that never connected keeps connected false. This tells a refused connection apart from
  // a server that closed without answering.
  if (!connection) return reply;
  reply.connected = true;
  // Between parts the client waits for the first reply bytes, as with Expect: 100-continue, so
  // each later part goes out only once the previous reply has begun. Bytes read here are kept
  // whole, outside the keepBytes limit.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!connection->Send(parts[i])) break;
    // After the last part no wait happens here; ReceiveAll does the reading.
    if (i + 1 == parts.size()) break;
    const std::optional<std::string> bytes = connection->Receive(timeoutMs);
    if (!bytes || bytes->empty()) break;
    reply.received += bytes->size();
    reply.bytes += *bytes;
  }
  ReceiveAll(*connection, reply, timeoutMs, keepBytes);
  ParseReply(reply);
  return reply;
}

std::string Request(const std::string& method, const std::string& target,
                    const std::string& cookies, const std::string& body, const std::string& host) {
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
  if (!cookies.empty()) request += "Cookie: " + cookies + "\r\n";
  // Content-Type and Content-Length are added only for POST. Any other method sends its body with
  // no length.
  if (method == "POST") {
    request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n";
  }
  // Every request asks the server to close, which lets ReceiveAll finish at close instead of at
  // the deadline.
  request += "Connection: close\r\n\r\n" + body;
  return request;
}

}  // namespace lumirack::sim::testing
