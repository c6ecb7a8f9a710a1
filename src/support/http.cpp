/*
 * Turns a URL and the caller's optional in/out arguments into one http_platform::Request, sends it
 * through http_platform::Send and maps the response back onto those arguments. URLs and header
 * text are parsed by hand with FindText and TextBetween, whose positions count from 1 and give -1
 * when nothing is found. HttpRequest works out the host, port, path, headers and body, sends only
 * when the host and port pass their checks, and then respells the response's header block and
 * merges its cookies into requestCookies. HttpLimitsForTesting holds the one set of limits that
 * every call reads.
 */
#include "support/http.h"

#include <algorithm>
#include <string_view>

#include "support/charset.h"
#include "support/cookies.h"
#include "support/http_platform.h"

namespace lumirack {
namespace {

constexpr std::string_view kCrLf = "\r\n";

bool IsSecure(const Text& url) {
  return url.size() >= 5 && EqualsIgnoreAsciiCase(std::string_view(url).substr(0, 5), "https");
}

// Only a plain host name or address goes to the transport; anything else ("@",
// "?", spaces...) would be read as a different host than the one HostFromUrl gave.
bool IsPlainHost(const Text& host) {
  // Upper-case letters would fail here, but HostFromUrl has already lowered the host.
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
  });
}

// The request target exactly as PathFromUrl gave it, except that bytes which cannot stand in a
// request line (controls, space, DEL, bytes of 0x80 and above) go as %XX.
Text RequestTarget(const Text& path) {
  // For example, "/a b" becomes "/a%20b"; "%", "?" and "#" pass through, so escapes already in the
  // path stay as written.
  return PercentEscape(path, [](unsigned char b) { return b <= 0x20 || b >= 0x7F; });
}

}  // namespace

namespace http_platform {

// Skips leading spaces and tabs, takes one optional sign, then reads digits up to the first other
// byte; with no digits the result is 0.
int LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Capping at 2^31 on each step keeps long digit runs from overflowing: "99999999999" ends as
    // 2147483647, and "-99999999999" as 2147483648 negated, which is INT32_MIN.
    value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL << 31);
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace http_platform

Text HostFromUrl(const Text& url, bool keepPort) {
  Text t = LowerAscii(url);
  // The trailing "/" gives TextBetween an end for a bare host such as "example.com".
  if (t.empty() || t.back() != '/') t += '/';
  Text host;
  if (t.compare(0, 8, "https://") == 0) {
    host = TextBetween(t, "https://", "/");
  } else {
    if (FindText(t, "http://") == -1) t = "http://" + t;
    host = TextBetween(t, "http://", "/");
  }
  if (!keepPort) {
    const int colon = FindText(host, ":");
    // For example, "example.com:8080" has its colon at position 12, so the host is cut to 11
    // bytes: "example.com".
    if (colon != -1) host.resize(static_cast<std::size_t>(colon - 1));
  }
  return host;
}

int PortFromUrl(const Text& url) {
  const Text hostPort = HostFromUrl(url, true);
  const std::size_t colon = hostPort.rfind(':');  // ':' is never the second byte of a character
  if (colon != Text::npos)
    return http_platform::LeadingNumber(std::string_view(hostPort).substr(colon + 1));
  return IsSecure(url) ? 443 : 80;
}

Text PathFromUrl(const Text& url) {
  const Text host = HostFromUrl(url);
  // The host is looked for after the scheme, where HostFromUrl took it from: a host such as "h"
  // or "tp" also occurs inside "http://" itself.
  const Text lower = LowerAscii(url);
  int from = 1;
  if (lower.compare(0, 8, "https://") == 0) {
    from = 9;
  } else if (const int scheme = FindText(lower, "http://"); scheme != -1) {
    from = scheme + 7;
  }
  const int a = FindText(url, host, from, true);
  const int b = FindText(url, "/", a);
  if (b == -1) return "/";
  return url.substr(static_cast<std::size_t>(b - 1));
}

Text TextAfterFirstColon(const Text& text) {
  const int colon = FindText(text, ":");
  if (colon == -1) return {};
  // "a: b" has its colon at 2, and substr(2) gives " b", trimmed to "b".
  return TrimSpaces(text.substr(static_cast<std::size_t>(colon)));
}

Text AgentFromHeaders(const Text& extraHeaders) {
  if (FindText(extraHeaders, "User-Agent:", 1, true) == -1) return kDefaultUserAgent;
  const Text agent = TrimSpaces(TextBetween(extraHeaders, "User-Agent:", Text(kCrLf)));
  // An empty result falls back to the text after the header text's first colon; a lone
  // "User-Agent: X" line gives "X".
  return agent.empty() ? TextAfterFirstColon(extraHeaders) : agent;
}

void CompleteRequestHeaders(Text& headers, const Text& url, const Text& cookies) {
  auto addLine = [&headers](const Text& line) {
    headers.append(kCrLf);
    headers += line;
  };
  if (headers.empty()) {
    headers = "Accept: */*";
  } else if (FindText(headers, "Accept:") == -1) {
    addLine("Accept: */*");
  }
  if (FindText(headers, "Referer:") == -1) addLine("Referer: " + url);
  if (FindText(headers, "Accept-Language:") == -1) addLine("Accept-Language: zh-cn");
  if (FindText(headers, "Content-Type:") == -1) {
    addLine("Content-Type: application/x-www-form-urlencoded");
  }
  // The line is added even when the headers already hold a Cookie line.
  if (!cookies.empty()) addLine("Cookie: " + cookies);
}

