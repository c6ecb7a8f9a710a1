#pragma once

// --demo: the stand-in for the two outside services, run inside the program.

#include <memory>
#include <string>

namespace lumirack {

// How the demo's login address signs in: with its page's form and quick link, or at once, by a
// redirect that carries the session's cookies, for a login browser that may run no script.
enum class DemoSignIn { kOnThePage, kByRedirect };

// Starts the stand-in on a free loopback port, offering new join requests every few seconds;
// `hostPort` gets its "127.0.0.1:PORT". Holding the result keeps it up; nullptr when it could not
// start, with the reason in `error`.
std::shared_ptr<void> StartDemoService(DemoSignIn signIn, std::string& hostPort,
                                       std::string& error);

}  // namespace lumirack
