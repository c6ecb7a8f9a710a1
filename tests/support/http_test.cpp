/*
 * Tests the HTTP support layer in two groups. The first covers pure helpers that split a URL into
 * host, port and path, complete the caller's header text, pick a proxy for each scheme, and copy a
 * response header block into a fixed-size area while collecting its cookies. The second sends
 * HttpRequest over the wire to sim::SimServer and checks the exact request bytes, cookie merging,
 * redirect rules, abandoning calls, size and time limits, and the outcome reported for each
 * failure. HttpLimitsForTesting is shared state that tests assign before calling. OneShotServer
 * sends raw replies for cases the sim server cannot produce.
 */
#include "support/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "common/refused_port.h"
#include "sim/sim_server.h"
#include "testsupport/support_seams.h"

namespace lumirack {
namespace {

using namespace std::string_literals;

// --- Taking a URL apart -------------------------------------------------------------------------

struct UrlCase {
  // Also used as the instance name by the generator lambda, so it must be a valid and unique gtest
  // name.
  const char* name;
  Text url;
  Text host;
  // HostFromUrl(url, true) keeps the ":port" text exactly as written, even when it holds no digits
  // ("a.b:x") or holds a blank and a sign.
  Text hostWithPort;
  // 80 or 443 by scheme when the URL gives no port; 0 when the port text holds no digits; " +81"
  // reads as 81.
  int port;
  // "/" when the URL has no path; the path keeps its case although the host is lowercased.
  Text path;
};

class UrlParts : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlParts, GiveHostPortAndPath) {
  const UrlCase& c = GetParam();
  EXPECT_EQ(HostFromUrl(c.url), c.host);
  EXPECT_EQ(HostFromUrl(c.url, true), c.hostWithPort);
  EXPECT_EQ(PortFromUrl(c.url), c.port);
  EXPECT_EQ(PathFromUrl(c.url), c.path);
}

// The last argument names each instance after UrlCase::name.
INSTANTIATE_TEST_SUITE_P(
    Http, UrlParts,
    ::testing::Values(
        UrlCase{"ProgramFetch", "http://qun.qq.com/cgi-bin/sys_msg/getmsg?ver=5521&filter=2",
                "qun.qq.com", "qun.qq.com", 80, "/cgi-bin/sys_msg/getmsg?ver=5521&filter=2"},
        UrlCase{"SecureWithCapitals", "https://WWW.Example.COM/P?q=1", "www.example.com",
                "www.example.com", 443, "/P?q=1"},
        UrlCase{"SchemeInCapitals", "HTTPS://A.b", "a.b", "a.b", 443, "/"},
        UrlCase{"WithPort", "http://Qun.qq.com:8080/a/B?x=1", "qun.qq.com", "qun.qq.com:8080", 8080,
                "/a/B?x=1"},
        UrlCase{"SecureWithPort", "https://h.example:8443/x", "h.example", "h.example:8443", 8443,
                "/x"},
        UrlCase{"NoScheme", "qun.qq.com/cgi-bin/X", "qun.qq.com", "qun.qq.com", 80, "/cgi-bin/X"},
        UrlCase{"NoSchemeNoPathWithPort", "127.0.0.1:81", "127.0.0.1", "127.0.0.1:81", 81, "/"},
        UrlCase{"NoPath", "http://qun.qq.com", "qun.qq.com", "qun.qq.com", 80, "/"},
        UrlCase{"PortWithoutDigits", "http://a.b:x/", "a.b", "a.b:x", 0, "/"},
        UrlCase{"PortWithBlankAndSign", "http://a.b: +81/p", "a.b", "a.b: +81", 81, "/p"},
        // The host "h" also occurs in the scheme; the path must still start after the host.
        UrlCase{"HostInsideScheme", "http://h/x/Y", "h", "h", 80, "/x/Y"},
        UrlCase{"HostNamedHttp", "http://http:8000/a", "http", "http:8000", 8000, "/a"}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

struct ColonCase {
  const char* name;
  Text text;
  Text after;
};

// Only ASCII spaces and the double-byte A1A1 are trimmed from both ends; tabs and CR LF stay,
// later colons stay, and text without a colon gives "".
TEST(Http, TextAfterFirstColonTrimsOnlySpaces) {
  const ColonCase cases[] = {
      {"Plain", "User-Agent:  Bot/1  ", "Bot/1"},
      {"NoColon", "User-Agent Bot", ""},
      {"SecondColonKept", "a: b:c ", "b:c"},
      {"IdeographicSpace", "a:\xA1\xA1x\xA1\xA1", "x"},
      {"TabAndLineBreakStay", "a:\tx\r\n", "\tx\r\n"},
  };
  for (const ColonCase& c : cases) EXPECT_EQ(TextAfterFirstColon(c.text), c.after) << c.name;
}

// --- The request the program builds -------------------------------------------------------------

TEST(Http, AgentComesFromTheHeaderTextOrTheDefault) {
  // after holds the expected agent; the default is used when the text names none.
  const ColonCase cases[] = {
      {"NoAgentLine", "Referer: r", kDefaultUserAgent},
      {"Empty", "", kDefaultUserAgent},
      {"OwnLine", "Referer: r\r\nUser-Agent:  Bot/2 \r\nX: y", "Bot/2"},
      {"SingleLineWithoutCrLf", "User-Agent: X", "X"},
      // Found without regard to case, but cut out with the exact-case search, which fails:
      // the agent is then everything after the first colon of the whole text.
      {"LowerCaseLine", "Referer: r\r\nuser-agent: Bot/2", "r\r\nuser-agent: Bot/2"},
  };
  for (const ColonCase& c : cases) EXPECT_EQ(AgentFromHeaders(c.text), c.after) << c.name;
}

struct HeaderCase {
  const char* name;
  Text given;
  Text cookies;
  Text completed;
};

// Completion appends, in this order, only the lines whose names are not found by an exact-case
// substring search: Accept, Referer with the URL, Accept-Language and Content-Type. A Cookie line
// is added last whenever cookies is non-empty.
TEST(Http, CompletesTheHeaderText) {
  const Text url = "http://qun.qq.com/cgi-bin/x?a=1";
  const Text defaults =
      "Referer: http://qun.qq.com/cgi-bin/x?a=1\r\nAccept-Language: zh-cn\r\n"
      "Content-Type: application/x-www-form-urlencoded";
  // An empty text gets no leading CRLF, while "X: 1\r\n" gets another CRLF and so ends up with an
  // empty line inside it.
  const HeaderCase cases[] = {
      {"EmptyGivesExactlyFourLines", "", "", "Accept: */*\r\n" + defaults},
      {"CookieLineLast", "", "a=1; b=2", "Accept: */*\r\n" + defaults + "\r\nCookie: a=1; b=2"},
      {"OwnRefererKept", "Referer: mine", "",
       "Referer: mine\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
       "Content-Type: application/x-www-form-urlencoded"},
      {"OwnAcceptAndType", "Accept: text/html\r\nContent-Type: text/plain", "",
       "Accept: text/html\r\nContent-Type: text/plain\r\nReferer: " + url +
           "\r\nAccept-Language: zh-cn"},
      // Additions go at the very end, whatever the text ends with.
      {"TrailingCrLfKept", "X: 1\r\n", "", "X: 1\r\n\r\nAccept: */*\r\n" + defaults},
      // The searches are exact-case substring searches.
      {"LowerCaseNamesDoNotCount", "accept: a\r\nreferer: b", "",
       "accept: a\r\nreferer: b\r\nAccept: */*\r\n" + defaults},
      {"CookieLineAddedEvenWhenPresent", "Cookie: old", "n=1",
       "Cookie: old\r\nAccept: */*\r\n" + defaults + "\r\nCookie: n=1"},
  };
  for (const HeaderCase& c : cases) {
    Text headers = c.given;
    // The header text is completed in place.
    CompleteRequestHeaders(headers, url, c.cookies);
    EXPECT_EQ(headers, c.completed) << c.name;
  }
}

struct ProxyCase {
  const char* name;
  Text list;
  Text scheme;
  Text proxy;
};

// Entries are separated by blanks or semicolons. A "scheme=" label matches without regard to case
// and beats an unlabeled entry, which applies to every scheme. An empty result means connect
// directly.
TEST(Http, ProxyListNamesAProxyPerScheme) {
  const ProxyCase cases[] = {
      {"Direct", "", "http", ""},
      {"ForHttpOnly", "http=10.0.0.1:3128", "http", "10.0.0.1:3128"},
      {"HttpEntryNotForHttps", "http=10.0.0.1:3128", "https", ""},
      {"PlainNameForEveryScheme", "10.0.0.1:3128", "https", "10.0.0.1:3128"},
      {"SchemeEntryBeatsPlainName", "p:1 https=s:2", "https", "s:2"},
      {"SemicolonSeparated", "http=a:1;https=b:2", "https", "b:2"},
      {"LabelInCapitals", "HTTPS=b:2", "https", "b:2"},
  };
  for (const ProxyCase& c : cases) EXPECT_EQ(ProxyForScheme(c.list, c.scheme), c.proxy) << c.name;
}

// --- The response's header block ----------------------------------------------------------------

struct BlockCase {
  const char* name;
  Text block;
  Text cookies;
};

// Set-Cookie is matched without regard to case; each value is cut at its first ';', trimmed of
// spaces, and joined to the others with "; " in block order.
TEST(Http, CollectsTheCookiesOfTheHeaderBlock) {
  const Text status = "HTTP/1.1 200 OK\r\n";
  const BlockCase cases[] = {
      {"None", status + "Content-Length: 0\r\n\r\n", ""},
      {"AttributesDropped", status + "Set-Cookie: a=1; Path=/; HttpOnly\r\n\r\n", "a=1"},
      {"InOrder", status + "Set-Cookie: a=1; Path=/\r\nX: y\r\nSet-Cookie: b=2; Path=/\r\n\r\n",
       "a=1; b=2"},
      {"LowerCaseName", status + "set-cookie: a=1; path=/\r\n\r\n", "a=1"},
      {"MixedCaseName", status + "SET-COOKIE: a=1\r\n\r\n", "a=1"},
      {"WithoutSemicolon", status + "Set-Cookie:   skey=@x y  \r\n\r\n", "skey=@x y"},
      {"Deleted", status + "Set-Cookie: a=deleted; expires=Thu, 01 Jan 1970\r\n\r\n", "a=deleted"},
      // Only lines that name the header exactly take part; the value needs "Set-Cookie:".
      {"NameWithoutColon", status + "Set-Cookie2 a=1; x\r\n\r\n", ""},
  };
  for (const BlockCase& c : cases) {
    const ResponseHeaders got = ReadResponseHeaders(c.block);
    EXPECT_EQ(got.returnedCookies, c.cookies) << c.name;
    // When the block fits, returnedHeaders has exactly the block's length.
    EXPECT_EQ(got.returnedHeaders.size(), c.block.size()) << c.name;
  }
}

// Every case form of "set-cookie", even inside a value, is rewritten to "Set-Cookie", which has
// the same length.
TEST(Http, HeaderBlockSpellsSetCookieOneWay) {
  const ResponseHeaders got =
      ReadResponseHeaders(Text("HTTP/1.1 200 OK\r\nset-COOKIE: a=1\r\nX: no-set-cookie\r\n\r\n"));
  EXPECT_EQ(got.returnedHeaders, "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nX: no-Set-Cookie\r\n\r\n");
}

// The block plus its terminator must fit the area: kHeaderAreaBytes - 1 bytes fit,
// kHeaderAreaBytes do not. A block that does not fit gives an area of spaces and no cookies.
TEST(Http, HeaderBlockMustFitTheAreaWithItsTerminator) {
  const Text head = "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nX: ";
  const Text tail = "\r\n\r\n";
  const Text spaces(kHeaderAreaBytes, ' ');
  // Builds a block of exactly size bytes by padding the X value with 'v'; size must exceed the
  // lengths of head and tail.
  const auto blockOf = [&](std::size_t size) {
    return head + Text(size - head.size() - tail.size(), 'v') + tail;
  };

  const ResponseHeaders fits = ReadResponseHeaders(blockOf(kHeaderAreaBytes - 1));
  EXPECT_EQ(fits.returnedHeaders, blockOf(kHeaderAreaBytes - 1));
  EXPECT_EQ(fits.returnedCookies, "a=1");

  for (const std::size_t size : {kHeaderAreaBytes, kHeaderAreaBytes + 1, 3 * kHeaderAreaBytes}) {
    const ResponseHeaders over = ReadResponseHeaders(blockOf(size));
    EXPECT_EQ(over.returnedHeaders, spaces) << size;
    EXPECT_EQ(over.returnedCookies, "") << size;
  }

  // A missing block is treated like one that is too large.
  const ResponseHeaders none = ReadResponseHeaders(std::nullopt);
  EXPECT_EQ(none.returnedHeaders, spaces);
  EXPECT_EQ(none.returnedCookies, "");
}

TEST(Http, HeaderBlockEndsAtANul) {
  // The s suffix keeps the embedded NUL, and the block is cut there, so b=2 is never seen.
  const ResponseHeaders got =
      ReadResponseHeaders("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\0Set-Cookie: b=2\r\n\r\n"s);
  EXPECT_EQ(got.returnedHeaders, "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n");
  EXPECT_EQ(got.returnedCookies, "a=1");
}

// --- On the wire, against the stand-in service ---------------------------------------------------

Text Str(const Bytes& bytes) { return Text(bytes.begin(), bytes.end()); }

class HttpWire : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port; BaseUrl and HostPort then carry it.
    ASSERT_TRUE(sim_.Start(0)) << sim_.LastError();
    base_ = sim_.BaseUrl();
    HttpLimitsForTesting().totalTimeoutMs = 10000;  // a fault here never freezes the suite
  }

  // The request line, Host and User-Agent of a request to this server.
  Text Head(const Text& requestLine, const Text& agentLine) const {
    // Host is the sim server's host:port with no scheme; agentLine is empty when the caller's
    // header text supplies the only agent line.
    return requestLine + " HTTP/1.1\r\nHost: " + sim_.HostPort() + "\r\n" + agentLine;
  }
  // The raw bytes of the last recorded request, or empty when none was recorded.
  Text Raw() const {
    const auto requests = sim_.Requests();
    return requests.empty() ? Text{} : requests.back().raw;
  }

  // Declared before sim_, so it is constructed before the server starts and destroyed after it
  // stops.
  testing::SupportSeams seams_;
  sim::SimServer sim_;
  Text base_;
};

// The agent line on the wire when the caller's text names no agent.
const Text kAgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n";
// The two lines completion adds after Referer, each ending in CRLF as on the wire.
const Text kDefaultLines =
    "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n";

TEST_F(HttpWire, SendsTheProgramsFetchByteForByte) {
  const Text url = base_ + "/cgi-bin/sys_msg/getmsg?ver=5521&filter=2";
  Text cookies = "uin=o10001; skey=@aBc";
  // Method 0 sends GET; the Cookie line comes after the completed lines, and there is no
  // Content-Length.
  HttpRequest(url, 0, {}, &cookies);
  EXPECT_EQ(Raw(), Head("GET /cgi-bin/sys_msg/getmsg?ver=5521&filter=2", kAgentLine) +
                       "Accept: */*\r\nReferer: " + url + "\r\n" + kDefaultLines +
                       "Cookie: uin=o10001; skey=@aBc\r\n\r\n");
}

TEST_F(HttpWire, SendsTheProgramsDecisionByteForByte) {
  const Text url = base_ + "/cgi-bin/sys_msg/set_msgstate";
  const Text form = "seq=1&t=1&gc=2&cmd=1&uin=3&ver=false&msg=%E6%88%91&bkn=5";
  Text cookies = "uin=o10001; skey=@aBc";
  // Method 1 sends POST: Content-Length follows the Cookie line, and the form follows the blank
  // line.
  HttpRequest(url, 1, form, &cookies);
  EXPECT_EQ(Raw(), Head("POST /cgi-bin/sys_msg/set_msgstate", kAgentLine) +
                       "Accept: */*\r\nReferer: " + url + "\r\n" + kDefaultLines +
                       "Cookie: uin=o10001; skey=@aBc\r\nContent-Length: " +
                       DecimalText(static_cast<long long>(form.size())) + "\r\n\r\n" + form);
}

TEST_F(HttpWire, MethodChoosesTheVerbAndTheBody) {
  struct Case {
    int method;
    Text requestStart;
  };
  // Only 1 (POST) and 2 (HEAD) differ; 0, 3 and -1 all send GET.
  const Case cases[] = {
      {0, "GET /sim/echo?Q=a HTTP/1.1\r\n"},  {3, "GET /sim/echo?Q=a HTTP/1.1\r\n"},
      {-1, "GET /sim/echo?Q=a HTTP/1.1\r\n"}, {1, "POST /sim/echo?Q=a HTTP/1.1\r\n"},
      {2, "HEAD /sim/echo?Q=a HTTP/1.1\r\n"},
  };
  for (const Case& c : cases) {
    Bytes formBytes;
    // Arguments by position: url, method, form, cookies, returnedCookies, header text,
    // returnedHeaders, no-follow flag, formBytes, then proxy list and outcome.
    HttpRequest(base_ + "/sim/echo?Q=a", c.method, "x=1", nullptr, nullptr, nullptr, nullptr, false,
                &formBytes);
    const Text raw = Raw();
    EXPECT_EQ(raw.substr(0, c.requestStart.size()), c.requestStart) << c.method;
    const bool post = c.method == 1;
    EXPECT_EQ(raw.ends_with("\r\n\r\nx=1"), post) << c.method;
    EXPECT_EQ(raw.find("Content-Length:") != Text::npos, post) << c.method;
    // The body bytes are handed back for every method but GET.
    EXPECT_EQ(Str(formBytes), c.method == 1 || c.method == 2 ? "x=1" : "") << c.method;
  }
}

// Non-empty formBytes are sent instead of the form text, embedded NUL included.
TEST_F(HttpWire, FormBytesWinOverFormText) {
  Bytes formBytes = {'b', '=', 0, '1'};
  HttpRequest(base_ + "/sim/echo", 1, "a=1", nullptr, nullptr, nullptr, nullptr, false, &formBytes);
  // 25 bytes = "Content-Length: 4" (17) + CRLF CRLF (4) + the 4 body bytes; the explicit length
  // keeps the NUL.
  EXPECT_TRUE(
      Raw().ends_with(std::string("Content-Length: 4\r\n\r\nb=\0"
                                  "1",
                                  25)));
}

TEST_F(HttpWire, CarriesTheCallersHeaderTextAsCompleted) {
  struct Case {
    const char* name;
    int method;
    Text extra;
    Text agentLine;  // what precedes the header text
    Text lines;      // the header text as sent
  };
  const Text url = base_ + "/sim/echo";
  const Case cases[] = {
      {"OwnReferer", 0, "Referer: http://elsewhere/", kAgentLine,
       "Referer: http://elsewhere/\r\nAccept: */*\r\n" + kDefaultLines},
      {"OwnAgent", 0, "User-Agent: Bot/1\r\nX-A: 1", "",
       "User-Agent: Bot/1\r\nX-A: 1\r\nAccept: */*\r\nReferer: " + url + "\r\n" + kDefaultLines},
      // The agent found is the text after the first colon, not the default; the caller's own
      // line is the only agent line on the wire.
      {"LowerCaseAgent", 0, "X-A: 1\r\nuser-agent: Bot/2", "",
       "X-A: 1\r\nuser-agent: Bot/2\r\nAccept: */*\r\nReferer: " + url + "\r\n" + kDefaultLines},
      // Empty lines never reach the wire, where they would end the head.
      {"TrailingCrLf", 0, "X-A: 1\r\n", kAgentLine,
       "X-A: 1\r\nAccept: */*\r\nReferer: " + url + "\r\n" + kDefaultLines},
      // The substring searches find these names inside others, so no Accept or Content-Type line
      // is added, and the client adds none of its own either.
      {"PostWithLookalikeNames", 1, "X-Accept: a\r\nX-Content-Type: b", kAgentLine,
       "X-Accept: a\r\nX-Content-Type: b\r\nReferer: " + url +
           "\r\nAccept-Language: zh-cn\r\nContent-Length: 0\r\n"},
  };
  for (const Case& c : cases) {
    Text extra = c.extra;
    // The header text is passed by pointer and completed in place; the completed text is what goes
    // on the wire.
    HttpRequest(url, c.method, {}, nullptr, nullptr, &extra);
    EXPECT_EQ(Raw(), Head(c.method == 1 ? "POST /sim/echo" : "GET /sim/echo", c.agentLine) +
                         c.lines + "\r\n")
        << c.name;
    Text completed = c.extra;
    CompleteRequestHeaders(completed, url, {});
    // The text handed back equals what CompleteRequestHeaders makes of the same input.
    EXPECT_EQ(extra, completed) << c.name;
  }
}

TEST_F(HttpWire, UrlCannotBendTheRequestLine) {
  // "x@127.0.0.1" is the host HostFromUrl gives; libcurl would read a user name and contact
  // 127.0.0.1 instead, so nothing is sent at all.
  HttpRequest("http://x@" + sim_.HostPort() + "/sim/echo");
  // No request reaches the sim server.
  EXPECT_TRUE(sim_.Requests().empty());

  // Bytes that cannot stand in a request line go as %XX; the rest is kept as written.
  HttpRequest(base_ + "/sim/echo?Q=a b\xB0\xA1\r\n");
  // Blank, high bytes, CR and LF become uppercase %XX, while '?' and '=' stay as written.
  EXPECT_TRUE(Raw().starts_with("GET /sim/echo?Q=a%20b%B0%A1%0D%0A HTTP/1.1\r\n")) << Raw();
}

TEST_F(HttpWire, LineBreakInsideACookieCannotAddAHeaderLine) {
  Text cookies = "a=1\rX-Injected: 1";
  HttpRequest(base_ + "/sim/echo", 0, {}, &cookies);
  // The CR inside the cookie text is sent as a space, so the Cookie line stays one line.
  EXPECT_NE(Raw().find("\r\nCookie: a=1 X-Injected: 1\r\n"), Text::npos) << Raw();
}

TEST_F(HttpWire, CollectsAndMergesTheCookiesTheReplySets) {
  // Lines are added to echo replies in order; one of them has a lowercase name.
  sim_.SetExtraHeaders(sim::kEchoEndpoint, {{"set-cookie", "lc=1; Path=/"},
                                            {"Set-Cookie", "skey=@new"},
                                            {"Set-Cookie", "gone=deleted; Path=/"}});
  Text cookies = "skey=@old; gone=x; keep=2";
  Text returnedCookies;
  Text returnedHeaders;
  HttpRequest(base_ + "/sim/echo", 0, {}, &cookies, &returnedCookies, nullptr, &returnedHeaders);
  // Reply cookies come first in reply order and replace held items with the same name; a "deleted"
  // value removes its item; the remaining held items (keep=2) follow.
  EXPECT_EQ(cookies, "lc=1; skey=@new; keep=2");
  // When a cookie variable is given, the items are joined by ";" without a space, and the deleted
  // item is still listed.
  EXPECT_EQ(returnedCookies, "lc=1;skey=@new;gone=deleted");
  EXPECT_TRUE(returnedHeaders.starts_with("HTTP/1.1 200 OK\r\n")) << returnedHeaders;
  EXPECT_TRUE(returnedHeaders.ends_with("\r\n\r\n")) << returnedHeaders;
  // The lowercase name is respelled in the returned block.
  EXPECT_NE(returnedHeaders.find("\r\nSet-Cookie: lc=1; Path=/\r\n"), Text::npos);

  // Without a cookie variable the items keep their "; ".
  HttpRequest(base_ + "/sim/echo", 0, {}, nullptr, &returnedCookies);
  EXPECT_EQ(returnedCookies, "lc=1; skey=@new; gone=deleted");
}

TEST_F(HttpWire, EmptyCookieTextSendsNoCookieLineButIsMerged) {
  sim_.SetExtraHeaders(sim::kEchoEndpoint, {{"Set-Cookie", "n=1"}});
  Text cookies;
  HttpRequest(base_ + "/sim/echo", 0, {}, &cookies);
  // An empty cookie text sends no Cookie line at all, yet the reply's cookies are still merged
  // into it.
  EXPECT_EQ(Raw().find("Cookie"), Text::npos) << Raw();
  EXPECT_EQ(cookies, "n=1");
}

TEST_F(HttpWire, OversizedHeaderBlockGivesSpacesAndNoCookies) {
  // The reply's header block here is too large for the area, so no cookies are read from it and
  // the held ones stay unchanged.
  sim_.SetExtraHeaders(sim::kEchoEndpoint, sim::CookieStorm(300));
  Text cookies = "a=1";
  Text returnedHeaders;
  const Bytes body =
      HttpRequest(base_ + "/sim/echo", 0, {}, &cookies, nullptr, nullptr, &returnedHeaders);
  EXPECT_EQ(returnedHeaders, Text(kHeaderAreaBytes, ' '));
  EXPECT_EQ(cookies, "a=1");
  EXPECT_TRUE(Str(body).starts_with("GET /sim/echo HTTP/1.1\r\n"));  // the body still comes
}

TEST_F(HttpWire, RedirectIsFollowedUnlessTurnedOff) {
  sim::Fault redirect;
  redirect.kind = sim::FaultKind::kRedirect;
  redirect.location = "echo?after=1";  // relative, and twice in a row
  // The redirect answers two requests, then echo replies normally.
  redirect.times = 2;

  sim_.SetFault(sim::kEchoEndpoint, redirect);
  Text headers;
  Text cookies = "s=1";
  Bytes body =
      HttpRequest(base_ + "/sim/echo?before=1", 1, "f=1", &cookies, nullptr, nullptr, &headers);
  // A 302 after a POST fetches the new address; the header text goes along.
  EXPECT_TRUE(Str(body).starts_with("GET /sim/echo?after=1 HTTP/1.1\r\n")) << Str(body);
  // The cookies go along on the follow to the same server; the form does not, because the 302
  // turns the POST into a GET.
  EXPECT_NE(Str(body).find("\r\nCookie: s=1\r\n"), Text::npos) << Str(body);
  EXPECT_EQ(Str(body).find("f=1"), Text::npos);
  EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n")) << headers;
  EXPECT_EQ(headers.find("Location"), Text::npos) << "only the final response's block";

  sim_.SetFault(sim::kEchoEndpoint, redirect);
  body =
      HttpRequest(base_ + "/sim/echo?before=1", 0, {}, &cookies, nullptr, nullptr, &headers, true);
  EXPECT_EQ(Str(body), "<html><body>Moved</body></html>\n");
  EXPECT_TRUE(headers.starts_with("HTTP/1.1 302 ")) << headers;
  EXPECT_NE(headers.find("\r\nLocation: echo?after=1\r\n"), Text::npos) << headers;
  // The last target recorded is the original one, so no follow request was sent.
  EXPECT_EQ(sim_.Requests().back().target, "/sim/echo?before=1");
}

// A redirect to another server is followed, but the Cookie line is not sent there.
TEST_F(HttpWire, RedirectToAnotherServerLeavesTheCookiesBehind) {
  sim::SimServer other;
  ASSERT_TRUE(other.Start(0));
  sim::Fault redirect;
  redirect.kind = sim::FaultKind::kRedirect;
  redirect.location = other.BaseUrl() + "/sim/echo";
  sim_.SetFault(sim::kEchoEndpoint, redirect);
  Text cookies = "skey=@secret";
  const Bytes body = HttpRequest(base_ + "/sim/echo", 0, {}, &cookies);
  EXPECT_TRUE(Str(body).starts_with("GET /sim/echo HTTP/1.1\r\nHost: " + other.HostPort()))
      << Str(body);
  EXPECT_EQ(Str(body).find("secret"), Text::npos) << Str(body);
}

// A form goes to the service alone: a redirect of a POST to another host or port, whatever its
// status, fails the call and sends the form nowhere else; the service's own address may move.
TEST_F(HttpWire, PostIsNeverRedirectedToAnotherParty) {
  sim::SimServer other;
  ASSERT_TRUE(other.Start(0));
  struct Case {
    const char* name;
    int status;
    std::string location;
    bool followed;
  };
  const Case cases[] = {
      {"307 to another host", 307, other.BaseUrl() + "/sim/echo", false},
      {"308 to another host", 308, other.BaseUrl() + "/sim/echo", false},
      {"302 to another host", 302, other.BaseUrl() + "/sim/echo", false},
      {"307 to another port of this host", 307,
       "http://127.0.0.1:" + std::to_string(other.Port()) + "/sim/echo", false},
      {"307 on the same server", 307, "/sim/echo?moved=1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with empty records, so the request counts below belong to this case only.
    sim_.ClearRecords();
    other.ClearRecords();
    sim::Fault redirect;
    redirect.kind = sim::FaultKind::kRedirect;
    redirect.redirectStatus = c.status;
    redirect.location = c.location;
    // One redirect only, so the same-server follow gets a normal echo.
    redirect.times = 1;
    sim_.SetFault(sim::kEchoEndpoint, redirect);
    Text cookies = "skey=@a";
    const Bytes body = HttpRequest(base_ + "/sim/echo", 1, "bkn=5381", &cookies);
    // The other server never receives anything, in any case.
    EXPECT_TRUE(other.Requests().empty());
    if (c.followed) {
      EXPECT_TRUE(Str(body).starts_with("POST /sim/echo?moved=1 HTTP/1.1\r\n")) << Str(body);
      EXPECT_TRUE(Str(body).ends_with("bkn=5381")) << Str(body);
    } else {
      EXPECT_TRUE(body.empty()) << Str(body);
      // Exactly one request was made: the original POST.
      EXPECT_EQ(sim_.Requests().size(), 1u);
    }
  }
}

// A program that is ending cuts the calls in flight, on whatever thread they wait.
TEST_F(HttpWire, AbandonedCallsFailAtOnceUntilResumed) {
  sim::Fault slow;
  slow.kind = sim::FaultKind::kDelay;
  // The delay and the 30 s limit both exceed the 10 s bound, so only abandonment can end the call
  // in time.
  slow.delayMs = 20000;
  sim_.SetFault(sim::kEchoEndpoint, slow);
  HttpLimitsForTesting().totalTimeoutMs = 30000;
  const auto started = std::chrono::steady_clock::now();
  // The call runs on its own thread; the main thread waits until the server records it, so
  // abandonment reaches a call already in flight.
  std::thread waiting([&] {
    Text cookies = "a=1";
    EXPECT_TRUE(HttpRequest(base_ + "/sim/echo", 1, "x=1", &cookies).empty());
  });
  while (sim_.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  AbandonWebCalls();
  waiting.join();
  // Well before the server's 20 s or the call's own limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  sim_.ClearFaults();
  // Once abandoned, new calls also fail at once, even without a fault.
  EXPECT_TRUE(HttpRequest(base_ + "/sim/echo").empty());
  // false resumes calls.
  AbandonWebCalls(false);
  EXPECT_FALSE(HttpRequest(base_ + "/sim/echo").empty());
}

// What a failed request leaves: no body, the empty header area, and the held cookies merged with
// nothing (normalised).
void ExpectFailed(const Bytes& body, const Text& returnedHeaders, const Text& returnedCookies,
                  const Text& cookies, const char* name) {
  // "a=1; a=2; x=deleted" merged with nothing becomes "a=1": for duplicate names the first is
  // kept, and deleted items are dropped.
  EXPECT_TRUE(body.empty()) << name;
  EXPECT_EQ(returnedHeaders, Text(kHeaderAreaBytes, ' ')) << name;
  EXPECT_EQ(returnedCookies, "") << name;
  EXPECT_EQ(cookies, "a=1") << name;
}

TEST_F(HttpWire, FailuresGiveAnEmptyResult) {
  struct Case {
    const char* name;
    sim::Fault fault;
    HttpLimits limits;
  };
  // Each case assigns a whole HttpLimits, so the other fields keep their defaults and nothing
  // carries over from an earlier case.
  HttpLimits shortWait;
  shortWait.totalTimeoutMs = 300;
  HttpLimits smallBody;
  smallBody.maxBodyBytes = 64 * 1024;
  const Case cases[] = {
      {"ClosedBeforeReply", {.kind = sim::FaultKind::kCloseBeforeReply}, {}},
      {"SlowerThanTheTimeLimit", {.kind = sim::FaultKind::kDelay, .delayMs = 3000}, shortWait},
      {"BodyOverTheLimit", {.kind = sim::FaultKind::kLargeBody, .sizeBytes = 1 << 20}, smallBody},
  };
  for (const Case& c : cases) {
    HttpLimitsForTesting() = c.limits;
    sim_.SetFault(sim::kEchoEndpoint, c.fault);
    Text cookies = "a=1; a=2; x=deleted";
    Text returnedHeaders;
    Text returnedCookies;
    const Bytes body = HttpRequest(base_ + "/sim/echo", 0, {}, &cookies, &returnedCookies, nullptr,
                                   &returnedHeaders);
    ExpectFailed(body, returnedHeaders, returnedCookies, cookies, c.name);
  }
}

TEST_F(HttpWire, BodyAtTheLimitArrivesWhole) {
  // A body of exactly the limit, 65536 bytes, passes; the limit includes its own value.
  HttpLimitsForTesting().maxBodyBytes = 64 * 1024;
  sim_.SetFault(sim::kEchoEndpoint, {.kind = sim::FaultKind::kLargeBody, .sizeBytes = 64 * 1024});
  EXPECT_EQ(HttpRequest(base_ + "/sim/echo").size(), 64u * 1024);
}

TEST_F(HttpWire, BodyCutShortIsAFailureButItsHeadersCount) {
  sim_.SetFault(sim::kEchoEndpoint, {.kind = sim::FaultKind::kCloseMidBody});
  sim_.SetExtraHeaders(sim::kEchoEndpoint, {{"Set-Cookie", "n=1"}});
  Text cookies = "a=1";
  Text returnedHeaders;
  const Bytes body =
      HttpRequest(base_ + "/sim/echo", 0, {}, &cookies, nullptr, nullptr, &returnedHeaders);
  EXPECT_TRUE(body.empty());
  EXPECT_TRUE(returnedHeaders.starts_with("HTTP/1.1 200 OK\r\n")) << returnedHeaders;
  // The body is lost, but the block still counts: the reply's cookie is merged ahead of the held
  // one.
  EXPECT_EQ(cookies, "n=1; a=1");
}

// What a call tells beside its result, for each way the service can fail it; the result itself
// is as the tests above have it.
TEST_F(HttpWire, OutcomeSaysWhyTheCallFailed) {
  sim::SimServer other;
  ASSERT_TRUE(other.Start(0));
  // A host:port where nothing listens.
  testing::RefusedPort refused;
  HttpLimits shortWait;
  shortWait.totalTimeoutMs = 300;
  HttpLimits smallBody;
  smallBody.maxBodyBytes = 64 * 1024;
  struct Case {
    const char* name;
    std::optional<sim::Fault> fault;  // on the echo endpoint
    HttpLimits limits;
    int method;
    Text url;  // empty: the echo endpoint of the stand-in
    HttpFailure failure;
    // The last HTTP status seen, or 0 when no response arrived.
    long status;
  };
  const Text away = other.BaseUrl() + "/sim/echo";
  // A GET sent away reports the 200 it got after following, while a POST reports the 307 it
  // refused to follow. A body over the limit and a cut mid-body both keep the 200, while a refused
  // or timed-out call has 0.
  const Case cases[] = {
      {"Answered", std::nullopt, {}, 0, "", HttpFailure::kNone, 200},
      {"Refused",
       std::nullopt,
       {},
       0,
       "http://" + refused.HostPort() + "/x",
       HttpFailure::kNoConnection,
       0},
      {"SlowerThanTheTimeLimit", sim::Fault{.kind = sim::FaultKind::kDelay, .delayMs = 3000},
       shortWait, 0, "", HttpFailure::kTimedOut, 0},
      {"ServerError",
       sim::Fault{.kind = sim::FaultKind::kHttp500},
       {},
       0,
       "",
       HttpFailure::kErrorStatus,
       500},
      {"NotSignedIn",
       std::nullopt,
       {},
       0,
       base_ + "/cgi-bin/sys_msg/getmsg?ver=5521&filter=2",
       HttpFailure::kErrorStatus,
       401},
      {"FetchSentToAnotherHost",
       sim::Fault{.kind = sim::FaultKind::kRedirect, .location = away},
       {},
       0,
       "",
       HttpFailure::kRedirectedAway,
       200},
      {"FormSentToAnotherHost",
       sim::Fault{.kind = sim::FaultKind::kRedirect, .location = away, .redirectStatus = 307},
       {},
       1,
       "",
       HttpFailure::kRedirectedAway,
       307},
      {"MovedOnTheSameServer",
       sim::Fault{.kind = sim::FaultKind::kRedirect, .location = "/sim/echo?moved=1", .times = 1},
       {},
       0,
       "",
       HttpFailure::kNone,
       200},
      {"BodyOverTheLimit", sim::Fault{.kind = sim::FaultKind::kLargeBody, .sizeBytes = 1 << 20},
       smallBody, 0, "", HttpFailure::kBodyTooLarge, 200},
      {"ClosedBeforeReply",
       sim::Fault{.kind = sim::FaultKind::kCloseBeforeReply},
       {},
       0,
       "",
       HttpFailure::kCutShort,
       0},
      {"ClosedMidBody",
       sim::Fault{.kind = sim::FaultKind::kCloseMidBody},
       {},
       0,
       "",
       HttpFailure::kCutShort,
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpLimitsForTesting() = c.limits;
    // Clears the last case's fault before this case sets its own.
    sim_.ClearFaults();
    if (c.fault) sim_.SetFault(sim::kEchoEndpoint, *c.fault);
    // Preset to values no case expects, so both fields must have been written by the call.
    HttpOutcome outcome{.failure = HttpFailure::kOther, .status = -1};
    HttpRequest(c.url.empty() ? base_ + "/sim/echo" : c.url, c.method, "f=1", nullptr, nullptr,
                nullptr, nullptr, false, nullptr, {}, &outcome);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.status, c.status);
  }
}

TEST(HttpNoServer, NothingListeningGivesTheEmptyResult) {
  testing::RefusedPort refused;
  Text cookies = "a=1; a=2; x=deleted";
  Text returnedHeaders;
  Text returnedCookies;
  Text extra;
  const Bytes body = HttpRequest("http://" + refused.HostPort() + "/x", 1, "f=1", &cookies,
                                 &returnedCookies, &extra, &returnedHeaders);
  ExpectFailed(body, returnedHeaders, returnedCookies, cookies, "Refused");
  // The caller's header text is completed even though nothing was sent.
  EXPECT_TRUE(extra.starts_with("Accept: */*\r\n")) << "the header text is completed anyway";
}

TEST_F(HttpWire, ProxyServesHttpAndIsHandedOnForHttps) {
  // The stand-in plays the proxy; the addresses behind it are never looked up.
  HttpRequest("http://example.invalid:81/sim/echo?x=1", 0, {}, nullptr, nullptr, nullptr, nullptr,
              false, nullptr, sim_.HostPort());
  EXPECT_TRUE(Raw().starts_with(
      "GET http://example.invalid:81/sim/echo?x=1 HTTP/1.1\r\nHost: example.invalid:81\r\n"))
      << Raw();

  HttpRequest("https://example.invalid/x", 0, {}, nullptr, nullptr, nullptr, nullptr, false,
              nullptr, sim_.HostPort());
  // An https address goes through the proxy as CONNECT, with the default port 443 added.
  EXPECT_TRUE(Raw().starts_with("CONNECT example.invalid:443 HTTP/1.1\r\n")) << Raw();

  // "http=" names a proxy for http only, so an https address goes direct.
  testing::RefusedPort refused;
  sim_.ClearRecords();
  HttpRequest("https://" + refused.HostPort() + "/x", 0, {}, nullptr, nullptr, nullptr, nullptr,
              false, nullptr, "http=" + sim_.HostPort());
  // No request reaches the sim server, so the https call went directly to the refused port.
  EXPECT_TRUE(sim_.Requests().empty());
}

// A server that answers one connection with fixed bytes, for replies the stand-in does not give.
class OneShotServer {
 public:
  // Binds a loopback socket to port 0, reads the chosen port with getsockname, then serves on its
  // own thread; the socket calls' results go unchecked.
  explicit OneShotServer(Text reply) : reply_(std::move(reply)) {
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listenFd_, 1);
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // Joins before closing, so destruction waits until Serve has returned, which can take its 5 s
  // polls.
  ~OneShotServer() {
    thread_.join();
    close(listenFd_);
  }
  Text Url() const { return "http://127.0.0.1:" + DecimalText(port_) + "/"; }

 private:
  void Serve() {
    pollfd p{listenFd_, POLLIN, 0};
    // Waits at most 5 s for one client.
    if (poll(&p, 1, 5000) != 1) return;
    const int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0) return;
    Text head;
    char buf[4096];
    // Reads until the end of the request head, a 5 s silence, or a close; any request body is not
    // read, and the reply goes out regardless.
    while (head.find("\r\n\r\n") == Text::npos) {
      pollfd q{fd, POLLIN, 0};
      if (poll(&q, 1, 5000) != 1) break;
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<std::size_t>(n));
    }
    for (std::size_t done = 0; done < reply_.size();) {
      // MSG_NOSIGNAL makes a client that already closed give an error return instead of SIGPIPE
      // ending the test process.
      const ssize_t n = send(fd, reply_.data() + done, reply_.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Closing the connection marks the end of the reply for the client.
    close(fd);
  }

  Text reply_;
  int listenFd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST(HttpRawReply, ChunkedBodyOverTheLimitIsAFailure) {
  // No length is announced, so only the count of bytes received can stop it.
  testing::SupportSeams seams;
  HttpLimitsForTesting().maxBodyBytes = 1000;
  for (const std::size_t size : {std::size_t{1000}, std::size_t{1001}}) {
    char chunkSize[16];
    // The chunk size is written in hex, so 1000 becomes "3e8".
    std::snprintf(chunkSize, sizeof chunkSize, "%zx", size);
    OneShotServer server("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Text(chunkSize) +
                         "\r\n" + Text(size, 'b') + "\r\n0\r\n\r\n");
    // With no announced length, 1000 bytes arrive whole, and 1001 bytes give an empty result.
    EXPECT_EQ(HttpRequest(server.Url()).size(), size == 1000 ? 1000u : 0u) << size;
  }
}

TEST(HttpRawReply, LineEndingsAndTrailersOfTheBlockAreTidied) {
  OneShotServer server(
      "HTTP/1.1 100 Continue\r\n\r\n"
      "HTTP/1.1 200 OK\nSet-Cookie: a=1\nTransfer-Encoding: chunked\n\n"
      "2\r\nhi\r\n0\r\nX-Trailer: t\r\n\r\n");
  Text headers;
  const Bytes body = HttpRequest(server.Url(), 0, {}, nullptr, nullptr, nullptr, &headers);
  EXPECT_EQ(Str(body), "hi");
  // The 100 Continue block is dropped, bare LF endings become CRLF, and the trailer after the last
  // chunk is left out of the block.
  EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nTransfer-Encoding: chunked\r\n\r\n");
}

}  // namespace
}  // namespace lumirack
