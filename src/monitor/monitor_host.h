#pragma once

// The poll's view of the monitor window: its boxes, read at the moment of use, and its results
// box, appended to.

#include "processing/poll_host.h"
#include "ui/window.h"

namespace lumirack {

class MonitorHost : public PollHost {
 public:
  explicit MonitorHost(Window& window) : window_(window) {}

  Text Group() override;
  Text Question() override;
  Text Answer() override;
  Text Reason() override;
  Text Blacklist() override;
  Text Whitelist() override;
  void AppendResult(const Text& line) override;

 private:
  Window& window_;
};

}  // namespace lumirack
