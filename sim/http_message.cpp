#include "sim/http_message.h"

#include <algorithm>
#include <cctype>

namespace lumirack::sim {
namespace {

// Value of one hex digit in either case, or -1 for anything else, which PercentDecode takes as a
// broken escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strips only spaces and tabs from both ends; other whitespace stays.
std::string TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // Each byte is cast to unsigned char first, so bytes above 0x7F never reach tolower as negative
  // values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The first match wins, so a later line with the same name is never returned; no match gives an
// empty string, the same as a present but empty value.
std::string FirstOf(const HeaderLines& lines, std::string_view name, bool ignoreCase) {
  for (const auto& [key, value] : lines) {
    if (ignoreCase ? EqualsNoCase(key, name) : key == name) return value;
  }
  return {};
}

}  // namespace

HttpRequest HttpRequest::From(const ParsedRequest& parsed) {
  HttpRequest request;
  request.method = parsed.method;
  request.target = parsed.target;
  // Without '?', find gives npos and substr keeps the whole target as the path. For "/a?b=1" the
  // path is "/a" and the query holds ("b", "1").
  const std::size_t question = parsed.target.find('?');
  request.path = parsed.target.substr(0, question);
  if (question != std::string::npos) {
    request.query = ParseQuery(std::string_view(parsed.target).substr(question + 1));
  }
  request.headers = parsed.headers;
  request.body = parsed.body;
  request.raw = parsed.raw;
  return request;
}

std::string HttpRequest::Header(std::string_view name) const {
  return FirstOf(headers, name, true);
}

std::string HttpRequest::Param(std::string_view name) const { return FirstOf(query, name, false); }

HeaderLines HttpRequest::Cookies() const {
  HeaderLines cookies;
  for (const auto& [name, value] : headers) {
    if (!EqualsNoCase(name, "Cookie")) continue;
    std::string_view line = value;
    while (!line.empty()) {
      // When no ';' is left, find gives npos, and the min makes the last item run to the end of
      // the line.
      const std::size_t semi = std::min(line.find(';'), line.size());
      const std::string item = TrimSpaces(line.substr(0, semi));
      const std::size_t eq = item.find('=');
      // An item with no '=' is dropped: "a=1; flag; b=2" gives (a, 1) and (b, 2).
      if (eq != std::string::npos) {
        cookies.emplace_back(TrimSpaces(item.substr(0, eq)), TrimSpaces(item.substr(eq + 1)));
      }
      // Steps past the ';', or to the end when there was none, so the loop ends after the last
      // item.
      line.remove_prefix(std::min(semi + 1, line.size()));
    }
  }
  return cookies;
}

void HttpResponse::SetHeader(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
}

std::string HttpResponse::Header(std::string_view name) const {
  return FirstOf(headers, name, true);
}

void HttpResponse::RemoveHeaders(std::string_view name) {
  std::erase_if(headers, [name](const auto& line) { return EqualsNoCase(line.first, name); });
}

// Replaces any earlier body or stream and leaves exactly one Content-Type line; SetStream does the
// same the other way round.
void HttpResponse::SetContent(std::string content, std::string contentType) {
  body = std::move(content);
  stream = nullptr;
  streamLength = 0;
  RemoveHeaders("Content-Type");
  SetHeader("Content-Type", std::move(contentType));
}

void HttpResponse::SetStream(std::uint64_t length, std::string contentType, BodySource source) {
  body.clear();
  stream = std::move(source);
  streamLength = length;
  RemoveHeaders("Content-Type");
  SetHeader("Content-Type", std::move(contentType));
}

const char* ReasonPhrase(int status) {
  // Built once, on the first call; statuses missing from the table fall back to "Unknown".
  static const std::map<int, const char*> kReasons = {
      {100, "Continue"},
      {200, "OK"},
      {201, "Created"},
      {204, "No Content"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {413, "Payload Too Large"},
      {431, "Request Header Fields Too Large"},
      {500, "Internal Server Error"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
  };
  const auto it = kReasons.find(status);
  return it == kReasons.end() ? "Unknown" : it->second;
}

std::string ResponseHead(const HttpResponse& response, bool closing, bool headRequest) {
  HeaderLines lines = response.headers;
  // The length is announced even when headRequest is set; leaving the body out is up to the
  // caller.
  const std::uint64_t length = response.stream ? response.streamLength : response.body.size();
  lines.emplace_back("Content-Length", std::to_string(length));
  if (closing) {
    lines.emplace_back("Connection", "close");
  } else {
    lines.emplace_back("Keep-Alive", "timeout=120, max=100000");
  }
  if (headRequest) lines.emplace_back("Accept-Ranges", "bytes");
  // Sorting by lowercased name mixes the added lines in among the handler's own, and stable_sort
  // keeps lines of one name in the order they were added. Lower runs on both names at every
  // comparison.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return Lower(a.first) < Lower(b.first); });
  std::string head =
      "HTTP/1.1 " + std::to_string(response.status) + " " + ReasonPhrase(response.status) + "\r\n";
  for (const auto& [name, value] : lines) head += name + ": " + value + "\r\n";
  head += "\r\n";
  return head;
}

bool PercentDecode(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // An escape needs two characters after '%': a "%4" at the end or a "%G1" fails the whole
      // decode and leaves out partly filled.
      if (i + 2 >= text.size()) return false;
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return false;
      // "%41" gives hi 4 and lo 1, so byte 65 ('A'); i then skips the two digits.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return true;
}

std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body) {
  std::map<std::string, std::string> fields;
  // An empty body is an empty form, not an error.
  if (body.empty()) return fields;
  std::size_t start = 0;
  // The loop runs while start is at most the size, so a trailing '&' yields an empty last piece.
  // That piece has no '=', so "a=1&" gives nullopt.
  while (start <= body.size()) {
    const std::size_t end = std::min(body.find('&', start), body.size());
    const std::string_view piece = body.substr(start, end - start);
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string key;
    std::string value;
    if (!PercentDecode(piece.substr(0, eq), key) || !PercentDecode(piece.substr(eq + 1), value)) {
      return std::nullopt;
    }
    // emplace does not overwrite, so for a repeated key the first value stays.
    fields.emplace(std::move(key), std::move(value));
    start = end + 1;
  }
  return fields;
}

HeaderLines ParseQuery(std::string_view query) {
  HeaderLines pairs;
  const auto decode = [](std::string_view text) {
    std::string out;
    // A piece that fails strict decoding is kept raw as a whole: "x+%2" stays "x+%2", and its '+'
    // is not turned into a space.
    return PercentDecode(text, out) ? out : std::string(text);
  };
  std::size_t start = 0;
  while (start < query.size()) {
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string_view piece = query.substr(start, end - start);
    // Empty pieces from "&&" or a leading '&' are skipped; after a trailing '&', start passes the
    // size and the loop ends.
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos) {
        pairs.emplace_back(decode(piece), std::string());
      } else {
        pairs.emplace_back(decode(piece.substr(0, eq)), decode(piece.substr(eq + 1)));
      }
    }
    start = end + 1;
  }
  return pairs;
}

}  // namespace lumirack::sim
