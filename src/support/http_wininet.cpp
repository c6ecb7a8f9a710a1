#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "support/http_platform.h"

namespace lumirack::http_platform {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr DWORD kReadChunk = 1024;

// The request handles of the calls in flight, so that AbandonWebCalls can cut them from another
// thread: closing the handle a call blocks on makes that call fail at once. Each handle is closed
// exactly once, by whoever takes it out of the set.
struct LiveCalls {
  std::mutex mutex;
  std::set<HINTERNET> requests;
  std::atomic<bool> abandoned{false};
};

LiveCalls& Live() {
  static LiveCalls live;
  return live;
}

struct Closer {
  void operator()(void* handle) const {
    if (handle != nullptr) InternetCloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, Closer>;

// A request handle listed in LiveCalls for as long as it lives.
class LiveRequest {
 public:
  explicit LiveRequest(HINTERNET request) : request_(request) {
    LiveCalls& live = Live();
    std::lock_guard lock(live.mutex);
    if (live.abandoned) {
      InternetCloseHandle(request_);
      request_ = nullptr;
    } else if (request_ != nullptr) {
      live.requests.insert(request_);
    }
  }
  ~LiveRequest() {
    if (request_ == nullptr) return;
    LiveCalls& live = Live();
    std::lock_guard lock(live.mutex);
    if (live.requests.erase(request_) != 0) InternetCloseHandle(request_);
  }
  LiveRequest(const LiveRequest&) = delete;
  LiveRequest& operator=(const LiveRequest&) = delete;
  HINTERNET get() const { return request_; }

 private:
  HINTERNET request_;
};

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

// The header text as it goes to the platform. A CR or LF inside a line (a cookie value, say)
// becomes a space so that it can never start a header line of its own.
Text HeaderText(const Text& headers, bool withCookies) {
  Text out;
  for (Text line : SplitText(headers, Text(kCrLf))) {
    if (line.empty()) continue;
    if (!withCookies && StartsWithIgnoreCase(line, "Cookie:")) continue;
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    out += line;
    out += kCrLf;
  }
  return out;
}

// Where one request of a call goes and what it carries.
struct Hop {
  bool secure = false;
  Text host;
  long port = 0;
  Text target;
  Verb verb = Verb::kGet;
  bool withBody = false;
};

Text UrlOf(const Hop& hop) {
  return Text(hop.secure ? "https://" : "http://") + hop.host + ":" + DecimalText(hop.port) +
         hop.target;
}

const char* VerbText(Verb verb) {
  return verb == Verb::kPost ? "POST" : verb == Verb::kHead ? "HEAD" : "GET";
}

DWORD MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  return left <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left, 0x7FFFFFFF));
}

void SetTimeout(HINTERNET handle, DWORD option, DWORD milliseconds) {
  InternetSetOptionA(handle, option, &milliseconds, sizeof milliseconds);
}

std::optional<Text> QueryText(HINTERNET request, DWORD what) {
  DWORD size = 0;
  HttpQueryInfoA(request, what, nullptr, &size, nullptr);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  Text text(size, '\0');
  if (!HttpQueryInfoA(request, what, text.data(), &size, nullptr)) return std::nullopt;
  text.resize(size);
  return text;
}

long StatusOf(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                      nullptr)) {
    return 0;
  }
  return static_cast<long>(status);
}

// The request a redirect response leads to, or nullopt when it is not to be followed.
std::optional<Hop> NextHop(const std::optional<Text>& location, long status, const Hop& hop) {
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) {
    return std::nullopt;
  }
  if (!location || location->empty()) return std::nullopt;
  // A relative address is taken against the address this request went to.
  Text combined(4096, '\0');
  DWORD size = static_cast<DWORD>(combined.size());
  if (!InternetCombineUrlA(UrlOf(hop).c_str(), location->c_str(), combined.data(), &size, 0)) {
    return std::nullopt;
  }
  combined.resize(size);
  char host[INTERNET_MAX_HOST_NAME_LENGTH] = {};
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = sizeof host;
  parts.dwUrlPathLength = 1;  // non-zero: point into the URL
  parts.dwExtraInfoLength = 1;
  if (!InternetCrackUrlA(combined.c_str(), static_cast<DWORD>(combined.size()), 0, &parts)) {
    return std::nullopt;
  }
  // An http address may lead to https; a secure exchange never falls back to plain http.
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  if (!secure && (parts.nScheme != INTERNET_SCHEME_HTTP || hop.secure)) return std::nullopt;
  Hop next;
  next.secure = secure;
  next.host = LowerAscii(host);
  next.port = parts.nPort;
  next.target = Text(parts.lpszUrlPath ? parts.lpszUrlPath : "", parts.dwUrlPathLength) +
                Text(parts.lpszExtraInfo ? parts.lpszExtraInfo : "", parts.dwExtraInfoLength);
  if (next.target.empty() || next.target[0] != '/') next.target.insert(0, 1, '/');
  // 307 and 308 repeat the request as it was; the others fetch the new address, as browsers do.
  if (status == 307 || status == 308) {
    next.verb = hop.verb;
    next.withBody = hop.withBody;
  } else {
    next.verb = hop.verb == Verb::kHead ? Verb::kHead : Verb::kGet;
  }
  return next;
}

