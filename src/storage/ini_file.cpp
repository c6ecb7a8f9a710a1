/*
 * Keeps the file's bytes in one string and parses them again into Line records on every Find and
 * Set, so edits by Set are seen at once by later calls. utf8_, taken from a leading byte-order
 * mark, decides three things: where parsing starts, whether AnsiToUtf8/Utf8ToAnsi convert between
 * the caller's text and the file's bytes, and whether a "]" is sought at GBK character boundaries.
 * Set splices new bytes into content_ and sets changed_. Save writes only when Load did not meet
 * an unreadable file. EscapeIniValue and UnescapeIniValue stand apart and work on the caller's GBK
 * text.
 */
#include "storage/ini_file.h"

#include <optional>
#include <string_view>
#include <vector>

#include "storage/file_io.h"
#include "support/charset.h"

namespace lumirack {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

// LF is left out because ParseLines has already split at it; CR is included so a stray CR inside a
// line trims like a blank.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool HoldsLineBreakOrNul(std::string_view s) {
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The last `c` that starts a character: in GBK a "]" can be the second byte of a character.
std::size_t LastAtBoundary(std::string_view s, char c, bool gbk) {
  // UTF-8 needs no scan, since its continuation bytes are 0x80 to 0xBF and never equal an ASCII
  // byte.
  if (!gbk) return s.rfind(c);
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == c) found = i;
    // A lead byte in the last position steps one, so a truncated character cannot run past the
    // end.
    i += (IsLeadByte(s[i]) && i + 1 < s.size()) ? 2 : 1;
  }
  return found;
}

// At most `limit` bytes, cut before a character that would not fit whole.
Text CutToLimit(Text text, std::size_t limit) {
  // Example with limit 3: for "ab" plus a two-byte character, i reaches 2, the character would end
  // at 4, and the text is cut to "ab".
  if (text.size() <= limit) return text;
  std::size_t i = 0;
  while (i < limit) {
    const std::size_t width = (IsLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
    if (i + width > limit) break;
    i += width;
  }
  text.resize(i);
  return text;
}

enum class LineKind { kOther, kSection, kKey };

struct Line {
  std::size_t begin = 0;       // first byte
  std::size_t contentEnd = 0;  // before the CR LF, LF or final CR
  std::size_t end = 0;         // after the line end
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name, blanks trimmed
  std::string_view value;  // key value, blanks trimmed
};

std::vector<Line> ParseLines(std::string_view content, std::size_t start, bool gbk) {
  std::vector<Line> lines;
  std::size_t pos = start;
  while (pos < content.size()) {
    Line line;
    line.begin = pos;
    const std::size_t lf = content.find('\n', pos);
    line.end = lf == std::string_view::npos ? content.size() : lf + 1;
    line.contentEnd = lf == std::string_view::npos ? content.size() : lf;
    // Takes off the CR of a CR LF, and also a lone CR that ends the last line.
    if (line.contentEnd > line.begin && content[line.contentEnd - 1] == '\r') --line.contentEnd;
    pos = line.end;

    const std::string_view text =
        TrimBlanks(content.substr(line.begin, line.contentEnd - line.begin));
    // A "[" line without a later "]" stays kOther, so it neither starts a section nor ends the one
    // above it.
    if (text.empty() || text.front() == ';') {
      line.kind = LineKind::kOther;
    } else if (text.front() == '[') {
      const std::size_t close = LastAtBoundary(text, ']', gbk);
      if (close != std::string_view::npos && close > 0) {
        line.kind = LineKind::kSection;
        line.name = TrimBlanks(text.substr(1, close - 1));
      }
    } else {
      // A line without "=" still counts as a key: its whole text is the name and its value is
      // empty.
      line.kind = LineKind::kKey;
      // "=" (0x3D) is never the second byte of a character, in GBK or UTF-8.
      const std::size_t equals = text.find('=');
      line.name = TrimBlanks(text.substr(0, equals));
      if (equals != std::string_view::npos) line.value = TrimBlanks(text.substr(equals + 1));
    }
    lines.push_back(line);
  }
  return lines;
}

// Index of the first section line with this name, or lines.size().
std::size_t FindSection(const std::vector<Line>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == LineKind::kSection && EqualsIgnoreAsciiCase(lines[i].name, section)) {
      return i;
    }
  }
  return lines.size();
}

// Index of the first key line with this name in the section that starts at `sectionLine`.
std::size_t FindKey(const std::vector<Line>& lines, std::size_t sectionLine, std::string_view key) {
  for (std::size_t i = sectionLine + 1; i < lines.size(); ++i) {
    // The search stops at the next section header, so a later section with the same name is never
    // searched.
    if (lines[i].kind == LineKind::kSection) break;
    if (lines[i].kind == LineKind::kKey && EqualsIgnoreAsciiCase(lines[i].name, key)) return i;
  }
  return lines.size();
}

}  // namespace

IniFile::IniFile(std::string content) : content_(std::move(content)) {
  utf8_ = std::string_view(content_).starts_with(kByteOrderMark);
}

IniFile IniFile::Load(const std::filesystem::path& path) {
  std::optional<std::string> bytes = ReadWholeFile(path);
  if (bytes) return IniFile(std::move(*bytes));
  IniFile file;
  std::error_code error;
  // Checked without following a link, so a link or special file that ReadWholeFile refused still
  // counts as existing and blocks Save.
  file.writable_ = !std::filesystem::exists(std::filesystem::symlink_status(path, error));
  return file;
}

Text IniFile::Get(const Text& section, const Text& key) const {
  return Find(section, key).value_or(Text{});
}

