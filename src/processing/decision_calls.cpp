/*
 * Builds the form bodies of the approve and reject calls from the session's current message, sends
 * them through the host, and turns the service's reply into the GBK word that results lines carry.
 * CallService is the single path to the service for polls and decisions alike: it copies the
 * session cookies, lets the host run the request, then writes the updated cookies back.
 */
#include "processing/decision_calls.h"

#include "session/session_state.h"
#include "support/charset.h"
#include "support/http.h"
#include "support/texts.h"

namespace lumirack {
namespace {

constexpr std::string_view kDecisionPath = "/cgi-bin/sys_msg/set_msgstate";
constexpr std::string_view kTaken = "{\"ec\":0}";

// These are the bytes that could end a field, start another or read as an escape; a value like
// "1&cmd=2" gets its "&" and "=" escaped, so it stays one value.
bool BreaksFormField(unsigned char b) {
  return b < 0x20 || b == 0x7F || b == '&' || b == '=' || b == '%' || b == '+' || b == '#' ||
         b == ' ';
}

// Real values are digits and go unchanged; a hostile value cannot add or end a field.
Text FormValue(const Text& value) { return PercentEscape(value, BreaksFormField); }

Text Send(PollHost& host, const Text& body) {
  const Bytes reply = CallService(host, kDecisionPath, 1, body);
  static const Text kSucceeded = Gbk(texts::kSucceeded);
  static const Text kFailed = Gbk(texts::kFailed);
  // Only the exact text {"ec":0} counts as taken; any other reply, an empty one included, gives
  // the failure word.
  return TextFromBytes(reply) == kTaken ? kSucceeded : kFailed;
}

}  // namespace

Text ServiceUrl(std::string_view pathAndQuery) {
  return "http://" + Session().serviceHost + Text(pathAndQuery);
}

Text ApprovalBody() {
  const SessionState& s = Session();
  // bkn goes in unescaped because it is the session's own decimal token, not text from the
  // service's markup.
  return "seq=" + FormValue(s.currentSeq) + "&t=1&gc=" + FormValue(s.currentGroup) +
         "&cmd=1&uin=" + FormValue(s.currentUin) + "&ver=5521&from=2&bkn=" + s.bkn;
}

Text RejectionBody(const Text& encodedReason) {
  const SessionState& s = Session();
  return "seq=" + FormValue(s.currentSeq) + "&t=1&gc=" + FormValue(s.currentGroup) +
         "&cmd=2&uin=" + FormValue(s.currentUin) + "&msg=" + encodedReason +
         "&flag=0&ver=5521&from=2&bkn=" + s.bkn;
}

Bytes CallService(PollHost& host, std::string_view pathAndQuery, int method, const Text& formText,
                  HttpOutcome* outcome) {
  const Text url = ServiceUrl(pathAndQuery);
  // The request works on this copy, so a host that runs it off the window thread never touches the
  // session during the call.
  Text cookies = Session().cookies;
  // The outcome is written aside and read here only after RunWebCall has returned.
  Bytes reply = host.RunWebCall([&] {
    return HttpRequest(url, method, formText, &cookies, nullptr, nullptr, nullptr, false, nullptr,
                       {}, outcome);
  });
  // The cookies the request updated replace the session's only after the call has returned, so the
  // next poll or decision starts from them.
  Session().cookies = std::move(cookies);
  return reply;
}

Text ApproveRequest(PollHost& host) { return Send(host, ApprovalBody()); }

Text RejectRequest(PollHost& host) {
  // The reason box is read at send time and encoded whole before it enters the body, unlike the
  // other values, which FormValue escapes.
  return Send(host, RejectionBody(PercentEncode(host.Reason(), false, true)));
}

}  // namespace lumirack
