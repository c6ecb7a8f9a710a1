/*
 * Keeps one process-wide RunStatus for the monitor run and formats it as the window title, a
 * summary and notices. The tally functions update it as the monitor window opens, starts, stops,
 * polls, decides, notices a quit and closes. Each change goes to the registered RunObserver, and
 * Polled also reports when a failing stretch begins or ends. The title is rebuilt from the poll
 * health and the journal flag, and it is set only when that text changes.
 */
#include "monitor/run_status.h"

#include "monitor/run_tally.h"
#include "storage/date_time.h"
#include "support/charset.h"
#include "support/texts.h"

namespace lumirack {
namespace {

RunStatus& Status() {
  static RunStatus status;
  return status;
}

RunObserver*& Observer() {
  // The observer is not owned; a nullptr, as set by SetRunObserver(nullptr), silences every
  // notice.
  static RunObserver* observer = nullptr;
  return observer;
}

void TellChanged() {
  if (RunObserver* observer = Observer()) observer->Changed(Status());
}

// A new polling stretch starts with nothing known, and the title without a failure.
void Restart(Window& window, bool polling) {
  RunStatus& s = Status();
  // The journal flag survives a restart, so only the health part of the title can change here.
  const Text before = MonitorTitle(s.health, s.journalFailing);
  s.polling = polling;
  s.health = PollHealth{};
  const Text after = MonitorTitle(s.health, s.journalFailing);
  if (after != before) window.SetTitle(after);
}

Text Line(std::string_view label, int count) { return Gbk(label) + DecimalText(count); }

}  // namespace

void SetRunObserver(RunObserver* observer) { Observer() = observer; }

const RunStatus& CurrentRunStatus() { return Status(); }

Text HealthText(const PollHealth& health) {
  if (health.state != PollState::kFailing) return {};
  // kOther leaves the switch for the generic request-failed text. An error status such as 503
  // comes out as its label followed by the number in parentheses.
  switch (health.failure) {
    case HttpFailure::kNone:
      return {};
    case HttpFailure::kNoConnection:
      return Gbk(texts::kNoConnection);
    case HttpFailure::kTimedOut:
      return Gbk(texts::kTimedOut);
    case HttpFailure::kErrorStatus:
      return Gbk(texts::kErrorStatus) + Gbk(texts::kOpenParenthesis) + DecimalText(health.status) +
             Gbk(texts::kCloseParenthesis);
    case HttpFailure::kRedirectedAway:
      return Gbk(texts::kRedirectedAway);
    case HttpFailure::kBodyTooLarge:
      return Gbk(texts::kBodyTooLarge);
    case HttpFailure::kCutShort:
      return Gbk(texts::kCutShort);
    case HttpFailure::kOther:
      break;
  }
  return Gbk(texts::kRequestFailed);
}

Text MonitorTitle(const PollHealth& health, bool journalFailing) {
  Text title = Gbk(texts::kMonitorTitle) + Gbk(texts::kPublisherAddress);
  if (health.state == PollState::kFailing) {
    title += Gbk(texts::kTitleSeparator) + HealthText(health) + Gbk(texts::kFailedInRow) +
             DecimalText(health.failuresInRow) + Gbk(texts::kTimes);
  }
  if (journalFailing) title += Gbk(texts::kTitleSeparator) + Gbk(texts::kJournalFailing);
  return title;
}

Text RunSummary(const RunStatus& status) {
  Text state;
  // When not polling, the state reads as idle whatever the health holds.
  if (!status.polling) {
    state = Gbk(texts::kStateIdle);
  } else if (status.health.state == PollState::kUnknown) {
    state = Gbk(texts::kStateWaiting);
  } else if (status.health.state == PollState::kWorking) {
    state = Gbk(texts::kStateWorking);
  } else {
    state = HealthText(status.health) + Gbk(texts::kFailingSince) +
            FormatDateTime(status.health.failingSince, 1, 3) + Gbk(texts::kFailingSinceEnd) +
            Gbk(texts::kFailedInRow) + DecimalText(status.health.failuresInRow) +
            Gbk(texts::kTimes);
  }
  const RunCounts& c = status.counts;
  return Gbk(texts::kStateLabel) + state + "\r\n" + Line(texts::kApprovedCount, c.approved) +
         "\r\n" + Line(texts::kBlacklistedCount, c.blacklisted) + "\r\n" +
         Line(texts::kNotWhitelistedCount, c.notWhitelisted) + "\r\n" +
         Line(texts::kWrongAnswerCount, c.wrongAnswer) + "\r\n" +
         Line(texts::kFailedCount, c.refused) + "\r\n" + Line(texts::kQuitCount, c.quits);
}

Text FailingNotice(const RunStatus& status) {
  return Gbk(texts::kNotifyFailing) + HealthText(status.health);
}

Text RecoveredNotice() { return Gbk(texts::kNotifyRecovered); }

namespace tally {

void Opened() {
  Status() = RunStatus{};
  Status().windowOpen = true;
  TellChanged();
}

void Started(Window& window) {
  Restart(window, true);
  // Counts restart with each Start but not at Stop, so the summary after Stop still shows the last
  // stretch.
  Status().counts = RunCounts{};
  TellChanged();
}

void Stopped(Window& window) {
  Restart(window, false);
  TellChanged();
}

void Polled(Window& window, const HttpOutcome& outcome) {
  RunStatus& s = Status();
  const PollHealth before = s.health;
  s.health = NextHealth(before, outcome, NowOleDate());
  const Text title = MonitorTitle(s.health, s.journalFailing);
  // The new title is compared with the one the old health gave, so SetTitle runs only on a change.
  if (title != MonitorTitle(before, s.journalFailing)) window.SetTitle(title);
  RunObserver* observer = Observer();
  if (!observer) return;
  observer->Changed(s);
  // Changed comes first, then the edge notices, each judged on the health before and after this
  // one poll.
  if (FailingStarts(before, s.health)) observer->FailingStarted(s);
  if (FailingEnds(before, s.health)) observer->FailingEnded(s);
}

bool JournalWritten(Window& window, bool written) {
  RunStatus& s = Status();
  // Only a flip of the flag does anything. For calls of written, written, failed, only the third
  // returns true. A further failure returns false, and a success after it clears the title part
  // and returns false.
  if (s.journalFailing == !written) return false;
  s.journalFailing = !written;
  window.SetTitle(MonitorTitle(s.health, s.journalFailing));
  TellChanged();
  return !written;
}

void Decided(Verdict verdict, bool taken) {
  RunCounts& c = Status().counts;
  if (!taken) {
    // A decision that was not taken counts as refused, whatever its verdict.
    ++c.refused;
  } else {
    switch (verdict) {
      case Verdict::kBlacklisted:
        ++c.blacklisted;
        break;
      case Verdict::kNotWhitelisted:
        ++c.notWhitelisted;
        break;
      case Verdict::kWrongAnswer:
        ++c.wrongAnswer;
        break;
      case Verdict::kApproved:
        ++c.approved;
        break;
    }
  }
  TellChanged();
}

void QuitNoticed() {
  ++Status().counts.quits;
  TellChanged();
}

void Closed() {
  // Resets to a default RunStatus, which also drops the windowOpen flag that Opened set.
  Status() = RunStatus{};
  TellChanged();
}

}  // namespace tally
}  // namespace lumirack
