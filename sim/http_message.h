#pragma once

// The stand-in's own request and reply: what its handlers read and write, and the reply's wire
// form. The front (raw_front.h) cuts requests out of the connection, hands them to the handlers
// and sends what they answer, so no HTTP library stands between the wire and the handlers.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/request_parser.h"

namespace lumirack::sim {

using HeaderLines = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string target;   // path and query, as sent
  std::string path;     // the target up to "?"
  HeaderLines query;    // the query's key=value pairs, decoded, in order
  HeaderLines headers;  // in the order received
  std::string body;     // the payload (for a chunked request, its chunks joined)
  std::string raw;      // the bytes of the request head and body, as they came

  static HttpRequest From(const ParsedRequest& parsed);

  // The first header of that name (ASCII case ignored), or "".
  std::string Header(std::string_view name) const;
  // The first query parameter of that name, or "".
  std::string Param(std::string_view name) const;
  // Every name=value of every Cookie line, in order, spaces around each trimmed.
  HeaderLines Cookies() const;
};

// Gives the bytes of a streamed body from `offset` on (at most `length`), appended to `out`;
// false ends the connection there, after what it appended.
using BodySource =
    std::function<bool(std::uint64_t offset, std::uint64_t length, std::string& out)>;

struct HttpResponse {
  int status = 200;
  HeaderLines headers;  // in the order set
  std::string body;
  // A body made piece by piece instead of `body`: `streamLength` bytes announced.
  BodySource stream;
  std::uint64_t streamLength = 0;

  void SetHeader(std::string name, std::string value);
  // The first header of that name (ASCII case ignored), or "".
  std::string Header(std::string_view name) const;
  void RemoveHeaders(std::string_view name);
  void SetContent(std::string content, std::string contentType);
  void SetStream(std::uint64_t length, std::string contentType, BodySource source);
};

// The status line's reason for a status; "Unknown" for one without.
const char* ReasonPhrase(int status);

// The reply's head: the status line, its headers sorted by name with ASCII case ignored (the
// lines of one name in the order set), Content-Length (the body's, or the stream's), then
// "Connection: close" when the connection ends after it or "Keep-Alive" otherwise, and
// "Accept-Ranges: bytes" for a HEAD request.
std::string ResponseHead(const HttpResponse& response, bool closing, bool headRequest);

// Form and query decoding: "+" is a space, "%XX" a byte; false on a broken escape.
bool PercentDecode(std::string_view text, std::string& out);

// key=value pairs joined by "&", decoded; the first of a repeated key counts. Nothing on a broken
// escape or a piece without "=".
std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body);

// The query of a target, leniently: a piece without "=" is a key with an empty value, and a
// broken escape stands as it came.
HeaderLines ParseQuery(std::string_view query);

}  // namespace lumirack::sim
