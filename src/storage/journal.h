#pragma once

// The results lines of a run, on disk as they are shown, until the run log holds them: a run that
// ends any other way (a crash, a kill, a lost display, a power cut) loses none of them, and the
// next start turns what it left into a run log.
//
// Each process keeps its own journal, ".lumirack-<pid>.journal" in the data directory (a dot-file,
// which neither the user nor the Windows program takes for a profile or a run log), holding the
// lines' GBK bytes as they were appended. The process holds it for as long as it lives (an flock
// on Linux, a share mode that lets no other process delete it on Windows), so a journal that can
// be taken belongs to a process that is gone.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "storage/file_system.h"

namespace lumirack {

class Journal {
 public:
  explicit Journal(std::filesystem::path dataDir);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Appends the bytes and makes them durable (a data sync) before it returns; the file is made at
  // the first append. False when they could not be written; later appends try again.
  bool Append(std::string_view bytes);

  // Removes the journal, once its lines are safely in a run log; the next append makes a new one.
  void Remove();

  // The journal's file; empty until the first append.
  const std::filesystem::path& Path() const;

 private:
  std::filesystem::path dataDir_;
  std::optional<file_system::HeldFile> held_;
};

// Turns the journal of every process that is gone into a run log named by the journal's last
// change, and removes each journal once its run log is on disk (an empty one at once). Journals
// of live processes are left alone. Returns how many run logs were written.
int RecoverJournals(const std::filesystem::path& dataDir);

// The journals in `dataDir`, of live processes and of gone ones not yet recovered: the lines of
// runs that have no run log yet. Sorted by name.
std::vector<std::filesystem::path> ListJournals(const std::filesystem::path& dataDir);

}  // namespace lumirack
