/*
 * Reads the command line into Options and produces the help and version texts. ParseOptions walks
 * the arguments once and splits "--name=value" forms. It sets the four flags and takes the values
 * of --export-csv and the two host options, inline or from the next argument, checking each host
 * before storing it. The first bad argument ends the walk with nullopt and a message in `error`. A
 * repeated option keeps its last value.
 */
#include "app/options.h"

#include <string_view>

namespace lumirack {
namespace {

// Only ASCII letters, digits, '.', '-' and '_' pass; any other byte, a non-ASCII name's bytes
// included, makes the host invalid.
bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

// The host goes into the login address and every request line as it stands, so nothing that
// would change the address's meaning ("/", "@", "?", "#", spaces, ...) may pass.
bool IsHostPort(std::string_view value) {
  // The split is at the first colon, so in "a:1:2" the port is "1:2" and fails the digit check.
  const std::size_t colon = value.find(':');
  const std::string_view host = value.substr(0, colon);
  if (host.empty()) return false;
  for (char c : host)
    if (!IsHostChar(c)) return false;
  if (colon == std::string_view::npos) return true;
  const std::string_view port = value.substr(colon + 1);
  // Five digits at most keeps the number well inside a long; "h:70000" reads as 70000 and fails
  // the range check, while "h:00080" reads as 80 and passes.
  if (port.empty() || port.size() > 5) return false;
  long number = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return number >= 1 && number <= 65535;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view name = arg;
    std::optional<std::string_view> value;
    // Only an argument starting with "--" is split, at its first '=': "--export-csv=a=b" gives
    // "a=b", while "-x=1" stays whole and ends as an unknown option.
    if (const std::size_t eq = arg.find('=');
        arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    bool* flag = name == "--demo"      ? &options.demo
                 : name == "--verbose" ? &options.verbose
                 : name == "--help"    ? &options.help
                 : name == "--version" ? &options.version
                                       : nullptr;
    if (flag) {
      if (value) {
        error = std::string(name) + " takes no value";
        return std::nullopt;
      }
      *flag = true;
      continue;
    }
    if (name == "--export-csv") {
      // The next argument is taken whatever it looks like, so "--export-csv --demo" names a file
      // "--demo"; an inline empty value ("--export-csv=") is refused below.
      if (!value && i + 1 < argc) value = argv[++i];
      if (!value || value->empty()) {
        error = "--export-csv needs FILE";
        return std::nullopt;
      }
      options.exportCsv = std::string(*value);
      continue;
    }
    if (name != "--login-host" && name != "--service-host") {
      error = "unknown option: " + std::string(arg);
      return std::nullopt;
    }
    if (!value) {
      if (i + 1 >= argc) {
        error = std::string(name) + " needs HOST[:PORT]";
        return std::nullopt;
      }
      value = argv[++i];
    }
    if (!IsHostPort(*value)) {
      error = std::string(name) + ": not a HOST[:PORT]: " + std::string(*value);
      return std::nullopt;
    }
    (name == "--login-host" ? options.loginHost : options.serviceHost) = std::string(*value);
  }
  return options;
}

std::string UsageText() {
  return "Usage: lumirack [OPTION]...\n"
         "Answers the pending join requests of QQ groups by itself.\n"
         "\n"
         "  --login-host HOST[:PORT]    the web-login page (default xui.ptlogin2.qq.com)\n"
         "  --service-host HOST[:PORT]  the group site and message service (default qun.qq.com)\n"
         "  --demo                      run against a local stand-in service that keeps\n"
         "                              offering new join requests\n"
         "  --verbose                   also print the browser engine's reports and the\n"
         "                              start-up timing on the terminal\n"
         "  --export-csv FILE           write every run log of the data folder, and the runs\n"
         "                              still open, as one CSV table (UTF-8) to FILE (- for the\n"
         "                              standard output) and exit; exit status 3 when files\n"
         "                              that cannot be read were left out\n"
         "  --help                      show this text and exit\n"
         "  --version                   show the version and exit\n";
}

std::string VersionText() { return "lumirack " LUMIRACK_VERSION "\n"; }

}  // namespace lumirack
