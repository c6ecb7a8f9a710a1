#include "sim/sim_server.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "sim/http_message.h"
#include "sim/pages.h"
#include "sim/raw_front.h"
#include "sim/request_parser.h"
#include "sim/scenario.h"

namespace lumirack::sim {
namespace {

// Caps on the in-memory records: oldest entries are dropped first. The byte cap is 64 MiB of raw
// request plus body.
constexpr std::size_t kMaxRecordedRequests = 10000;
constexpr std::size_t kMaxRecordedBytes = 64 * 1024 * 1024;
constexpr std::size_t kMaxDecisions = 10000;
constexpr std::size_t kMaxSessions = 10000;
constexpr std::size_t kMaxPending = 1000;
// Size of the batch generated at construction when no scenario file is given.
constexpr int kInitialMessages = 6;
// Upper bound for the kLargeBody fault, 100 MiB, whatever size the fault asks for.
constexpr std::uint64_t kMaxLargeBody = 100ull * 1024 * 1024;

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kOctets = "application/octet-stream";
// Body of every successful decision and inspection reply.
constexpr const char* kTaken = "{\"ec\":0}";

// The token the service expects for a skey: the times-33 hash of its bytes, read as signed 8-bit
// values from 5381, wrapped to 32 bits and masked to 31, in decimal. Kept here on its own so that
// the stand-in checks the program's hash instead of sharing it.
std::string TokenOf(const std::string& skey) {
  // Computes h = 33*h + c for each byte. For "a" (97): 5381*33 + 97 = 177670, so the token is
  // "177670".
  std::uint32_t h = 5381;
  for (const char c : skey) {
    h += (h << 5) +
         static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  }
  return std::to_string(h & 0x7FFFFFFFu);
}

std::string JsonError(int ec, const std::string& message) {
  return nlohmann::json{{"ec", ec}, {"em", message}}.dump();
}

// Maps a request target to the key used for faults and extra headers. The query is cut first, so
// "/cgi-bin/sys_msg/getmsg?ver=5521" gives the getmsg key. The three sign-in paths share one key,
// so a login fault hits whichever comes first. Unknown paths, the inspection routes among them,
// give an empty key and take no fault.
std::string EndpointOf(const std::string& target) {
  const std::string path = target.substr(0, target.find('?'));
  if (path == "/cgi-bin/xlogin" || path == "/cgi-bin/login" || path == "/cgi-bin/quick_login") {
    return kLoginEndpoint;
  }
  if (path == "/cgi-bin/sys_msg/getmsg") return kGetMsgEndpoint;
  if (path == "/cgi-bin/sys_msg/set_msgstate") return kDecideEndpoint;
  if (path == "/sim/echo") return kEchoEndpoint;
  if (path == "/") return kHomeEndpoint;
  return {};
}

// Content type used when a fault replaces or empties a body. Sign-in, home and message-list pages
// all fall to HTML.
const char* ContentTypeOf(const std::string& endpoint) {
  if (endpoint == kDecideEndpoint) return kJson;
  if (endpoint == kEchoEndpoint) return kOctets;
  return kHtml;
}

// Returns the body unchanged when the marker is absent.
std::string InsertAfter(const std::string& body, const std::string& marker,
                        const std::string& bytes) {
  std::string out = body;
  const std::size_t at = out.find(marker);
  if (at == std::string::npos) return out;
  out.insert(at + marker.size(), bytes);
  return out;
}

// Malformed UTF-8 outside the message blocks: a stray continuation pair after <body>, a cut
// three-byte sequence before </body>, and 0xFF at the end.
std::string WithInvalidUtf8(const std::string& body) {
  // The other two damages are still applied when "<body>" is missing, so every reply gets at least
  // the trailing 0xFF.
  std::string out = InsertAfter(body, "<body>", std::string("\xC3\x28\x80\xBF"));
  if (const std::size_t at = out.find("</body>"); at != std::string::npos) {
    out.insert(at, "\xE4\xB8");
  }
  out += "\xFF";
  return out;
}

// A NUL just before the first message block (after <body> when there is none), and one at the
// very end, so a reader that stops at the first NUL sees no block at all.
std::string WithNulBytes(const std::string& body) {
  std::string out = body;
  const std::size_t block = out.find("<dl class=\"msg_list\"");
  if (block != std::string::npos) {
    out.insert(block, 1, '\0');
  } else if (const std::size_t b = out.find("<body>"); b != std::string::npos) {
    // 6 is the length of "<body>", so the NUL lands just inside it.
    out.insert(b + 6, 1, '\0');
  }
  out += '\0';
  return out;
}

}  // namespace

// Builds `count` cookie lines named storm0, storm1, ..., each value being `valueBytes` copies of
// one letter cycling a..z. For example, i = 27 gives 'b' (27 % 26 = 1): "storm27=bbb...; Path=/".
HeaderLines CookieStorm(int count, std::size_t valueBytes) {
  HeaderLines lines;
  for (int i = 0; i < count; ++i) {
    std::string value(valueBytes, static_cast<char>('a' + i % 26));
    lines.emplace_back("Set-Cookie", "storm" + std::to_string(i) + "=" + value + "; Path=/");
  }
  return lines;
}

// Holds all server state behind `mu` and the route table that RawFront's callback reaches through
// Serve.
struct SimServer::Impl {
  struct Session {
    std::string uin;
    // Later skeys are added by skey cookie refreshes; all of them stay valid for bkn checks.
    std::vector<std::string> skeys;  // the first is the one issued at sign-in
  };
  // What a request is handled as: its endpoint and the fault that applies to it.
  struct Call {
    std::string endpoint;
    Fault fault;
  };

