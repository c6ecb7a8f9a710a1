#pragma once

#include <string_view>

#include "processing/poll_host.h"
#include "support/text.h"

namespace lumirack {

// The form bodies of the decision call, from the session's current message and token. Values
// from the service's markup are inserted as they are, except bytes that would end or break a form
// field ("&", "=", "%", "+", "#", space, control bytes), which go percent-encoded.
Text ApprovalBody();
Text RejectionBody(const Text& encodedReason);

// Send the decision on the current message; "成功" when the service answered exactly {"ec":0},
// "失败" otherwise (GBK). RejectRequest reads the reason box at the moment of the call.
Text ApproveRequest(PollHost& host);
Text RejectRequest(PollHost& host);

// The full address of a path on the group message service host chosen at start-up.
Text ServiceUrl(std::string_view pathAndQuery);

// One request to the service with the session's cookies, made through the host, so it may run
// off the window thread: it works on a copy of the cookies, merged back into the session once the
// call has returned. `outcome`, when given, receives what the transport told of the call.
Bytes CallService(PollHost& host, std::string_view pathAndQuery, int method,
                  const Text& formText = {}, HttpOutcome* outcome = nullptr);

}  // namespace lumirack
