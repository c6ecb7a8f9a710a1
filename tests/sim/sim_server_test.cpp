/*
 * Exercises SimServer over real loopback connections. It covers sign-in flows and their cookies,
 * and the message page as the client program parses it. It also covers approve and reject
 * decisions guarded by session and bkn, per-endpoint faults, the exact wire form of replies,
 * request recording, scenarios, seeded generation, timed arrivals and a prompt stop. The
 * SimServerTest fixture starts a server, loads three fixed messages, signs in 10001 and derives
 * the bkn from the skey. ReadPage, ApproveBody and RejectBody mirror what the client reads and
 * posts, and Pending, Decisions and Requests give the server's state.
 */
#include "sim/sim_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "login/bkn.h"
#include "raw_client.h"
#include "sim/scenario.h"
#include "support/charset.h"
#include "support/text.h"
#include "support/texts.h"

namespace lumirack::sim {
namespace {

using testing::Exchange;
using testing::ExchangeInParts;
using testing::RawReply;
using testing::Request;

// The list request with the query the service checks. Another ver or no query at all gets 400.
constexpr const char* kGetMsg = "/cgi-bin/sys_msg/getmsg?ver=5521&filter=2";
constexpr const char* kDecide = "/cgi-bin/sys_msg/set_msgstate";

// A message as the program reads it from a block: converted to GBK, fields between the first
// left marker and the next right marker.
struct ReadMessage {
  // unread is the block's first character. qaAnswer is found only when the block's question equals
  // the one passed to ReadPage.
  std::string unread, seq, uin, group, answer, qaAnswer;
  bool quit = false;
};

// Converts the UTF-8 page to GBK and walks each block from a left marker to the next right marker.
// Fields are searched inside a block only, so markers elsewhere on the page cannot leak in. A left
// marker with no later right marker ends the walk.
std::vector<ReadMessage> ReadPage(const std::string& utf8Page, const std::string& question = "") {
  const Text page = Utf8ToAnsi(utf8Page);
  const Text left = Gbk(texts::kBlockLeft);
  const Text right = Gbk(texts::kBlockRight);
  std::vector<ReadMessage> out;
  for (std::size_t at = FindTextOffset(page, left, 0, true); at != std::string::npos;) {
    const std::size_t from = at + left.size();
    const std::size_t end = FindTextOffset(page, right, from, true);
    if (end == std::string::npos) break;
    const Text block = page.substr(from, end - from);
    ReadMessage m;
    m.unread = block.substr(0, 1);
    m.seq = TextBetween(block, Gbk(texts::kSeqLeft), Gbk(texts::kSeqRight));
    m.uin = TextBetween(block, Gbk(texts::kUinLeft), Gbk(texts::kUinRight));
    m.group = TextBetween(block, Gbk(texts::kGroupLeft), Gbk(texts::kGroupRight));
    // Answers are converted back to UTF-8 so tests can compare them with UTF-8 literals.
    m.answer = AnsiToUtf8(TextBetween(block, Gbk(texts::kAnswerLeft), Gbk(texts::kAnswerRight)));
    // The left marker of qaAnswer is built around the question text, so it matches only a block
    // that asks this very question.
    m.qaAnswer = AnsiToUtf8(TextBetween(
        block, Gbk(texts::kQuestionAnswerLeft) + Gbk(question) + Gbk(texts::kQuestionAnswerMiddle),
        Gbk(texts::kAnswerRight)));
    m.quit = FindTextOffset(block, Gbk(texts::kQuitMark)) != std::string::npos;
    out.push_back(m);
    // The search resumes after the right marker, so blocks never overlap.
    at = FindTextOffset(page, left, end + right.size(), true);
  }
  return out;
}

// Approval is cmd=1, with fields in the order the client sends them. Tests compare the recorded
// body with this string, so the order matters.
std::string ApproveBody(const Message& m, const std::string& bkn) {
  return "seq=" + m.seq + "&t=1&gc=" + m.group + "&cmd=1&uin=" + m.uin +
         "&ver=5521&from=2&bkn=" + bkn;
}

// Rejection is cmd=2 with msg, the reason the caller already percent-encoded. The server stores it
// decoded.
std::string RejectBody(const Message& m, const std::string& encodedReason, const std::string& bkn) {
  return "seq=" + m.seq + "&t=1&gc=" + m.group + "&cmd=2&uin=" + m.uin + "&msg=" + encodedReason +
         "&flag=0&ver=5521&from=2&bkn=" + bkn;
}

// Takes the skey value up to "; ". Callers whose string may end with the skey append "; " first.
std::string SkeyOf(const std::string& cookies) { return TextBetween(cookies, "skey=", "; "); }

class SimServerTest : public ::testing::Test {
 protected:
  // SetMessages replaces whatever the server generated, so each test starts from the three fixture
  // messages. The bkn comes from this session's skey and is what decision posts must carry.
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    server_.SetMessages(Fixture());
    cookies_ = server_.SignIn("10001");
    bkn_ = ComputeBkn(SkeyOf(cookies_));
  }

  // Newest first by seq 1003, 1002, 1001. In order: a free-answer join request, a read question
  // request whose answer needs HTML escaping, and a quit notice. It is rebuilt on each call, so
  // tests index it as [0] join, [1] question, [2] quit.
  static std::vector<Message> Fixture() {
    Message join{.seq = "1003", .uin = "20001", .group = "555001", .answer = "朋友介绍"};
    Message qa{.seq = "1002",
               .uin = "20002",
               .group = "555002",
               .question = "暗号？",
               .answer = "芝麻 & <开门>",
               .unread = false};
    Message quit{.seq = "1001", .type = "13", .uin = "20003", .group = "555001", .quit = true};
    return {join, qa, quit};
  }

  RawReply Get(const std::string& target, const std::string& cookies = {}) {
    // Host is the server's own HostPort, and Request adds Connection: close.
    return Exchange(server_.Port(), Request("GET", target, cookies, {}, server_.HostPort()));
  }
  RawReply Post(const std::string& target, const std::string& body,
                const std::string& cookies = {}) {
    return Exchange(server_.Port(), Request("POST", target, cookies, body, server_.HostPort()));
  }

