/*
 * Tests two parts of the simulator's HTTP layer with no server or socket. One part turns a
 * ParsedRequest into the fields handlers read: path, decoded query, header lookup and cookies. The
 * other renders a response head with ResponseHead, given whether the connection closes and whether
 * the request was HEAD.
 */
#include "sim/http_message.h"

#include <gtest/gtest.h>

#include <string>

namespace lumirack::sim {
namespace {

TEST(HttpRequestFields, ReadsTheQueryHeadersAndCookiesAsHandlersNeedThem) {
  ParsedRequest parsed;
  parsed.method = "GET";
  // The target mixes a plain key, a percent-encoded value, a bare key, a broken escape, a '+' and
  // a repeated key. query keeps all six in order, leaves "%zz" as sent, turns '+' into a space and
  // gives the bare key an empty value.
  parsed.target =
      "/cgi-bin/quick_login?uin=10001&s_url=https%3A%2F%2Fa%2F&flag&bad=%zz&sp=a+b&uin=2";
  parsed.headers = {{"cookie", " uin=o1 ; skey=@k=v"},
                    {"Host", "h:1"},
                    {"Cookie", "RK=x;;junk"},
                    {"HOST", "other"}};
  const HttpRequest request = HttpRequest::From(parsed);
  EXPECT_EQ(request.path, "/cgi-bin/quick_login");
  const HeaderLines query = {{"uin", "10001"}, {"s_url", "https://a/"}, {"flag", ""},
                             {"bad", "%zz"},   {"sp", "a b"},           {"uin", "2"}};
  EXPECT_EQ(request.query, query);
  // Param gives the first "uin" of the two, and an empty string for an absent key.
  EXPECT_EQ(request.Param("uin"), "10001");
  EXPECT_EQ(request.Param("none"), "");
  // Header lookup ignores case and yields "h:1", not the later "other".
  EXPECT_EQ(request.Header("host"), "h:1");
  // Cookies come from both cookie headers in order, trimmed. Each piece splits at its first '=',
  // so "@k=v" stays whole, while the empty piece and "junk", which has no '=', are dropped.
  const HeaderLines cookies = {{"uin", "o1"}, {"skey", "@k=v"}, {"RK", "x"}};
  EXPECT_EQ(request.Cookies(), cookies);
}

TEST(HttpResponseHead, SortsTheLinesAndSaysHowTheConnectionGoesOn) {
  struct Case {
    const char* name;
    bool closing;
    bool head;
    bool streamed;
    std::string expected;
  };
  // Lines sort by name ignoring case, and same-named lines keep the order set ("Set-Cookie: b=2"
  // before "set-cookie: a=1"). Keep-Alive appears only when the connection stays open, Connection:
  // close only when it closes, and Accept-Ranges only for HEAD.
  const Case cases[] = {
      {"kept alive", false, false, false,
       "HTTP/1.1 302 Found\r\nContent-Length: 5\r\nContent-Type: text/html\r\n"
       "Keep-Alive: timeout=120, max=100000\r\nLocation: /\r\nSet-Cookie: b=2\r\n"
       "set-cookie: a=1\r\nX-Z: z\r\n\r\n"},
      {"closing", true, false, false,
       "HTTP/1.1 302 Found\r\nConnection: close\r\nContent-Length: 5\r\n"
       "Content-Type: text/html\r\nLocation: /\r\nSet-Cookie: b=2\r\nset-cookie: a=1\r\n"
       "X-Z: z\r\n\r\n"},
      {"head", true, true, false,
       "HTTP/1.1 302 Found\r\nAccept-Ranges: bytes\r\nConnection: close\r\nContent-Length: 5\r\n"
       "Content-Type: text/html\r\nLocation: /\r\nSet-Cookie: b=2\r\nset-cookie: a=1\r\n"
       "X-Z: z\r\n\r\n"},
      {"streamed: the announced length", true, false, true,
       "HTTP/1.1 302 Found\r\nConnection: close\r\nContent-Length: 123456789012\r\n"
       "Content-Type: text/html\r\nLocation: /\r\nSet-Cookie: b=2\r\nset-cookie: a=1\r\n"
       "X-Z: z\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResponse response;
    response.status = 302;
    response.SetHeader("X-Z", "z");
    response.SetHeader("Set-Cookie", "b=2");
    response.SetHeader("Location", "/");
    response.SetHeader("set-cookie", "a=1");
    if (c.streamed) {
      // A streamed body announces its declared size (here 123456789012) as Content-Length. Only
      // that length matters to the head.
      response.SetStream(123456789012ull, "text/html",
                         [](std::uint64_t, std::uint64_t, std::string&) { return false; });
    } else {
      response.SetContent("Moved", "text/html");
    }
    EXPECT_EQ(ResponseHead(response, c.closing, c.head), c.expected);
  }
}

}  // namespace
}  // namespace lumirack::sim
