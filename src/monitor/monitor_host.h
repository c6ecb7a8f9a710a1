#pragma once

// The poll's view of the monitor window: its boxes, read at the moment of use, and its results
// box, appended to; each line also goes to the run's journal, on disk before the next poll. Web
// calls run aside from the window thread, so the window keeps answering while one waits.

#include <filesystem>

#include "processing/poll_host.h"
#include "storage/journal.h"
#include "storage/own_settings.h"
#include "ui/window.h"

namespace lumirack {

class MonitorHost : public PollHost {
 public:
  // With `settings`, answers compare and groups take their own saved rules from `dataDir` as
  // the switches there say; without, every switch is off.
  MonitorHost(Window& window, Journal* journal = nullptr, const OwnSettings* settings = nullptr,
              std::filesystem::path dataDir = {})
      : window_(window), journal_(journal), settings_(settings), dataDir_(std::move(dataDir)) {}

  Text Group() override;
  Text Question() override;
  Text Answer() override;
  Text Reason() override;
  Text Blacklist() override;
  Text Whitelist() override;
  AnswerMatching Matching() override;
  // The profile folder of the group, when per-group rules are on and it has one.
  std::optional<GroupRules> SavedRules(const Text& group) override;
  void AppendResult(const Text& line) override;
  Bytes RunWebCall(const std::function<Bytes()>& call) override;
  // Into the run status (monitor/run_status.h), and the title while the polls fail.
  void Polled(const HttpOutcome& outcome) override;
  void Decided(Verdict verdict, bool taken) override;
  void QuitNoticed() override;

  // Whether a results line of this poll could not be journalled after the ones before it could:
  // the window then says so once.
  bool JournalFailingStarted() const { return journalFailingStarted_; }

 private:
  Window& window_;
  Journal* journal_;
  const OwnSettings* settings_;
  std::filesystem::path dataDir_;
  bool journalFailingStarted_ = false;
};

}  // namespace lumirack