  SimServer server_;
  std::string cookies_;
  std::string bkn_;
};

TEST_F(SimServerTest, LoginPageOffersTheFormAndTheQuickLogin) {
  // LoginUrl without BaseUrl is the path and query to request. The default page offers the form,
  // the quick link and a password field, with no automatic refresh.
  const RawReply page = Get(server_.LoginUrl().substr(server_.BaseUrl().size()));
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("action=\"/cgi-bin/login\""), std::string::npos);
  EXPECT_NE(page.body.find(">登录</button>"), std::string::npos);
  EXPECT_NE(page.body.find(">快速登录</a>"), std::string::npos);
  EXPECT_NE(page.body.find("type=\"password\""), std::string::npos);
  EXPECT_EQ(page.body.find("http-equiv=\"refresh\""), std::string::npos);
}

// For unattended runs the page follows its quick sign-in link by itself.
TEST(SimLoginPage, SignsInByItselfWhenAsked) {
  SimServer server(Options{.autoSignIn = true});
  ASSERT_TRUE(server.Start());
  const RawReply page = Exchange(
      server.Port(),
      Request("GET", server.LoginUrl().substr(server.BaseUrl().size()), {}, {}, server.HostPort()));
  ASSERT_EQ(page.status, 200);
  // The refresh leads to quick_login for 10001, with s_url naming the simulator itself and '&'
  // written as "&amp;" inside the attribute.
  EXPECT_NE(page.body.find("<meta http-equiv=\"refresh\" content=\"0;url=/cgi-bin/quick_login?"
                           "uin=10001&amp;s_url=https%3A%2F%2F127.0.0.1%3A" +
                           std::to_string(server.Port()) + "%2F\">"),
            std::string::npos)
      << page.body;
  server.Stop();
}

// For a browser that runs no script, the login address itself signs in and leads to the group
// site; the cookies it sets are a live session whose skey's token the service accepts.
TEST(SimLoginPage, SignsInByRedirectWhenAsked) {
  SimServer server(Options{.redirectSignIn = true});
  ASSERT_TRUE(server.Start());
  server.SetMessages({Message{.seq = "7", .uin = "20001", .group = "555001"}});
  auto get = [&](const std::string& target, const std::string& cookies = {}) {
    return Exchange(server.Port(), Request("GET", target, cookies, {}, server.HostPort()));
  };
  const RawReply login = get(server.LoginUrl().substr(server.BaseUrl().size()));
  ASSERT_EQ(login.status, 302) << login.head;
  EXPECT_EQ(login.Header("Location"), "http://127.0.0.1:" + std::to_string(server.Port()) + "/");
  std::string pageCookies;
  // Builds the cookie string a page script would see: HttpOnly lines dropped, each line cut to
  // name=value, joined by "; ".
  for (const std::string& line : login.Headers("Set-Cookie")) {
    if (line.find("HttpOnly") != std::string::npos) continue;
    pageCookies += (pageCookies.empty() ? "" : "; ") + line.substr(0, line.find(';'));
  }
  ASSERT_EQ(pageCookies.rfind("uin=o10001; skey=@", 0), 0u) << pageCookies;
  EXPECT_EQ(ReadPage(get(kGetMsg, pageCookies).body).size(), 1u);
  const RawReply decided =
      Exchange(server.Port(), Request("POST", kDecide, pageCookies,
                                      ApproveBody({.seq = "7", .uin = "20001", .group = "555001"},
                                                  ComputeBkn(SkeyOf(pageCookies + "; "))),
                                      server.HostPort()));
  EXPECT_EQ(decided.body, "{\"ec\":0}");
  server.Stop();
}

TEST_F(SimServerTest, SigningInSetsTheSessionCookiesAndLeadsHome) {
  struct Case {
    const char* name;
    RawReply reply;
  };
  // Both requests are made while the array is built, before the loop checks them.
  const Case cases[] = {
      {"form", Post("/cgi-bin/login", "u=123456&p=secret&s_url=https%3A%2F%2Fqun.qq.com%2F")},
      {"quick link", Get("/cgi-bin/quick_login?uin=123456&s_url=https%3A%2F%2Fqun.qq.com%2F")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.reply.status, 302);
    EXPECT_EQ(c.reply.Header("Location"), server_.BaseUrl() + "/");
    const std::vector<std::string> set = c.reply.Headers("Set-Cookie");
    // At least uin, skey and the others, p_skey among them. The test then requires Path=/ on every
    // line and HttpOnly on p_skey alone.
    ASSERT_GE(set.size(), 4u);
    EXPECT_EQ(set[0], "uin=o123456; Path=/");
    ASSERT_EQ(set[1].rfind("skey=@", 0), 0u);
    EXPECT_EQ(set[1].find(';'), 16u);  // "skey=@" and 10 characters
    EXPECT_EQ(set[1].find("HttpOnly"), std::string::npos);
    bool pSkeyHttpOnly = false;
    for (const std::string& line : set) {
      EXPECT_NE(line.find("Path=/"), std::string::npos) << line;
      if (line.rfind("p_skey=", 0) == 0) {
        pSkeyHttpOnly = line.find("; HttpOnly") != std::string::npos;
      } else {
        EXPECT_EQ(line.find("HttpOnly"), std::string::npos) << line;
      }
    }
    EXPECT_TRUE(pSkeyHttpOnly);

    // The cookies as a page would show them open the message list.
    std::string pageCookies;
    for (const std::string& line : set) {
      if (line.find("HttpOnly") != std::string::npos) continue;
      pageCookies += (pageCookies.empty() ? "" : "; ") + line.substr(0, line.find(';'));
    }
    // The script-visible cookies alone open the list of three and the home page.
    EXPECT_EQ(ReadPage(Get(kGetMsg, pageCookies).body).size(), 3u);
    const RawReply home = Get("/", pageCookies);
    EXPECT_EQ(home.status, 200);
    EXPECT_NE(home.body.find("群管理"), std::string::npos);
  }
}

TEST_F(SimServerTest, SignInGivesThePageCookieStringWithSkeyFollowedBySeparator) {
  const std::string cookies = server_.SignIn("10002");
  EXPECT_EQ(cookies.rfind("uin=o10002; skey=@", 0), 0u);
  // The 11 characters are "@" and 10 more. A second sign-in of the same uin gets a different skey.
  EXPECT_EQ(SkeyOf(cookies).size(), 11u);
  EXPECT_EQ(cookies.find("p_skey"), std::string::npos);
  EXPECT_NE(SkeyOf(cookies), SkeyOf(server_.SignIn("10002")));
}

