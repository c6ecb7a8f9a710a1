// The transport's limits and failures against servers of the test's own, on both platforms.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "common/limits_guard.h"
#include "recording_server.h"
#include "support/http.h"

namespace lumirack {
namespace {

using testing::RecordingServer;

// Copies the bytes into a std::string so EXPECT_EQ compares and prints readable text.
std::string Str(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Builds a whole reply that closes the connection after the body. With announceLength false,
// Content-Length is left out, as the chunked case needs. Reply("404 Not Found", "", "gone") gives
// the status line, "Content-Length: 4", "Connection: close", a blank line, then gone.
std::string Reply(const std::string& status, const std::string& headers, const std::string& body,
                  bool announceLength = true) {
  return "HTTP/1.1 " + status + "\r\n" + headers +
         (announceLength ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "") +
         "Connection: close\r\n\r\n" + body;
}

// Counts whole seconds, truncated by duration_cast, so 5.9 s counts as 5 and the bounds below only
// catch calls that hang for long.
long long Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - since)
      .count();
}

TEST(HttpTransport, FailuresGiveAnEmptyResultAndSayWhy) {
  testing::LimitsGuard limits;
  // Exactly 1000 body bytes must pass and 1001 must fail. The 700 ms total keeps the silent case
  // far below the 5-second bound checked in the loop.
  HttpLimitsForTesting().maxBodyBytes = 1000;
  HttpLimitsForTesting().totalTimeoutMs = 700;
  struct Case {
    const char* name;
    std::optional<std::string> reply;  // nullopt: a server that never answers
    HttpFailure failure;
    long status;
    std::string body;
  };
  // Chunk size 3e9 is hexadecimal for 1001, matching the data after it. Where the headers arrive
  // before the failure, status stays 200. The cut-short reply announces 10 bytes, sends 4, and
  // then the server closes the connection.
  const Case cases[] = {
      {"a body at the limit", Reply("200 OK", "", std::string(1000, 'b')), HttpFailure::kNone, 200,
       std::string(1000, 'b')},
      {"a body over the limit", Reply("200 OK", "", std::string(1001, 'b')),
       HttpFailure::kBodyTooLarge, 200, ""},
      {"a chunked body over the limit",
       Reply("200 OK", "Transfer-Encoding: chunked\r\n",
             "3e9\r\n" + std::string(1001, 'b') + "\r\n0\r\n\r\n", false),
       HttpFailure::kBodyTooLarge, 200, ""},
      {"a body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf",
       HttpFailure::kCutShort, 200, ""},
      {"an error status", Reply("404 Not Found", "", "gone"), HttpFailure::kErrorStatus, 404,
       "gone"},
      {"a server that never answers", std::nullopt, HttpFailure::kTimedOut, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server per case, so each records only its own request; the silent one ends when it
    // is destroyed at the end of its iteration.
    RecordingServer server(c.reply);
    HttpOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    // Method 0 with no form; of the out-pointers, only the last one, the outcome, is passed.
    const Bytes body = HttpRequest(server.Url("/x"), 0, {}, nullptr, nullptr, nullptr, nullptr,
                                   false, nullptr, {}, &outcome);
    EXPECT_LE(Seconds(start), 5);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.status, c.status);
    if (c.failure == HttpFailure::kErrorStatus) continue;  // a platform may keep the error page
    EXPECT_EQ(Str(body), c.body);
  }
}

// No server answers at this port, so the call must give no body and kNoConnection.
TEST(HttpTransport, NothingListeningIsNoConnection) {
  testing::Listener refusing(false);
  HttpOutcome outcome;
  const Bytes body = HttpRequest("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/", 0, {},
                                 nullptr, nullptr, nullptr, nullptr, false, nullptr, {}, &outcome);
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(outcome.failure, HttpFailure::kNoConnection);
}

TEST(HttpTransport, CookiesOfACutReplyStillCount) {
  RecordingServer server(
      std::string("HTTP/1.1 200 OK\r\nSet-Cookie: n=1; Path=/\r\nContent-Length: 10\r\n\r\nhalf"));
  Text cookies = "a=1";
  Text headers;
  // The reply sets a cookie and then cuts its body short. The call still gives an empty body, yet
  // the jar gains n=1 ahead of the existing a=1, and the raw header text reaches the seventh
  // argument.
  EXPECT_TRUE(HttpRequest(server.Url(), 0, {}, &cookies, nullptr, nullptr, &headers).empty());
  EXPECT_EQ(cookies, "n=1; a=1");
  EXPECT_NE(headers.find("Set-Cookie: n=1; Path=/\r\n"), Text::npos) << headers;
}

TEST(HttpTransport, AbandonCutsACallInFlightAndEveryLaterOne) {
  RecordingServer silent(std::nullopt);
  const auto start = std::chrono::steady_clock::now();
  auto call = std::async(std::launch::async, [&] { return HttpRequest(silent.Url()); });
  // Waits until the silent server has recorded the request, at most 5 s, so AbandonWebCalls hits a
  // call in flight and not one not yet sent.
  while (silent.Requests().empty() && Seconds(start) < 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  AbandonWebCalls();
  EXPECT_EQ(call.wait_for(std::chrono::seconds(3)), std::future_status::ready);
  EXPECT_TRUE(call.get().empty());
  HttpOutcome outcome;
  // After abandoning, even a new call fails with kOther and an empty body until
  // AbandonWebCalls(false) lifts the block, which must run before the test ends.
  EXPECT_TRUE(HttpRequest(silent.Url(), 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr,
                          {}, &outcome)
                  .empty());
  EXPECT_EQ(outcome.failure, HttpFailure::kOther);
  AbandonWebCalls(false);
  EXPECT_LE(Seconds(start), 5);
}

// A form never goes on to another host or port; a fetch may, without the session's cookies.
TEST(HttpTransport, RedirectsKeepTheFormAndTheCookiesAtHome) {
  // The second server has its own port, so its URL counts as another host for the redirect rule.
  RecordingServer elsewhere(Reply("200 OK", "", "elsewhere"));
  const std::string away = "Location: " + elsewhere.Url("/there") + "\r\n";
  RecordingServer home([&](const std::string&) -> std::optional<std::string> {
    return Reply("302 Found", away, "");
  });
  Text cookies = "skey=@secret";
  HttpOutcome outcome;
  // Method 1 posts the form a=1. Home answers 302 toward elsewhere, the redirect is refused, the
  // body is empty and elsewhere records nothing.
  EXPECT_TRUE(HttpRequest(home.Url("/post"), 1, "a=1", &cookies, nullptr, nullptr, nullptr, false,
                          nullptr, {}, &outcome)
                  .empty());
  EXPECT_EQ(outcome.failure, HttpFailure::kRedirectedAway);
  EXPECT_TRUE(elsewhere.Requests().empty());

  // A GET to the same 302 follows it and returns elsewhere's body, yet the outcome still reports
  // kRedirectedAway.
  EXPECT_EQ(Str(HttpRequest(home.Url("/get"), 0, {}, &cookies, nullptr, nullptr, nullptr, false,
                            nullptr, {}, &outcome)),
            "elsewhere");
  EXPECT_EQ(outcome.failure, HttpFailure::kRedirectedAway);
  ASSERT_EQ(elsewhere.Requests().size(), 1u);
  EXPECT_TRUE(elsewhere.Last().starts_with("GET /there HTTP/1.1\r\n")) << elsewhere.Last();
  EXPECT_EQ(elsewhere.Last().find("secret"), std::string::npos) << elsewhere.Last();
  EXPECT_NE(home.Last().find("Cookie: skey=@secret\r\n"), std::string::npos) << home.Last();
}

}  // namespace
}  // namespace lumirack
