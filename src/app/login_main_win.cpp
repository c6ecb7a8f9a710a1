// lumirack-login.exe: the login window with the system's WebBrowser control. Started by
// lumirack.exe, it hands the session back on its standard output once the login watch has it, and
// exits.

// clang-format off
#include <windows.h>
#include <ole2.h>
#include <io.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "app/program_start.h"
#include "login/hand_over.h"
#include "ui/win32/web_browser.h"
#include "ui/win32/win32_toolkit.h"

namespace {

// The pipe behind standard output, kept for the hand-over alone (and not inherited by anything
// this process starts); whatever else would write to standard output (the control, a library)
// writes to standard error instead.
HANDLE TakeHandOverChannel() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE kept = nullptr;
  if (out == nullptr || out == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &kept, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    kept = nullptr;
  }
  SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
  std::fflush(stdout);
  if (_fileno(stderr) >= 0) {
    _dup2(_fileno(stderr), _fileno(stdout));  // closes the C runtime's own copy of the pipe
  } else if (_fileno(stdout) >= 0) {
    _close(_fileno(stdout));
  }
  return kept;
}

bool WriteAll(HANDLE channel, std::string_view bytes) {
  if (!channel) return false;
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!WriteFile(channel, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lumirack;
  const std::optional<Options> options = BeginProgram(argc, argv, "lumirack-login", false);
  if (!options) return 2;
  HANDLE handOver = TakeHandOverChannel();

  // The WebBrowser control lives in a single-threaded apartment on the window thread.
  if (FAILED(OleInitialize(nullptr))) {
    std::fprintf(stderr, "lumirack-login: OLE could not be initialised\n");
    return 2;
  }
  int status = kLoginClosedStatus;
  {
    Win32Toolkit ui;
    ui.SetVerbose(options->verbose);
    ui.SetBrowserMaker(WebBrowserMaker());
    status = RunLoginProgram(ui, [&handOver](const HandOver& session) {
      const bool sent = WriteAll(handOver, FrameHandOver(session));
      if (handOver) CloseHandle(handOver);
      handOver = nullptr;
      return sent;
    });
  }
  if (handOver) CloseHandle(handOver);
  OleUninitialize();
  return status;
}
