#pragma once

// A socket on 127.0.0.1 that is bound but never listens: every connection to its port is refused
// at once, for as long as the object lives. Tests point the service host at it when no request may
// leave the machine or wait.

#include <string>

#include "common/test_socket.h"

namespace lumirack::testing {

class RefusedPort {
 public:
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(socket_.Port()); }

 private:
  Listener socket_{false};
};

}  // namespace lumirack::testing
