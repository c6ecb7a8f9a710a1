/*
 * Runs a small HTTP server for tests that handles one connection at a time. The constructor starts
 * a thread in Serve, which polls Accept every 50 ms and reads one request with ReadRequest. It
 * stores that request under mutex_, then either sends the test's reply or holds the connection
 * until stop_ is set. While a connection is held silent, no other one is accepted. Requests and
 * Last copy under the same lock, so a test may read while the server thread appends. The
 * destructor sets stop_ and joins the thread, and the 50 ms polls recheck stop_.
 */
#pragma once

// A server on 127.0.0.1 that records each request exactly as it arrives (the head, then as many
// body bytes as Content-Length announces) and answers it with the reply the test gives, on a
// thread of its own; a reply of nullopt keeps the connection silent until the server goes.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/test_socket.h"

namespace lumirack::testing {

class RecordingServer {
 public:
  using Reply = std::function<std::optional<std::string>(const std::string& request)>;

  explicit RecordingServer(Reply reply) : reply_(std::move(reply)) {
    thread_ = std::thread([this] { Serve(); });
  }
  explicit RecordingServer(std::optional<std::string> reply)
      : RecordingServer([reply](const std::string&) { return reply; }) {}
  ~RecordingServer() {
    stop_ = true;
    thread_.join();
  }
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  std::string HostPort() const { return "127.0.0.1:" + std::to_string(listener_.Port()); }
  std::string Url(const std::string& path = "/") const { return "http://" + HostPort() + path; }
  std::vector<std::string> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::string Last() const {
    std::lock_guard lock(mutex_);
    return requests_.empty() ? std::string() : requests_.back();
  }

 private:
  void Serve() {
    while (!stop_) {
      std::unique_ptr<Connection> connection = listener_.Accept(50);
      if (!connection) continue;
      std::string request = ReadRequest(*connection);
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      const std::optional<std::string> reply = reply_(request);
      if (reply) {
        connection->Send(*reply);
        continue;
      }
      while (!stop_) connection->Receive(50);  // silent until the end
    }
  }

  // Stops once the head and its announced body are in, the peer closes (an empty read), 5 s pass
  // or stop_ is set. A blank line at offset 100 with Content-Length 5 needs 109 bytes in all.
  std::string ReadRequest(Connection& connection) {
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline && !stop_) {
      const std::size_t end = bytes.find("\r\n\r\n");
      if (end != std::string::npos) {
        const std::size_t length = ContentLength(bytes.substr(0, end));
        if (bytes.size() >= end + 4 + length) break;
      }
      const std::optional<std::string> got = connection.Receive(50);
      if (!got) continue;
      if (got->empty()) break;
      bytes += *got;
    }
    return bytes;
  }

  static std::size_t ContentLength(const std::string& head) {
    const std::size_t at = head.find("\r\nContent-Length:");
    if (at == std::string::npos) return 0;
    // 17 is the length of "\r\nContent-Length:", and stoul skips the space after it. Only this
    // exact spelling is found; without it the length is 0.
    return static_cast<std::size_t>(std::stoul(head.substr(at + 17)));
  }

  Reply reply_;
  Listener listener_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  // Declared last and started in the constructor body, so every member Serve uses already exists.
  std::thread thread_;
};

}  // namespace lumirack::testing
