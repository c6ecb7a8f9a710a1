/*
 * Implements PollHost over the monitor window, and each box getter reads the control's text at the
 * moment of the call. The settings pointer, when given, supplies answer matching and per-group
 * saved rules. Results lines go to the results box first, then to the journal, and whether the
 * journal took the line feeds tally::JournalWritten. The status calls pass straight through to the
 * tally functions.
 */
#include "monitor/monitor_host.h"

#include "monitor/list_normalise.h"
#include "monitor/monitor_controls.h"
#include "monitor/run_tally.h"
#include "storage/profile.h"

namespace lumirack {

Text MonitorHost::Group() { return window_.GetText(monitor::kGroupBox); }
Text MonitorHost::Question() { return window_.GetText(monitor::kQuestionBox); }
Text MonitorHost::Answer() { return window_.GetText(monitor::kAnswerBox); }
Text MonitorHost::Reason() { return window_.GetText(monitor::kReasonBox); }
Text MonitorHost::Blacklist() { return window_.GetText(monitor::kBlacklistBox); }
Text MonitorHost::Whitelist() { return window_.GetText(monitor::kWhitelistBox); }

AnswerMatching MonitorHost::Matching() {
  // Without settings this returns the default-built matching.
  if (!settings_) return {};
  return {.lenient = settings_->lenientAnswers, .alternatives = settings_->answerAlternatives};
}

std::optional<GroupRules> MonitorHost::SavedRules(const Text& group) {
  // A message without a group number has no folder of its own; "通用配置" is the boxes' profile.
  if (!settings_ || !settings_->perGroupRules || group.empty()) return std::nullopt;
  ProfileLoad load;
  const std::optional<Profile> saved = LoadGroupProfile(dataDir_, group, &load);
  if (!saved) return std::nullopt;
  // The list files hold the boxes as typed; Start would have ended their last entries.
  return GroupRules{.question = saved->question,
                    .answer = saved->answer,
                    .reason = saved->reason,
                    .blacklist = NormaliseList(saved->blacklist),
                    .whitelist = NormaliseList(saved->whitelist),
                    .complete = load.incomplete.empty()};
}

void MonitorHost::AppendResult(const Text& line) {
  window_.AppendText(monitor::kResultsBox, line);
  // JournalWritten returns true only when the journal turns from written to failing, so this flag
  // marks that edge once for this host.
  if (journal_ && tally::JournalWritten(window_, journal_->Append(line))) {
    journalFailingStarted_ = true;
  }
}

Bytes MonitorHost::RunWebCall(const std::function<Bytes()>& call) {
  Bytes reply;
  // The lambda fills the local reply by reference, so the call must have finished by the time
  // RunAside returns.
  window_.Ui().RunAside([&] { reply = call(); });
  return reply;
}

void MonitorHost::Polled(const HttpOutcome& outcome) { tally::Polled(window_, outcome); }

void MonitorHost::Decided(Verdict verdict, bool taken) { tally::Decided(verdict, taken); }

void MonitorHost::QuitNoticed() { tally::QuitNoticed(); }

}  // namespace lumirack