// What one request of the call gave.
struct Exchange {
  bool sent = false;  // a response head arrived
  DWORD error = 0;    // the platform's error, 0 when none
  bool overLimit = false;
  bool cutShort = false;
  long status = 0;
  Bytes body;
  std::optional<Text> block;
  std::optional<Text> location;
};

// Reads the body in chunks, each as soon as it arrives, so that the call's deadline holds even
// against a server that trickles.
void ReadBody(HINTERNET request, std::chrono::steady_clock::time_point deadline, Exchange& ex) {
  const HttpLimits& limits = HttpLimitsForTesting();
  std::optional<unsigned long long> expected;
  if (const auto length = QueryText(request, HTTP_QUERY_CONTENT_LENGTH)) {
    expected = std::strtoull(length->c_str(), nullptr, 10);
    if (*expected > limits.maxBodyBytes) {
      ex.overLimit = true;
      return;
    }
  }
  char chunk[kReadChunk];
  for (;;) {
    const DWORD left = MillisecondsLeft(deadline);
    if (left == 0) {
      ex.error = ERROR_INTERNET_TIMEOUT;
      return;
    }
    SetTimeout(request, INTERNET_OPTION_RECEIVE_TIMEOUT, left);
    DWORD available = 0;
    if (!InternetQueryDataAvailable(request, &available, 0, 0)) {
      ex.error = GetLastError();
      return;
    }
    if (available == 0) break;
    DWORD got = 0;
    if (!InternetReadFile(request, chunk, std::min(available, kReadChunk), &got)) {
      ex.error = GetLastError();
      return;
    }
    if (got == 0) break;
    if (got > limits.maxBodyBytes - ex.body.size()) {
      ex.overLimit = true;
      return;
    }
    ex.body.insert(ex.body.end(), chunk, chunk + got);
  }
  if (expected && ex.body.size() < *expected) ex.cutShort = true;
}

void RunHop(HINTERNET connection, const Hop& hop, const Request& request, bool withCookies,
            std::chrono::steady_clock::time_point deadline, Exchange& ex) {
  // No cookies of the platform's own, no dialogs, nothing from or into a cache, and redirects
  // are followed here, under the rules the caller keeps.
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES |
                INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT;
  flags |= hop.secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
  LiveRequest live(HttpOpenRequestA(connection, VerbText(hop.verb), hop.target.c_str(), "HTTP/1.1",
                                    nullptr, nullptr, flags, 0));
  if (live.get() == nullptr) {
    ex.error = Live().abandoned ? ERROR_INTERNET_OPERATION_CANCELLED : GetLastError();
    return;
  }
  const DWORD left = MillisecondsLeft(deadline);
  if (left == 0) {
    ex.error = ERROR_INTERNET_TIMEOUT;
    return;
  }
  SetTimeout(live.get(), INTERNET_OPTION_SEND_TIMEOUT, left);
  SetTimeout(live.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, left);
  const Text headers = HeaderText(request.headers, withCookies);
  const Bytes& body = *request.body;
  const bool withBody = hop.withBody && !body.empty();
  if (!HttpSendRequestA(live.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                        withBody ? const_cast<std::uint8_t*>(body.data()) : nullptr,
                        withBody ? static_cast<DWORD>(body.size()) : 0)) {
    ex.error = GetLastError();
    return;
  }
  ex.sent = true;
  ex.status = StatusOf(live.get());
  ex.block = QueryText(live.get(), HTTP_QUERY_RAW_HEADERS_CRLF);
  ex.location = QueryText(live.get(), HTTP_QUERY_LOCATION);
  if (hop.verb != Verb::kHead) ReadBody(live.get(), deadline, ex);
}

