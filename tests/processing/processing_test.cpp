// The poll cycle end to end: the boxes of a fake host, real HTTP to the stand-in service on
// 127.0.0.1, and what the service recorded.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/signed_in.h"
#include "fake_host.h"
#include "processing/decision_calls.h"
#include "processing/decision_rules.h"
#include "processing/poll.h"
#include "session/session_state.h"
#include "sim/sim_server.h"
#include "support/charset.h"
#include "testsupport/session_seams.h"

namespace lumirack {
namespace {

using sim::Message;

// Before each test, starts the sim server and signs the shared Session() in to it, so PollOnce
// reaches it over real HTTP while host_ supplies the box texts and collects result lines.
class PollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed start ends SetUp here, so no test polls a server that is not running; LastError
    // says why it failed.
    ASSERT_TRUE(sim_.Start(0)) << sim_.LastError();
    // Later tests read the Session() cookies and bkn that this sign-in leaves behind.
    testing::SignInTo(sim_);
  }

  Text Results() const { return host_.results; }

  // Unlike Join, which always uses seq "7001", Request takes its own seq, so several messages in
  // one reply can be told apart.
  static Message Request(std::string seq, std::string uin, std::string group,
                         std::string question = {}, std::string answer = {}) {
    Message m;
    m.seq = std::move(seq);
    m.uin = std::move(uin);
    m.group = std::move(group);
    m.question = std::move(question);
    m.answer = std::move(answer);
    return m;
  }

  // Declared before sim_ and host_, so it is constructed first and destroyed last.
  testing::ProcessingSeams seams_;
  sim::SimServer sim_;
  testing::FakeHost host_;
};

// Each case holds one poll's box texts and the single message offered. Lists are entries that each
// end in CRLF. The lines show that cmd 1 is an approval and cmd 2 a rejection.
struct RuleCase {
  const char* name;
  const char* group;
  const char* question;
  const char* answer;
  const char* blacklist;
  const char* whitelist;
  Message message;
  const char* line;  // UTF-8; empty: nothing logged
  int cmd;           // the decision sent; 0: none
};

// The fixed seq "7001" is what DecidesTheFirstMessageByTheRules expects back in each decision it
// checks.
Message Join(const char* uin, const char* group, const char* question = "",
             const char* answer = "") {
  Message m;
  m.seq = "7001";
  m.uin = uin;
  m.group = group;
  m.question = question;
  m.answer = answer;
  return m;
}

// A quit notice keeps Join's seq, uin and group and only sets the quit flag.
Message Quit(const char* uin, const char* group) {
  Message m = Join(uin, group);
  m.quit = true;
  return m;
}

