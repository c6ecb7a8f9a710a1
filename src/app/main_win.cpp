// lumirack.exe: the start-up, the login in lumirack-login.exe, then the monitor window in this
// process. A windowed program (no console window of its own): what it prints reaches the console
// it was started from (app/console.h).

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/ending.h"
#include "app/login_process.h"
#include "app/program_start.h"
#include "session/session_state.h"
#include "ui/win32/win32_toolkit.h"

namespace {

std::string Utf8FromWide(const wchar_t* wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
  utf8.pop_back();  // the terminating NUL
  return utf8;
}

std::wstring WideFromUtf8(const std::string& utf8) {
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// What the installer leaves beside the executables it installs.
constexpr wchar_t kUninstallerName[] = L"lumirack-uninstall.exe";

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The arguments as typed, in UTF-8: the C runtime's own argv holds them in the system's code
// page, which loses what it cannot spell.
std::vector<std::string> Utf8Arguments() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; wide && i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  if (wide) LocalFree(wide);
  if (arguments.empty()) arguments.push_back("lumirack");
  return arguments;
}

}  // namespace

int main() {
  using namespace lumirack;
  std::vector<std::string> arguments = Utf8Arguments();
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(arguments.size());

  // lumirack-login.exe beside this program makes a portable folder, which keeps its files, unless
  // the installer's uninstaller is there too: an installed program keeps them in the user's data
  // folder, which its uninstaller leaves alone.
  const std::wstring login = LoginExecutablePath();
  const std::wstring folder = login.substr(0, login.find_last_of(L"\\/") + 1);
  const bool portable = IsFile(login) && !IsFile(folder + kUninstallerName);
  // The demo signs in by a redirect: lumirack-login.exe's browser control may run no script
  // (under Wine it has no engine at all), and a redirect needs none.
  MonitorStart start = BeginMonitorProgram(argc, argv.data(), portable, DemoSignIn::kByRedirect);
  if (start.exitStatus) return *start.exitStatus;
  const Options& options = start.options;

  std::vector<std::wstring> loginArguments = {L"--login-host", WideFromUtf8(Session().loginHost),
                                              L"--service-host",
                                              WideFromUtf8(Session().serviceHost)};
  if (options.verbose) loginArguments.push_back(L"--verbose");
  HandOver session;
  switch (RunLoginProcess(login, loginArguments, session)) {
    case LoginOutcome::kClosed:
      return 0;
    case LoginOutcome::kFailed:
      std::fprintf(stderr, "lumirack: the login window could not run\n");
      return 1;
    case LoginOutcome::kSignedIn:
      break;
  }
  Win32Toolkit ui;
  ui.SetVerbose(options.verbose);
  // A second Ctrl+C ends the process at once only while a poll waits on the service.
  ui.SetAsideWatch(SetPollWaiting);
  return RunMonitorProgram(ui, session);
}
