#include "app/demo_service.h"

namespace lumirack {

// The stand-in's HTTP server is built on a library that Debian has for Linux only.
std::shared_ptr<void> StartDemoService(std::string& hostPort, std::string& error) {
  hostPort.clear();
  error = "the demo service is not part of this build";
  return nullptr;
}

}  // namespace lumirack
