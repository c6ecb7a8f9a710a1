#include <windows.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/login_process.h"

namespace lumirack {
namespace {

// Handles closed when they go out of scope.
struct OwnedHandle {
  HANDLE h = nullptr;
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { Reset(); }
  void Reset(HANDLE handle = nullptr) {
    if (h) CloseHandle(h);
    h = handle;
  }
};

// Every login process goes into this job, whose handle is never inherited and lives until the
// program ends: the system kills what is in the job when its last handle closes, however the
// program ends.
HANDLE LoginJob() {
  static const HANDLE job = [] {
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    if (!made) return made;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(made);
      return HANDLE{nullptr};
    }
    return made;
  }();
  return job;
}

std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double only before a quote.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

}  // namespace

std::wstring CommandLineFor(const std::wstring& program,
                            const std::vector<std::wstring>& arguments) {
  std::wstring line = QuoteArgument(program);
  for (const std::wstring& argument : arguments) line += L' ' + QuoteArgument(argument);
  return line;
}

std::wstring LoginExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"lumirack-login.exe";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return (slash == std::wstring::npos ? std::wstring{} : path.substr(0, slash + 1)) +
         L"lumirack-login.exe";
}

LoginOutcome RunLoginProcess(const std::wstring& program,
                             const std::vector<std::wstring>& arguments, HandOver& session,
                             int handOverLimitMs) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return LoginOutcome::kFailed;
  OwnedHandle reader(readEnd);
  OwnedHandle writer(writeEnd);
  // The reading end stays here; only the child gets the writing end.
  SetHandleInformation(reader.h, HANDLE_FLAG_INHERIT, 0);

  // The child's standard error is ours (the control's reports), its input nothing.
  OwnedHandle errorCopy;
  const HANDLE ownError = GetStdHandle(STD_ERROR_HANDLE);
  if (ownError && ownError != INVALID_HANDLE_VALUE) {
    HANDLE copy = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), ownError, GetCurrentProcess(), &copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS)) {
      errorCopy.Reset(copy);
    }
  }

  // Only these handles are inherited, whatever else of this process is inheritable.
  std::vector<HANDLE> inherited = {writer.h};
  if (errorCopy.h) inherited.push_back(errorCopy.h);
  SIZE_T attributeSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
  std::vector<unsigned char> attributeBytes(attributeSize);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBytes.data());
  const bool listed =
      InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize) &&
      UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                inherited.size() * sizeof(HANDLE), nullptr, nullptr);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nullptr;
  startup.StartupInfo.hStdOutput = writer.h;
  startup.StartupInfo.hStdError = errorCopy.h;
  if (listed) startup.lpAttributeList = attributes;

  std::wstring commandLine = CommandLineFor(program, arguments);
  PROCESS_INFORMATION started{};
  const DWORD flags =
      CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
  const BOOL created = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      flags, nullptr, nullptr, &startup.StartupInfo, &started);
  if (listed) DeleteProcThreadAttributeList(attributes);
  writer.Reset();
  errorCopy.Reset();
  if (!created) return LoginOutcome::kFailed;
  OwnedHandle process(started.hProcess);
  OwnedHandle thread(started.hThread);
  // In the job before it runs a single instruction, so nothing it starts escapes it either.
  const HANDLE job = LoginJob();
  const bool inJob = job && AssignProcessToJobObject(job, process.h);
  ResumeThread(thread.h);
  auto kill = [&] {
    if (inJob) {
      TerminateJobObject(job, 1);
    } else {
      TerminateProcess(process.h, 1);
    }
  };

  // The pipe is read aside, so that the wait here can keep the time limit.
  OwnedHandle begun(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  OwnedHandle finished(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!begun.h || !finished.h) {
    kill();
    return LoginOutcome::kFailed;
  }
  std::mutex receivedMutex;
  std::string received;
  bool tooMuch = false;
  std::atomic<DWORD> readerId{0};
  std::thread readAside([&] {
    readerId = GetCurrentThreadId();
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(reader.h, buffer, sizeof buffer, &count, nullptr) && count > 0) {
      std::lock_guard lock(receivedMutex);
      received.append(buffer, count);
      SetEvent(begun.h);
      if (received.size() > kHandOverLimit) {
        tooMuch = true;
        break;
      }
    }
    SetEvent(finished.h);
  });
  auto stopReading = [&] {
    kill();
    // Without the job a process it started might still hold the pipe: stop the read itself.
    while (WaitForSingleObject(finished.h, 1000) != WAIT_OBJECT_0) {
      OwnedHandle reading(OpenThread(THREAD_TERMINATE, FALSE, readerId));
      if (reading.h) CancelSynchronousIo(reading.h);
    }
    readAside.join();
  };

  const HANDLE firstEvents[] = {begun.h, finished.h};
  WaitForMultipleObjects(2, firstEvents, FALSE, INFINITE);
  const DWORD limit = static_cast<DWORD>(handOverLimitMs < 0 ? 0 : handOverLimitMs);
  const ULONGLONG deadline = GetTickCount64() + limit;
  auto left = [&] {
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? DWORD{0} : static_cast<DWORD>(deadline - now);
  };
  if (WaitForSingleObject(finished.h, left()) != WAIT_OBJECT_0) {
    stopReading();
    return LoginOutcome::kFailed;
  }
  readAside.join();
  if (tooMuch) {
    kill();
    return LoginOutcome::kFailed;
  }
  if (std::optional<HandOver> handed = ParseHandOver(received)) {
    session = std::move(*handed);
    return LoginOutcome::kSignedIn;
  }
  // The output ended without a session: the exit status tells why.
  if (WaitForSingleObject(process.h, left()) != WAIT_OBJECT_0) {
    kill();
    return LoginOutcome::kFailed;
  }
  DWORD status = 0;
  GetExitCodeProcess(process.h, &status);
  return status == kLoginClosedStatus && received.empty() ? LoginOutcome::kClosed
                                                                : LoginOutcome::kFailed;
}

}  // namespace lumirack