Text ProxyForScheme(const Text& proxyList, const Text& scheme) {
  std::optional<Text> forAll;
  Text entry;
  // A label must be letters only; any other piece, such as "host:80", applies to every scheme.
  // Only the first such piece is kept.
  auto take = [&](const Text& piece) -> std::optional<Text> {
    if (piece.empty()) return std::nullopt;
    const std::size_t eq = piece.find('=');
    const bool labelled =
        eq != Text::npos && eq > 0 && std::all_of(piece.begin(), piece.begin() + eq, [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        });
    if (!labelled) {
      if (!forAll) forAll = piece;
      return std::nullopt;
    }
    if (EqualsIgnoreAsciiCase(std::string_view(piece).substr(0, eq), scheme)) {
      return piece.substr(eq + 1);
    }
    return std::nullopt;
  };
  // The extra space flushes the last entry. For example, "p1:8080;https=p2:443" gives "p2:443" for
  // "https" and "p1:8080" for "http".
  for (char c : proxyList + " ") {
    if (c == ' ' || c == ';' || c == '\t') {
      if (auto named = take(entry)) return *named;
      entry.clear();
    } else {
      entry += c;
    }
  }
  return forAll.value_or(Text{});
}

Text CollectCookies(const Text& headerText) {
  Text cookies;
  for (const Text& line : SplitText(headerText, Text(kCrLf))) {
    if (FindText(line, "Set-Cookie") == -1) continue;
    // "Set-Cookie: a=1; Path=/" gives "a=1"; a line without ";" keeps its whole value.
    const Text value = FindText(line, ";") != -1 ? TextBetween(line, "Set-Cookie:", ";")
                                                 : ReplaceAll(line, "Set-Cookie:", "", true);
    cookies += TrimSpaces(value);
    cookies += "; ";
  }
  // Removes the "; " left after the last item.
  if (!cookies.empty()) cookies.resize(cookies.size() - 2);
  return cookies;
}

ResponseHeaders ReadResponseHeaders(const std::optional<Text>& block) {
  ResponseHeaders out;
  // The block must fit the area with its terminating NUL; a NUL inside ends the text there.
  if (!block || block->size() + 1 > kHeaderAreaBytes) {
    out.returnedHeaders.assign(kHeaderAreaBytes, ' ');
    return out;
  }
  const Text text = block->substr(0, block->find('\0'));
  // The case-insensitive replace respells "set-cookie" and similar as "Set-Cookie", so that
  // CollectCookies' search matches every spelling.
  out.returnedHeaders = ReplaceAll(text, "Set-Cookie", "Set-Cookie", true);
  out.returnedCookies = CollectCookies(out.returnedHeaders);
  return out;
}

HttpLimits& HttpLimitsForTesting() {
  static HttpLimits limits;
  return limits;
}

Bytes HttpRequest(const Text& url, int method, const Text& formText, Text* requestCookies,
                  Text* returnedCookies, Text* extraHeaders, Text* returnedHeaders, bool noRedirect,
                  Bytes* formBytes, const Text& proxy, HttpOutcome* outcome) {
  HttpOutcome ownOutcome;
  HttpOutcome& told = outcome != nullptr ? *outcome : ownOutcome;
  // Set before anything else, so that each early return reports kOther.
  told = HttpOutcome{.failure = HttpFailure::kOther};
  // This return leaves every out-argument, requestCookies included, untouched.
  if (http_platform::Abandoned()) return {};
  if (method < 0 || method > 2) method = 0;
  const bool secure = IsSecure(url);
  Text ownHeaders;
  Text& headers = extraHeaders != nullptr ? *extraHeaders : ownHeaders;
  const Text agentAsked = AgentFromHeaders(headers);

  http_platform::Request request;
  // The agent goes into a header line of its own; it must not be able to end that line.
  request.agent = agentAsked.substr(0, agentAsked.find_first_of("\r\n"));
  // For plain http the proxy is labelled "http=", so ProxyForScheme gives it only to http hops;
  // for https it applies to every scheme.
  request.proxyList = proxy.empty() ? Text{} : secure ? proxy : "http=" + proxy;
  // Completes the caller's own extraHeaders when given, so the caller sees the text that was sent.
  CompleteRequestHeaders(headers, url, requestCookies != nullptr ? *requestCookies : Text{});
  Bytes ownForm;
  Bytes& form = formBytes != nullptr ? *formBytes : ownForm;
  if (method != 0 && form.empty()) form = BytesFromText(formText);

  request.secure = secure;
  request.host = HostFromUrl(url);
  request.port = PortFromUrl(url);
  // For "example.com:" PortFromUrl gives 0, so the scheme's default port is used.
  if (request.port == 0) request.port = secure ? 443 : 80;
  request.target = RequestTarget(PathFromUrl(url));
  request.verb = method == 1   ? http_platform::Verb::kPost
                 : method == 2 ? http_platform::Verb::kHead
                               : http_platform::Verb::kGet;
  request.withBody = method != 0;
  request.headers = headers;
  request.withCookies = requestCookies != nullptr;
  request.body = &form;
  request.noRedirect = noRedirect;

  http_platform::Response got;
  got.outcome.failure = HttpFailure::kOther;
  // When a check fails nothing is sent, and got keeps kOther with no header block, so the caller
  // receives 5000 spaces.
  if (IsPlainHost(request.host) && request.port > 0 && request.port <= 65535) {
    got = http_platform::Send(request);
  }
  told = got.outcome;
  ResponseHeaders read = ReadResponseHeaders(got.headerBlock);
  // The merge runs on failure too, with empty returned cookies.
  if (requestCookies != nullptr) MergeCookies(*requestCookies, read.returnedCookies);
  if (returnedHeaders != nullptr) *returnedHeaders = std::move(read.returnedHeaders);
  if (returnedCookies != nullptr) *returnedCookies = std::move(read.returnedCookies);
  return std::move(got.body);
}

}  // namespace lumirack