TEST_F(SimServerTest, RefusesABadSignIn) {
  // The bodies are a non-numeric uin, an empty password, a leading zero, no uin, and a broken
  // escape. Each gets 400 and no cookies.
  const char* bodies[] = {"u=abc&p=x", "u=123456&p=", "u=0123456&p=x", "p=x", "%zz"};
  for (const char* body : bodies) {
    const RawReply reply = Post("/cgi-bin/login", body);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_TRUE(reply.Headers("Set-Cookie").empty()) << body;
  }
}

TEST_F(SimServerTest, MessageListCarriesEachFieldBetweenItsMarkers) {
  const RawReply reply = Get(kGetMsg, cookies_);
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Header("Content-Type"), "text/html; charset=utf-8");
  // The question is passed so that qaAnswer can be found. Answers keep their HTML escaping,
  // because ReadPage does not unescape.
  const std::vector<ReadMessage> read = ReadPage(reply.body, "暗号？");
  ASSERT_EQ(read.size(), 3u);
  // Newest first, as set.
  EXPECT_EQ(read[0].seq, "1003");
  EXPECT_EQ(read[0].uin, "20001");
  EXPECT_EQ(read[0].group, "555001");
  EXPECT_EQ(read[0].answer, "朋友介绍");
  EXPECT_EQ(read[0].unread, "1");
  EXPECT_FALSE(read[0].quit);

  EXPECT_EQ(read[1].seq, "1002");
  EXPECT_EQ(read[1].unread, "0");
  // The answer field of a question request holds both the question and the answer.
  EXPECT_EQ(read[1].answer, "问题：暗号？<br>答案：芝麻 &amp; &lt;开门&gt;");
  EXPECT_EQ(read[1].qaAnswer, "芝麻 &amp; &lt;开门&gt;");

  EXPECT_EQ(read[2].seq, "1001");
  EXPECT_EQ(read[2].uin, "20003");
  EXPECT_EQ(read[2].group, "555001");
  EXPECT_TRUE(read[2].quit);
  EXPECT_EQ(read[0].quit || read[1].quit, false);
}

// Guards the page layout that ReadPage depends on: decoy markers sit outside the blocks, and
// blocks span lines.
TEST_F(SimServerTest, MessagePageMisleadsAReaderThatIgnoresTheBlocks) {
  const Text page = Utf8ToAnsi(Get(kGetMsg, cookies_).body);
  // Searching the whole page instead of the first block finds none of its fields.
  EXPECT_NE(TextBetween(page, Gbk(texts::kSeqLeft), Gbk(texts::kSeqRight)), "1003");
  EXPECT_NE(TextBetween(page, Gbk(texts::kUinLeft), Gbk(texts::kUinRight)), "20001");
  EXPECT_NE(TextBetween(page, Gbk(texts::kGroupLeft), Gbk(texts::kGroupRight)), "555001");
  EXPECT_NE(TextBetween(page, Gbk(texts::kAnswerLeft), Gbk(texts::kAnswerRight)), Gbk("朋友介绍"));
  // Blocks span lines, and other dl elements end before the first block starts.
  const std::size_t block = page.find(Gbk(texts::kBlockLeft));
  ASSERT_NE(block, std::string::npos);
  EXPECT_LT(page.find('\n', block), page.find("</dl>", block));
  EXPECT_NE(page.rfind("</dl>", block), std::string::npos);
}

TEST_F(SimServerTest, MessageListNeedsASignedInSession) {
  const std::string wrongSkey = "uin=o10001; skey=@AAAAAAAAAA; RK=x";
  const std::string otherUin = "uin=o99999; skey=" + SkeyOf(cookies_) + "; RK=x";
  // No cookies, a wrong skey, and the right skey under another uin are all refused with 401 and an
  // HTML page that has no blocks.
  for (const std::string& cookies : {std::string(), wrongSkey, otherUin}) {
    const RawReply reply = Get(kGetMsg, cookies);
    EXPECT_EQ(reply.status, 401) << cookies;
    EXPECT_NE(reply.body.find("<html"), std::string::npos);
    EXPECT_TRUE(ReadPage(reply.body).empty()) << cookies;
  }
  // The client's merged form, without spaces, is a signed-in session too.
  std::string merged = cookies_;
  // "uin=o10001;skey=@…" must still count as the same session, so cookie pieces are split on ';'
  // and trimmed.
  merged.erase(std::remove(merged.begin(), merged.end(), ' '), merged.end());
  EXPECT_EQ(ReadPage(Get(kGetMsg, merged).body).size(), 3u);
}

TEST_F(SimServerTest, MessageListChecksItsQuery) {
  EXPECT_EQ(Get("/cgi-bin/sys_msg/getmsg?ver=5520&filter=2", cookies_).status, 400);
  EXPECT_EQ(Get("/cgi-bin/sys_msg/getmsg", cookies_).status, 400);
}

TEST_F(SimServerTest, ApprovalWithTheRightBknIsTakenAndLeavesTheList) {
  const Message join = Fixture()[0];
  const RawReply reply = Post(kDecide, ApproveBody(join, bkn_), cookies_);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "{\"ec\":0}");
  // An approved message leaves Pending, so the next list starts at 1002. The decision keeps cmd,
  // ec and the raw body.
  ASSERT_EQ(server_.Pending().size(), 2u);
  EXPECT_EQ(server_.Pending()[0].seq, "1002");
  EXPECT_EQ(ReadPage(Get(kGetMsg, cookies_).body)[0].seq, "1002");

  const std::vector<Decision> decisions = server_.Decisions();
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0].seq, "1003");
  EXPECT_EQ(decisions[0].group, "555001");
  EXPECT_EQ(decisions[0].uin, "20001");
  EXPECT_EQ(decisions[0].cmd, 1);
  EXPECT_EQ(decisions[0].ec, 0);
  EXPECT_EQ(decisions[0].body, ApproveBody(join, bkn_));
}

