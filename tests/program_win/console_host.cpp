// A console that a program is started from, as a user's command window: starts PROGRAM on a
// console of its own, waits until the file GO exists, then gives the program the console's EVENT,
// and ends with the program's exit status. Its own standard handles are the program's, so that a
// test reads what the program writes.
//
//   console_host EVENT GO PROGRAM [ARG]...
//
// EVENT: ctrl-c   Ctrl+C, typed on the console (every process on it hears it)
//        ctrl-break, close
//                 Ctrl+Break and the console's closing, delivered as the system delivers a
//                 console's events: a thread of the program starts at the system's console
//                 routine (kernelbase's CtrlRoutine) with the event. Wine's console generates
//                 neither (GenerateConsoleCtrlEvent refuses Ctrl+Break, and closing its window
//                 tells the processes nothing).
// A program still running 60 s after the event is ended, with status 99.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring Quoted(const wchar_t* argument) {
  std::wstring quoted = L"\"";
  for (const wchar_t* c = argument; *c; ++c) {
    if (*c == L'"') quoted += L'\\';
    quoted += *c;
  }
  return quoted + L"\"";
}

bool Deliver(const std::wstring& event, HANDLE process) {
  if (event == L"ctrl-c") return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE;
  DWORD code = 0;
  if (event == L"ctrl-break") {
    code = CTRL_BREAK_EVENT;
  } else if (event == L"close") {
    code = CTRL_CLOSE_EVENT;
  } else {
    return false;
  }
  // At the same address in every process, as system libraries are.
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  if (!routine) return false;
  HANDLE thread =
      CreateRemoteThread(process, nullptr, 0, routine,
                         reinterpret_cast<void*>(static_cast<ULONG_PTR>(code)), 0, nullptr);
  if (!thread) return false;
  CloseHandle(thread);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fputs("usage: console_host EVENT GO PROGRAM [ARG]...\n", stderr);
    return 2;
  }
  const std::wstring event = argv[1];
  const std::wstring go = argv[2];
  std::wstring commandLine;
  for (int i = 3; i < argc; ++i) commandLine += (i > 3 ? L" " : L"") + Quoted(argv[i]);

  // The test's files, kept before the new console replaces them.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE h : {out, err}) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  FreeConsole();
  if (!AllocConsole()) {
    std::fputs("console_host: no console\n", stderr);
    return 2;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "console_host: cannot start the program (%lu)\n", GetLastError());
    return 2;
  }
  // Not before the program has started: the flag would pass on to it and it would not hear Ctrl+C.
  SetConsoleCtrlHandler(nullptr, TRUE);

  while (GetFileAttributesW(go.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
  }
  if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT &&
      !Deliver(event, process.hProcess)) {
    std::fprintf(stderr, "console_host: cannot deliver the event (%lu)\n", GetLastError());
    TerminateProcess(process.hProcess, 98);
  }
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_TIMEOUT) {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
