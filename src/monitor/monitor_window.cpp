#include "monitor/monitor_window.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "monitor/control_table.h"
#include "monitor/frequency_dialog.h"
#include "monitor/list_normalise.h"
#include "monitor/monitor_controls.h"
#include "monitor/monitor_host.h"
#include "monitor/monitor_profile.h"
#include "monitor/run_tally.h"
#include "monitor/settings_dialog.h"
#include "processing/poll.h"
#include "session/session_state.h"
#include "storage/data_dir.h"
#include "storage/journal.h"
#include "storage/own_settings.h"
#include "storage/profile.h"
#include "storage/run_log.h"
#include "storage/unseen_messages.h"
#include "support/charset.h"
#include "support/texts.h"

namespace lumirack {
namespace {

constexpr std::string_view kBknCaption = "透明标签1";
constexpr std::string_view kHelpLink = "超级链接框1";
constexpr std::string_view kSettingsLink = "超级链接框2";
constexpr std::string_view kBlacklistCaption = "透明标签7";
constexpr std::string_view kWhitelistCaption = "透明标签8";
constexpr std::string_view kCountCaption = "透明标签4";
constexpr std::string_view kStartButton = "按钮1";
constexpr std::string_view kStopButton = "按钮2";
constexpr std::string_view kPollTimer = "时钟1";

// What the monitor window keeps from its creation to its closing beside its boxes: how its
// profile loaded, for the save, and the journal of its results lines.
struct MonitorRun {
  ProfileLoad load;
  std::unique_ptr<Journal> journal;
  OwnSettings settings;
  Window* window = nullptr;  // while it is open
};

bool& Unattended() {
  static bool unattended = false;
  return unattended;
}

MonitorRun& Run() {
  static MonitorRun run;
  return run;
}

// One message box: a first line, then each file by its full name, then a last line if any.
Text FileListMessage(std::string_view first, const std::vector<std::filesystem::path>& files,
                     std::string_view last = {}) {
  Text text = Gbk(first);
  for (const std::filesystem::path& file : files) text += "\r\n" + Utf8ToAnsi(file.string());
  if (!last.empty()) text += "\r\n" + Gbk(last);
  return text;
}

std::recursive_mutex& PollLock() {
  SessionState& s = Session();
  if (!s.pollLock) s.pollLock = std::make_unique<std::recursive_mutex>();
  return *s.pollLock;
}

Profile ProfileOf(const Window& window) {
  return {window.GetText(monitor::kGroupBox),     window.GetText(monitor::kQuestionBox),
          window.GetText(monitor::kAnswerBox),    window.GetText(monitor::kReasonBox),
          window.GetText(monitor::kBlacklistBox), window.GetText(monitor::kWhitelistBox)};
}

void ShowProfile(Window& window, const Profile& profile) {
  window.SetText(monitor::kGroupBox, profile.group);
  window.SetText(monitor::kQuestionBox, profile.question);
  window.SetText(monitor::kAnswerBox, profile.answer);
  window.SetText(monitor::kReasonBox, profile.reason);
  window.SetText(monitor::kBlacklistBox, profile.blacklist);
  window.SetText(monitor::kWhitelistBox, profile.whitelist);
}

// "黑名单：" and the number of entries: the lines the box shows, less the empty last one.
Text ListCountCaption(Window& window, std::string_view caption, std::string_view box) {
  return Gbk(caption) + DecimalText(window.LineCount(box) - 1) + Gbk(texts::kEntries);
}

void Created(Window& window) {
  const std::filesystem::path data = DataDirectory();
  MonitorRun& run = Run();
  run = MonitorRun{};
  run.journal = std::make_unique<Journal>(data);
  run.settings = LoadOwnSettings(data);
  run.window = &window;
  if (const std::optional<Profile> profile =
          LoadProfile(ProfileSourceDirectory(data, ProgramDirectory()), &run.load)) {
    ShowProfile(window, *profile);
  }
  PollLock();
  tally::Opened();
  window.SetText(kBknCaption, Gbk(texts::kBknLabel) + Session().bkn);
  if (!run.load.incomplete.empty()) {
    window.Ui().ShowMessage(
        FileListMessage(texts::kLoadIncomplete, run.load.incomplete, texts::kLoadIncompleteEnd));
  }
  if (const std::optional<Text> unseen = TakeUnseenMessages(data)) {
    window.Ui().ShowMessage(Gbk(texts::kUnseenAtEnd) + "\r\n" + *unseen);
  }
}

void Start(Window& window) {
  window.Ui().Load(FrequencyDialogDefinition(), true);
  // The end of the run may have closed this window while the dialog was up.
  if (window.Closed()) return;
  const int interval = Session().pollIntervalMs;
  if (interval == 0) return;
  NormaliseListBox(window, monitor::kWhitelistBox);
  NormaliseListBox(window, monitor::kBlacklistBox);
  window.SetText(kBlacklistCaption,
                 ListCountCaption(window, texts::kBlacklistLabel, monitor::kBlacklistBox));
  window.SetText(kWhitelistCaption,
                 ListCountCaption(window, texts::kWhitelistLabel, monitor::kWhitelistBox));
  Session().pollCount = 0;
  window.SetEnabled(kStartButton, false);
  window.SetEnabled(kStopButton, true);
  window.SetEnabled(monitor::kBlacklistBox, false);
  window.SetEnabled(monitor::kWhitelistBox, false);
  // A negative interval leaves the window polling with the timer stopped, until Stop.
  window.SetTimerPeriod(kPollTimer, interval);
  tally::Started(window);
}

void PollTick(Window& window) {
  std::lock_guard<std::recursive_mutex> lock(PollLock());
  MonitorHost host(window, Run().journal.get(), &Run().settings, DataDirectory());
  PollOnce(host);
  ++Session().pollCount;
  window.SetText(kCountCaption, Gbk(texts::kCount) + DecimalText(Session().pollCount));
  // Said once, after the poll, until a line reaches the disk again; the title says it meanwhile.
  if (host.JournalFailingStarted()) {
    window.Ui().ShowMessage(FileListMessage(texts::kJournalFailed, {Run().journal->Folder()},
                                            texts::kJournalFailedEnd));
  }
}

void Stop(Window& window) {
  window.SetEnabled(kStartButton, true);
  window.SetEnabled(kStopButton, false);
  window.SetEnabled(monitor::kBlacklistBox, true);
  window.SetEnabled(monitor::kWhitelistBox, true);
  window.SetText(kBlacklistCaption, Gbk(texts::kBlacklistLabel));
  window.SetText(kWhitelistCaption, Gbk(texts::kWhitelistLabel));
  window.SetTimerPeriod(kPollTimer, 0);
  tally::Stopped(window);
  window.Ui().ShowMessage(Gbk(texts::kStopped));
}

void Help(Window& window) { window.Ui().ShowMessage(Gbk(texts::kHelp)); }

// The journal's lines that `results` does not hold, each as often as the journal has it more often
// than the box, in the journal's order, with their CR LF; nullopt when the journal could not be
// read back.
std::optional<Text> LinesNotIn(const Journal& journal, const Text& results) {
  // Split as the journal is read back: at each CR LF, byte for byte.
  std::unordered_map<Text, int> held;
  for (std::size_t start = 0; start < results.size();) {
    std::size_t end = results.find("\r\n", start);
    if (end == Text::npos) end = results.size();
    ++held[results.substr(start, end - start)];
    start = end + 2;
  }
  Text dropped;
  const bool read = journal.ForEachLine([&](const std::string& line) {
    const auto it = held.find(line);
    if (it != held.end() && it->second > 0) {
      --it->second;
    } else {
      dropped += line + "\r\n";
    }
  });
  if (!read) return std::nullopt;
  return dropped;
}

void Closing(Window& window) {
  const std::filesystem::path data = DataDirectory();
  MonitorRun& run = Run();
  std::vector<std::filesystem::path> failed = SaveProfile(data, ProfileOf(window), &run.load);
  std::filesystem::path runLog;
  const Text results = window.GetText(monitor::kResultsBox);
  if (SaveRunLog(data, results, std::nullopt, &runLog)) {
    // The run log is the box's text; lines the user took out of the box go to one of their own.
    std::optional<Text> dropped;
    if (run.journal) dropped = LinesNotIn(*run.journal, results);
    if (dropped && SaveRunLog(data, *dropped, std::nullopt, &runLog)) {
      run.journal->Remove();
    } else if (dropped) {
      failed.push_back(runLog);
    }
    // A journal that could not be read back stays, for the next start to make a run log of it.
  } else {
    // The journal keeps the lines; the next start makes them a run log.
    failed.push_back(runLog);
  }
  run.journal.reset();
  run.window = nullptr;
  tally::Closed();
  if (failed.empty()) return;
  const Text message = FileListMessage(texts::kSaveFailed, failed);
  if (Unattended()) KeepUnseenMessage(data, message);
  window.Ui().ShowMessage(message);
}

ControlDef ListBox(std::string_view name, int x) {
  ControlDef c = ControlRow(ControlKind::kEdit, name, x, 32, 112, 344);
  c.multiLine = true;
  c.verticalScrollBar = true;
  return c;
}

}  // namespace

Window* OpenMonitorWindow() { return Run().window; }

bool MonitorPolling(const Window& monitor) { return !monitor.IsEnabled(kStartButton); }

void SetMonitorSettings(const OwnSettings& settings) { Run().settings = settings; }

std::vector<std::filesystem::path> SwitchMonitorProfile(Window& monitor, const Text& group) {
  const std::filesystem::path data = DataDirectory();
  MonitorRun& run = Run();
  std::vector<std::filesystem::path> failed = SaveProfile(data, ProfileOf(monitor), &run.load);
  ProfileLoad load;
  Profile shown = LoadGroupProfile(data, group, &load).value_or(Profile{});
  // The number asked for, whatever the folder's settings file says, so the close saves there.
  shown.group = group;
  load.loaded = shown;
  ShowProfile(monitor, shown);
  run.load = std::move(load);
  if (!SaveProfilePointer(data, group)) failed.push_back(data / texts::kPointerFile);
  if (!run.load.incomplete.empty()) {
    monitor.Ui().ShowMessage(
        FileListMessage(texts::kLoadIncomplete, run.load.incomplete, texts::kLoadIncompleteEnd));
  }
  return failed;
}

Text FileListText(std::string_view first, const std::vector<std::filesystem::path>& files) {
  return FileListMessage(first, files);
}

void SetMonitorUnattended(bool unattended) { Unattended() = unattended; }

WindowDef MonitorWindowDefinition() {
  WindowDef def;
  def.id = "MonitorWindow";
  def.title = Text(texts::kMonitorTitle) + Text(texts::kPublisherAddress);
  def.width = 453;
  def.height = 409;

  using enum ControlKind;
  ControlDef group = ControlRow(kEdit, monitor::kGroupBox, 48, 40, 152, 24);
  group.integerOnly = true;
  ControlDef reason = ControlRow(kEdit, monitor::kReasonBox, 8, 160, 192, 40);
  reason.multiLine = true;
  ControlDef stop = ControlRow(kButton, kStopButton, 136, 208, 64, 32, texts::kStop);
  stop.enabled = false;
  ControlDef count = ControlRow(kLabel, kCountCaption, 80, 216, 48, 24);
  count.red = true;
  ControlDef results = ControlRow(kEdit, monitor::kResultsBox, 8, 248, 192, 128);
  results.multiLine = true;
  results.verticalScrollBar = true;

  def.controls = {
      ControlRow(kLabel, kBknCaption, 8, 8, 96, 24, texts::kBknLabel),
      ControlRow(kHyperlink, kHelpLink, 144, 8, 48, 24, texts::kHelpLink),
      ControlRow(kHyperlink, kSettingsLink, 116, 8, 28, 24, texts::kSettingsLink),
      ControlRow(kLabel, kBlacklistCaption, 208, 8, 96, 24, texts::kBlacklistLabel),
      ControlRow(kLabel, kWhitelistCaption, 328, 8, 96, 24, texts::kWhitelistLabel),
      ListBox(monitor::kBlacklistBox, 208),
      ListBox(monitor::kWhitelistBox, 328),
      ControlRow(kLabel, "透明标签2", 8, 40, 32, 24, texts::kGroupLabel),
      group,
      ControlRow(kLabel, "透明标签5", 8, 72, 32, 24, texts::kQuestionLabel),
      ControlRow(kEdit, monitor::kQuestionBox, 48, 72, 152, 24),
      ControlRow(kLabel, "透明标签6", 8, 104, 32, 24, texts::kAnswerLabel),
      ControlRow(kEdit, monitor::kAnswerBox, 48, 104, 152, 24),
      ControlRow(kTimer, kPollTimer, 0, 0, 0, 0),
      ControlRow(kLabel, "透明标签3", 8, 136, 56, 24, texts::kReasonLabel),
      reason,
      ControlRow(kButton, kStartButton, 8, 208, 64, 32, texts::kStart),
      stop,
      count,
      results,
  };

  def.handlers[{"", Event::kCreated}] = Created;
  def.handlers[{std::string(kStartButton), Event::kClicked}] = Start;
  def.handlers[{std::string(kPollTimer), Event::kTick}] = PollTick;
  def.handlers[{std::string(kStopButton), Event::kClicked}] = Stop;
  def.handlers[{std::string(kHelpLink), Event::kPressed}] = Help;
  def.handlers[{std::string(kSettingsLink), Event::kPressed}] = [](Window& window) {
    OpenSettingsDialog(window.Ui());
  };
  def.handlers[{"", Event::kClosing}] = Closing;
  return def;
}

}  // namespace lumirack