TEST_F(SimServerTest, RejectionStoresTheDecodedReason) {
  struct Case {
    const char* name;
    const char* encoded;
    const char* reason;
  };
  const Case cases[] = {
      {"chinese", "%E4%B8%8D%E7%AC%A6%E5%90%88", "不符合"},
      {"every byte encoded", "%6F%6B", "ok"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Messages and records are reset for each case. Every reason, the empty one included, is
    // stored decoded, and the rejected message leaves Pending.
    server_.SetMessages(Fixture());
    server_.ClearRecords();
    const RawReply reply = Post(kDecide, RejectBody(Fixture()[1], c.encoded, bkn_), cookies_);
    EXPECT_EQ(reply.body, "{\"ec\":0}");
    ASSERT_EQ(server_.Decisions().size(), 1u);
    EXPECT_EQ(server_.Decisions()[0].cmd, 2);
    EXPECT_EQ(server_.Decisions()[0].reason, c.reason);
    EXPECT_EQ(server_.Pending().size(), 2u);
  }
}

TEST_F(SimServerTest, RefusesADecisionThatIsNotSound) {
  const Message join = Fixture()[0];
  const Message quit = Fixture()[2];
  const std::string good = ApproveBody(join, bkn_);
  auto replace = [](std::string body, const std::string& from, const std::string& to) {
    // body is a copy, so each case edits its own string from good.
    return body.replace(body.find(from), from.size(), to);
  };
  struct Case {
    const char* name;
    std::string body;
    std::string cookies;
    int status;
    int ec;
  };
  // Each refused case still records one Decision with its ec, and Pending stays at 3. The pairs
  // seen are 403/7 for a bad bkn, 401/4 without a session, 200/10 when no pending message matches,
  // and 400/1 for a malformed form.
  const std::vector<Case> cases = {
      {"wrong bkn", ApproveBody(join, "12345"), cookies_, 403, 7},
      {"bkn of the empty skey", ApproveBody(join, "5381"), cookies_, 403, 7},
      {"not signed in", good, "", 401, 4},
      {"unknown seq", replace(good, "seq=1003", "seq=999"), cookies_, 200, 10},
      {"another group", replace(good, "gc=555001", "gc=555002"), cookies_, 200, 10},
      {"another applicant", replace(good, "uin=20001", "uin=20002"), cookies_, 200, 10},
      {"a quit notice", ApproveBody(quit, bkn_), cookies_, 200, 10},
      {"missing bkn", replace(good, "&bkn=" + bkn_, ""), cookies_, 400, 1},
      {"bad cmd", replace(good, "cmd=1", "cmd=3"), cookies_, 400, 1},
      {"bad ver", replace(good, "ver=5521", "ver=1"), cookies_, 400, 1},
      {"rejection without msg", replace(good, "cmd=1", "cmd=2"), cookies_, 400, 1},
      {"broken escape", good + "&msg=%E4%B", cookies_, 400, 1},
      {"not a form", "hello", cookies_, 400, 1},
      {"empty body", "", cookies_, 400, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.ClearRecords();
    const RawReply reply = Post(kDecide, c.body, c.cookies);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body.rfind("{\"ec\":" + std::to_string(c.ec) + ",", 0), 0u) << reply.body;
    ASSERT_EQ(server_.Decisions().size(), 1u);
    EXPECT_EQ(server_.Decisions()[0].ec, c.ec);
    EXPECT_EQ(server_.Pending().size(), 3u);
  }
}

TEST_F(SimServerTest, AHandledMessageIsRefusedUnlessDecidedMessagesStay) {
  const std::string body = ApproveBody(Fixture()[0], bkn_);
  EXPECT_EQ(Post(kDecide, body, cookies_).body, "{\"ec\":0}");
  // The message left the list, so the same post is refused the second time.
  EXPECT_NE(Post(kDecide, body, cookies_).body, "{\"ec\":0}");

  // Offered again: the same message is listed and decided again.
  server_.SetMessages(Fixture());
  // With decided messages kept, the same message stays listed and can be decided again and again,
  // while Pending keeps all 3.
  server_.SetKeepDecided(true);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ReadPage(Get(kGetMsg, cookies_).body)[0].seq, "1003");
    EXPECT_EQ(Post(kDecide, body, cookies_).body, "{\"ec\":0}");
  }
  EXPECT_EQ(server_.Pending().size(), 3u);
}

// What a client saw of a reply, checked per fault.
struct FaultCase {
  const char* name;
  Fault fault;
  // check gets the request target, so the redirect-loop case can expect a Location that points
  // back at it.
  std::function<void(const RawReply&, const std::string& target)> check;
};

