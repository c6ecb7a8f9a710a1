#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "support/http_platform.h"

namespace lumirack::http_platform {
namespace {

constexpr std::string_view kCrLf = "\r\n";

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

void EnsureCurlInitialised() {
  // A function-local static: initialised once, thread-safe, before the first handle.
  struct Global {
    Global() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~Global() { curl_global_cleanup(); }
  };
  static Global global;
}

// The sockets of the calls in flight, so that AbandonWebCalls can cut them from another thread:
// a socket shut down wakes the call that waits on it at once, and stays open (its number is not
// reused) until libcurl closes it.
struct LiveSockets {
  std::mutex mutex;
  std::set<curl_socket_t> sockets;
  std::atomic<bool> abandoned{false};
};

LiveSockets& Live() {
  static LiveSockets live;
  return live;
}

curl_socket_t OpenSocket(void*, curlsocktype, curl_sockaddr* address) {
  LiveSockets& live = Live();
  std::lock_guard lock(live.mutex);
  if (live.abandoned) return CURL_SOCKET_BAD;
  const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd >= 0) live.sockets.insert(fd);
  return fd;
}

int CloseSocket(void*, curl_socket_t fd) {
  LiveSockets& live = Live();
  {
    std::lock_guard lock(live.mutex);
    live.sockets.erase(fd);
  }
  return ::close(fd);
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

bool Append(HeaderList& list, const char* line) {
  curl_slist* grown = curl_slist_append(list.get(), line);
  if (grown == nullptr) return false;
  list.release();
  list.reset(grown);
  return true;
}

// The header text as libcurl's list, line by line. A CR or LF inside a line (a cookie value, say)
// becomes a space so that it can never start a header line of its own. The empty-valued entries
// at the end remove the lines libcurl would add by itself.
HeaderList BuildHeaderList(const Text& headers, bool withCookies) {
  HeaderList list;
  for (Text line : SplitText(headers, Text(kCrLf))) {
    if (line.empty()) continue;
    if (!withCookies && StartsWithIgnoreCase(line, "Cookie:")) continue;
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    if (!Append(list, line.c_str())) return {};
  }
  for (const char* removal : {"Accept:", "Expect:", "Content-Type:", "Proxy-Connection:"}) {
    if (!Append(list, removal)) return {};
  }
  return list;
}

// One request and its response, as the callbacks see them.
struct Exchange {
  std::size_t maxBody = 0;
  Bytes body;
  Text block;  // the header block being read; stops growing once it cannot fit the area
  bool inBlock = false;
  bool blockDone = false;
  bool overLimit = false;  // the body callback refused bytes past the limit
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  // Returning less than n aborts the transfer at once, so memory stays bounded.
  if (n > ex.maxBody - ex.body.size()) {
    ex.overLimit = true;
    return 0;
  }
  ex.body.insert(ex.body.end(), data, data + n);
  return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (!ex.inBlock || ex.blockDone) {
    // A new status line starts a new block (after a 1xx); anything else here is a trailer.
    if (!line.starts_with("HTTP/")) return n;
    ex.block.clear();
    ex.inBlock = true;
    ex.blockDone = false;
  }
  if (ex.block.size() <= kHeaderAreaBytes) {
    ex.block.append(line);
    ex.block.append(kCrLf);
  }
  if (line.empty()) ex.blockDone = true;
  return n;
}

// Where one request of a call goes and what it carries.
struct Hop {
  Text scheme;  // "http" or "https"
  Text url;     // what libcurl is given
  Text target;  // the request target when libcurl must not derive it from the URL
  Text host;
  long port = 0;
  Verb verb = Verb::kGet;
  bool withBody = false;
};

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The request a redirect response leads to, or nullopt when it is not to be followed.
std::optional<Hop> NextHop(CURL* curl, const Hop& hop) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) {
    return std::nullopt;
  }
  curl_header* location = nullptr;
  if (curl_easy_header(curl, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK ||
      location->value == nullptr || *location->value == '\0') {
    return std::nullopt;
  }
  std::unique_ptr<CURLU, UrlDeleter> resolved(curl_url());
  if (!resolved) return std::nullopt;
  // A relative address is taken against the address this request went to.
  const Text origin = hop.scheme + "://" + hop.host + ":" + DecimalText(hop.port);
  const Text base = hop.target.empty() ? hop.url : origin + hop.target;
  if (curl_url_set(resolved.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK &&
      curl_url_set(resolved.get(), CURLUPART_URL, (origin + "/").c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  if (curl_url_set(resolved.get(), CURLUPART_URL, location->value,
                   CURLU_URLENCODE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  auto part = [&](CURLUPart which, unsigned flags) -> std::optional<Text> {
    char* text = nullptr;
    if (curl_url_get(resolved.get(), which, &text, flags) != CURLUE_OK) return std::nullopt;
    Text out(text);
    curl_free(text);
    return out;
  };
  const auto url = part(CURLUPART_URL, 0);
  const auto scheme = part(CURLUPART_SCHEME, 0);
  const auto host = part(CURLUPART_HOST, 0);
  const auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!url || !scheme || !host || !port) return std::nullopt;
  // An http address may lead to https; a secure exchange never falls back to plain http.
  if (*scheme != "https" && (*scheme != "http" || hop.scheme == "https")) return std::nullopt;
  Hop next;
  next.scheme = *scheme;
  next.url = *url;
  next.host = LowerAscii(*host);
  next.port = LeadingNumber(*port);
  // 307 and 308 repeat the request as it was; the others fetch the new address, as browsers do.
  if (status == 307 || status == 308) {
    next.verb = hop.verb;
    next.withBody = hop.withBody;
  } else {
    next.verb = hop.verb == Verb::kHead ? Verb::kHead : Verb::kGet;
  }
  return next;
}

// Runs one request of the call on the handle, with what is left of the call's time.
CURLcode RunHop(CURL* curl, const Hop& hop, const Text& agent, const Text& headers,
                bool withCookies, const Bytes& body, const Text& proxyList,
                std::chrono::steady_clock::time_point deadline, Exchange& ex) {
  const HttpLimits& limits = HttpLimitsForTesting();
  const long left = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          deadline - std::chrono::steady_clock::now())
                                          .count());
  if (left <= 0) return CURLE_OPERATION_TIMEDOUT;
  HeaderList list = BuildHeaderList(headers, withCookies);
  if (!list) return CURLE_OUT_OF_MEMORY;
  ex.maxBody = limits.maxBodyBytes;

  const Text proxyName = ProxyForScheme(proxyList, hop.scheme);
  // A proxy that is not tunnelled through needs the whole address in the request line.
  Text target = hop.target;
  if (!target.empty() && !proxyName.empty() && hop.scheme == "http") {
    target = "http://" + hop.host + (hop.port == 80 ? "" : ":" + DecimalText(hop.port)) + target;
  }

  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, hop.url.c_str());
  if (!target.empty()) curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, target.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, left);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(limits.connectTimeoutMs, left));
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(std::min<std::size_t>(limits.maxBodyBytes, INT64_MAX)));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // An empty proxy also keeps libcurl from taking one from the environment.
  curl_easy_setopt(curl, CURLOPT_PROXY, proxyName.c_str());
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
  curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, CloseSocket);
  // HEAD reads no response body; NOBODY must come before the body options, which would turn the
  // request back into a POST for libcurl.
  if (hop.verb == Verb::kHead) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (hop.withBody) {
    static const char kNoBytes = 0;
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
                     body.empty() ? &kNoBytes : reinterpret_cast<const char*>(body.data()));
  }
  if (hop.verb == Verb::kHead) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "HEAD");
  return curl_easy_perform(curl);
}

