#pragma once

#include "processing/poll_host.h"

namespace lumirack {

// One poll of the group system messages: fetch, cut into blocks, and handle the first block.
// The boxes are read through the host at the moment of use; results lines go to it.
void PollOnce(PollHost& host);

// Reads the first message block into the session's current fields, logs a quit notice, skips a
// message of another group, and otherwise decides it.
void HandleFirstMessage(PollHost& host);

}  // namespace lumirack