TEST_F(PollTest, DecidesTheFirstMessageByTheRules) {
  // The cases give the order of the checks: group filter, then blacklist, then whitelist, then
  // answer. The answer compares case-sensitively. If the question box differs from the message's
  // question, the read answer is empty. With no question box, the whole extra message, question
  // included, is compared.
  const RuleCase cases[] = {
      {"nothing set approves", "", "", "", "", "", Join("555", "900"),
       "同意QQ：555加入QQ群：900成功\r\n", 1},
      {"blacklist before whitelist", "", "", "", "111\r\n222\r\n", "222\r\n", Join("222", "900"),
       "拒绝黑名单QQ：222加入QQ群：900成功\r\n", 2},
      {"a listed number lists none of its endings", "", "", "", "12345\r\n", "",
       Join("2345", "900"), "同意QQ：2345加入QQ群：900成功\r\n", 1},
      {"a whitelisted number lets none of its endings in", "", "", "", "", "1234567\r\n",
       Join("234567", "900"), "拒绝白名单以外的QQ：234567加入QQ群：900成功\r\n", 2},
      {"a trailing space unlists", "", "", "", "333 \r\n", "", Join("333", "900"),
       "同意QQ：333加入QQ群：900成功\r\n", 1},
      {"outside the whitelist", "", "", "", "", "333\r\n", Join("444", "900"),
       "拒绝白名单以外的QQ：444加入QQ群：900成功\r\n", 2},
      {"whitelisted goes on to the answer", "", "", "abc", "", "333\r\n",
       Join("333", "900", "", "abc"), "同意QQ：333加入QQ群：900成功\r\n", 1},
      {"answer case counts", "", "", "abc", "", "", Join("333", "900", "", "ABC"),
       "拒绝答案错误QQ：333加入QQ群：900成功\r\n", 2},
      {"question and answer", "", "你的城市", "北京", "", "",
       Join("333", "900", "你的城市", "北京"), "同意QQ：333加入QQ群：900成功\r\n", 1},
      {"another question leaves the answer empty", "", "别的问题", "北京", "", "",
       Join("333", "900", "你的城市", "北京"), "拒绝答案错误QQ：333加入QQ群：900成功\r\n", 2},
      {"no question box takes the whole message", "", "", "北京", "", "",
       Join("333", "900", "你的城市", "北京"), "拒绝答案错误QQ：333加入QQ群：900成功\r\n", 2},
      {"the group filter skips another group", "111", "", "", "", "", Join("333", "222"), "", 0},
      {"the group filter passes its group", "222", "", "", "", "", Join("333", "222"),
       "同意QQ：333加入QQ群：222成功\r\n", 1},
      {"a quit notice is logged whatever the group box", "111", "", "", "", "", Quit("333", "222"),
       "QQ：333退出QQ群：222\r\n", 0},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the earlier cases' decisions, so Decisions() holds at most this case's.
    sim_.ClearRecords();
    sim_.SetMessages({c.message});
    // Box texts and result lines are compared after Gbk conversion of the UTF-8 literals.
    host_.group = Gbk(c.group);
    host_.question = Gbk(c.question);
    host_.answer = Gbk(c.answer);
    host_.blacklist = Gbk(c.blacklist);
    host_.whitelist = Gbk(c.whitelist);
    // AppendResult only appends, so results must be emptied for each case.
    host_.results.clear();
    PollOnce(host_);
    EXPECT_EQ(Results(), Gbk(c.line));
    const std::vector<sim::Decision> decisions = sim_.Decisions();
    // No decision is expected when the group filter skipped the message or it was a quit notice.
    if (c.cmd == 0) {
      EXPECT_TRUE(decisions.empty());
    } else {
      ASSERT_EQ(decisions.size(), 1u);
      EXPECT_EQ(decisions[0].cmd, c.cmd);
      EXPECT_EQ(decisions[0].seq, "7001");
      EXPECT_EQ(decisions[0].ec, 0);
    }
  }
}

