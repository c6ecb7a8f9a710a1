/*
 * Tests the monitor window on the headless toolkit. MonitorWindowTest uses a per-test temporary
 * folder and takes its service host from refusing_. It covers Start and Stop through the interval
 * dialog, list normalisation, the tick counter, the help box, saving on close, and the end of the
 * run during a modal wait. MonitorRunTest instead signs in to a simulated service, so each tick
 * yields a result line, and follows those lines into the journal and the run logs. It also checks
 * the boxes that name files that could not be loaded or saved. Several tests move the data folder
 * with SetDataDirectory partway through.
 */
#include "monitor/monitor_window.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/refused_port.h"
#include "common/signed_in.h"
#include "common/temp_dir.h"
#include "monitor/monitor_controls.h"
#include "session/session_state.h"
#include "sim/sim_server.h"
#include "storage/data_dir.h"
#include "support/charset.h"
#include "testsupport/monitor_seams.h"
#include "ui/headless.h"

namespace lumirack {
namespace {

namespace fs = std::filesystem;

// The title and every caption of the definition, by control; the controls left out start empty.
TEST(MonitorWindowDefinition, TitleAndCaptions) {
  const WindowDef def = MonitorWindowDefinition();
  EXPECT_EQ(def.title, "Lumirack - lumirack.org");
  std::map<std::string, std::string> captions;
  for (const ControlDef& c : def.controls) {
    if (!c.content.empty()) captions[c.name] = c.content;
  }
  const std::map<std::string, std::string> expected = {
      {"透明标签1", "BKN："},    {"超级链接框1", "帮助"},     {"透明标签7", "黑名单："},
      {"透明标签8", "白名单："}, {"透明标签2", "群号："},     {"透明标签5", "问题："},
      {"透明标签6", "答案："},   {"透明标签3", "拒绝理由："}, {"按钮1", "开始"},
      {"按钮2", "结束"},         {"超级链接框2", "设置"},
  };
  EXPECT_EQ(captions, expected);
}

class MonitorWindowTest : public ::testing::Test {
 protected:
  // The token shown on creation comes from the session, so it is set before Load.
  void SetUp() override {
    Session().bkn = "193485963";
    Session().serviceHost = refusing_.HostPort();
    // The folder name joins the process id and the test name, so different tests and concurrent
    // runs use separate folders; remove_all first drops anything an earlier run left.
    dir_ = fs::temp_directory_path() /
           ("monitor_window_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    seams_.SetDataFolder(dir_);
    monitor = static_cast<HeadlessWindow*>(ui.Load(MonitorWindowDefinition(), false));
    ASSERT_NE(monitor, nullptr);
  }
  void TearDown() override {
    EXPECT_TRUE(ui.unknownControls().empty());
    fs::remove_all(dir_);
  }

  // Presses Start; the dialog gets `answer` (typed, then OK) or, for nullopt, Esc.
  void Start(std::optional<Text> answer) {
    // The hook is set before the click, because the dialog opens within that click.
    ui.OnNextModal([this, answer](HeadlessWindow& dialog) {
      if (!answer) return;
      ui.Paste(dialog, "编辑框频率", *answer);
      ui.Click(dialog, "按钮1");
    });
    ui.Click(*monitor, "按钮1");
  }
  // Polling means Start disabled, Stop enabled, and both list boxes locked against edits.
  bool Polling() const {
    return !monitor->IsEnabled("按钮1") && monitor->IsEnabled("按钮2") &&
           !monitor->IsEnabled(monitor::kBlacklistBox) &&
           !monitor->IsEnabled(monitor::kWhitelistBox);
  }
  // Idle is the full resting state: besides the button and box states, it needs the timer stopped
  // and both list labels back to their bare captions, with no counts.
  bool Idle() const {
    return monitor->IsEnabled("按钮1") && !monitor->IsEnabled("按钮2") &&
           monitor->IsEnabled(monitor::kBlacklistBox) &&
           monitor->IsEnabled(monitor::kWhitelistBox) && monitor->TimerPeriod("时钟1") == 0 &&
           monitor->GetText("透明标签7") == Gbk("黑名单：") &&
           monitor->GetText("透明标签8") == Gbk("白名单：");
  }
  // Run logs are matched by name prefix, since only the prefix is fixed in these tests.
  std::vector<fs::path> RunLogs() const {
    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path().filename().string().starts_with("运行记录")) logs.push_back(entry.path());
    return logs;
  }