TEST_F(SimServerTest, EachFaultDoesWhatItSays) {
  const auto normal = [](const RawReply& r, const std::string&) {
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(ReadPage(r.body).size(), 3u);
  };
  const std::vector<FaultCase> cases = {
      {"delay", {.kind = FaultKind::kDelay, .delayMs = 300}, normal},
      {"close before reply",
       {.kind = FaultKind::kCloseBeforeReply},
       [](const RawReply& r, const std::string&) {
         EXPECT_TRUE(r.connected);
         EXPECT_EQ(r.received, 0u);
       }},
      {"close mid body",
       {.kind = FaultKind::kCloseMidBody},
       [](const RawReply& r, const std::string&) {
         EXPECT_EQ(r.status, 200);
         const std::size_t announced = std::stoul(r.Header("Content-Length"));
         EXPECT_GT(announced, 1000u);
         // Half the announced body arrives before the close. For example, a Content-Length of 2000
         // leaves a body of 1000 bytes.
         EXPECT_EQ(r.body.size(), announced / 2);
       }},
      {"http 500",
       {.kind = FaultKind::kHttp500},
       [](const RawReply& r, const std::string&) {
         EXPECT_EQ(r.status, 500);
         EXPECT_NE(r.body.find("<html>"), std::string::npos);
         EXPECT_TRUE(ReadPage(r.body).empty());
       }},
      {"large body",
       {.kind = FaultKind::kLargeBody, .sizeBytes = 3 * 1024 * 1024 + 7},
       [](const RawReply& r, const std::string&) {
         EXPECT_EQ(r.status, 200);
         EXPECT_EQ(r.Header("Content-Length"), std::to_string(3 * 1024 * 1024 + 7));
         EXPECT_EQ(r.body.size(), 3u * 1024 * 1024 + 7);
       }},
      {"invalid utf-8",
       {.kind = FaultKind::kInvalidUtf8},
       [](const RawReply& r, const std::string&) {
         EXPECT_NE(r.body.find("\xC3\x28"), std::string::npos);
         EXPECT_EQ(r.body.back(), '\xFF');
         // Outside the blocks: the messages still read whole.
         EXPECT_EQ(ReadPage(r.body).size(), 3u);
         EXPECT_EQ(ReadPage(r.body)[0].answer, "朋友介绍");
       }},
      {"nul bytes",
       {.kind = FaultKind::kNulBytes},
       [](const RawReply& r, const std::string&) {
         const std::size_t nul = r.body.find('\0');
         ASSERT_NE(nul, std::string::npos);
         // A NUL is followed at once by the list element, so a reader that stops at the first NUL
         // sees no message.
         EXPECT_EQ(r.body.compare(nul + 1, 20, "<dl class=\"msg_list\""), 0);
         EXPECT_EQ(r.body.back(), '\0');
         EXPECT_TRUE(ReadPage(r.body.substr(0, nul)).empty());
       }},
      {"redirect",
       {.kind = FaultKind::kRedirect, .location = "http://127.0.0.1:1/elsewhere"},
       [](const RawReply& r, const std::string&) {
         EXPECT_EQ(r.status, 302);
         EXPECT_EQ(r.Header("Location"), "http://127.0.0.1:1/elsewhere");
       }},
      {"redirect loop",
       {.kind = FaultKind::kRedirect},
       [this](const RawReply& r, const std::string& target) {
         EXPECT_EQ(r.status, 302);
         // A redirect with no location points at the requested address itself.
         EXPECT_EQ(r.Header("Location"), server_.BaseUrl() + target);
       }},
      {"empty 200",
       {.kind = FaultKind::kEmpty200},
       [](const RawReply& r, const std::string&) {
         EXPECT_EQ(r.status, 200);
         EXPECT_EQ(r.Header("Content-Length"), "0");
         EXPECT_EQ(r.body, "");
       }},
      {"custom body",
       {.kind = FaultKind::kCustomBody, .body = "{\"ec\":0}\n"},
       [](const RawReply& r, const std::string&) {
         EXPECT_EQ(r.status, 200);
         EXPECT_EQ(r.body, "{\"ec\":0}\n");
       }},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // times 1 means one request uses the fault up, so the next request must read normally.
    Fault once = c.fault;
    once.times = 1;
    server_.SetFault(kGetMsgEndpoint, once);
    const auto started = std::chrono::steady_clock::now();
    c.check(Get(kGetMsg, cookies_), kGetMsg);
    if (c.fault.kind == FaultKind::kDelay) {
      EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    }
    // Used up after one request; other endpoints were never touched.
    normal(Get(kGetMsg, cookies_), kGetMsg);
  }
}

TEST_F(SimServerTest, FaultsStayUntilClearedAndKeepToTheirEndpoint) {
  // Without times the fault stays for every request to its endpoint until ClearFaults, and other
  // endpoints still answer normally.
  server_.SetFault(kGetMsgEndpoint, {.kind = FaultKind::kHttp500});
  EXPECT_EQ(Get(kGetMsg, cookies_).status, 500);
  EXPECT_EQ(Get(kGetMsg, cookies_).status, 500);
  EXPECT_EQ(Get("/", cookies_).status, 200);
  server_.ClearFaults();
  EXPECT_EQ(Get(kGetMsg, cookies_).status, 200);
}

TEST_F(SimServerTest, AFaultyDecisionReplyTakesNoDecision) {
  const std::string body = ApproveBody(Fixture()[0], bkn_);
  for (FaultKind kind : {FaultKind::kCustomBody, FaultKind::kCloseBeforeReply}) {
    server_.ClearRecords();
    // A decision reply replaced or dropped by a fault records ec -1 and leaves the message
    // pending.
    server_.SetFault(kDecideEndpoint, {.kind = kind, .body = "{\"ec\":0}\n", .times = 1});
    const RawReply reply = Post(kDecide, body, cookies_);
    EXPECT_NE(reply.body, "{\"ec\":0}");
    ASSERT_EQ(server_.Decisions().size(), 1u);
    EXPECT_EQ(server_.Decisions()[0].ec, -1);
    EXPECT_EQ(server_.Decisions()[0].seq, "1003");
    EXPECT_EQ(server_.Pending().size(), 3u);
  }
  // A reply cut after the decision was taken: the service did take it.
  server_.SetFault(kDecideEndpoint, {.kind = FaultKind::kCloseMidBody, .times = 1});
  // Here the decision is taken and then the reply is cut: "{\"ec\":0}" is 8 bytes, and half of it
  // is "{\"ec".
  EXPECT_EQ(Post(kDecide, body, cookies_).body, "{\"ec");
  EXPECT_EQ(server_.Pending().size(), 2u);
}

TEST_F(SimServerTest, StreamsAHundredMegabyteBody) {
  const std::uint64_t size = 100ull * 1024 * 1024;
  server_.SetFault(kGetMsgEndpoint, {.kind = FaultKind::kLargeBody, .sizeBytes = size});
  // keepBytes 4096 keeps only the start of the 100 MiB, and 15 s allows for the whole transfer.
  const RawReply reply = Exchange(server_.Port(), Request("GET", kGetMsg, cookies_), 15000, 4096);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Header("Content-Length"), std::to_string(size));
  // received minus the head and its 4-byte blank line gives the body size. This assumes the head
  // fits in the 4096 kept bytes.
  EXPECT_EQ(reply.received - reply.head.size() - 4, size);
}

TEST_F(SimServerTest, SendsExtraHeaderLinesInOrder) {
  HeaderLines lines = {{"set-cookie", "low=1; Path=/"}, {"X-Note", "备注"}};
  // The extra lines keep their order and spelling. Headers ignores case, so the lower-case line
  // and the 300 storm cookies make 301, and storm[1] is the first storm cookie.
  for (auto& line : CookieStorm(300)) lines.push_back(line);
  server_.SetExtraHeaders(kGetMsgEndpoint, lines);
  const RawReply reply = Get(kGetMsg, cookies_);
  EXPECT_EQ(reply.status, 200);
  EXPECT_GT(reply.head.size(), 5000u);
  EXPECT_NE(reply.head.find("\r\nset-cookie: low=1; Path=/\r\n"), std::string::npos);
  const std::vector<std::string> storm = reply.Headers("Set-Cookie");
  ASSERT_EQ(storm.size(), 301u);
  EXPECT_EQ(storm[1].rfind("storm0=", 0), 0u);
  EXPECT_EQ(storm[300].rfind("storm299=", 0), 0u);
  EXPECT_EQ(ReadPage(reply.body).size(), 3u);
}

