// lumirack-login: the login window with the browser engine. Started by lumirack, it hands the
// session back on its standard output once the login watch has it, and exits.

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/desktop_identity.h"
#include "app/ending.h"
#include "app/login_child.h"
#include "app/options.h"
#include "app/startup.h"
#include "login/hand_over.h"
#include "login/login_window.h"
#include "session/session_state.h"
#include "storage/file_io.h"
#include "ui/qt/browser.h"
#include "ui/qt/qt_toolkit.h"

namespace {

// The pipe behind standard output, kept for the hand-over alone; whatever else would write to
// standard output (the engine, a library) writes to standard error instead.
int TakeHandOverChannel() {
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lumirack;
  ProtectSessionSecrets();
  std::string error;
  const std::optional<Options> options = ParseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "lumirack-login: %s\n", error.c_str());
    return 2;
  }
  Session().loginHost = options->loginHost;
  Session().serviceHost = options->serviceHost;
  const int handOver = TakeHandOverChannel();

  // Chromium will not start its sandbox as root; a user's own account keeps it.
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  PrepareBrowserEnvironment();
  if (!options->verbose) KeepQtQuiet();
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  SetDesktopIdentity();
  QtToolkit ui;
  ui.SetVerbose(options->verbose);
  ui.SetBrowserMaker(WebBrowserMaker());

  int status = kLoginClosedStatus;
  SetMonitorLoader([&](Window&) {
    status = WriteAll(handOver, FrameHandOver({Session().cookies, Session().bkn})) ? 0 : 2;
    ::close(handOver);
  });
  RunProgram(ui, LoginWindowDefinition());
  return status;
}