// With the group box empty, a group with saved rules is decided by them, its question choosing
// the answer markers and its reason going with a rejection; any other group by the boxes.
TEST_F(PollTest, EachGroupByItsOwnSavedRules) {
  host_.reason = Gbk("按框");
  host_.blacklist = "555\r\n";
  // Group 901 blacklists only 111, and 902 has its own question, answer and reason. 903's rules
  // are marked incomplete, so a join to 903 gets neither a line nor a decision.
  host_.saved[Text("901")] = {.reason = Gbk("黑名单"), .blacklist = "111\r\n"};
  host_.saved[Text("902")] = {
      .question = Gbk("暗号"), .answer = Gbk("芝麻开门"), .reason = Gbk("答错了")};
  host_.saved[Text("903")] = {.complete = false};
  struct Case {
    const char* name;
    const char* groupBox;
    Message message;
    const char* line;    // UTF-8; empty: nothing logged
    int cmd;             // 0: nothing sent
    const char* reason;  // of a rejection, UTF-8
    bool asked;          // whether the saved rules were asked for
  };
  const Case cases[] = {
      {"its own blacklist", "", Join("111", "901"), "拒绝黑名单QQ：111加入QQ群：901成功\r\n", 2,
       "黑名单", true},
      {"not the boxes' blacklist", "", Join("555", "901"), "同意QQ：555加入QQ群：901成功\r\n", 1,
       "", true},
      {"its own question and answer", "", Join("333", "902", "暗号", "芝麻开门"),
       "同意QQ：333加入QQ群：902成功\r\n", 1, "", true},
      {"its own answer, wrong", "", Join("333", "902", "暗号", "芝麻关门"),
       "拒绝答案错误QQ：333加入QQ群：902成功\r\n", 2, "答错了", true},
      {"no saved rules: the boxes", "", Join("555", "904"),
       "拒绝黑名单QQ：555加入QQ群：904成功\r\n", 2, "按框", true},
      {"saved rules that did not read whole: waits", "", Join("333", "903"), "", 0, "", true},
      {"a group in the box: the boxes, never the saved rules", "901", Join("555", "901"),
       "拒绝黑名单QQ：555加入QQ群：901成功\r\n", 2, "按框", false},
      {"a quit notice needs no rules", "", Quit("111", "901"), "QQ：111退出QQ群：901\r\n", 0, "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.ClearRecords();
    sim_.SetMessages({c.message});
    host_.group = Gbk(c.groupBox);
    host_.results.clear();
    // Reset so that each case counts only its own lookups: one for a join when the group box is
    // empty, none when the box names a group or the message is a quit notice.
    host_.savedAsked = 0;
    PollOnce(host_);
    EXPECT_EQ(Results(), Gbk(c.line));
    EXPECT_EQ(host_.savedAsked, c.asked ? 1 : 0);
    const std::vector<sim::Decision> decisions = sim_.Decisions();
    if (c.cmd == 0) {
      EXPECT_TRUE(decisions.empty());
    } else {
      ASSERT_EQ(decisions.size(), 1u);
      EXPECT_EQ(decisions[0].cmd, c.cmd);
      // The recorded reason is the rejection's own; an approval records none.
      EXPECT_EQ(decisions[0].reason, c.reason);
    }
  }
}

// Three requests come in one reply. Only seq 1 is decided and logged, yet all three blocks stay in
// Session().messageBlocks.
TEST_F(PollTest, HandlesOnlyTheFirstOfSeveralBlocks) {
  sim_.SetMessages(
      {Request("1", "101", "900"), Request("2", "102", "900"), Request("3", "103", "900")});
  PollOnce(host_);
  ASSERT_EQ(sim_.Decisions().size(), 1u);
  EXPECT_EQ(sim_.Decisions()[0].seq, "1");
  EXPECT_EQ(Results(), Gbk("同意QQ：101加入QQ群：900成功\r\n"));
  EXPECT_EQ(Session().messageBlocks.size(), 3u);
}

// After a first poll has set the current fields, each empty or failing fetch clears the blocks.
// The current fields are left as they were, nothing is logged, and no further decision is sent.
TEST_F(PollTest, AReplyWithoutBlocksKeepsTheCurrentFields) {
  sim_.SetMessages({Request("1", "101", "900", "", "hi")});
  PollOnce(host_);
  const Text before = Results();
  ASSERT_FALSE(before.empty());

  struct Case {
    const char* name;
    sim::Fault fault;
  };
  sim::Fault closed;
  closed.kind = sim::FaultKind::kCloseBeforeReply;
  sim::Fault empty;
  empty.kind = sim::FaultKind::kEmpty200;
  sim::Fault error;
  error.kind = sim::FaultKind::kHttp500;
  const Case cases[] = {{"no messages", {}},
                        {"connection closed", closed},
                        {"empty reply", empty},
                        {"error page", error}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With no messages and no fault set, the "no messages" case gets a reply that has no blocks.
    sim_.SetMessages({});
    sim_.ClearFaults();
    sim_.SetFault(sim::kGetMsgEndpoint, c.fault);
    PollOnce(host_);
    EXPECT_TRUE(Session().messageBlocks.empty());
    EXPECT_EQ(Session().currentSeq, "1");
    EXPECT_EQ(Session().currentUin, "101");
    EXPECT_EQ(Session().currentGroup, "900");
    EXPECT_EQ(Session().currentAnswer, "hi");
    EXPECT_EQ(Results(), before);
  }
  EXPECT_EQ(sim_.Decisions().size(), 1u);
}

// With SetKeepDecided the service keeps offering the message after deciding it. Each poll then
// decides it anew, which gives two decisions and two identical lines.
TEST_F(PollTest, DecidesTheSameMessageAgainWhileItIsOffered) {
  sim_.SetKeepDecided(true);
  sim_.SetMessages({Request("1", "101", "900")});
  PollOnce(host_);
  PollOnce(host_);
  EXPECT_EQ(sim_.Decisions().size(), 2u);
  EXPECT_EQ(Results(), Gbk("同意QQ：101加入QQ群：900成功\r\n同意QQ：101加入QQ群：900成功\r\n"));
}

// A decide reply counts as taken (成功) only when its body is exactly {"ec":0}. A trailing newline,
// a space after the colon, another code or an empty body all log 失败.
TEST_F(PollTest, OnlyTheExactTakenReplyIsSuccess) {
  struct Case {
    const char* name;
    std::string body;
    const char* word;
  };
  const Case cases[] = {
      {"taken", "{\"ec\":0}", "成功"},
      {"a line break after it", "{\"ec\":0}\n", "失败"},
      {"a space after the colon", "{\"ec\": 0}", "失败"},
      {"another code", "{\"ec\":1}", "失败"},
      {"empty", "", "失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.SetMessages({Request("1", "101", "900")});
    sim::Fault reply;
    reply.kind = sim::FaultKind::kCustomBody;
    reply.body = c.body;
    sim_.ClearFaults();
    sim_.SetFault(sim::kDecideEndpoint, reply);
    host_.results.clear();
    PollOnce(host_);
    EXPECT_EQ(Results(), Gbk(std::string("同意QQ：101加入QQ群：900") + c.word + "\r\n"));
  }
}

// The host hears how each poll's fetch went, and each decision and quit notice the poll made,
// from the service's answers rather than from the results lines.
TEST_F(PollTest, TellsTheHostWhatEachPollCameTo) {
  using Decisions = std::vector<std::pair<Verdict, bool>>;
  // Each case polls with a fresh FakeHost, so the hook records begin empty, and polls must then
  // hold exactly one outcome.
  struct Case {
    const char* name;
    Message message;
    const char* blacklist;
    std::optional<std::pair<const char*, sim::Fault>> fault;
    bool signedIn;
    HttpFailure poll;
    Decisions decisions;
    int quits;
  };
  // Refusal: the service answers {"ec":1}, so the verdict stays kApproved but is reported as not
  // taken.
  const sim::Fault refusal{.kind = sim::FaultKind::kCustomBody, .body = "{\"ec\":1}"};
  const Case cases[] = {
      {"approved",
       Join("555", "900"),
       "",
       std::nullopt,
       true,
       HttpFailure::kNone,
       {{Verdict::kApproved, true}},
       0},
      {"blacklisted",
       Join("222", "900"),
       "222\r\n",
       std::nullopt,
       true,
       HttpFailure::kNone,
       {{Verdict::kBlacklisted, true}},
       0},
      {"refused by the service",
       Join("555", "900"),
       "",
       std::pair{sim::kDecideEndpoint, refusal},
       true,
       HttpFailure::kNone,
       {{Verdict::kApproved, false}},
       0},
      {"quit notice", Quit("333", "900"), "", std::nullopt, true, HttpFailure::kNone, {}, 1},
      {"service error",
       Join("555", "900"),
       "",
       std::pair{sim::kGetMsgEndpoint, sim::Fault{.kind = sim::FaultKind::kHttp500}},
       true,
       HttpFailure::kErrorStatus,
       {},
       0},
      {"signed out", Join("555", "900"), "", std::nullopt, false, HttpFailure::kErrorStatus, {}, 0},
  };
  // The sign-in cookies are kept so that each case can restore them. The "signed out" case empties
  // them, and its fetch then reports kErrorStatus.
  const Text cookies = Session().cookies;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.ClearFaults();
    if (c.fault) sim_.SetFault(c.fault->first, c.fault->second);
    sim_.SetMessages({c.message});
    Session().cookies = c.signedIn ? cookies : Text{};
    testing::FakeHost host;
    host.blacklist = c.blacklist;
    PollOnce(host);
    // A poll reports exactly one fetch outcome even when the fetch fails, and a failed fetch leads
    // to no decision.
    EXPECT_EQ(host.polls, std::vector<HttpFailure>{c.poll});
    EXPECT_EQ(host.decisions, c.decisions);
    EXPECT_EQ(host.quits, c.quits);
  }
}

// The rejection reason is sent as UTF-8 with every byte percent-escaped, letters too: "ok" becomes
// %6F%6B and CR LF becomes %0D%0A. The service records the decoded reason.
TEST_F(PollTest, SendsTheReasonAsPercentEncodedUtf8) {
  struct Case {
    const char* name;
    const char* reason;
    const char* encoded;
  };
  const Case cases[] = {
      {"Chinese", "不符合", "%E4%B8%8D%E7%AC%A6%E5%90%88"},
      {"letters are escaped too", "ok", "%6F%6B"},
      {"empty", "", ""},
      {"two lines", "a\r\nb", "%61%0D%0A%62"},
  };
  // Blacklisting 101 makes every case a rejection, the only kind of body that carries msg.
  host_.blacklist = "101\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.ClearRecords();
    sim_.SetMessages({Request("1", "101", "900")});
    // The reason box is GBK, yet the body carries the UTF-8 bytes, so the poll converts the text
    // before escaping it.
    host_.reason = Gbk(c.reason);
    PollOnce(host_);
    ASSERT_EQ(sim_.Decisions().size(), 1u);
    const sim::Decision d = sim_.Decisions()[0];
    EXPECT_EQ(d.body, "seq=1&t=1&gc=900&cmd=2&uin=101&msg=" + std::string(c.encoded) +
                          "&flag=0&ver=5521&from=2&bkn=" + Session().bkn);
    EXPECT_EQ(d.reason, std::string(c.reason));
  }
}

