#pragma once

// The transport behind HttpRequest: libcurl on Linux (http_curl.cpp), WinInet on Windows
// (http_wininet.cpp). The portable rules of http.cpp work out the request; the transport sends
// it, follows redirects under the rules below, and keeps the time, size and abandon limits.

#include <optional>
#include <string_view>

#include "support/http.h"

namespace lumirack::http_platform {

enum class Verb { kGet, kPost, kHead };

// One call as the portable rules prepared it.
struct Request {
  bool secure = false;
  Text host;      // lower case, a plain name or address
  long port = 0;  // 1 to 65535
  Text target;    // the request target, bytes that may stand in a request line
  Verb verb = Verb::kGet;
  bool withBody = false;     // POST and HEAD send the form, GET nothing
  Text agent;                // one line
  Text headers;              // the completed header text, lines joined by CR LF
  bool withCookies = false;  // the caller gave its cookie text
  const Bytes* body = nullptr;
  Text proxyList;  // empty for a direct connection
  bool noRedirect = false;
};

// What came back. Redirects are followed within HttpLimits' count: 307 and 308 repeat the
// request, the others fetch the new address (HEAD stays HEAD); an http address may lead to https
// but never back; the Cookie line goes only to the host and port first addressed; a POST led to
// another host or port fails as kRedirectedAway.
struct Response {
  Bytes body;                       // empty unless the call succeeded
  std::optional<Text> headerBlock;  // of the final response, when one was received whole
  HttpOutcome outcome;
};

Response Send(const Request& request);

// Whether AbandonWebCalls(true) is in force.
bool Abandoned();

// The number at the start of a text: leading blanks and a sign allowed, 0 without digits, and
// clamped rather than overflowing.
int LeadingNumber(std::string_view text);

}  // namespace lumirack::http_platform
