#pragma once

// A fresh session signed in to the stand-in service, as the login leaves it: the service's host,
// the cookie string the page would show, and the token of its skey.

#include "session/session_state.h"
#include "sim/sim_server.h"

namespace lumirack::testing {

inline void SignInTo(sim::SimServer& sim) {
  Session() = SessionState{};
  Session().serviceHost = sim.HostPort();
  Session().cookies = sim.SignIn("10001");
  Session().bkn = sim::SimServer::TokenFor(Session().cookies);
}

}  // namespace lumirack::testing