  // `options` is declared before `generator`, so the seed is already set when the generator is
  // built. Tokens use their own engine seeded from std::random_device, so skeys differ between
  // runs even with a fixed message seed.
  explicit Impl(Options o) : options(std::move(o)), generator(options.seed) {
    std::random_device device;
    tokenRng.seed((static_cast<std::uint64_t>(device()) << 32) ^ device());
    if (!options.scenarioFile.empty()) {
      std::string error;
      if (auto scenario = LoadScenarioFile(options.scenarioFile, &error)) {
        ApplyScenario(std::move(*scenario));
      } else {
        // A failed scenario file only marks the server; Start then refuses to run and LastError
        // reports why.
        lastError = error;
        scenarioFailed = true;
      }
    } else {
      pending = generator.Batch(kInitialMessages);
    }
  }

  // Everything below that touches state takes `mu`, unless its name ends in Locked.

  void ApplyScenario(Scenario scenario) {
    std::lock_guard lock(mu);
    for (Message& m : scenario.messages) {
      // Messages without a seq get local numbers counting up from nextLocalSeq, so they stay
      // unique across scenarios and AddMessage.
      if (m.seq.empty()) m.seq = std::to_string(nextLocalSeq++);
    }
    pending = std::move(scenario.messages);
    // keepDecided keeps its previous value unless the scenario sets it.
    if (scenario.keepDecided) keepDecided = *scenario.keepDecided;
  }

  std::string RandomToken(std::size_t length, std::string_view alphabet) {
    std::string out;
    // Draws each character independently from tokenRng; the modulo maps the 64-bit draw onto the
    // alphabet.
    for (std::size_t i = 0; i < length; ++i) out += alphabet[tokenRng() % alphabet.size()];
    return out;
  }

  std::string NewSkeyLocked() {
    static constexpr std::string_view kAlnum =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    return "@" + RandomToken(10, kAlnum);
  }

  // Evicts the oldest skeys first once more than kMaxSessions are remembered. A session whose
  // every skey was evicted can no longer be found.
  void RememberSkeyLocked(const std::string& skey, const std::shared_ptr<Session>& session) {
    sessions[skey] = session;
    sessionOrder.push_back(skey);
    while (sessionOrder.size() > kMaxSessions) {
      sessions.erase(sessionOrder.front());
      sessionOrder.pop_front();
    }
  }