TEST_F(SimServerTest, RefreshesACookieOnServiceReplies) {
  struct Case {
    const char* name;
    CookieRefresh refresh;
    const char* headerName;
    const char* valueStart;
  };
  const Case cases[] = {
      {"another cookie", {.enabled = true, .name = "ptcz"}, "Set-Cookie", "ptcz="},
      {"lower-case header name",
       {.enabled = true, .name = "RK", .lowerCaseHeader = true},
       "set-cookie",
       "RK="},
      {"deletion",
       {.enabled = true, .name = "RK", .deletion = true},
       "Set-Cookie",
       "RK=deleted; Expires="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetCookieRefresh(c.refresh);
    const RawReply reply = Get(kGetMsg, cookies_);
    // The refresh line is added to the service reply. It can use a lower-case header name or be a
    // deletion with Expires.
    const std::string line = std::string("\r\n") + c.headerName + ": " + c.valueStart;
    EXPECT_NE(reply.head.find(line), std::string::npos) << reply.head;
  }
}

TEST_F(SimServerTest, ARenewedSkeyKeepsTheFirstBknValid) {
  server_.SetCookieRefresh({.enabled = true, .name = "skey"});
  const RawReply reply = Get(kGetMsg, cookies_);
  const std::vector<std::string> set = reply.Headers("Set-Cookie");
  ASSERT_EQ(set.size(), 1u);
  // Position 5 skips "skey=".
  const std::string newSkey = set[0].substr(5, set[0].find(';') - 5);
  ASSERT_NE(newSkey, SkeyOf(cookies_));
  const std::string renewed = "uin=o10001; skey=" + newSkey + "; RK=x";
  EXPECT_EQ(ReadPage(Get(kGetMsg, renewed).body).size(), 3u);
  // The renewed skey opens the list, and a bkn made from the first skey is still accepted with it.
  EXPECT_EQ(Post(kDecide, ApproveBody(Fixture()[0], bkn_), renewed).body, "{\"ec\":0}");
}

TEST_F(SimServerTest, EchoReturnsTheExactRequestBytes) {
  // The cases are repeated header names in different cases, a value with two leading spaces, a
  // body holding NUL and 0xFF, and a chunked body with a chunk extension. Each is echoed and
  // recorded byte for byte.
  const std::string requests[] = {
      "GET /sim/echo?a=1 HTTP/1.1\r\nhost: x\r\nX-B:  two spaces\r\nAccept: */*\r\n"
      "accept: again\r\nConnection: close\r\n\r\n",
      std::string("POST /sim/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 8\r\n"
                  "Connection: close\r\n\r\n") +
          std::string("ab\0\xFF\r\ncd", 8),
      "PUT /sim/echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n"
      "\r\n3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\n\r\n",
  };
  for (const std::string& request : requests) {
    server_.ClearRecords();
    const RawReply reply = Exchange(server_.Port(), request);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, request);
    ASSERT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(server_.Requests()[0].raw, request);
  }
  // Header lines in order and spelling as they came.
  server_.ClearRecords();
  Exchange(server_.Port(), requests[0]);
  const RecordedRequest recorded = server_.Requests()[0];
  EXPECT_EQ(recorded.method, "GET");
  EXPECT_EQ(recorded.target, "/sim/echo?a=1");
  // Recorded headers keep their order and spelling, and only the value's leading spaces are
  // dropped.
  const std::vector<std::pair<std::string, std::string>> expected = {{"host", "x"},
                                                                     {"X-B", "two spaces"},
                                                                     {"Accept", "*/*"},
                                                                     {"accept", "again"},
                                                                     {"Connection", "close"}};
  EXPECT_EQ(recorded.headers, expected);
}

TEST_F(SimServerTest, RecordsEveryRequestOfAKeptAliveConnection) {
  const std::string one = "GET /sim/echo HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string two =
      "POST /sim/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n"
      "Connection: close\r\n\r\nhi";
  // The first request does not ask to close, so both go over one connection. Both echo replies
  // arrive, and both requests are recorded.
  const RawReply reply = Exchange(server_.Port(), one + two);
  EXPECT_NE(reply.bytes.find(one), std::string::npos);
  EXPECT_NE(reply.bytes.find(two), std::string::npos);
  const std::vector<RecordedRequest> recorded = server_.Requests();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].raw, one);
  EXPECT_EQ(recorded[1].raw, two);
  EXPECT_EQ(recorded[1].body, "hi");
}

TEST_F(SimServerTest, KeepsOnlyTheLastTenThousandRequests) {
  std::string pipelined;
  const int total = 10050;
  for (int i = 0; i < total; ++i) {
    // Only the last request asks to close, so all 10050 share one connection.
    pipelined += "GET /n" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n" +
                 (i + 1 == total ? "Connection: close\r\n" : "") + "\r\n";
  }
  const RawReply reply = Exchange(server_.Port(), pipelined, 15000);
  // status is that of the first reply; each of these paths is unknown and gets 404.
  EXPECT_EQ(reply.status, 404);
  const std::vector<RecordedRequest> recorded = server_.Requests();
  ASSERT_EQ(recorded.size(), 10000u);
  // The record keeps the last 10000 of 10050 requests, so /n0 to /n49 are dropped.
  EXPECT_EQ(recorded.front().target, "/n50");
  EXPECT_EQ(recorded.back().target, "/n10049");
}

TEST_F(SimServerTest, AnswersExpectContinueAndThenTheRequest) {
  const std::string head =
      "POST /sim/echo HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
      "Content-Length: 3\r\nConnection: close\r\n\r\n";
  // The client waits for the 100 Continue before sending "abc". ParseReply skips that interim
  // reply, and the echo holds both head and body.
  const RawReply reply = ExchangeInParts(server_.Port(), {head, "abc"});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, head + "abc");
}

