#include "storage/unseen_messages.h"

#include <system_error>

#include "storage/file_io.h"

namespace lumirack {
namespace {

// A dot-file, which neither the user nor the Windows program takes for a profile or a run log.
constexpr std::string_view kFile = ".lumirack-unseen.txt";

}  // namespace

bool KeepUnseenMessage(const std::filesystem::path& dataDir, const Text& message) {
  const std::optional<std::string> kept = ReadWholeFile(dataDir / kFile);
  const Text text = kept && !kept->empty() ? *kept + "\r\n\r\n" + message : message;
  return WriteWholeFile(dataDir / kFile, text);
}

std::optional<Text> TakeUnseenMessages(const std::filesystem::path& dataDir) {
  std::optional<std::string> kept = ReadWholeFile(dataDir / kFile);
  std::error_code error;
  std::filesystem::remove(dataDir / kFile, error);
  if (!kept || kept->empty()) return std::nullopt;
  return TextFromBytes(Bytes(kept->begin(), kept->end()));
}

}  // namespace lumirack