  // The Set-Cookie values of a new session, in the order a page's cookie string will show them.
  std::vector<std::string> SignInCookies(const std::string& uin) {
    std::lock_guard lock(mu);
    auto session = std::make_shared<Session>();
    session->uin = uin;
    const std::string skey = NewSkeyLocked();
    session->skeys.push_back(skey);
    RememberSkeyLocked(skey, session);
    // Each value ends in attributes after the first ';'. SignIn relies on this and on p_skey alone
    // carrying HttpOnly.
    return {
        "uin=o" + uin + "; Path=/",
        "skey=" + skey + "; Path=/",
        "RK=" + RandomToken(10, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij0123456789") + "; Path=/",
        "ptcz=" + RandomToken(32, "0123456789abcdef") + "; Path=/",
        "p_skey=" +
            RandomToken(44, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*-_") +
            "; Path=/; HttpOnly",
    };
  }

  // Cookies are parsed before taking the lock. A skey only counts when the same request also has a
  // uin cookie equal to "o" plus that session's uin. Otherwise the next skey cookie is tried, and
  // with no match the result is null.
  std::shared_ptr<Session> SessionOf(const HttpRequest& req) {
    const HeaderLines cookies = req.Cookies();
    std::lock_guard lock(mu);
    for (const auto& [name, value] : cookies) {
      if (name != "skey") continue;
      const auto it = sessions.find(value);
      if (it == sessions.end()) continue;
      for (const auto& [otherName, otherValue] : cookies) {
        if (otherName == "uin" && otherValue == "o" + it->second->uin) return it->second;
      }
    }
    return nullptr;
  }

  // Adds at most one Set-Cookie per successful reply, according to `refresh`. A deletion overrides
  // the other kinds. Refreshing "skey" issues a new skey and keeps the old ones on the session, so
  // a bkn computed from either still passes.
  void AddRefreshCookie(const std::shared_ptr<Session>& session, HttpResponse& res) {
    std::lock_guard lock(mu);
    if (!refresh.enabled || refresh.name.empty()) return;
    std::string value;
    if (refresh.deletion) {
      value = refresh.name + "=deleted; Expires=Thu, 01 Jan 1970 00:00:01 GMT; Path=/";
    } else if (refresh.name == "skey") {
      const std::string skey = NewSkeyLocked();
      session->skeys.push_back(skey);
      RememberSkeyLocked(skey, session);
      value = "skey=" + skey + "; Path=/";
    } else {
      value = refresh.name + "=" + RandomToken(32, "0123456789abcdef") + "; Path=/";
      if (refresh.name == "p_skey") value += "; HttpOnly";
    }
    // lowerCaseHeader lets tests check that clients match the header name without regard to case.
    res.SetHeader(refresh.lowerCaseHeader ? "set-cookie" : "Set-Cookie", value);
  }

  // Records the request and takes the fault of its endpoint; nothing when the connection is to
  // close without a reply.
  std::optional<Call> Admit(const ParsedRequest& request) {
    std::lock_guard lock(mu);
    RecordedRequest recorded{request.method, request.target, request.headers, request.body,
                             request.raw};
    // Raw bytes and body are both counted, since both are stored.
    recordedBytes += recorded.raw.size() + recorded.body.size();
    requests.push_back(std::move(recorded));
    // At least one request is always kept, even if it alone is over the byte cap.
    while (requests.size() > kMaxRecordedRequests ||
           (recordedBytes > kMaxRecordedBytes && requests.size() > 1)) {
      recordedBytes -= requests.front().raw.size() + requests.front().body.size();
      requests.pop_front();
    }

    Call call;
    call.endpoint = EndpointOf(request.target);
    // The fault is taken here, at admission, so each counted fault is used up by requests in
    // arrival order even before their handlers run.
    if (!call.endpoint.empty()) call.fault = TakeFaultLocked(call.endpoint);
    if (call.fault.kind == FaultKind::kCloseBeforeReply) {
      // A decision cut off before any reply is still recorded, with ec -1, so tests can see it was
      // attempted.
      if (call.endpoint == kDecideEndpoint) RecordDecisionLocked(request.body, -1);
      return std::nullopt;
    }
    return call;
  }

  // The front calls this for every complete request, in the order of its connection.
  bool Serve(const ParsedRequest& parsed, HttpResponse& res) {
    const std::optional<Call> call = Admit(parsed);
    if (!call) return false;
    // Anything outside this method set gets a 400 JSON error before route lookup; a known method
    // with no route gets 404.
    const HttpRequest req = HttpRequest::From(parsed);
    static const std::set<std::string> kMethods = {"GET",    "HEAD",    "POST", "PUT",
                                                   "DELETE", "OPTIONS", "PATCH"};
    if (!kMethods.count(req.method)) {
      res.status = 400;
      res.SetContent(JsonError(400, "bad request"), kJson);
      return true;
    }
    // HEAD is GET without the body, which the front leaves out.
    const auto route = routes.find({req.method == "HEAD" ? "GET" : req.method, req.path});
    if (route == routes.end()) {
      res.status = 404;
      res.SetContent(JsonError(404, "not found"), kJson);
      return true;
    }
    // The route's handler is a Wrap closure, so the admitted fault is applied here.
    route->second(req, res, *call);
    return true;
  }

  // times > 0 counts down and the entry goes at zero. times <= 0, including the -1 default of
  // /sim/fault, leaves the fault in place for every later request.
  Fault TakeFaultLocked(const std::string& endpoint) {
    const auto it = faults.find(endpoint);
    if (it == faults.end()) return {};
    Fault fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0) faults.erase(it);
    return fault;
  }

  // The form fields are copied when the body parses; otherwise only the body and ec are kept. atoi
  // turns a non-numeric cmd into 0. The returned reference is into the deque and is valid only
  // while `mu` is held.
  Decision& RecordDecisionLocked(const std::string& body, int ec) {
    Decision d;
    d.body = body;
    d.ec = ec;
    if (auto form = ParseForm(body)) {
      d.seq = (*form)["seq"];
      d.group = (*form)["gc"];
      d.uin = (*form)["uin"];
      d.cmd = std::atoi((*form)["cmd"].c_str());
      d.reason = (*form)["msg"];
    }
    decisions.push_back(std::move(d));
    while (decisions.size() > kMaxDecisions) decisions.pop_front();
    return decisions.back();
  }

  // Waits up to `ms`, less when the server stops.
  void Wait(int ms) {
    std::unique_lock lock(mu);
    // Returns early as soon as Stop sets `stopping` and notifies `cv`.
    cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }

  bool Stopping() {
    std::lock_guard lock(mu);
    return stopping;
  }

  std::string HostOf(const HttpRequest& req) const {
    const std::string host = req.Header("Host");
    // Without a Host header the address the front listens on is used, or port 0 when it is not
    // running.
    return host.empty() ? "127.0.0.1:" + std::to_string(front ? front->Port() : 0) : host;
  }

  using Handler = std::function<void(const HttpRequest&, HttpResponse&, const Call&)>;

  void Get(const std::string& path, Handler handler) { routes[{"GET", path}] = std::move(handler); }
  void Post(const std::string& path, Handler handler) {
    routes[{"POST", path}] = std::move(handler);
  }

  // Applies the request's fault around the endpoint's own handling.
  Handler Wrap(Handler handler) {
    // Steps run in a fixed order: delay first, then a replacing fault or the real handler plus a
    // body mangler, then extra headers. The extra headers come last, so they can override or add
    // to whatever the handler or fault set.
    return [this, handler](const HttpRequest& req, HttpResponse& res, const Call& call) {
      const Fault& fault = call.fault;
      const std::string contentType = ContentTypeOf(call.endpoint);
      // A pure delay is stored as kind kNone with delayMs > 0, which falls to the default branch
      // and runs the handler normally after the wait.
      if (fault.delayMs > 0) Wait(fault.delayMs);
      bool replaced = true;
      switch (fault.kind) {
        case FaultKind::kHttp500:
          res.status = 500;
          res.SetContent(
              "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>500 Internal Server "
              "Error</title></head>\n<body><h1>服务器内部错误</h1></body></html>\n",
              kHtml);
          break;
        case FaultKind::kRedirect: {
          const std::string location =
              fault.location.empty() ? "http://" + HostOf(req) + req.target : fault.location;
          res.status = fault.redirectStatus;
          res.SetHeader("Location", location);
          res.SetContent("<html><body>Moved</body></html>\n", kHtml);
          break;
        }
        case FaultKind::kEmpty200:
          res.status = 200;
          res.SetContent("", contentType);
          break;
        case FaultKind::kCustomBody:
          res.status = 200;
          res.SetContent(fault.body, contentType);
          break;
        case FaultKind::kLargeBody:
          // A size of 0 gives an empty stream.
          StreamLargeBody(std::min(fault.sizeBytes, kMaxLargeBody), contentType, res);
          break;
        default:
          replaced = false;
          handler(req, res, call);
          if (fault.kind == FaultKind::kInvalidUtf8) {
            res.body = WithInvalidUtf8(res.body);
          } else if (fault.kind == FaultKind::kNulBytes) {
            res.body = WithNulBytes(res.body);
          } else if (fault.kind == FaultKind::kCloseMidBody) {
            CutMidBody(res);
          }
      }
      std::lock_guard lock(mu);
      // When a fault replaced the reply, DecideHandler never ran. The decision is recorded here
      // with ec -1 instead, so every decision call leaves a record.
      if (replaced && call.endpoint == kDecideEndpoint) RecordDecisionLocked(req.body, -1);
      if (const auto it = extraHeaders.find(call.endpoint); it != extraHeaders.end()) {
        for (const auto& [name, value] : it->second) res.SetHeader(name, value);
      }
    };
  }

  void StreamLargeBody(std::uint64_t size, const std::string& contentType, HttpResponse& res) {
    // A repeating 64-byte line; nothing of it is held but one chunk.
    static const std::string chunk = [] {
      const std::string line = "<p>filler filler filler filler filler filler filler fill</p>\n";
      std::string c;
      while (c.size() < 64 * 1024 + line.size()) c += line;
      return c;
    }();
    res.status = 200;
    res.SetStream(size, contentType,
                  [this](std::uint64_t offset, std::uint64_t length, std::string& out) {
                    // The callback hands out at most 64 KiB per call from the prebuilt chunk. It
                    // returns false once the server is stopping, so a large stream ends on Stop.
                    const std::size_t from = offset % 64;
                    out.append(chunk, from, std::min<std::uint64_t>(length, 64 * 1024));
                    return !Stopping();
                  });
  }

  // Sends the head and the first half of the body, then the connection closes: the length
  // announced is the whole body's.
  static void CutMidBody(HttpResponse& res) {
    // The body moves into a shared string that the stream callback owns. The handler's headers
    // other than the content are kept.
    auto body = std::make_shared<std::string>(std::move(res.body));
    const std::uint64_t half = body->size() / 2;
    res.SetStream(body->size(), res.Header("Content-Type"),
                  [body, half](std::uint64_t offset, std::uint64_t length, std::string& out) {
                    // Copies only bytes below the midpoint. For a 10-byte body, half is 5: a call
                    // at offset 0 for 10 bytes sends 5 and returns false, which ends the stream
                    // with 5 of the announced 10 sent.
                    const std::uint64_t n = offset < half ? std::min(half - offset, length) : 0;
                    out.append(*body, offset, n);
                    return offset + n < half;
                  });
  }

  // Signs in by issuing a new session's cookies on a 302 to the home page of the same host.
  void Login(const HttpRequest& req, HttpResponse& res, const std::string& uin) {
    res.status = 302;
    res.SetHeader("Location", "http://" + HostOf(req) + "/");
    for (const std::string& cookie : SignInCookies(uin)) res.SetHeader("Set-Cookie", cookie);
    res.SetContent("<html><body>正在跳转……</body></html>\n", kHtml);
  }

  // Accepts 5 to 11 digits without a leading zero: "10001" passes, "01234" and "1234" fail.
  static bool ValidUin(const std::string& uin) {
    return uin.size() >= 5 && uin.size() <= 11 && uin[0] != '0' &&
           std::all_of(uin.begin(), uin.end(), [](char c) { return c >= '0' && c <= '9'; });
  }

  // Checks run in this order, and the first failure is recorded with its ec and answered: form
  // syntax, required keys, fixed fields, cmd, msg and flag for cmd 2, session (401, ec 4), bkn
  // (403, ec 7). Then the pending message is looked up.
  void DecideHandler(const HttpRequest& req, HttpResponse& res) {
    std::optional<std::map<std::string, std::string>> form = ParseForm(req.body);
    auto refuse = [&](int status, int ec, const std::string& message) {
      {
        std::lock_guard lock(mu);
        RecordDecisionLocked(req.body, ec);
      }
      res.status = status;
      res.SetContent(JsonError(ec, message), kJson);
    };
    if (!form) return refuse(400, 1, "malformed form");
    // operator[] on a missing key inserts an empty value. A cmd-2 form without flag therefore
    // fails as "bad flag".
    auto& f = *form;
    static constexpr std::pair<const char*, const char*> kFixed[] = {
        {"t", "1"}, {"ver", "5521"}, {"from", "2"}};
    for (const char* key : {"seq", "gc", "cmd", "uin", "bkn"}) {
      if (!f.count(key)) return refuse(400, 1, std::string("missing ") + key);
    }
    for (const auto& [key, value] : kFixed) {
      if (!f.count(key)) return refuse(400, 1, std::string("missing ") + key);
      if (f[key] != value) return refuse(400, 1, std::string("bad ") + key);
    }
    if (f["cmd"] != "1" && f["cmd"] != "2") return refuse(400, 1, "bad cmd");
    if (f["cmd"] == "2") {
      if (!f.count("msg")) return refuse(400, 1, "missing msg");
      if (f["flag"] != "0") return refuse(400, 1, "bad flag");
    }
    const std::shared_ptr<Session> session = SessionOf(req);
    if (!session) return refuse(401, 4, "not signed in");
    bool bknMatches = false;
    {
      std::lock_guard lock(mu);
      // The bkn may match the token of any skey the session was ever given.
      for (const std::string& skey : session->skeys) bknMatches |= TokenOf(skey) == f["bkn"];
    }
    if (!bknMatches) return refuse(403, 7, "bad bkn");

    {
      std::lock_guard lock(mu);
      const auto it = std::find_if(pending.begin(), pending.end(),
                                   [&](const Message& m) { return m.seq == f["seq"] && !m.quit; });
      // A seq that exists but with another group or uin is answered like an unknown one: HTTP 200
      // with ec 10.
      if (it == pending.end() || it->group != f["gc"] || it->uin != f["uin"]) {
        RecordDecisionLocked(req.body, 10);
        res.status = 200;
        res.SetContent(JsonError(10, "no such pending request"), kJson);
        return;
      }
      // With keepDecided, the same message can be decided again and again.
      if (!keepDecided) pending.erase(it);
      RecordDecisionLocked(req.body, 0);
    }
    res.status = 200;
    res.SetContent(kTaken, kJson);
    // The refresh cookie is added only on success, after the lock above is released.
    AddRefreshCookie(session, res);
  }

  void Routes() {
    Get("/cgi-bin/xlogin", Wrap([this](const HttpRequest& req, HttpResponse& res, const Call&) {
          // redirectSignIn skips the form and signs in uin 10001 at once.
          if (options.redirectSignIn) return Login(req, res, "10001");
          res.SetContent(LoginPage(req.Param("s_url"), "10001", "", options.autoSignIn), kHtml);
        }));
    Post("/cgi-bin/login", Wrap([this](const HttpRequest& req, HttpResponse& res, const Call&) {
           auto form = ParseForm(req.body);
           // A body that does not parse gives empty fields, which fail validation below.
           const std::string uin = form ? (*form)["u"] : "";
           const std::string password = form ? (*form)["p"] : "";
           if (!ValidUin(uin) || password.empty()) {
             res.status = 400;
             res.SetContent(
                 LoginPage(form ? (*form)["s_url"] : "", "10001", "请输入正确的QQ号码和密码。"),
                 kHtml);
             return;
           }
           Login(req, res, uin);
         }));
    // Signs in from the query's uin with no password.
    Get("/cgi-bin/quick_login",
        Wrap([this](const HttpRequest& req, HttpResponse& res, const Call&) {
          const std::string uin = req.Param("uin");
          if (!ValidUin(uin)) {
            res.status = 400;
            res.SetContent(LoginPage(req.Param("s_url"), "10001", "请输入正确的QQ号码和密码。"),
                           kHtml);
            return;
          }
          Login(req, res, uin);
        }));
    Get("/", Wrap([this](const HttpRequest& req, HttpResponse& res, const Call&) {
          const auto session = SessionOf(req);
          res.SetContent(HomePage(session ? session->uin : ""), kHtml);
        }));
    Get("/cgi-bin/sys_msg/getmsg",
        Wrap([this](const HttpRequest& req, HttpResponse& res, const Call&) {
          // Both query values are required exactly; otherwise 400 with ec 1, before the session
          // check.
          if (req.Param("ver") != "5521" || req.Param("filter") != "2") {
            res.status = 400;
            res.SetContent(JsonError(1, "bad query"), kJson);
            return;
          }
          const auto session = SessionOf(req);
          if (!session) {
            res.status = 401;
            // A missing or unknown session gets a 401 with the expired-login page, not JSON.
            res.SetContent(ExpiredLoginPage(), kHtml);
            return;
          }
          std::vector<Message> snapshot;
          {
            std::lock_guard lock(mu);
            // Copied under the lock so the page is built without holding `mu`.
            snapshot = pending;
          }
          res.SetContent(MessagePage(snapshot, session->uin), kHtml);
          AddRefreshCookie(session, res);
        }));
    Post("/cgi-bin/sys_msg/set_msgstate", Wrap([this](const HttpRequest& req, HttpResponse& res,
                                                      const Call&) { DecideHandler(req, res); }));

    // Replies with the request's raw bytes exactly as received, header order and spelling
    // included. It is registered under every method but HEAD.
    const auto echo = Wrap([](const HttpRequest& req, HttpResponse& res, const Call&) {
      res.SetContent(req.raw, kOctets);
    });
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"}) {
      routes[{method, "/sim/echo"}] = echo;
    }

    InspectionRoutes();
  }

