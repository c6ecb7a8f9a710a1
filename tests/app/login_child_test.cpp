// The program's side of the login process, with stand-in login programs: a shell that writes
// what a real one would, or fails as a real one might.

#include "app/login_child.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace lumirack {
namespace {

struct Outcome {
  LoginResult result;
  HandOver session;
  QByteArray report;
};

// Runs `script` under /bin/sh as the login program.
Outcome RunScript(const char* script, bool captureReport = true) {
  Outcome outcome{LoginResult::kFailed, {"unset", "unset"}, {}};
  outcome.result = RunLoginChild(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script},
                                 QProcessEnvironment::systemEnvironment(), outcome.session,
                                 captureReport ? &outcome.report : nullptr);
  return outcome;
}

TEST(LoginChild, TakesTheSessionOnlyFromAWholeHandOver) {
  struct Case {
    const char* name;
    const char* script;
    LoginResult result;
  };
  const Case cases[] = {
      {"handed over, then the engine shuts down", "printf '3:a=19:193485963'; sleep 0.2",
       LoginResult::kSignedIn},
      {"closed without a login", "exit 1", LoginResult::kClosed},
      {"closed, but wrote something", "printf 'x'; exit 1", LoginResult::kFailed},
      {"ended without a word", "exit 0", LoginResult::kFailed},
      {"cut short", "printf '3:a=19:1934'; exit 0", LoginResult::kFailed},
      {"killed", "kill -9 $$", LoginResult::kFailed},
      {"another exit status", "exit 2", LoginResult::kFailed},
  };
  for (const Case& c : cases) {
    const Outcome o = RunScript(c.script);
    EXPECT_EQ(o.result, c.result) << c.name;
    if (c.result == LoginResult::kSignedIn) {
      EXPECT_EQ(o.session.cookies, "a=1") << c.name;
      EXPECT_EQ(o.session.bkn, "193485963") << c.name;
    } else {
      EXPECT_EQ(o.session.cookies, "unset") << c.name;
    }
  }
}

// Whether the process is gone: no such process, or one that has ended and waits to be reaped.
bool Gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && line.compare(close + 2, 1, "Z") == 0;
}

bool GoneSoon(pid_t pid) {
  for (int i = 0; i < 100 && !Gone(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Gone(pid);
}

// A hand-over that has begun and does not end in time fails, and the login goes with every
// process it started: a hung one, one stopped half-way, one that never ends its output.
TEST(LoginChild, AHandOverThatDoesNotEndInTimeFailsAndTakesTheLoginAlong) {
  struct Case {
    const char* name;
    const char* rest;  // after the helper started in the background
  };
  const Case cases[] = {
      {"half written, then hung", "printf '3:a='; sleep 100"},
      {"half written, then stopped", "printf '3:a='; kill -STOP $$"},
      {"whole but never ended", "printf '3:a=19:193485963'; sleep 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string pids = dir.filePath(QStringLiteral("pids")).toStdString();
    // The helper keeps no copy of the output, as the engine's processes keep none.
    const std::string script =
        "echo $$ >" + pids + "; sleep 100 >/dev/null & echo $! >>" + pids + "; " + c.rest;
    HandOver session{"unset", "unset"};
    QByteArray report;
    EXPECT_EQ(RunLoginChild(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), QString::fromStdString(script)},
                            QProcessEnvironment::systemEnvironment(), session, &report, 300),
              LoginResult::kFailed);
    EXPECT_EQ(session.cookies, "unset");
    std::ifstream in(pids);
    std::vector<pid_t> started;
    for (pid_t pid = 0; in >> pid;) started.push_back(pid);
    ASSERT_EQ(started.size(), 2u);
    for (pid_t pid : started) EXPECT_TRUE(GoneSoon(pid)) << pid;
  }
}

TEST(LoginChild, AProgramThatCannotRunFails) {
  HandOver session;
  QByteArray report;
  EXPECT_EQ(RunLoginChild(QStringLiteral("/nonexistent/lumirack-login"), {},
                          QProcessEnvironment::systemEnvironment(), session, &report),
            LoginResult::kFailed);
}

TEST(LoginChild, KeepsTheLastPartOfTheReportWhenAskedTo) {
  const Outcome o = RunScript(
      "printf 'engine says hi' >&2; head -c 100000 /dev/zero | tr '\\0' x >&2; "
      "printf 'tail' >&2; exit 1");
  EXPECT_EQ(o.result, LoginResult::kClosed);
  EXPECT_EQ(o.report.size(), 64 * 1024);
  EXPECT_TRUE(o.report.endsWith("xxxtail"));
}

TEST(LoginChild, BesideTheProgramOnlyAsAnExecutableFile) {
  struct Case {
    const char* name;
    const char* make;  // what the folder holds under the name lumirack-login
    bool beside;
  };
  const Case cases[] = {
      {"portable copy", "executable", true},
      {"a file that cannot run", "file", false},
      {"a folder of that name", "folder", false},
      {"installed: nothing beside", "nothing", false},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lumirack-login"));
    const std::string make = c.make;
    if (make == "folder") {
      QDir().mkdir(path);
    } else if (make != "nothing") {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("#!/bin/sh\n");
      file.close();
      if (make == "executable") {
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
      }
    }
    EXPECT_EQ(LoginBesideProgram(dir.path()), c.beside) << c.name;
  }
}

}  // namespace
}  // namespace lumirack

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