HttpFailure FailureOf(const Exchange& ex, bool timedOut, bool movedAway) {
  if (ex.overLimit) return HttpFailure::kBodyTooLarge;
  switch (ex.error) {
    case 0:
      if (ex.cutShort) return HttpFailure::kCutShort;
      if (ex.status >= 400) return HttpFailure::kErrorStatus;
      return movedAway ? HttpFailure::kRedirectedAway : HttpFailure::kNone;
    case ERROR_INTERNET_CANNOT_CONNECT:
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return HttpFailure::kNoConnection;
    case ERROR_INTERNET_TIMEOUT:
      // The connect limit is shorter than the whole call's: a call that ran to its deadline was
      // connected.
      return timedOut || ex.sent ? HttpFailure::kTimedOut : HttpFailure::kNoConnection;
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return HttpFailure::kCutShort;
    default:
      return HttpFailure::kOther;
  }
}

}  // namespace

bool Abandoned() { return Live().abandoned; }

Response Send(const Request& request) {
  Response out;
  out.outcome.failure = HttpFailure::kOther;
  const HttpLimits& limits = HttpLimitsForTesting();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.totalTimeoutMs);
  const bool viaProxy = !request.proxyList.empty();
  Handle session(InternetOpenA(
      request.agent.c_str(), viaProxy ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_DIRECT,
      viaProxy ? request.proxyList.c_str() : nullptr, viaProxy ? "" : nullptr, 0));
  if (!session) return out;
  SetTimeout(session.get(), INTERNET_OPTION_CONNECT_TIMEOUT,
             static_cast<DWORD>(std::max<long>(1, limits.connectTimeoutMs)));

  Hop hop;
  hop.secure = request.secure;
  hop.host = request.host;
  hop.port = request.port;
  hop.target = request.target;
  hop.verb = request.verb;
  hop.withBody = request.withBody;
  const Text firstHost = hop.host;
  const long firstPort = hop.port;

  Exchange ex;
  bool formRedirectedAway = false;
  for (int redirects = 0;; ++redirects) {
    ex = Exchange{};
    Handle connection(InternetConnectA(session.get(), hop.host.c_str(),
                                       static_cast<INTERNET_PORT>(hop.port), nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) {
      ex.error = GetLastError();
      break;
    }
    // Session cookies go only to the host and port the caller addressed.
    const bool withCookies = hop.host == firstHost && hop.port == firstPort;
    RunHop(connection.get(), hop, request, withCookies, deadline, ex);
    if (ex.error != 0 || ex.overLimit || request.noRedirect || redirects >= limits.maxRedirects) {
      break;
    }
    std::optional<Hop> next = NextHop(ex.location, ex.status, hop);
    if (!next) break;
    // A form is never sent on to another party, nor is that party's answer taken for the
    // service's: the call fails.
    if (request.verb == Verb::kPost && (next->host != firstHost || next->port != firstPort)) {
      formRedirectedAway = true;
      break;
    }
    hop = std::move(*next);
  }
  const bool timedOut = MillisecondsLeft(deadline) == 0;
  if (Live().abandoned && ex.error != 0) ex.error = ERROR_INTERNET_OPERATION_CANCELLED;
  out.outcome.status = ex.status;
  out.outcome.failure =
      formRedirectedAway ? HttpFailure::kRedirectedAway
                         : FailureOf(ex, timedOut, hop.host != firstHost || hop.port != firstPort);
  const bool ok = ex.error == 0 && !ex.overLimit && !ex.cutShort && !formRedirectedAway;
  if (ok) out.body = std::move(ex.body);
  out.headerBlock = std::move(ex.block);
  return out;
}

}  // namespace lumirack::http_platform

namespace lumirack {

void AbandonWebCalls(bool abandon) {
  http_platform::LiveCalls& live = http_platform::Live();
  std::lock_guard lock(live.mutex);
  live.abandoned = abandon;
  if (!abandon) return;
  for (HINTERNET request : live.requests) InternetCloseHandle(request);
  live.requests.clear();
}

}  // namespace lumirack