  void InspectionRoutes();

  // Read without the lock after construction; only the constructor sets it.
  Options options;
  // Guards every field below except `routes`, `routed` and `front`. Those are touched only by
  // Start, Stop and, for `routes`, read by connection threads after Start has built it.
  mutable std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  bool scenarioFailed = false;
  // Keeps Routes from running again when the server is started after a Stop.
  bool routed = false;
  std::string lastError;

  MessageGenerator generator;
  std::mt19937_64 tokenRng;
  // Start of the local seq range handed to messages that arrive without one.
  std::uint64_t nextLocalSeq = 9000000000000000ull;
  // Newest first: arrivals and AddMessage insert at the front and trim the end.
  std::vector<Message> pending;
  bool keepDecided = false;
  std::deque<Decision> decisions;
  std::deque<RecordedRequest> requests;
  std::size_t recordedBytes = 0;
  std::map<std::string, Fault> faults;
  std::map<std::string, HeaderLines> extraHeaders;
  CookieRefresh refresh;
  // Maps every issued skey to its session; sessionOrder holds the same keys oldest first for
  // eviction.
  std::map<std::string, std::shared_ptr<Session>> sessions;
  std::deque<std::string> sessionOrder;
  // By method and path.
  std::map<std::pair<std::string, std::string>, Handler> routes;

