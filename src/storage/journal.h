#pragma once

// The results lines of a run, on disk as they are shown, until the run log holds them: a run that
// ends any other way (a crash, a kill, a lost display, a power cut) loses none of them, and the
// next start turns what it left into a run log.
//
// Each process keeps its own journal, ".lumirack-<pid>.journal" in the data directory (a dot-file,
// which neither the user nor the Windows program takes for a profile or a run log), holding the
// lines' GBK bytes as they were appended. The process holds an flock on it for as long as it
// lives, so a journal whose lock can be taken belongs to a process that is gone.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumirack {

class Journal {
 public:
  explicit Journal(std::filesystem::path dataDir);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Appends the bytes and makes them durable (fdatasync) before it returns; the file is made at
  // the first append. False when they could not be written: they are kept, and each later append
  // tries again with them first, so the journal loses no line to a full disk or a folder that
  // could not be written for a while.
  bool Append(std::string_view bytes);

  // Whether bytes wait for a later append, as after a failed one.
  bool Behind() const { return !pending_.empty(); }

  // Hands the journal's lines, those on disk and those still waiting, to `line` in order, each
  // without its CR LF; false when the journal could not be read back.
  bool ForEachLine(const std::function<void(const std::string&)>& line) const;

  // Removes the journal, once its lines are safely in a run log; the next append makes a new one.
  void Remove();

  // The folder the journal is kept in.
  const std::filesystem::path& Folder() const { return dataDir_; }

  // The journal's file; empty until the first append.
  const std::filesystem::path& Path() const { return path_; }

 private:
  bool Open();

  std::filesystem::path dataDir_;
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;  // the bytes on disk and synced
  std::string pending_;     // the bytes not yet on disk
};

// Turns the journal of every process that is gone into a run log named by the journal's last
// change, and removes each journal once its run log is on disk (an empty one at once). Journals
// of live processes, and those of other users (a shared folder), are left alone; a journal of any
// size is copied piece by piece. Returns how many run logs were written.
int RecoverJournals(const std::filesystem::path& dataDir);

// The journals in `dataDir`, of live processes and of gone ones not yet recovered: the lines of
// runs that have no run log yet. Those of other users are left out; one that is no regular file
// (a link, a FIFO) is listed, for the caller to say it cannot be read. Sorted by name.
std::vector<std::filesystem::path> ListJournals(const std::filesystem::path& dataDir);

}  // namespace lumirack
