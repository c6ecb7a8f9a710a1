/*
 * Tests ParseOptions through a helper that builds a C-style argv from strings, covering the
 * default hosts, both the "--opt value" and "--opt=value" forms, later repeats overriding earlier
 * ones, and the export file. It also checks that bad input is refused with a non-empty reason, and
 * that the help and version texts say what they should.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumirack {
namespace {

// Takes args by value so it can put "lumirack" in front as argv[0] and point argv at its own
// strings. argv ends with nullptr as main receives it, while argc counts only the strings:
// {"--demo"} gives argc 2.
std::optional<Options> Parse(std::vector<std::string> args, std::string& error) {
  args.insert(args.begin(), "lumirack");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(args.size()), argv.data(), error);
}

TEST(ParseOptions, AcceptsTheOptions) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string loginHost, serviceHost;
    bool demo, help;
    // These default to false, so only the last case needs to spell them out.
    bool verbose = false, version = false;
  };
  // With no hosts given, each host comes back as the parser's default; "later repeat wins" keeps
  // the default service host because only the login host was set.
  const Case cases[] = {
      {"defaults", {}, "xui.ptlogin2.qq.com", "qun.qq.com", false, false},
      {"hosts as separate values",
       {"--login-host", "127.0.0.1:8080", "--service-host", "localhost"},
       "127.0.0.1:8080",
       "localhost",
       false,
       false},
      {"hosts with =",
       {"--service-host=127.0.0.1:65535"},
       "xui.ptlogin2.qq.com",
       "127.0.0.1:65535",
       false,
       false},
      {"later repeat wins",
       {"--login-host", "a", "--login-host", "b"},
       "b",
       "qun.qq.com",
       false,
       false},
      {"flags", {"--demo", "--help"}, "xui.ptlogin2.qq.com", "qun.qq.com", true, true},
      {"verbose and version",
       {"--verbose", "--version"},
       "xui.ptlogin2.qq.com",
       "qun.qq.com",
       false,
       false,
       true,
       true},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<Options> o = Parse(c.args, error);
    ASSERT_TRUE(o) << c.name << ": " << error;
    EXPECT_EQ(o->loginHost, c.loginHost) << c.name;
    EXPECT_EQ(o->serviceHost, c.serviceHost) << c.name;
    EXPECT_EQ(o->demo, c.demo) << c.name;
    EXPECT_EQ(o->help, c.help) << c.name;
    EXPECT_EQ(o->verbose, c.verbose) << c.name;
    EXPECT_EQ(o->version, c.version) << c.name;
  }
}

TEST(ParseOptions, ExportTakesItsFileEitherWay) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // nullopt here means no export was asked for, not that the parse failed.
    std::optional<std::string> file;  // nullopt: refused
  };
  // The last case shows that the word after --export-csv is taken as the file even when it starts
  // with "--".
  const Case cases[] = {
      {"not asked", {"--demo"}, std::nullopt},
      {"separate value", {"--export-csv", "record.csv"}, "record.csv"},
      {"with =", {"--export-csv=/tmp/a,b.csv"}, "/tmp/a,b.csv"},
      {"a value that looks like an option", {"--export-csv", "--demo"}, "--demo"},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<Options> o = Parse(c.args, error);
    ASSERT_TRUE(o) << c.name << ": " << error;
    EXPECT_EQ(o->exportCsv, c.file) << c.name;
  }
  // A missing value and an empty one after "=" are refused with the same exact message.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--export-csv"}, std::vector<std::string>{"--export-csv="}}) {
    std::string error;
    EXPECT_FALSE(Parse(args, error)) << args.back();
    EXPECT_EQ(error, "--export-csv needs FILE");
  }
}

TEST(ParseOptions, HelpListsEveryOptionAndVersionNamesTheProgram) {
  const std::string usage = UsageText();
  for (const char* option : {"--login-host HOST[:PORT]", "--service-host HOST[:PORT]", "--demo",
                             "--verbose", "--help", "--version", "--export-csv FILE"}) {
    // Each option must appear after two spaces and before a space, as an entry of the usage list.
    EXPECT_NE(usage.find(std::string("  ") + option + " "), std::string::npos) << option;
  }
  const std::string version = VersionText();
  EXPECT_TRUE(version.starts_with("lumirack ")) << version;
  EXPECT_TRUE(version.ends_with("\n")) << version;
  // Together with the checks above, this means some version text stands between "lumirack " and
  // the newline.
  EXPECT_GT(version.size(), std::string("lumirack \n").size());
}

TEST(ParseOptions, RefusesAnythingElseWithAReason) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"unknown option", {"--quiet"}},
      {"verbose with a value", {"--verbose=1"}},
      {"positional argument", {"qun.qq.com"}},
      {"single dash", {"-h"}},
      {"missing value", {"--login-host"}},
      {"empty value", {"--login-host="}},
      {"flag with a value", {"--demo=1"}},
      {"path in the host", {"--service-host", "evil.example/x"}},
      {"user part in the host", {"--service-host", "a@b"}},
      {"query in the host", {"--login-host", "a?b"}},
      {"space in the host", {"--login-host", "a b"}},
      {"empty host with port", {"--login-host", ":80"}},
      {"port zero", {"--login-host", "a:0"}},
      {"port too large", {"--login-host", "a:65536"}},
      {"port not a number", {"--login-host", "a:8x"}},
      {"empty port", {"--login-host", "a:"}},
      {"two colons", {"--login-host", "a:1:2"}},
  };
  // Only the refusal and a non-empty reason are checked, not the wording. The port cases accept
  // only 1 to 65535 after a single colon.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.args, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

}  // namespace
}  // namespace lumirack
