// lumirack-login: the login window with the browser engine. Started by lumirack, it hands the
// session back on its standard output once the login watch has it, and exits.

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <optional>

#include "app/desktop_identity.h"
#include "app/program_start.h"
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
  const std::optional<Options> options = BeginProgram(argc, argv, "lumirack-login", false);
  if (!options) return 2;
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
  return RunLoginProgram(ui, [handOver](const HandOver& session) {
    const bool sent = WriteAll(handOver, FrameHandOver(session));
    ::close(handOver);
    return sent;
  });
}
