#pragma once

// The record of every run as one table: each results line of each run log in the data directory,
// and of each run that has no run log yet (its journal), as one row of a CSV file.
//
// The file is UTF-8 with a byte-order mark, so that spreadsheet programs which otherwise take a
// CSV file for the system's code page read the Chinese right; rows end CR LF and fields are
// quoted as RFC 4180 has it. The header row names the columns in English, for scripts:
//   run_time  the run log's date and time, "2024-05-06 13:05:09" (with " (2)" for a second log
//             of the same second); "open" for a run that has no run log yet
//   line      the line's number in its run, from 1
//   kind      approved, blacklisted, outside_whitelist, wrong_answer, quit, or other for a line
//             the program does not write (a note typed into the box)
//   qq        the applicant, or the member who left; empty for other
//   group     the group number; empty for other
//   result    成功 or 失败 as the service answered the decision; empty for quit and other
//   text      the whole line as the results box showed it, for every kind
// A field that starts with =, +, -, @, a tab or CR gets a leading "'", so that no spreadsheet takes
// text from the service, the user or a file name for a formula; NUL bytes are left out.
//
// The table is written as it is made, so memory stays near the longest line whatever the runs
// hold. A run log or journal that cannot be read (a link, a FIFO, a file without read permission)
// is left out and named; the rest is exported.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_io.h"
#include "support/text.h"

namespace lumirack {

// One CSV field: as it is, or quoted with its quotes doubled when it holds a comma, a quote, CR
// or LF.
std::string CsvField(std::string_view utf8);

// The run log's time as the table shows it, from the stamp of its name and its counter.
std::string RunTimeOf(const std::string& stamp, int counter);

// Appends one row per line of a run's results text (GBK, CR LF).
void AppendRunRows(std::string& csv, std::string_view runTime, const Text& results);

// Hands the whole table, header and byte-order mark included, to `write` piece by piece. The run
// logs and journals that could not be read go to `skipped`. False when `write` refused a piece.
bool WriteRecordCsv(const std::filesystem::path& dataDir, const ByteWriter& write,
                    std::vector<std::filesystem::path>& skipped);

// The whole table in memory, for a small record. False, naming what was left out in `error`, when
// a run log or journal is there but cannot be read; the table then holds the rest.
bool RecordCsv(const std::filesystem::path& dataDir, std::string& csv, std::string& error);

// What an export did.
struct ExportResult {
  bool written = false;                        // the table is where it was asked for
  std::string error;                           // why not, unless written
  std::vector<std::filesystem::path> skipped;  // left out: could not be read
};

// Writes the table of the data directory's runs to `target`: "-" is the standard output; else as
// WriteOutput (storage/file_io.h) has it, replacing a regular file only once the table is whole.
ExportResult ExportRecord(const std::filesystem::path& dataDir, const std::string& target);

}  // namespace lumirack