// The service sets a fresh ptcz cookie on its replies. The next poll's Cookie header must carry
// that value, together with the skey from sign-in.
TEST_F(PollTest, SendsCookiesTheServiceRefreshedOnTheNextTick) {
  sim::CookieRefresh refresh;
  refresh.enabled = true;
  refresh.name = "ptcz";
  sim_.SetCookieRefresh(refresh);
  PollOnce(host_);
  // Appending "; " lets TextBetween find the value even when ptcz is the last cookie.
  const Text value = TextBetween(Session().cookies + "; ", "ptcz=", "; ");
  ASSERT_FALSE(value.empty()) << Session().cookies;

  sim_.ClearRecords();
  PollOnce(host_);
  const std::vector<sim::RecordedRequest> requests = sim_.Requests();
  ASSERT_FALSE(requests.empty());
  std::string cookieLine;
  // The latest request is the second poll's; if several Cookie headers exist, the last one is
  // kept.
  for (const auto& [name, text] : requests.back().headers) {
    if (name == "Cookie") cookieLine = text;
  }
  EXPECT_NE(cookieLine.find("ptcz=" + value), std::string::npos) << cookieLine;
  EXPECT_NE(cookieLine.find("skey="), std::string::npos) << cookieLine;
}

// Fields read straight from blocks, without the network: the group box names another group, so
// the handling stops after reading them.
TEST(HandleFirstMessage, ReadsTheFieldsByTheirExactMarkers) {
  // Blocks are placed directly in Session(). Attribute names match case-sensitively, and any field
  // that is missing stays empty. In the question box, #引号 matches a double quote, so the fourth
  // case's question matches and its answer is read after 答案：.
  struct Case {
    const char* name;
    const char* question;
    const char* block;  // UTF-8
    const char* seq;
    const char* uin;
    const char* group;
    const char* answer;
  };
  const Case cases[] = {
      {"all fields", "",
       "1\"><dd seq=\"42\" type=\"1\"><a uin=\"7\" qid=\"8\" qaid=\"0\">"
       "<div title=\"附加消息：你好\"><label>附加消息：你好</label>",
       "42", "7", "8", "你好"},
      {"seq attribute in capitals is not read", "",
       "1\"><DD SEQ=\"42\" type=\"1\"><a uin=\"7\" qid=\"8\" qaid", "", "7", "8", ""},
      {"every field missing", "", "0\"><dd>nothing here</dd>", "", "", "", ""},
      {"a quoted question matches through the placeholder", "说#引号好#引号",
       "1\"><dd seq=\"1\" type=\"1\"><div title=\"附加消息：问题：说\"好\"<br>答案：是\">"
       "<label>附加消息：",
       "1", "", "", "是"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Session is reset for each case, so no field from an earlier case can pass as read.
    Session() = SessionState{};
    testing::FakeHost host;
    // No message names this group, so handling stops after the fields are read, which is why there
    // are no results and no web calls.
    host.group = "no such group";
    host.question = Gbk(c.question);
    Session().messageBlocks = {Gbk(c.block)};
    HandleFirstMessage(host);
    EXPECT_EQ(Session().currentSeq, Gbk(c.seq));
    EXPECT_EQ(Session().currentUin, Gbk(c.uin));
    EXPECT_EQ(Session().currentGroup, Gbk(c.group));
    EXPECT_EQ(Session().currentAnswer, Gbk(c.answer));
    EXPECT_FALSE(Session().quitNotice);
    EXPECT_TRUE(host.results.empty());
    EXPECT_EQ(host.webCalls, 0);
  }
}

TEST(DecisionBodies, KeepRealValuesAndEscapeFieldBreakers) {
  // Made locally because this test has no fixture.
  testing::ProcessingSeams seams;
  Session().currentSeq = "10";
  Session().currentGroup = "20";
  Session().currentUin = "30";
  Session().bkn = "40";
  // An approval carries no msg or flag. A rejection adds msg exactly as given, already encoded,
  // followed by flag=0.
  EXPECT_EQ(ApprovalBody(), "seq=10&t=1&gc=20&cmd=1&uin=30&ver=5521&from=2&bkn=40");
  EXPECT_EQ(RejectionBody(""), "seq=10&t=1&gc=20&cmd=2&uin=30&msg=&flag=0&ver=5521&from=2&bkn=40");

  // A hostile seq must not turn a rejection into an approval or add fields.
  Session().currentSeq = "1&cmd=1";
  // &, =, #, space, %, CR, LF and + in field values are percent-escaped, so a value cannot add
  // fields or override cmd, while digits pass unchanged.
  Session().currentGroup = "2#3 4";
  Session().currentUin = "5%\r\n+=";
  EXPECT_EQ(RejectionBody("%61"),
            "seq=1%26cmd%3D1&t=1&gc=2%233%204&cmd=2&uin=5%25%0D%0A%2B%3D&msg=%61"
            "&flag=0&ver=5521&from=2&bkn=40");
}

// A uin is listed only as a whole line that ends in CRLF and starts the list or follows a CRLF. A
// last line without CRLF, a trailing space, or a byte before the digits (including a GBK lead or
// trail byte) all fail. An empty uin matches any list that has a line end, and an empty list
// matches nothing.
TEST(IsListed, MatchesWholeLines) {
  struct Case {
    const char* name;
    Text list, uin;
    bool listed;
  };
  const Case cases[] = {
      {"whole line", "111\r\n222\r\n", "222", true},
      {"ending of a longer number", "12345\r\n", "2345", false},
      {"ending of a longer later line", "1\r\n12345\r\n", "45", false},
      {"start of a longer number", "12345\r\n", "123", false},
      {"first line", "12345\r\n6\r\n", "12345", true},
      {"space after the number", "55555 \r\n", " ", false},
      {"two-byte character before the number",
       "\xB0\xA1"
       "1\r\n",
       "1", false},
      {"no line end after the last", "111\r\n222", "222", false},
      {"space before the line end", "333 \r\n", "333", false},
      {"empty applicant is any line end", "1\r\n", "", true},
      {"empty list", "", "", false},
      {"never from a trail byte",
       "\x81"
       "1\r\n",
       "1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsListed(c.list, c.uin), c.listed) << c.name;
}

}  // namespace
}  // namespace lumirack
