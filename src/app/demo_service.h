#pragma once

// --demo: the stand-in for the two outside services, run inside the program.

#include <memory>
#include <string>

namespace lumirack {

// Starts the stand-in on a free loopback port, offering new join requests every few seconds;
// `hostPort` gets its "127.0.0.1:PORT". Holding the result keeps it up; nullptr when it could not
// start, with the reason in `error`.
std::shared_ptr<void> StartDemoService(std::string& hostPort, std::string& error);

}  // namespace lumirack
