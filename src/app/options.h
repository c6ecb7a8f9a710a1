#pragma once

// The command line: the two outside hosts, the demo, what goes to the terminal, help and version.

#include <optional>
#include <string>

namespace lumirack {

struct Options {
  std::string loginHost = "xui.ptlogin2.qq.com";  // HOST[:PORT] of the web-login page
  std::string serviceHost = "qun.qq.com";         // HOST[:PORT] of the group site and service
  bool demo = false;
  bool verbose = false;  // the browser engine's reports and the start-up timing on stderr
  bool help = false;
  bool version = false;
  std::optional<std::string> exportCsv;  // write the record of the runs to this file and exit
  // Modes the program starts itself in (not offered in --help) go below.
};

// Accepts --login-host HOST[:PORT], --service-host HOST[:PORT], --export-csv FILE (also as
// --name=VALUE), --demo, --verbose, --help and --version; a later repeat wins. Anything else, a
// missing value, or a host that is not a plain name or address with an optional port 1-65535 gives
// nullopt and the reason in `error`.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);

// What --help prints, ending with a line end.
std::string UsageText();

// What --version prints: "lumirack " and the version, ending with a line end.
std::string VersionText();

}  // namespace lumirack
