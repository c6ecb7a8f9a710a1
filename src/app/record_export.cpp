#include "app/record_export.h"

#include <array>

#include "processing/decision_rules.h"
#include "storage/file_io.h"
#include "storage/journal.h"
#include "storage/line_reader.h"
#include "storage/run_log.h"
#include "support/charset.h"
#include "support/texts.h"

namespace lumirack {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kHeader = "run_time,line,kind,qq,group,result,text\r\n";
constexpr std::string_view kOpenRun = "open";

std::string_view KindName(LineKind kind) {
  switch (kind) {
    case LineKind::kApproved:
      return "approved";
    case LineKind::kBlacklisted:
      return "blacklisted";
    case LineKind::kNotWhitelisted:
      return "outside_whitelist";
    case LineKind::kWrongAnswer:
      return "wrong_answer";
    case LineKind::kQuit:
      return "quit";
    case LineKind::kOther:
      break;
  }
  return "other";
}

bool IsAscii(const Text& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Most fields are digits: those need no converter.
std::string Utf8Of(const Text& gbk) { return IsAscii(gbk) ? gbk : AnsiToUtf8(gbk); }

// A field of text from the service, the user or a file name: a spreadsheet takes one that starts
// with any of these for a formula.
void AppendTextField(std::string& csv, const std::string& utf8) {
  constexpr std::string_view kFormulaStarts = "=+-@\t\r";
  if (!utf8.empty() && kFormulaStarts.find(utf8[0]) != std::string_view::npos) {
    csv += CsvField("'" + utf8);
  } else {
    csv += CsvField(utf8);
  }
}

// The rows of one run's lines, built in `csv` and handed on in pieces of about this size.
constexpr std::size_t kPieceSize = std::size_t{1} << 16;

void AppendRow(std::string& csv, const std::string& time, long number, Text line) {
  static const Text kSucceeded = Gbk(texts::kSucceeded);
  std::erase(line, '\0');
  const ParsedLine parsed = ParseResultLine(line);
  csv += time;
  csv += ',';
  csv += std::to_string(number);
  csv += ',';
  csv += KindName(parsed.kind);
  csv += ',';
  AppendTextField(csv, Utf8Of(parsed.uin));
  csv += ',';
  AppendTextField(csv, Utf8Of(parsed.group));
  csv += ',';
  if (!parsed.word.empty()) csv += parsed.word == kSucceeded ? texts::kSucceeded : texts::kFailed;
  csv += ',';
  AppendTextField(csv, Utf8Of(line));
  csv += "\r\n";
}

// The time field of a run, guarded like any text from a file name.
std::string TimeField(std::string_view runTime) {
  std::string field;
  AppendTextField(field, std::string(runTime));
  return field;
}

// The date and time of a stamp "yyyy年MM月dd日 hh时mm分ss秒" as "yyyy-MM-dd hh:mm:ss"; any other
// stamp as it stands.
std::string StampTime(const std::string& stamp) {
  // The pieces between the numbers, in UTF-8, and the digits each number has.
  static const std::array<std::pair<std::string_view, std::size_t>, 6> kPieces = {
      {{"年", 4}, {"月", 2}, {"日 ", 2}, {"时", 2}, {"分", 2}, {"秒", 2}}};
  static constexpr std::array<std::string_view, 6> kSeparators = {"-", "-", " ", ":", ":", ""};
  std::string out;
  std::size_t at = 0;
  for (std::size_t i = 0; i < kPieces.size(); ++i) {
    const auto [piece, digits] = kPieces[i];
    for (std::size_t d = 0; d < digits; ++d, ++at) {
      if (at >= stamp.size() || stamp[at] < '0' || stamp[at] > '9') return stamp;
      out += stamp[at];
    }
    if (stamp.compare(at, piece.size(), piece) != 0) return stamp;
    at += piece.size();
    out += kSeparators[i];
  }
  return at == stamp.size() ? out : stamp;
}

}  // namespace

std::string CsvField(std::string_view utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(utf8);
  std::string quoted = "\"";
  for (char c : utf8) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string RunTimeOf(const std::string& stamp, int counter) {
  std::string time = StampTime(stamp);
  if (counter > 1) time += " (" + std::to_string(counter) + ")";
  return time;
}

void AppendRunRows(std::string& csv, std::string_view runTime, const Text& results) {
  const std::string time = TimeField(runTime);
  std::size_t start = 0;
  for (long number = 1; start < results.size(); ++number) {
    std::size_t end = results.find("\r\n", start);
    if (end == Text::npos) end = results.size();
    AppendRow(csv, time, number, results.substr(start, end - start));
    start = end + 2;
  }
}

bool WriteRecordCsv(const std::filesystem::path& dataDir, const ByteWriter& write,
                    std::vector<std::filesystem::path>& skipped) {
  std::string csv(kByteOrderMark);
  csv += kHeader;
  // False only when `write` refused: a file that cannot be read is skipped.
  auto append = [&](const std::filesystem::path& path, std::string_view runTime) {
    FileStream stream(path);
    // A journal whose run has just closed is gone, its lines now in a run log listed too late
    // for this table; the next export has them.
    if (stream.Status() == FileRead::kMissing) return true;
    if (stream.Status() == FileRead::kRefused) {
      skipped.push_back(path);
      return true;
    }
    // A run that cannot be read to its end is named; its rows are taken back unless some are
    // written already.
    const std::size_t runStart = csv.size();
    bool flushed = false;
    const std::string time = TimeField(runTime);
    LineReader lines(stream);
    Text line;
    for (long number = 1; lines.Next(line); ++number) {
      AppendRow(csv, time, number, std::move(line));
      if (csv.size() >= kPieceSize) {
        if (!write(csv)) return false;
        csv.clear();
        flushed = true;
      }
    }
    if (lines.Failed()) {
      skipped.push_back(path);
      if (!flushed) csv.resize(runStart);
    }
    return true;
  };
  for (const RunLogFile& log : ListRunLogs(dataDir)) {
    if (!append(log.path, RunTimeOf(log.stamp, log.counter))) return false;
  }
  for (const std::filesystem::path& journal : ListJournals(dataDir)) {
    if (!append(journal, kOpenRun)) return false;
  }
  return write(csv);
}

bool RecordCsv(const std::filesystem::path& dataDir, std::string& csv, std::string& error) {
  csv.clear();
  std::vector<std::filesystem::path> skipped;
  WriteRecordCsv(
      dataDir,
      [&csv](std::string_view piece) {
        csv += piece;
        return true;
      },
      skipped);
  error.clear();
  for (const std::filesystem::path& path : skipped) {
    error += (error.empty() ? "cannot read " : ", ") + path.string();
  }
  return skipped.empty();
}

ExportResult ExportRecord(const std::filesystem::path& dataDir, const std::string& target) {
  ExportResult result;
  // Each attempt at the file starts the table afresh.
  const ContentFiller fill = [&](const ByteWriter& write) {
    result.skipped.clear();
    return WriteRecordCsv(dataDir, write, result.skipped);
  };
  result.written = target == "-" ? WriteStandardOutput(fill, result.error)
                                 : WriteOutput(target, fill, result.error);
  return result;
}

}  // namespace lumirack
