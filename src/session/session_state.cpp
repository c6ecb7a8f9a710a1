/*
 * Hands out the single SessionState, created on first call as a function-local static.
 */
#include "session/session_state.h"

namespace lumirack {

SessionState& Session() {
  static SessionState state;
  return state;
}

}  // namespace lumirack