TEST_F(SimServerTest, AnswersBadInputWithAShortJsonErrorAndKeepsServing) {
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const std::vector<Case> cases = {
      {"unknown path", Request("GET", "/nowhere"), 404},
      {"body over 1 MB",
       "POST /cgi-bin/sys_msg/set_msgstate HTTP/1.1\r\nHost: x\r\nContent-Length: 1048577\r\n\r\n",
       413},
      {"chunked body over 1 MB",
       "POST /sim/echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n", 413},
      {"header block over 64 KB",
       "GET / HTTP/1.1\r\nX-Big: " + std::string(70000, 'a') + "\r\n\r\n", 431},
      {"no request line", "hello\r\n\r\n", 400},
      {"header without colon", "GET / HTTP/1.1\r\nbroken\r\n\r\n", 400},
      {"bad content length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"unknown version", "GET / HTTP/2.0\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RawReply reply = Exchange(server_.Port(), c.request);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.Header("Content-Type").rfind("application/json", 0), 0u);
    EXPECT_EQ(reply.body.rfind("{\"ec\":", 0), 0u) << reply.body;
    EXPECT_LT(reply.body.size(), 200u);
  }
  // After all these errors the server still serves the list.
  EXPECT_EQ(ReadPage(Get(kGetMsg, cookies_).body).size(), 3u);
}

// The whole wire form of replies, as the program's HTTP clients meet it: the status line, the
// header lines sorted by name, the length, and whether the connection stays open.
TEST_F(SimServerTest, RepliesOnTheWireAsAKeptAliveServerDoes) {
  const std::string echo = "GET /sim/echo HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string echoClose = "GET /sim/echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  const std::string head = "HEAD /sim/echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  const std::string unknownMethod = "BREW /sim/echo HTTP/1.1\r\nConnection: close\r\n\r\n";
  const std::string wrongMethod =
      "POST /cgi-bin/sys_msg/getmsg?ver=5521&filter=2 HTTP/1.1\r\nContent-Length: 0\r\n"
      "Connection: close\r\n\r\n";
  // A kept-alive reply carries Keep-Alive, and a closing one carries Connection: close. Both sort
  // among the other lines by name.
  const auto echoed = [](const std::string& request, const std::string& connection) {
    return "HTTP/1.1 200 OK\r\n" + connection +
           "Content-Length: " + std::to_string(request.size()) +
           "\r\nContent-Type: application/octet-stream\r\n" +
           (connection.empty() ? "Keep-Alive: timeout=120, max=100000\r\n" : "") + "\r\n" + request;
  };
  struct Case {
    const char* name;
    std::vector<std::string> parts;  // each sent once the reply to the one before has begun
    std::string reply;
  };
  // In the second case both requests go in one send, and nothing follows the reply that closes.
  // HEAD announces the echo's length but sends no body. The JSON bodies are exactly 29 and 27
  // bytes long.
  const std::vector<Case> cases = {
      {"kept alive, then closed",
       {echo, echoClose},
       echoed(echo, "") + echoed(echoClose, "Connection: close\r\n")},
      {"nothing after a reply that closes",
       {echoClose + echo},
       echoed(echoClose, "Connection: close\r\n")},
      {"head: the length without the body",
       {head},
       "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nConnection: close\r\nContent-Length: " +
           std::to_string(head.size()) + "\r\nContent-Type: application/octet-stream\r\n\r\n"},
      {"unknown method",
       {unknownMethod},
       "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 29\r\n"
       "Content-Type: application/json; charset=utf-8\r\n\r\n{\"ec\":400,\"em\":\"bad request\"}"},
      {"a path without that method",
       {wrongMethod},
       "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 27\r\n"
       "Content-Type: application/json; charset=utf-8\r\n\r\n{\"ec\":404,\"em\":\"not found\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExchangeInParts(server_.Port(), c.parts).bytes, c.reply);
  }
  // Extra lines sort in with the reply's own, each name's lines in the order set.
  server_.SetExtraHeaders(kHomeEndpoint, {{"X-Late", "1"}, {"set-cookie", "b=2"}, {"Age", "3"}});
  server_.SetFault(kHomeEndpoint, {.kind = FaultKind::kEmpty200});
  EXPECT_EQ(Get("/").bytes,
            "HTTP/1.1 200 OK\r\nAge: 3\r\nConnection: close\r\nContent-Length: 0\r\n"
            "Content-Type: text/html; charset=utf-8\r\nset-cookie: b=2\r\nX-Late: 1\r\n\r\n");
}

// A reply cut or streamed in pieces keeps the connection's other replies whole: a large body
// followed on the same connection by the next reply, and a cut one ends the connection there.
TEST_F(SimServerTest, StreamedRepliesKeepTheirPlaceOnTheConnection) {
  const std::string pipelined =
      std::string("GET /cgi-bin/sys_msg/getmsg?ver=5521&filter=2 HTTP/1.1\r\nCookie: ") + cookies_ +
      "\r\n\r\nGET /sim/echo HTTP/1.1\r\nConnection: close\r\n\r\n";
  // Once only, the list reply becomes a large body. The echo request after it on the same
  // connection asks to close.
  server_.SetFault(kGetMsgEndpoint,
                   {.kind = FaultKind::kLargeBody, .sizeBytes = 700 * 1024 + 3, .times = 1});
  const RawReply large = Exchange(server_.Port(), pipelined);
  // body holds everything after the first head, so the echo reply starts right after the
  // 700*1024+3 body bytes. The echo's own body shows its request.
  const std::size_t second = large.body.find("HTTP/1.1 200 OK\r\n");
  EXPECT_EQ(second, 700u * 1024 + 3);
  EXPECT_NE(large.bytes.find("\r\n\r\nGET /sim/echo HTTP/1.1\r\n"), std::string::npos);

  server_.SetFault(kGetMsgEndpoint, {.kind = FaultKind::kCloseMidBody, .times = 1});
  const RawReply cut = Exchange(server_.Port(), pipelined);
  EXPECT_EQ(cut.body.size(), std::stoul(cut.Header("Content-Length")) / 2);
  // A cut reply ends the connection, so the pipelined echo is never answered.
  EXPECT_EQ(cut.bytes.find("GET /sim/echo"), std::string::npos);
}

TEST_F(SimServerTest, InspectionEndpointsServeTheCommandLine) {
  // Faults can be set over HTTP with a JSON body, and an unknown kind is refused with 400.
  EXPECT_EQ(Post("/sim/fault", R"({"endpoint":"getmsg","kind":"http500","times":1})").status, 200);
  EXPECT_EQ(Get(kGetMsg, cookies_).status, 500);
  EXPECT_EQ(Post("/sim/fault", R"({"endpoint":"getmsg","kind":"melt"})").status, 400);

  EXPECT_EQ(Post(kDecide, ApproveBody(Fixture()[0], bkn_), cookies_).body, "{\"ec\":0}");
  const RawReply decisions = Get("/sim/decisions");
  // The inspection lists are JSON with a space after each colon.
  EXPECT_NE(decisions.body.find("\"seq\": \"1003\""), std::string::npos);
  EXPECT_NE(Get("/sim/pending").body.find("\"seq\": \"1002\""), std::string::npos);
  EXPECT_NE(Get("/sim/requests").body.find("/cgi-bin/sys_msg/set_msgstate"), std::string::npos);

  // A posted scenario replaces the pending list and gives a seq to a message that has none. Broken
  // JSON gets 400.
  EXPECT_EQ(Post("/sim/scenario", R"({"messages":[{"uin":"7","group":"8","answer":"a"}]})").status,
            200);
  ASSERT_EQ(server_.Pending().size(), 1u);
  EXPECT_EQ(server_.Pending()[0].uin, "7");
  EXPECT_FALSE(server_.Pending()[0].seq.empty());
  EXPECT_EQ(Post("/sim/scenario", "{").status, 400);

  EXPECT_EQ(Post("/sim/headers", R"({"endpoint":"home","cookieStorm":200})").status, 200);
  EXPECT_EQ(Get("/").Headers("Set-Cookie").size(), 200u);
  // Reset drops the cookie storm set for home.
  EXPECT_EQ(Post("/sim/reset", "").status, 200);
  EXPECT_TRUE(Get("/").Headers("Set-Cookie").empty());
}

TEST(SimScenario, LoadsMessagesFromJson) {
  SimServer server;
  std::string error;
  // group may be a number, and it is stored as the text "456". A message without seq gets one.
  ASSERT_TRUE(server.LoadScenarioJson(
      R"({"keepDecided": true, "messages": [
            {"seq": "5", "uin": "123", "group": 456, "question": "Q", "answer": "A",
             "unread": false},
            {"uin": "9", "group": "8", "quit": true, "type": "13"}]})",
      &error))
      << error;
  const std::vector<Message> pending = server.Pending();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].seq, "5");
  EXPECT_EQ(pending[0].group, "456");
  EXPECT_EQ(pending[0].question, "Q");
  EXPECT_FALSE(pending[0].unread);
  EXPECT_TRUE(pending[1].quit);
  EXPECT_FALSE(pending[1].seq.empty());
  // A bare array is accepted too, and it replaces the earlier messages.
  EXPECT_TRUE(server.LoadScenarioJson(R"([{"uin": "1", "group": "2"}])"));
  EXPECT_EQ(server.Pending().size(), 1u);
}