std::optional<Text> IniFile::Find(const Text& section, const Text& key) const {
  const std::vector<Line> lines = ParseLines(content_, utf8_ ? kByteOrderMark.size() : 0, !utf8_);
  // Names are converted to the file's encoding before matching, because the Line views point into
  // content_ as it is stored.
  const std::size_t s = FindSection(lines, utf8_ ? AnsiToUtf8(section) : section);
  if (s == lines.size()) return std::nullopt;
  const std::size_t k = FindKey(lines, s, utf8_ ? AnsiToUtf8(key) : key);
  if (k == lines.size()) return std::nullopt;

  Text value(lines[k].value);
  // Quotes are stripped only after conversion and only when both ends match: "'a'" gives a, "'a\""
  // stays whole, and "\"\"" gives the empty text.
  if (utf8_) value = Utf8ToAnsi(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  // The cut counts ANSI bytes, because the value has already been converted back.
  return CutToLimit(std::move(value), kIniValueLimit);
}

bool IniFile::Set(const Text& section, const Text& key, const Text& value) {
  // These checks run on the caller's ANSI text, so the "]" search always uses GBK boundaries, even
  // for a UTF-8 file.
  if (HoldsLineBreakOrNul(section) || HoldsLineBreakOrNul(key) || HoldsLineBreakOrNul(value) ||
      TrimBlanks(key).empty() || key.find('=') != Text::npos ||
      LastAtBoundary(section, ']', true) != Text::npos) {
    return false;
  }
  const std::string fileSection = utf8_ ? AnsiToUtf8(section) : section;
  const std::string fileKey = utf8_ ? AnsiToUtf8(key) : key;
  const std::string fileValue = utf8_ ? AnsiToUtf8(value) : value;
  const std::size_t start = utf8_ ? kByteOrderMark.size() : 0;
  const std::vector<Line> lines = ParseLines(content_, start, !utf8_);

  const std::size_t s = FindSection(lines, fileSection);
  if (s == lines.size()) {
    std::string added;
    // An empty file, or one holding only the mark, needs no separator. A last line ending in a
    // bare CR gets only LF, so "a=1\r" becomes "a=1\r\n[S]\r\n…".
    if (content_.size() > start && content_.back() != '\n') {
      added = content_.back() == '\r' ? "\n" : kLineEnd;
    }
    added += "[" + fileSection + "]" + std::string(kLineEnd);
    added += fileKey + "=" + fileValue + std::string(kLineEnd);
    content_ += added;
    changed_ = true;
    return true;
  }

  const std::size_t k = FindKey(lines, s, fileKey);
  if (k != lines.size()) {
    const Line& line = lines[k];
    // Keeps the key name as the file spells it. Only begin to contentEnd is replaced, so the
    // line's own end survives.
    const std::string replacement = std::string(line.name) + "=" + fileValue;
    // Equal bytes leave changed_ false, so WriteIniValue skips the save.
    if (std::string_view(content_).substr(line.begin, line.contentEnd - line.begin) !=
        replacement) {
      content_.replace(line.begin, line.contentEnd - line.begin, replacement);
      changed_ = true;
    }
    return true;
  }

  // After the section's last non-blank line, so blank lines before the next section stay there.
  std::size_t last = s;
  for (std::size_t i = s + 1; i < lines.size() && lines[i].kind != LineKind::kSection; ++i) {
    if (!TrimBlanks(std::string_view(content_).substr(lines[i].begin,
                                                      lines[i].contentEnd - lines[i].begin))
             .empty()) {
      last = i;
    }
  }
  const Line& after = lines[last];
  std::string added;
  // after.end is at least begin + 1, since every parsed line holds a byte. A section whose last
  // line lacks a line end gets one first.
  if (content_[after.end - 1] != '\n') {
    added = content_[after.end - 1] == '\r' ? "\n" : kLineEnd;
  }
  added += fileKey + "=" + fileValue + std::string(kLineEnd);
  content_.insert(after.end, added);
  changed_ = true;
  return true;
}

bool IniFile::Save(const std::filesystem::path& path) const {
  return writable_ && WriteWholeFile(path, content_);
}

Text ReadIniValue(const std::filesystem::path& path, const Text& section, const Text& key) {
  return IniFile::Load(path).Get(section, key);
}

bool WriteIniValue(const std::filesystem::path& path, const Text& section, const Text& key,
                   const Text& value) {
  IniFile file = IniFile::Load(path);
  if (!file.Set(section, key, value)) return false;
  // An unchanged file counts as success without being rewritten.
  return !file.Changed() || file.Save(path);
}

Text EscapeIniValue(const Text& value) {
  // Example: "C:\new" unescapes to "C:", LF, "ew", which differs from the input, so it is escaped
  // and stored as "C:\\new".
  if (!HoldsLineBreakOrNul(value) && UnescapeIniValue(value) == value) return value;
  Text out;
  out.reserve(value.size() + value.size() / 8 + 2);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Two-byte characters are copied whole, so a "\" second byte is never doubled;
    // UnescapeIniValue skips them the same way.
    if (IsLeadByte(c) && i + 1 < value.size()) {
      const char next = value[i + 1];
      if (next == '\r' || next == '\n') {
        out += '?';  // a lead byte without its second byte: invalid GBK
        continue;
      }
      out += c;
      out += next;
      ++i;
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

Text UnescapeIniValue(const Text& stored) {
  Text out;
  out.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i];
    if (IsLeadByte(c) && i + 1 < stored.size()) {
      out += c;
      out += stored[++i];
      continue;
    }
    // A "\" at the end, or before any byte other than r, n or "\", is copied as it stands.
    if (c == '\\' && i + 1 < stored.size()) {
      const char next = stored[i + 1];
      if (next == 'r' || next == 'n' || next == '\\') {
        out += next == 'r' ? '\r' : next == 'n' ? '\n' : '\\';
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace lumirack
