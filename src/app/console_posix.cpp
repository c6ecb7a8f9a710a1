#include "app/console.h"

namespace lumirack {

// A program started from a terminal writes to it already.
void ReachStartingConsole() {}

}  // namespace lumirack
