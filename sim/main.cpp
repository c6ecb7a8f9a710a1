// lumirack-sim: runs the stand-in service on 127.0.0.1 until it is asked to stop.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "sim/sim_server.h"
#include "sim/stop_request.h"

namespace {

// Goes to stdout with exit status 0 on --help, and to stderr after every argument error.
constexpr const char* kUsage =
    "Usage: lumirack-sim [--port N] [--scenario FILE] [--seed N] [--arrival-ms N] "
    "[--auto-sign-in] [--redirect-sign-in]\n"
    "\n"
    "A local stand-in for the QQ web-login page and the QQ group web service, for tests and\n"
    "demos. It listens on 127.0.0.1 only, over plain http.\n"
    "\n"
    "  --port N         port to listen on; 0 (the default) picks a free one\n"
    "  --scenario FILE  pending messages from a JSON file, e.g.\n"
    "                   {\"messages\": [{\"uin\": \"12345\", \"group\": \"678901\",\n"
    "                                   \"answer\": \"hello\"}], \"keepDecided\": false}\n"
    "  --seed N         seed of the generated messages when no scenario is given (default 1)\n"
    "  --arrival-ms N   a new join request arrives every N ms (default 0: none)\n"
    "  --auto-sign-in   the login page signs in as 10001 by itself once it has loaded\n"
    "  --redirect-sign-in\n"
    "                   the login address signs in as 10001 at once: it redirects to the group\n"
    "                   site with the session's cookies, for browsers that run no script\n"
    "  --help           show this text\n"
    "\n"
    "The first line of output is \"listening on 127.0.0.1:PORT\". Sign in at the login address\n"
    "it prints (\"快速登录\" signs in as 10001 at once); /sim/ lists the inspection endpoints.\n"
    "Ends on Ctrl+C (SIGINT) or SIGTERM; on Windows on Ctrl+C, Ctrl+Break or when its console\n"
    "closes.\n";

// The whole text must be a base-10 number: strtoll must stop at the terminating NUL, so "80x" and
// "" fail. Values outside [min, max] fail too, such as "-1" for the port. out is written only on
// success.
bool ParseNumber(const char* text, long long min, long long max, long long& out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (*end != '\0' || value < min || value > max) return false;
  out = value;
  return true;
}

// Exits with 2 for any argument error, as against 1 when the server cannot start.
int UsageError(const std::string& message) {
  std::cerr << "lumirack-sim: " << message << "\n\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  lumirack::sim::Options options;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Help is handled as soon as it is seen, so arguments after it are never checked.
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--auto-sign-in") {
      options.autoSignIn = true;
      continue;
    }
    if (arg == "--redirect-sign-in") {
      options.redirectSignIn = true;
      continue;
    }
    // Options that take a value read the next argument. A missing one gives nullptr, which
    // ParseNumber rejects, so "--port" as the last argument is a usage error.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    long long number = 0;
    if (arg == "--port") {
      if (!ParseNumber(value, 0, 65535, number)) return UsageError("--port needs 0 to 65535");
      port = static_cast<int>(number);
    } else if (arg == "--seed") {
      if (!ParseNumber(value, 0, INT64_MAX, number)) return UsageError("--seed needs a number");
      options.seed = static_cast<std::uint64_t>(number);
    } else if (arg == "--arrival-ms") {
      if (!ParseNumber(value, 0, 86400000, number)) {
        return UsageError("--arrival-ms needs a number of milliseconds");
      }
      options.arrivalMs = static_cast<int>(number);
    } else if (arg == "--scenario") {
      if (value == nullptr) return UsageError("--scenario needs a file");
      options.scenarioFile = value;
    } else {
      return UsageError("unknown option " + arg);
    }
    // Skips the value just used; the two flag options continued above and take no value.
    ++i;
  }

  lumirack::sim::HoldStopRequests();

  lumirack::sim::SimServer server(options);
  // On a failed start the server's LastError is printed and the process exits with 1.
  if (!server.Start(port)) {
    std::cerr << "lumirack-sim: " << server.LastError() << "\n";
    return 1;
  }
  // The usage text promises this as the first output line. std::endl flushes it at once, so a
  // process reading the output learns the port, including one picked for --port 0, without waiting
  // for the rest.
  std::cout << "listening on " << server.HostPort() << std::endl;
  std::cout << "login page:  " << server.LoginUrl() << "\n"
            << "messages:    " << server.Pending().size() << " pending";
  // The seed is printed only when messages are generated; with a scenario file it is not shown.
  if (options.scenarioFile.empty()) std::cout << " (generated, seed " << options.seed << ")";
  if (options.arrivalMs > 0) {
    std::cout << "; a new join request every " << options.arrivalMs << " ms";
  }
  std::cout << "\ninspection:  " << server.BaseUrl() << "/sim/\n"
            << "Press Ctrl+C to stop." << std::endl;

  // Blocks until a stop is asked for; the server is stopped before "stopped" is printed.
  lumirack::sim::WaitForStopRequest();
  server.Stop();
  std::cout << "stopped" << std::endl;
  return 0;
}
