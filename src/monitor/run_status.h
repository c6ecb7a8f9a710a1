#pragma once

// The monitor window's run as the rest of the program may watch it: the decisions counted since
// Start, the quit notices, and whether the polls work. The monitor keeps it and never sees Qt; the
// program's tray icon watches it through a RunObserver that the application layer fills.

#include "processing/poll_health.h"
#include "support/text.h"

namespace lumirack {

// The decisions of the run by verdict, counting those the service took ("成功"); the ones it
// refused ("失败") count under `refused` alone.
struct RunCounts {
  int approved = 0;
  int blacklisted = 0;
  int notWhitelisted = 0;
  int wrongAnswer = 0;
  int refused = 0;
  int quits = 0;  // quit notices logged

  bool operator==(const RunCounts&) const = default;
};

struct RunStatus {
  bool windowOpen = false;
  bool polling = false;         // between Start and Stop
  RunCounts counts;             // since the last Start
  PollHealth health;            // of the polls since the last Start or Stop
  bool journalFailing = false;  // the last results line could not be put on disk

  bool operator==(const RunStatus&) const = default;
};

// Hears of the run on the window thread, each call after the change it reports.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void Changed(const RunStatus& /*status*/) {}
  // Once when the polls start failing, and once when the first poll after works again.
  virtual void FailingStarted(const RunStatus& /*status*/) {}
  virtual void FailingEnded(const RunStatus& /*status*/) {}
};

// The one observer, not owned; nullptr for none.
void SetRunObserver(RunObserver* observer);
const RunStatus& CurrentRunStatus();

// What failed, in GBK: "无法连接服务器", "服务器返回错误（500）", ...; empty unless failing.
Text HealthText(const PollHealth& health);
// The monitor window's title: its definition's, and while the polls fail, what failed and how
// many polls in a row; while the results lines cannot be put on disk, that too.
Text MonitorTitle(const PollHealth& health, bool journalFailing = false);
// The tray icon's tooltip: the state, then one line per count; GBK lines joined by CR LF.
Text RunSummary(const RunStatus& status);
// The desktop notifications at the start and the end of a failing stretch.
Text FailingNotice(const RunStatus& status);
Text RecoveredNotice();

}  // namespace lumirack
