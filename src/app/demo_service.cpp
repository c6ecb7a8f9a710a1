#include "app/demo_service.h"

#include "sim/sim_server.h"

namespace lumirack {
namespace {

// New join requests arrive this often in the demo.
constexpr int kDemoArrivalMs = 4000;

}  // namespace

std::shared_ptr<void> StartDemoService(DemoSignIn signIn, std::string& hostPort,
                                       std::string& error) {
  sim::Options options;
  options.arrivalMs = kDemoArrivalMs;
  options.seed = 7;
  options.redirectSignIn = signIn == DemoSignIn::kByRedirect;
  auto demo = std::make_shared<sim::SimServer>(options);
  if (!demo->Start(0)) {
    error = "the demo service could not start";
    return nullptr;
  }
  hostPort = demo->HostPort();
  // The shared_ptr<void> keeps the SimServer deleter from make_shared, so releasing the last
  // holder destroys the server properly.
  return demo;
}

}  // namespace lumirack