// The failure a finished call's code stands for. `connected`: a connection was made, so a time
// limit passed after it; `movedAway`: the final request went to another host or port.
HttpFailure FailureOf(CURLcode rc, const Exchange& ex, bool connected, long status,
                      bool movedAway) {
  switch (rc) {
    case CURLE_OK:
      if (status >= 400) return HttpFailure::kErrorStatus;
      return movedAway ? HttpFailure::kRedirectedAway : HttpFailure::kNone;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpFailure::kNoConnection;
    case CURLE_OPERATION_TIMEDOUT:
      return connected ? HttpFailure::kTimedOut : HttpFailure::kNoConnection;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpFailure::kBodyTooLarge;
    case CURLE_WRITE_ERROR:
      return ex.overLimit ? HttpFailure::kBodyTooLarge : HttpFailure::kOther;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return HttpFailure::kCutShort;
    default:
      return HttpFailure::kOther;
  }
}

}  // namespace

bool Abandoned() { return Live().abandoned; }

Response Send(const Request& request) {
  EnsureCurlInitialised();
  Response out;
  out.outcome.failure = HttpFailure::kOther;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return out;

  Hop hop;
  hop.scheme = request.secure ? "https" : "http";
  hop.host = request.host;
  hop.port = request.port;
  hop.target = request.target;
  hop.url = hop.scheme + "://" + hop.host + ":" + DecimalText(hop.port) + "/";
  hop.verb = request.verb;
  hop.withBody = request.withBody;
  const Text firstHost = hop.host;
  const long firstPort = hop.port;

  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(HttpLimitsForTesting().totalTimeoutMs);
  Exchange ex;
  CURLcode rc = CURLE_OK;
  bool formRedirectedAway = false;
  for (int redirects = 0;; ++redirects) {
    ex = Exchange{};
    // Session cookies go only to the host and port the caller addressed.
    const bool withCookies = hop.host == firstHost && hop.port == firstPort;
    rc = RunHop(curl.get(), hop, request.agent, request.headers, withCookies, *request.body,
                request.proxyList, deadline, ex);
    if (rc != CURLE_OK || request.noRedirect || redirects >= HttpLimitsForTesting().maxRedirects) {
      break;
    }
    std::optional<Hop> next = NextHop(curl.get(), hop);
    if (!next) break;
    // A form is never sent on to another party, nor is that party's answer taken for the
    // service's: the call fails.
    if (request.verb == Verb::kPost && (next->host != firstHost || next->port != firstPort)) {
      rc = CURLE_TOO_MANY_REDIRECTS;
      formRedirectedAway = true;
      break;
    }
    hop = std::move(*next);
  }
  long status = 0;
  curl_off_t connectMicroseconds = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(curl.get(), CURLINFO_CONNECT_TIME_T, &connectMicroseconds);
  curl.reset();
  out.outcome.status = status;
  out.outcome.failure = formRedirectedAway
                            ? HttpFailure::kRedirectedAway
                            : FailureOf(rc, ex, connectMicroseconds > 0 || ex.inBlock, status,
                                        hop.host != firstHost || hop.port != firstPort);
  if (rc == CURLE_OK) out.body = std::move(ex.body);
  if (ex.blockDone) out.headerBlock = std::move(ex.block);
  return out;
}

}  // namespace lumirack::http_platform

namespace lumirack {

void AbandonWebCalls(bool abandon) {
  http_platform::LiveSockets& live = http_platform::Live();
  std::lock_guard lock(live.mutex);
  live.abandoned = abandon;
  if (!abandon) return;
  for (const curl_socket_t fd : live.sockets) ::shutdown(fd, SHUT_RDWR);
}

}  // namespace lumirack
