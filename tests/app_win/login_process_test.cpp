// The program's side of the login on Windows: lumirack-login.exe started as lumirack.exe starts it,
// its hand-over read back through the pipe. The stand-in cases need LUMIRACK_TEST_SIM (see
// run_with_sim.sh); the others use a fake login program.

#include "app/login_process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/http.h"

namespace lumirack {
namespace {

std::wstring Beside(const wchar_t* name) {
  const std::wstring login = LoginExecutablePath();
  return login.substr(0, login.find_last_of(L"\\/") + 1) + name;
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

constexpr wchar_t kEmulationKey[] =
    L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";

struct Box {
  std::wstring caption;
  std::wstring text;
};

// Answers every message box that shows up with OK, as a user would, and keeps what they said.
class BoxAnswerer {
 public:
  BoxAnswerer() : watcher_([this] { Watch(); }) {}
  ~BoxAnswerer() {
    stop_ = true;
    watcher_.join();
  }
  std::vector<Box> Boxes() {
    std::lock_guard lock(mutex_);
    return boxes_;
  }

 private:
  static std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
  }
  void Watch() {
    while (!stop_) {
      EnumWindows(
          [](HWND window, LPARAM self) -> BOOL {
            wchar_t kind[16] = {};
            GetClassNameW(window, kind, 16);
            if (std::wstring(kind) == L"#32770" && IsWindowVisible(window)) {
              reinterpret_cast<BoxAnswerer*>(self)->Answer(window);
            }
            return TRUE;
          },
          reinterpret_cast<LPARAM>(this));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  void Answer(HWND box) {
    std::lock_guard lock(mutex_);
    if (!answered_.insert(box).second) return;
    // The message box keeps its text in the static control 0xFFFF.
    boxes_.push_back({TextOf(box), TextOf(GetDlgItem(box, 0xFFFF))});
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }

  std::mutex mutex_;
  std::vector<Box> boxes_;
  std::set<HWND> answered_;
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

TEST(LoginProcess, SignsInThroughTheBrowserAndHandsTheSessionOver) {
  const char* sim = std::getenv("LUMIRACK_TEST_SIM");
  if (!sim) GTEST_SKIP() << "LUMIRACK_TEST_SIM not set (run through run_with_sim.sh)";
  const std::string host = sim;

  // Set by the login executable itself, before its control is made.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kEmulationKey, L"lumirack-login.exe");
  BoxAnswerer answerer;
  HandOver session;
  const LoginOutcome outcome = RunLoginProcess(
      LoginExecutablePath(), {L"--login-host", Wide(host), L"--service-host", Wide(host)}, session);
  ASSERT_EQ(outcome, LoginOutcome::kSignedIn);

  // "登陆成功！" under "提示", once.
  const std::vector<Box> boxes = answerer.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, L"\u63d0\u793a");
  EXPECT_EQ(boxes[0].text, L"\u767b\u9646\u6210\u529f\uff01");

  // What a script of the page would see: the stand-in's cookies, the HttpOnly one left out.
  EXPECT_EQ(session.cookies.rfind("uin=o10001; skey=@", 0), 0u) << session.cookies;
  EXPECT_NE(session.cookies.find("; RK="), std::string::npos) << session.cookies;
  EXPECT_EQ(session.cookies.find("p_skey"), std::string::npos) << session.cookies;
  ASSERT_FALSE(session.bkn.empty());
  EXPECT_EQ(session.bkn.find_first_not_of("0123456789"), std::string::npos) << session.bkn;

  // They are a live session, and the service takes the token for its skey: a decision on a
  // message that does not exist is "no such request" (10), not "bad bkn" (7).
  const std::string base = "http://" + host;
  Text cookies = session.cookies;
  const Bytes page =
      HttpRequest(base + "/cgi-bin/sys_msg/getmsg?ver=5521&filter=2", 0, {}, &cookies);
  EXPECT_NE(std::string(page.begin(), page.end()).find("msg_list"), std::string::npos);
  auto decide = [&](const std::string& bkn) {
    Text requestCookies = session.cookies;
    const Bytes reply =
        HttpRequest(base + "/cgi-bin/sys_msg/set_msgstate", 1,
                    "seq=1&t=1&gc=1&cmd=1&uin=1&ver=5521&from=2&bkn=" + bkn, &requestCookies);
    return std::string(reply.begin(), reply.end());
  };
  EXPECT_NE(decide(session.bkn).find("\"ec\":10"), std::string::npos);
  EXPECT_NE(decide(session.bkn + "1").find("\"ec\":7"), std::string::npos);

  // The control was put in IE11 mode for the login executable (Wine's control, which has no
  // document engine, sends the old user agent all the same).
  DWORD mode = 0;
  DWORD size = sizeof mode;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kEmulationKey, L"lumirack-login.exe", RRF_RT_REG_DWORD,
                         nullptr, &mode, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(mode, 11001u);
}

TEST(LoginProcess, ReadsTheHandOverWithinItsLimits) {
  struct Case {
    const char* mode;
    LoginOutcome outcome;
    const char* cookies;
  };
  const Case cases[] = {
      {"whole", LoginOutcome::kSignedIn, "uin=o1; k=x"},
      {"whole-then-hang", LoginOutcome::kSignedIn, "uin=o1; k=x"},
      {"closed", LoginOutcome::kClosed, ""},
      {"silent", LoginOutcome::kFailed, ""},
      {"trailing", LoginOutcome::kFailed, ""},
      {"half-then-hang", LoginOutcome::kFailed, ""},
      {"flood", LoginOutcome::kFailed, ""},
      {"no such mode", LoginOutcome::kFailed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    HandOver session;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunLoginProcess(Beside(L"fake_login.exe"), {Wide(c.mode)}, session, 500), c.outcome);
    EXPECT_EQ(session.cookies, c.cookies);
    if (c.outcome == LoginOutcome::kSignedIn) {
      EXPECT_EQ(session.bkn, "123");
    }
    // A hung login is given up after the limit, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
  HandOver none;
  EXPECT_EQ(RunLoginProcess(Beside(L"no_such_login.exe"), {}, none), LoginOutcome::kFailed);
}

TEST(LoginProcess, PassesEachArgumentWhole) {
  const std::vector<std::wstring> arguments = {L"--login-host", L"a b",    L"",
                                               L"q\"x",         L"tail\\", L"c:\\d\\ e\\"};
  std::vector<std::wstring> passed = {L"echo-arguments"};
  passed.insert(passed.end(), arguments.begin(), arguments.end());
  HandOver session;
  ASSERT_EQ(RunLoginProcess(Beside(L"fake_login.exe"), passed, session), LoginOutcome::kSignedIn);
  EXPECT_EQ(session.cookies, "--login-host|a b||q\"x|tail\\|c:\\d\\ e\\|");
}

}  // namespace
}  // namespace lumirack
