// The wire form of the program's two calls as WinInet sends them: the platform puts its own lines
// first (Host and User-Agent; for a POST Host, Content-Length, User-Agent and
// "Cache-Control: no-cache"), then the program's completed header text, in its order and spelling.

#include <gtest/gtest.h>

#include <string>

#include "recording_server.h"
#include "support/http.h"

namespace lumirack {
namespace {

using testing::RecordingServer;

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
const std::string kAgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n";
const std::string kDefaultLines =
    "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n";

TEST(HttpWire, SendsTheProgramsFetchByteForByte) {
  RecordingServer server(kOk);
  const std::string url = server.Url("/cgi-bin/sys_msg/getmsg?ver=5521&filter=2");
  Text cookies = "uin=o10001; skey=@aBc";
  HttpRequest(url, 0, {}, &cookies);
  EXPECT_EQ(server.Last(),
            "GET /cgi-bin/sys_msg/getmsg?ver=5521&filter=2 HTTP/1.1\r\nHost: " + server.HostPort() +
                "\r\n" + kAgentLine + "Accept: */*\r\nReferer: " + url + "\r\n" + kDefaultLines +
                "Cookie: uin=o10001; skey=@aBc\r\n\r\n");
}

TEST(HttpWire, SendsTheProgramsDecisionByteForByte) {
  RecordingServer server(kOk);
  const std::string url = server.Url("/cgi-bin/sys_msg/set_msgstate");
  const std::string form = "seq=1&t=1&gc=2&cmd=1&uin=3&ver=false&msg=%E6%88%91&bkn=5";
  Text cookies = "uin=o10001; skey=@aBc";
  HttpRequest(url, 1, form, &cookies);
  EXPECT_EQ(server.Last(),
            "POST /cgi-bin/sys_msg/set_msgstate HTTP/1.1\r\nHost: " + server.HostPort() +
                "\r\nContent-Length: " + std::to_string(form.size()) + "\r\n" + kAgentLine +
                "Cache-Control: no-cache\r\nAccept: */*\r\nReferer: " + url + "\r\n" +
                kDefaultLines + "Cookie: uin=o10001; skey=@aBc\r\n\r\n" + form);
}

}  // namespace
}  // namespace lumirack
