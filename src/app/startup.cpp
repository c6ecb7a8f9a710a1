#include "app/startup.h"

#include <cstdlib>

#include "session/session_state.h"

namespace lumirack {

void ExitCleanUp() {
  SessionState& s = Session();
  s.cookies.clear();
  s.bkn.clear();
  s.messageBlocks.clear();
  s.currentSeq.clear();
  s.currentUin.clear();
  s.currentGroup.clear();
  s.currentAnswer.clear();
}

int RunProgram(Toolkit& ui, const WindowDef& first) {
  Session().messageBlocks = TextList{};
  // Also at a normal exit that leaves the loop some other way; the session exists before the
  // registration, so it is still alive when the clean-up runs.
  static const bool registered = std::atexit(ExitCleanUp) == 0;
  (void)registered;
  ui.Load(first, false);
  const int result = ui.Run();
  ExitCleanUp();
  return result;
}

}  // namespace lumirack
