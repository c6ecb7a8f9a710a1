#pragma once

// One poll tick with the network taken out, shared by processing_bench and tick_ratio: realistic
// replies, a long blacklist that lacks the applicant, and a headless monitor window whose group
// box names another group, so that a tick stops before the decision.

#include <cstddef>
#include <string>
#include <string_view>

#include "support/text.h"
#include "ui/headless.h"

namespace lumirack::bench {

constexpr std::size_t kKiB = 1024;
constexpr int kLongBlacklist = 100'000;

// The realistic reply of about `kib` KiB, as received and as converted to GBK; made once.
const Bytes& Reply(std::size_t kib);
const Text& GbkReply(std::size_t kib);

// QQ numbers of 5 to 10 digits from a fixed sequence, each followed by CR LF, none of which ends
// in `applicant` (a listed number also lists every number it ends with).
Text Blacklist(const Text& applicant, int entries);

// The monitor window's controls without its handlers: loading it touches no profile on disk.
struct Monitor {
  Monitor();
  HeadlessToolkit toolkit;
  HeadlessWindow* window = nullptr;
};

// Reads the first block of the `kib` reply on `m` and sets a blacklist of `entries` numbers that
// lacks its applicant. Empty when done; otherwise why the fixture is not what a tick measures.
std::string PrepareTick(Monitor& m, std::size_t kib, int entries);

// Everything after the extraction: the first block read, then what the list rules and the
// decision calls compute before the request would go out.
std::size_t RestOfTick(Window& monitor);

// One whole tick on `reply`: converted, the blocks extracted, then the rest of the tick.
std::size_t Tick(Monitor& m, const Bytes& reply);

}  // namespace lumirack::bench