  testing::MonitorSeams seams_;
  testing::RefusedPort refusing_;
  fs::path dir_;
  HeadlessToolkit ui;
  HeadlessWindow* monitor = nullptr;
};

// The end of the run (a signal, a logout) closes every window while a handler waits in a modal
// window or a message box: the handler, once it goes on, leaves its closed window alone, and the
// close saves the profile as ever.
TEST_F(MonitorWindowTest, TheEndOfTheRunDuringAnyModalWaitLeavesTheWindowAlone) {
  // ended keeps endAt's hook from closing everything twice if the same text is shown again, and
  // lets each case prove that the run really ended.
  bool ended = false;
  auto endAt = [&](const char* text) {
    ui.OnMessage([&, text](const Text& shown) {
      if (shown != Gbk(text) || ended) return;
      ended = true;
      ui.CloseAll();
    });
  };
  // endInDialog closes every window from inside the modal dialog itself, after an optional step
  // such as typing a value and pressing OK.
  auto endInDialog = [&](std::function<void(HeadlessWindow&)> before) {
    ui.OnNextModal([&, before](HeadlessWindow& dialog) {
      if (before) before(dialog);
      ended = true;
      ui.CloseAll();
    });
  };
  struct Case {
    const char* name;
    std::function<void()> drive;
  };
  const Case cases[] = {
      {"frequency dialog of a first Start, its value given",
       [&] {
         endInDialog([&](HeadlessWindow& dialog) {
           ui.Paste(dialog, "编辑框频率", "300");
           ui.Click(dialog, "按钮1");
         });
         ui.Click(*monitor, "按钮1");
       }},
      {"frequency dialog of a later Start",
       [&] {
         // A first Start and Stop come before, so the dialog being ended belongs to a later Start.
         Start("300");
         ui.Click(*monitor, "按钮2");
         endInDialog({});
         ui.Click(*monitor, "按钮1");
       }},
      {"请填写监控频率！",
       [&] {
         endAt("请填写监控频率！");
         // OK on the empty box brings up the refusal box, and the run is ended there.
         ui.OnNextModal([&](HeadlessWindow& dialog) { ui.Click(dialog, "按钮1"); });
         ui.Click(*monitor, "按钮1");
       }},
      {"成功停止！",
       [&] {
         Start("300");
         endAt("成功停止！");
         ui.Click(*monitor, "按钮2");
       }},
      {"the help box",
       [&] {
         // Whatever the help link shows, its box ends the run.
         ui.OnMessage([&](const Text&) {
           ended = true;
           ui.CloseAll();
         });
         ui.Press(*monitor, "超级链接框1");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A previous case that closed every window left none, so the monitor window is loaded again.
    if (!ui.Find("MonitorWindow")) {
      monitor = static_cast<HeadlessWindow*>(ui.Load(MonitorWindowDefinition(), false));
    }
    // Resetting the interval keeps an earlier case's value from changing what Start does.
    Session().pollIntervalMs = 0;
    // The profile is removed first, so its presence afterwards proves that this case's close saved
    // it.
    fs::remove(dir_ / "配置.ini");
    ended = false;
    // The late writes are compared with the count taken before the case, since the list keeps
    // earlier cases' entries.
    const std::size_t lateWrites = ui.writesAfterClose().size();
    c.drive();
    ui.OnMessage({});
    EXPECT_TRUE(ended);
    EXPECT_EQ(ui.WindowCount(), 0u);
    EXPECT_EQ(ui.writesAfterClose().size(), lateWrites);
    EXPECT_TRUE(fs::exists(dir_ / "配置.ini"));
  }
}

// The poll lock exists as soon as the window is created, before any Start.
TEST_F(MonitorWindowTest, CreatedShowsTheTokenAndMakesThePollLock) {
  EXPECT_EQ(monitor->GetText("透明标签1"), Gbk("BKN：193485963"));
  EXPECT_NE(Session().pollLock, nullptr);
  EXPECT_TRUE(Idle());
}

TEST_F(MonitorWindowTest, StartTakesTheDialogsValue) {
  struct Case {
    const char* name;
    int earlier;                // PollIntervalMs before Start
    std::optional<Text> typed;  // nullopt: the dialog is closed with Esc
    bool polling;
    int period;
  };
  // Zero, or text without digits, cancels. Esc keeps whatever interval the session held, so an
  // earlier 5000 keeps polling while an earlier 0 does not. A negative value enters the polling
  // state but leaves the timer period at 0, so no tick fires.
  const Case cases[] = {
      {"zero cancels", 0, "0", false, 0},
      {"interval polls", 0, "1000", true, 1000},
      {"full-width interval", 0, "\xA3\xB1\xA3\xB0\xA3\xB0\xA3\xB0", true, 1000},
      {"text without digits cancels", 7, "abc", false, 0},
      {"Esc with no earlier value", 0, std::nullopt, false, 0},
      {"Esc keeps the earlier value", 5000, std::nullopt, true, 5000},
      {"negative polls with the timer stopped", 0, "-100", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case reloads the window, so no state from the previous case carries over.
    ui.Escape(*monitor);
    monitor = static_cast<HeadlessWindow*>(ui.Load(MonitorWindowDefinition(), false));
    Session().pollIntervalMs = c.earlier;
    Start(c.typed);
    EXPECT_EQ(Polling(), c.polling);
    if (!c.polling) {
      EXPECT_TRUE(Idle());
    }
    EXPECT_EQ(monitor->TimerPeriod("时钟1"), c.period);
    // Fire succeeds only when the timer has a positive period.
    EXPECT_EQ(ui.Fire(*monitor, "时钟1"), c.period > 0);
    EXPECT_EQ(ui.Find("FrequencyDialog"), nullptr);
  }
}

TEST_F(MonitorWindowTest, EmptyDialogIsRefusedThenEscChangesNothing) {
  // OK on the empty box shows the refusal; the hook is then spent, and the window ends up idle
  // with no interval taken.
  ui.OnNextModal([this](HeadlessWindow& dialog) { ui.Click(dialog, "按钮1"); });
  ui.Click(*monitor, "按钮1");
  EXPECT_EQ(ui.messages(), std::vector<Text>{Gbk("请填写监控频率！")});
  EXPECT_TRUE(Idle());
}

TEST_F(MonitorWindowTest, StartNormalisesBothListsAndCountsTheirEntries) {
  // Start adds a line end to a list that lacks one and counts entries by lines: "111\r\n222"
  // becomes two entries, while "333\r\n" is left as it is and counts one.
  monitor->SetText(monitor::kBlacklistBox, "111\r\n222");
  monitor->SetText(monitor::kWhitelistBox, "333\r\n");
  Start("1000");
  EXPECT_EQ(monitor->GetText(monitor::kBlacklistBox), "111\r\n222\r\n");
  EXPECT_EQ(monitor->GetText(monitor::kWhitelistBox), "333\r\n");
  EXPECT_EQ(monitor->GetText("透明标签7"), Gbk("黑名单：2个"));
  EXPECT_EQ(monitor->GetText("透明标签8"), Gbk("白名单：1个"));
}

TEST_F(MonitorWindowTest, EmptyListsCountZero) {
  // Empty lists stay empty, with no line end added, and both count 0.
  Start("1000");
  EXPECT_EQ(monitor->GetText(monitor::kBlacklistBox), "");
  EXPECT_EQ(monitor->GetText("透明标签7"), Gbk("黑名单：0个"));
  EXPECT_EQ(monitor->GetText("透明标签8"), Gbk("白名单：0个"));
}

TEST_F(MonitorWindowTest, TicksCountFromEachStartAndStopLeavesTheCount) {
  // 透明标签4 keeps its earlier text until the first tick. Every tick rewrites it with the count since
  // the latest Start, and Stop leaves the last count in place.
  monitor->SetText("透明标签4", "before");
  Start("1000");
  EXPECT_EQ(monitor->GetText("透明标签4"), "before");
  ASSERT_TRUE(ui.Fire(*monitor, "时钟1"));
  EXPECT_EQ(monitor->GetText("透明标签4"), Gbk("次数：1"));
  ASSERT_TRUE(ui.Fire(*monitor, "时钟1"));
  EXPECT_EQ(monitor->GetText("透明标签4"), Gbk("次数：2"));

  ASSERT_TRUE(ui.Click(*monitor, "按钮2"));
  EXPECT_EQ(ui.messages(), std::vector<Text>{Gbk("成功停止！")});
  EXPECT_TRUE(Idle());
  EXPECT_EQ(monitor->GetText("透明标签4"), Gbk("次数：2"));
  EXPECT_FALSE(ui.Fire(*monitor, "时钟1"));

  // A Start closed with Esc polls again at the confirmed interval, counting from 1.
  Start(std::nullopt);
  // The period is 1000 because Esc leaves the session interval at the value the first Start
  // stored.
  EXPECT_EQ(monitor->TimerPeriod("时钟1"), 1000);
  ASSERT_TRUE(ui.Fire(*monitor, "时钟1"));
  EXPECT_EQ(monitor->GetText("透明标签4"), Gbk("次数：1"));
}

TEST_F(MonitorWindowTest, StopStopsTheTimerBeforeItsMessage) {
  Start("1000");
  int periodDuringMessage = -1;
  // The period is read from inside the message hook, so a 0 proves that the timer was stopped
  // before the box appeared.
  ui.OnMessage([&](const Text&) { periodDuringMessage = monitor->TimerPeriod("时钟1"); });
  ui.Click(*monitor, "按钮2");
  EXPECT_EQ(periodDuringMessage, 0);
}

TEST_F(MonitorWindowTest, HelpShowsTheFourteenLines) {
  // The help is a single box whose fourteen lines are split on CRLF; the empty strings are the
  // blank lines between sections.
  const TextList expected = {
      Gbk("加群方式设置为需要验证消息方式："),
      Gbk("如果没有加群特定暗号，不填写加群问题和答案；有加群特定暗号，填写加群答案。"),
      "",
      Gbk("加群方式设置为需要问答并由管理员审核方式："),
      Gbk("如果没有加群特定暗号，不填写加群问题和答案；有加群特定暗号，填写加群问题和答案。"),
      "",
      Gbk("白名单说明："),
      Gbk("设置了白名单之后，只有白名单上的QQ才可以加群。"),
      "",
      Gbk("黑名单说明："),
      Gbk("设置了黑名单之后，黑名单上的QQ不可加群。"),
      "",
      Gbk("判定优先级说明："),
      Gbk("第一判定黑名单，第二判定白名单，第三判定加群特定暗号；"
          "不填写QQ群号将处理所有群的验证消息。"),
  };
  ASSERT_TRUE(ui.Press(*monitor, "超级链接框1"));
  ASSERT_EQ(ui.messages().size(), 1u);
  EXPECT_EQ(SplitText(ui.messages()[0], "\r\n"), expected);
}

TEST_F(MonitorWindowTest, ClosingSavesTheProfileAndARunLogOnlyForResults) {
  monitor->SetText(monitor::kQuestionBox, Gbk("问"));
  // A close with no results writes the config under 通用配置 but no run log.
  ui.Escape(*monitor);
  EXPECT_EQ(ui.Find("MonitorWindow"), nullptr);
  EXPECT_TRUE(fs::exists(dir_ / "通用配置" / "config.ini"));
  EXPECT_TRUE(RunLogs().empty());

  // The second window loads the question saved by the first close. A results line then makes the
  // close during Run write exactly one run log, and Run returns 0 once no window is left.
  monitor = static_cast<HeadlessWindow*>(ui.Load(MonitorWindowDefinition(), false));
  EXPECT_EQ(monitor->GetText(monitor::kQuestionBox), Gbk("问"));  // loaded on creation
  monitor->AppendText(monitor::kResultsBox, Gbk("同意QQ：1\r\n"));
  ui.DuringRun([this] { ui.Escape(*monitor); });
  EXPECT_EQ(ui.Run(), 0);
  EXPECT_EQ(ui.WindowCount(), 0u);
  EXPECT_EQ(RunLogs().size(), 1u);
}

}  // namespace
}  // namespace lumirack

namespace lumirack {
namespace {

namespace fs = std::filesystem;

// A file's name as a message box shows it: the full path, in GBK.
Text Shown(const fs::path& path) { return Utf8ToAnsi(path.string()); }

// The monitor window over a stand-in service and a fresh data folder.
class MonitorRunTest : public ::testing::Test {
 protected:
  // Signing in to the simulated service fills the session so that ticks reach it; each test's
  // files go into its own TempDir.
  void SetUp() override {
    ASSERT_TRUE(sim_.Start(0));
    testing::SignInTo(sim_);
    seams_.SetDataFolder(data_.path());
  }

  HeadlessWindow* Open() {
    return static_cast<HeadlessWindow*>(ui_.Load(MonitorWindowDefinition(), false));
  }
  std::set<std::string> Listing() const { return testing::Listing(data_.path()); }

  testing::MonitorSeams seams_;
  sim::SimServer sim_;
  testing::TempDir data_;
  HeadlessToolkit ui_;
};

// Each line is on disk as soon as it is shown; a normal close leaves only the files the program
// has always written.
TEST_F(MonitorRunTest, LinesAreOnDiskUntilTheRunLogHoldsThem) {
  // SetKeepDecided keeps the message on offer after each decision, so every tick yields the same
  // approval line.
  sim::Message m{.seq = "1", .uin = "20001", .group = "30001", .answer = "hi"};
  sim_.SetMessages({m});
  sim_.SetKeepDecided(true);
  HeadlessWindow* monitor = Open();
  // Opening the window creates nothing in the data folder.
  EXPECT_EQ(Listing(), std::set<std::string>{});
  ui_.OnNextModal([this](HeadlessWindow& dialog) {
    ui_.Paste(dialog, "编辑框频率", "1000");
    ui_.Click(dialog, "按钮1");
  });
  ui_.Click(*monitor, "按钮1");
  ASSERT_TRUE(ui_.Fire(*monitor, "时钟1"));
  ASSERT_TRUE(ui_.Fire(*monitor, "时钟1"));
  const Text line =
      "\xCD\xAC\xD2\xE2QQ\xA3\xBA"
      "20001\xBC\xD3\xC8\xEBQQ\xC8\xBA\xA3\xBA"
      "30001\xB3\xC9\xB9\xA6\r\n";  // 同意QQ：20001加入QQ群：30001成功
  // The journal's name carries the process id; after two ticks it holds exactly the two lines
  // shown.
  const std::string journal = ".lumirack-" + std::to_string(::getpid()) + ".journal";
  EXPECT_EQ(Listing(), std::set<std::string>{journal});
  EXPECT_EQ(testing::ReadBytes(data_.path() / journal), line + line);

  // Typed into the box by the user: in the run log, though never journalled.
  monitor->AppendText(monitor::kResultsBox, "note\r\n");
  ui_.Escape(*monitor);
  const std::set<std::string> left = Listing();
  // After a normal close the journal is gone, and three entries are left: the profile, the 通用配置
  // folder and one run log holding the box's whole text.
  EXPECT_EQ(left.size(), 3u);
  EXPECT_TRUE(left.count("配置.ini"));
  EXPECT_TRUE(left.count("通用配置"));
  const auto log = std::find_if(left.begin(), left.end(), [](const std::string& name) {
    return name.starts_with("运行记录");
  });
  ASSERT_NE(log, left.end());
  EXPECT_EQ(testing::ReadBytes(data_.path() / *log), line + line + "note\r\n");
  EXPECT_TRUE(ui_.messages().empty());
}

TEST_F(MonitorRunTest, SaysOnceWhichFilesDidNotLoadWhole) {
  // Folder 7 gets a FIFO as its blacklist file and a whitelist with a NUL byte after its first
  // line; both files are named in the one box shown on opening.
  testing::WriteBytes(data_.path() / "配置.ini",
                      "[\xC5\xE4\xD6\xC3\xCF\xEE]\r\n"
                      "\xC5\xE4\xD6\xC3\xB6\xC1\xC8\xA1=7\r\n");
  fs::create_directories(data_.path() / "7");
  ASSERT_EQ(::mkfifo((data_.path() / "7" / "黑名单.ini").c_str(), 0600), 0);
  testing::WriteBytes(data_.path() / "7" / "白名单.ini", std::string("1\r\n\0 2\r\n", 7));
  HeadlessWindow* monitor = Open();
  ASSERT_EQ(ui_.messages().size(), 1u);
  // 以下文件无法完整读取，其内容没有全部载入： / the two files / 关闭窗口时，…
  EXPECT_EQ(ui_.messages()[0], Gbk("以下文件无法完整读取，其内容没有全部载入：") + "\r\n" +
                                   Shown(data_.path() / "7" / "黑名单.ini") + "\r\n" +
                                   Shown(data_.path() / "7" / "白名单.ini") + "\r\n" +
                                   Gbk("关闭窗口时，没有改动过的相应内容不会写回这些文件。"));
  // Only the text before the NUL byte reaches the whitelist box.
  EXPECT_EQ(monitor->GetText(monitor::kWhitelistBox), "1\r\n");
  ui_.Escape(*monitor);
  // Unchanged boxes are not written back, so the FIFO stays a FIFO and the whitelist keeps its NUL
  // byte; the close adds no second box.
  EXPECT_TRUE(fs::is_fifo(data_.path() / "7" / "黑名单.ini"));
  EXPECT_EQ(testing::ReadBytes(data_.path() / "7" / "白名单.ini"), std::string("1\r\n\0 2\r\n", 7));
  EXPECT_EQ(ui_.messages().size(), 1u);
}

TEST_F(MonitorRunTest, SaysAtCloseWhatCouldNotBeSaved) {
  // A file where the 通用配置 folder belongs blocks config.ini, and the move to a missing folder
  // blocks the other writes; the one box lists each path under that new folder.
  testing::WriteBytes(data_.path() / "通用配置", "a file where the folder goes");
  HeadlessWindow* monitor = Open();
  monitor->AppendText(monitor::kResultsBox, "line\r\n");
  SetDataDirectory(data_.path() / "gone");  // the run log cannot be written either
  ui_.Escape(*monitor);
  const fs::path gone = data_.path() / "gone";
  ASSERT_EQ(ui_.messages().size(), 1u);
  const Text& text = ui_.messages()[0];
  EXPECT_TRUE(text.starts_with(Gbk("以下文件未能保存：") + "\r\n" + Shown(gone / "配置.ini") +
                               "\r\n" + Shown(gone / "通用配置" / "config.ini")))
      << text;
  // The run log's full name is not fixed here, so only its path prefix is searched for.
  EXPECT_NE(text.find("\r\n" + Shown(gone / "运行记录")), Text::npos) << text;
}

// 同意QQ：20001加入QQ群：30001成功, as the stand-in's one message gives it.
const Text kLine =
    "\xCD\xAC\xD2\xE2QQ\xA3\xBA"
    "20001\xBC\xD3\xC8\xEBQQ\xC8\xBA\xA3\xBA"
    "30001\xB3\xC9\xB9\xA6\r\n";

rlimit FileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  return limit;
}

// Only the soft limit changes; the hard limit is kept as read.
void SetFileSizeLimit(rlim_t bytes) {
  rlimit limit = FileSizeLimit();
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// The window polling every second, the stand-in offering the one message again and again.
HeadlessWindow* StartPolling(HeadlessToolkit& ui, sim::SimServer& sim, HeadlessWindow* monitor) {
  // The message is kept on offer after each decision, so every tick yields kLine.
  sim.SetMessages({sim::Message{.seq = "1", .uin = "20001", .group = "30001"}});
  sim.SetKeepDecided(true);
  ui.OnNextModal([&ui](HeadlessWindow& dialog) {
    ui.Paste(dialog, "编辑框频率", "1000");
    ui.Click(dialog, "按钮1");
  });
  ui.Click(*monitor, "按钮1");
  return monitor;
}

// A journal that cannot be written is said at once, once per failing stretch, with the folder;
// the title says it while it lasts, and the lines it missed are written with the next one.
TEST_F(MonitorRunTest, SaysWhenTheResultsCannotBeKeptOnDisk) {
  const fs::path folder = data_.path() / "data";
  fs::create_directory(folder);
  SetDataDirectory(folder);
  HeadlessWindow* monitor = StartPolling(ui_, sim_, Open());
  const Text title = monitor->Title();
  const Text failing = title + Gbk(" - 处理结果无法写入磁盘");
  const Text box =
      Gbk("处理结果无法写入以下文件夹，程序意外退出时这些结果将会丢失（请检查磁盘空间和"
          "文件夹权限）：") +
      "\r\n" + Shown(folder) + "\r\n" + Gbk("程序会在下一条结果时再次尝试写入。");

  fs::remove_all(folder);  // as a full disk or a read-only folder refuses the journal
  // The first failing tick shows the box and marks the title; the second, still failing, keeps the
  // mark and shows no new box.
  ASSERT_TRUE(ui_.Fire(*monitor, "时钟1"));
  EXPECT_EQ(ui_.messages(), std::vector<Text>{box});
  EXPECT_EQ(monitor->Title(), failing);
  ASSERT_TRUE(ui_.Fire(*monitor, "时钟1"));
  EXPECT_EQ(ui_.messages().size(), 1u);
  EXPECT_EQ(monitor->Title(), failing);

  // Once the folder is back, the two missed lines are written with the third, making a new journal
  // of three lines.
  fs::create_directory(folder);
  ASSERT_TRUE(ui_.Fire(*monitor, "时钟1"));
  EXPECT_EQ(monitor->Title(), title);
  const std::string journal = ".lumirack-" + std::to_string(::getpid()) + ".journal";
  EXPECT_EQ(testing::ReadBytes(folder / journal), kLine + kLine + kLine);
  EXPECT_EQ(ui_.messages().size(), 1u);

  // A new failing stretch is said again. A file-size limit stands for a full disk here: the first
  // line fits only in part, and what it left is cut off before the lines are written again.
  const rlimit saved = FileSizeLimit();
  // Ignoring SIGXFSZ makes a write past the size limit fail instead of ending the process.
  const auto oldAction = std::signal(SIGXFSZ, SIG_IGN);
  // The limit leaves 10 bytes past the three lines already in the journal, so the next line fits
  // only in part.
  SetFileSizeLimit(3 * kLine.size() + 10);
  ASSERT_TRUE(ui_.Fire(*monitor, "时钟1"));
  ASSERT_TRUE(ui_.Fire(*monitor, "时钟1"));
  SetFileSizeLimit(saved.rlim_cur);
  std::signal(SIGXFSZ, oldAction);
  // The two failing ticks of the new stretch add just one box.
  EXPECT_EQ(ui_.messages(), (std::vector<Text>{box, box}));
  EXPECT_EQ(monitor->Title(), failing);
  ASSERT_TRUE(ui_.Fire(*monitor, "时钟1"));
  EXPECT_EQ(monitor->Title(), title);
  // Six whole lines: three from before, then the partial line cut away and the two missed lines
  // written with the third tick's line.
  EXPECT_EQ(testing::ReadBytes(folder / journal), kLine + kLine + kLine + kLine + kLine + kLine);
  ui_.Escape(*monitor);
}

// What a run that ends on a signal could not save is said at the next start, once.
TEST_F(MonitorRunTest, ShowsAtTheNextStartWhatAnEndingOnASignalCouldNotSave) {
  testing::WriteBytes(data_.path() / "通用配置", "a file where the folder goes");
  HeadlessWindow* monitor = Open();
  // In unattended mode the close still leaves its unsaved-files text in the messages; the next
  // Open repeats that text with a prefix.
  SetMonitorUnattended(true);
  ui_.Escape(*monitor);
  SetMonitorUnattended(false);
  ASSERT_EQ(ui_.messages().size(), 1u);
  const Text unsaved = ui_.messages()[0];
  EXPECT_TRUE(unsaved.starts_with(Gbk("以下文件未能保存：")));

  ui_.ClearMessages();
  monitor = Open();
  EXPECT_EQ(ui_.messages(), std::vector<Text>{Gbk("上次程序结束时的提示：") + "\r\n" + unsaved});
  ui_.Escape(*monitor);  // attended: said now, and not again
  ui_.ClearMessages();
  monitor = Open();
  // The repeated notice is shown once only; the attended close that followed had nothing more to
  // report.
  EXPECT_TRUE(ui_.messages().empty());
  ui_.Escape(*monitor);
}

// The run log is the box's text; the journal's lines the box no longer holds go to a run log of
// their own, so that no line once shown is lost by editing the box.
TEST_F(MonitorRunTest, KeepsTheLinesTakenOutOfTheResultsBox) {
  struct Case {
    const char* name;
    Text box;                         // the box as the user leaves it
    std::multiset<std::string> logs;  // the run logs' bytes
  };
  // Deleting two lines sends them to a second run log, while clearing the box puts all three
  // journal lines into one log. Reordering drops no line, so it adds no log.
  const Case cases[] = {
      {"untouched", kLine + kLine + kLine, {kLine + kLine + kLine}},
      {"cleared", "", {kLine + kLine + kLine}},
      {"two lines deleted, a note typed", kLine + "note\r\n", {kLine + "note\r\n", kLine + kLine}},
      {"lines reordered", kLine + "x\r\n" + kLine + kLine, {kLine + "x\r\n" + kLine + kLine}},
  };
  for (const Case& c : cases) {
    const fs::path folder = data_.path() / c.name;
    fs::create_directory(folder);
    SetDataDirectory(folder);
    HeadlessWindow* monitor = StartPolling(ui_, sim_, Open());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ui_.Fire(*monitor, "时钟1"));
    ASSERT_EQ(monitor->GetText(monitor::kResultsBox), kLine + kLine + kLine);
    // The box is replaced wholesale, which stands for the user's edits before closing.
    monitor->SetText(monitor::kResultsBox, c.box);
    ui_.Escape(*monitor);
    std::multiset<std::string> logs;
    for (const std::string& name : testing::Listing(folder)) {
      // No journal is left after a normal close in any case.
      EXPECT_FALSE(name.ends_with(".journal")) << c.name;
      if (name.starts_with("运行记录")) logs.insert(testing::ReadBytes(folder / name).value());
    }
    EXPECT_EQ(logs, c.logs) << c.name;
  }
}

}  // namespace
}  // namespace lumirack