TEST(SimScenario, RefusesABadScenarioAndKeepsTheOldOne) {
  // The bad inputs are broken JSON, no messages, messages that are not an array, no uin, an array
  // group, a string quit, and an entry that is not an object.
  const char* bad[] = {
      "{",
      "{}",
      R"({"messages": {}})",
      R"([{"group": "2"}])",
      R"([{"uin": "1", "group": []}])",
      R"([{"uin": "1", "group": "2", "quit": "yes"}])",
      R"([7])",
  };
  SimServer server;
  server.SetMessages({{.seq = "1", .uin = "2", .group = "3"}});
  for (const char* json : bad) {
    std::string error;
    EXPECT_FALSE(server.LoadScenarioJson(json, &error)) << json;
    EXPECT_FALSE(error.empty()) << json;
  }
  // Every refusal leaves the earlier single message in place.
  EXPECT_EQ(server.Pending().size(), 1u);
  SimServer fromMissingFile(Options{.scenarioFile = "/nonexistent/scenario.json"});
  // A scenario file that cannot be read makes Start fail, and LastError names the file.
  EXPECT_FALSE(fromMissingFile.Start());
  EXPECT_NE(fromMissingFile.LastError().find("/nonexistent/scenario.json"), std::string::npos);
}

TEST(SimScenario, GeneratedMessagesDependOnlyOnTheSeed) {
  const auto seqs = [](std::uint64_t seed) {
    std::vector<std::string> out;
    // A constructed server already holds generated messages without Start, and equal seeds give
    // equal seq and uin lists.
    for (const Message& m : SimServer(Options{.seed = seed}).Pending())
      out.push_back(m.seq + m.uin);
    return out;
  };
  EXPECT_EQ(seqs(1), seqs(1));
  EXPECT_NE(seqs(1), seqs(2));

  // A larger run holds every kind, for several groups, newest first.
  const std::vector<Message> all = MessageGenerator(3).Batch(60);
  bool quit = false, qa = false, free = false;
  std::set<std::string> groups;
  for (const Message& m : all) {
    quit |= m.quit;
    qa |= !m.quit && !m.question.empty();
    free |= !m.quit && m.question.empty();
    groups.insert(m.group);
  }
  EXPECT_TRUE(quit);
  EXPECT_TRUE(qa);
  EXPECT_TRUE(free);
  EXPECT_GE(groups.size(), 2u);
  for (std::size_t i = 1; i < all.size(); ++i)
    EXPECT_GT(std::stoull(all[i - 1].seq), std::stoull(all[i].seq));
}

TEST(SimArrivals, NewRequestsArriveByThemselves) {
  SimServer server(Options{.arrivalMs = 20});
  ASSERT_TRUE(server.Start());
  const std::size_t before = server.Pending().size();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // New messages arrive every 20 ms while the server runs. The wait for two more gives up after 5
  // s.
  while (server.Pending().size() < before + 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::vector<Message> pending = server.Pending();
  ASSERT_GE(pending.size(), before + 2);
  // New arrivals go to the front, so the list stays newest first.
  EXPECT_GT(std::stoull(pending[0].seq), std::stoull(pending[1].seq));
  server.Stop();
}

TEST(SimLifecycle, StopsPromptlyWhileARequestWaits) {
  SimServer server;
  ASSERT_TRUE(server.Start());
  // The echo reply is held back for 60 s, far longer than the client's 10 s wait.
  server.SetFault(kEchoEndpoint, {.kind = FaultKind::kDelay, .delayMs = 60000});
  std::thread client([&] { Exchange(server.Port(), Request("GET", "/sim/echo"), 10000); });
  // Gives the request time to reach the server before Stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto started = std::chrono::steady_clock::now();
  server.Stop();
  // Stop has to return without waiting out the delayed reply, and join then waits for the client
  // thread to end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  client.join();
}

}  // namespace
}  // namespace lumirack::sim