  std::unique_ptr<RawFront> front;
  std::thread arrivalThread;
};

// Inspection routes go through Wrap like the rest. Their paths map to the empty endpoint, so they
// take no fault, but extra headers stored under an empty endpoint would still be added.
void SimServer::Impl::InspectionRoutes() {
  using nlohmann::json;
  auto inspect = [this](auto produce) {
    return Wrap([this, produce](const HttpRequest& req, HttpResponse& res, const Call&) {
      produce(req, res);
    });
  };
  auto fail = [](HttpResponse& res, const std::string& message) {
    res.status = 400;
    res.SetContent(JsonError(1, message), kJson);
  };

  Get("/sim/", inspect([](const HttpRequest&, HttpResponse& res) {
        res.SetContent(json{{"GET /sim/requests", "the requests received, oldest first"},
                            {"GET /sim/decisions", "the decision calls, with their ec"},
                            {"GET /sim/pending", "the pending messages, newest first"},
                            {"POST /sim/scenario", "replace the scenario (JSON body)"},
                            {"POST /sim/fault",
                             "{\"endpoint\":\"getmsg\",\"kind\":\"delay\",\"delayMs\":500,"
                             "\"times\":1}; kind none clears it"},
                            {"POST /sim/headers",
                             "{\"endpoint\":\"getmsg\",\"headers\":[[\"Set-Cookie\",\"a=1\"]],"
                             "\"cookieStorm\":300}"},
                            {"POST /sim/reset", "clear the records, faults and headers"},
                            {"ANY /sim/echo", "the raw bytes of the request"}}
                           .dump(2),
                       kJson);
      }));
  // The copy is taken under the lock and the JSON is built after releasing it.
  Get("/sim/requests", inspect([this](const HttpRequest&, HttpResponse& res) {
        std::vector<RecordedRequest> copy;
        {
          std::lock_guard lock(mu);
          copy.assign(requests.begin(), requests.end());
        }
        res.SetContent(RequestsJson(copy), kJson);
      }));
  Get("/sim/decisions", inspect([this](const HttpRequest&, HttpResponse& res) {
        std::lock_guard lock(mu);
        res.SetContent(DecisionsJson({decisions.begin(), decisions.end()}), kJson);
      }));
  Get("/sim/pending", inspect([this](const HttpRequest&, HttpResponse& res) {
        std::lock_guard lock(mu);
        res.SetContent(MessagesJson(pending), kJson);
      }));
  Post("/sim/scenario", inspect([this, fail](const HttpRequest& req, HttpResponse& res) {
         std::string error;
         auto scenario = ParseScenario(req.body, &error);
         if (!scenario) return fail(res, error);
         ApplyScenario(std::move(*scenario));
         res.SetContent(kTaken, kJson);
       }));
  Post("/sim/fault", inspect([this, fail](const HttpRequest& req, HttpResponse& res) {
         const json doc = json::parse(req.body, nullptr, false);
         if (!doc.is_object() || !doc.contains("endpoint") || !doc["endpoint"].is_string()) {
           return fail(res, "need {\"endpoint\":...,\"kind\":...}");
         }
         // A missing kind means "none"; an unknown name is refused before anything changes.
         const auto kind = FaultKindFromName(doc.value("kind", std::string("none")));
         if (!kind) return fail(res, "unknown kind");
         Fault fault;
         fault.kind = *kind;
         fault.delayMs = doc.value("delayMs", 0);
         fault.sizeBytes = doc.value("sizeBytes", std::uint64_t{0});
         fault.location = doc.value("location", std::string());
         fault.body = doc.value("body", std::string());
         // -1 leaves the fault in place until it is cleared or reset.
         fault.times = doc.value("times", -1);
         std::lock_guard lock(mu);
         // Kind none with no delay clears the endpoint's fault; any other request replaces it
         // whole.
         if (fault.kind == FaultKind::kNone && fault.delayMs == 0) {
           faults.erase(doc["endpoint"].get<std::string>());
         } else {
           faults[doc["endpoint"].get<std::string>()] = fault;
         }
         res.SetContent(kTaken, kJson);
       }));
  Post("/sim/headers", inspect([this, fail](const HttpRequest& req, HttpResponse& res) {
         const json doc = json::parse(req.body, nullptr, false);
         if (!doc.is_object() || !doc.contains("endpoint") || !doc["endpoint"].is_string()) {
           return fail(res, "need {\"endpoint\":...,\"headers\":[[name,value],...]}");
         }
         HeaderLines lines;
         if (const auto it = doc.find("headers"); it != doc.end()) {
           if (!it->is_array()) return fail(res, "headers must be a list");
           for (const json& line : *it) {
             if (!line.is_array() || line.size() != 2 || !line[0].is_string() ||
                 !line[1].is_string()) {
               return fail(res, "each header is [name, value]");
             }
             lines.emplace_back(line[0].get<std::string>(), line[1].get<std::string>());
           }
         }
         const int storm = doc.value("cookieStorm", 0);
         // The storm count is clamped to 0..5000, and its cookies follow any explicit headers. The
         // endpoint's previous list is replaced, not extended.
         for (auto& line : CookieStorm(std::clamp(storm, 0, 5000))) lines.push_back(line);
         std::lock_guard lock(mu);
         extraHeaders[doc["endpoint"].get<std::string>()] = std::move(lines);
         res.SetContent(kTaken, kJson);
       }));
  // Pending messages, sessions, the scenario and cookie refresh settings survive a reset.
  Post("/sim/reset", inspect([this](const HttpRequest&, HttpResponse& res) {
         std::lock_guard lock(mu);
         requests.clear();
         recordedBytes = 0;
         decisions.clear();
         faults.clear();
         extraHeaders.clear();
         res.SetContent(kTaken, kJson);
       }));
}

// Only Impl is built here. Routes and the listener wait for Start.
SimServer::SimServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

SimServer::~SimServer() { Stop(); }

bool SimServer::Start(int port) {
  Impl& s = *impl_;
  // A running server stays as it is and reports success.
  if (s.front) return true;
  if (s.scenarioFailed) return false;
  {
    std::lock_guard lock(s.mu);
    // Cleared so a server restarted after Stop does not end its waits and streams at once.
    s.stopping = false;
  }
  if (!s.routed) s.Routes();
  s.routed = true;
  s.front = std::make_unique<RawFront>(
      [&s](const ParsedRequest& request, HttpResponse& res) { return s.Serve(request, res); });
  if (!s.front->Start(port)) {
    // On failure the front is dropped so a later Start can try again.
    s.lastError = "cannot listen on 127.0.0.1:" + std::to_string(port);
    s.front.reset();
    return false;
  }
  if (s.options.arrivalMs > 0) {
    s.arrivalThread = std::thread([&s] {
      std::unique_lock lock(s.mu);
      // Holds `mu` except while waiting. Every arrivalMs without a stop, one generated message
      // goes to the front of pending, and the oldest are cut beyond kMaxPending.
      while (!s.cv.wait_for(lock, std::chrono::milliseconds(s.options.arrivalMs),
                            [&s] { return s.stopping; })) {
        s.pending.insert(s.pending.begin(), s.generator.Next());
        if (s.pending.size() > kMaxPending) s.pending.resize(kMaxPending);
      }
    });
  }
  return true;
}

// `stopping` is set and `cv` notified before the front stops. That wakes fault delays and ends
// large streams, so connection threads can finish. The arrival thread is joined after the front.
void SimServer::Stop() {
  Impl& s = *impl_;
  if (!s.front) return;
  {
    std::lock_guard lock(s.mu);
    s.stopping = true;
  }
  s.cv.notify_all();
  s.front->Stop();
  if (s.arrivalThread.joinable()) s.arrivalThread.join();
  s.front.reset();
}

// 0 while the server is not running.
int SimServer::Port() const { return impl_->front ? impl_->front->Port() : 0; }

std::string SimServer::HostPort() const { return "127.0.0.1:" + std::to_string(Port()); }

std::string SimServer::BaseUrl() const { return "http://" + HostPort(); }

std::string SimServer::LoginUrl() const {
  return BaseUrl() + "/cgi-bin/xlogin?appid=715030901&daid=73&pt_no_auth=1&s_url=https%3A%2F%2F" +
         HostPort() + "%2F";
}

// Works on a cookie string of the "a=1; b=2" form. The added "; " makes the end search always
// succeed, so the last cookie is read whole. For "uin=o10001; skey=@x" the token is TokenOf("@x").
// With no skey, TokenOf("") is returned.
std::string SimServer::TokenFor(const std::string& cookies) {
  const std::string joined = cookies + "; ";
  const std::size_t at = joined.find("skey=");
  if (at == std::string::npos) return TokenOf("");
  const std::size_t from = at + 5;
  return TokenOf(joined.substr(from, joined.find("; ", from) - from));
}

// Creates a session directly, as sign-in would. It returns the cookie string a page's script would
// see: name=value pairs joined by "; ", without attributes and without the HttpOnly p_skey.
std::string SimServer::SignIn(const std::string& uin) {
  std::string cookies;
  for (const std::string& setCookie : impl_->SignInCookies(uin)) {
    if (setCookie.find("HttpOnly") != std::string::npos) continue;
    if (!cookies.empty()) cookies += "; ";
    cookies += setCookie.substr(0, setCookie.find(';'));
  }
  return cookies;
}

void SimServer::SetMessages(std::vector<Message> messages) {
  std::lock_guard lock(impl_->mu);
  // Messages are stored as given; unlike AddMessage and scenarios, empty seqs are not filled in.
  impl_->pending = std::move(messages);
}

void SimServer::AddMessage(Message message) {
  std::lock_guard lock(impl_->mu);
  // Inserted newest first; the oldest are cut past kMaxPending.
  if (message.seq.empty()) message.seq = std::to_string(impl_->nextLocalSeq++);
  impl_->pending.insert(impl_->pending.begin(), std::move(message));
  if (impl_->pending.size() > kMaxPending) impl_->pending.resize(kMaxPending);
}

std::vector<Message> SimServer::Pending() const {
  std::lock_guard lock(impl_->mu);
  return impl_->pending;
}

std::vector<Decision> SimServer::Decisions() const {
  std::lock_guard lock(impl_->mu);
  return {impl_->decisions.begin(), impl_->decisions.end()};
}

std::vector<RecordedRequest> SimServer::Requests() const {
  std::lock_guard lock(impl_->mu);
  return {impl_->requests.begin(), impl_->requests.end()};
}

void SimServer::ClearRecords() {
  std::lock_guard lock(impl_->mu);
  impl_->requests.clear();
  impl_->recordedBytes = 0;
  impl_->decisions.clear();
}

void SimServer::SetFault(const std::string& endpoint, Fault fault) {
  std::lock_guard lock(impl_->mu);
  // times == 0 also clears, since a fault that may apply zero times has nothing to do.
  if ((fault.kind == FaultKind::kNone && fault.delayMs == 0) || fault.times == 0) {
    impl_->faults.erase(endpoint);
  } else {
    impl_->faults[endpoint] = std::move(fault);
  }
}

void SimServer::ClearFaults() {
  std::lock_guard lock(impl_->mu);
  impl_->faults.clear();
  // Extra headers go too; records, pending messages and refresh settings do not.
  impl_->extraHeaders.clear();
}

void SimServer::SetKeepDecided(bool keep) {
  std::lock_guard lock(impl_->mu);
  impl_->keepDecided = keep;
}

bool SimServer::LoadScenario(const std::string& path, std::string* error) {
  auto scenario = LoadScenarioFile(path, error);
  if (!scenario) return false;
  // Replaces pending messages even while the server runs; a file that fails to load changes
  // nothing.
  impl_->ApplyScenario(std::move(*scenario));
  return true;
}

bool SimServer::LoadScenarioJson(const std::string& json, std::string* error) {
  auto scenario = ParseScenario(json, error);
  if (!scenario) return false;
  impl_->ApplyScenario(std::move(*scenario));
  return true;
}

void SimServer::SetCookieRefresh(CookieRefresh refresh) {
  std::lock_guard lock(impl_->mu);
  impl_->refresh = std::move(refresh);
}

void SimServer::SetExtraHeaders(const std::string& endpoint, HeaderLines headers) {
  std::lock_guard lock(impl_->mu);
  // Replaces the endpoint's whole list; they are added after every reply for that endpoint,
  // faulted ones included.
  impl_->extraHeaders[endpoint] = std::move(headers);
}

std::string SimServer::LastError() const {
  std::lock_guard lock(impl_->mu);
  return impl_->lastError;
}

}  // namespace lumirack::sim
