// Stands in for lumirack-login.exe in the tests of the program's side: argv[1] says how it ends.

#include <windows.h>

#include <cstring>
#include <string>

namespace {

// WriteFile goes straight to the handle, so the bytes are in the pipe before any Sleep or exit.
void Write(const std::string& bytes) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
            &written, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // With no argument the mode is empty and falls through to exit code 3.
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "closed") return 1;
  if (mode == "silent") return 0;
  if (mode == "whole") {
    Write("11:uin=o1; k=x3:123");
    return 0;
  }
  if (mode == "whole-then-hang") {
    Write("11:uin=o1; k=x3:123");
    // Closing the handle ends the hand-over while the process stays alive, so the reader cannot
    // wait for the exit.
    CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
    Sleep(INFINITE);
  }
  if (mode == "half-then-hang") {
    Write("11:uin=o1");
    Sleep(INFINITE);
  }
  if (mode == "trailing") {
    Write("11:uin=o1; k=x3:123!");
    return 0;
  }
  if (mode == "flood") {
    // Forty 1 MiB blocks follow an oversized length prefix, and then the process hangs.
    const std::string block(1 << 20, 'x');
    Write("99999999999:");
    for (int i = 0; i < 40; ++i) Write(block);
    Sleep(INFINITE);
  }
  if (mode == "echo-arguments") {
    std::string all;
    for (int i = 2; i < argc; ++i) all += std::string(argv[i]) + "|";
    // Each argument ends with |, and the whole goes out as the cookies, followed by a bkn of 0.
    Write(std::to_string(all.size()) + ":" + all + "1:0");
    return 0;
  }
  return 3;
}
