#include "monitor/monitor_host.h"

#include "monitor/monitor_controls.h"
#include "monitor/run_tally.h"

namespace lumirack {

Text MonitorHost::Group() { return window_.GetText(monitor::kGroupBox); }
Text MonitorHost::Question() { return window_.GetText(monitor::kQuestionBox); }
Text MonitorHost::Answer() { return window_.GetText(monitor::kAnswerBox); }
Text MonitorHost::Reason() { return window_.GetText(monitor::kReasonBox); }
Text MonitorHost::Blacklist() { return window_.GetText(monitor::kBlacklistBox); }
Text MonitorHost::Whitelist() { return window_.GetText(monitor::kWhitelistBox); }

void MonitorHost::AppendResult(const Text& line) {
  window_.AppendText(monitor::kResultsBox, line);
  if (journal_ && tally::JournalWritten(window_, journal_->Append(line))) {
    journalFailingStarted_ = true;
  }
}

Bytes MonitorHost::RunWebCall(const std::function<Bytes()>& call) {
  Bytes reply;
  window_.Ui().RunAside([&] { reply = call(); });
  return reply;
}

void MonitorHost::Polled(const HttpOutcome& outcome) { tally::Polled(window_, outcome); }

void MonitorHost::Decided(Verdict verdict, bool taken) { tally::Decided(verdict, taken); }

void MonitorHost::QuitNoticed() { tally::QuitNoticed(); }

}  // namespace lumirack
