// A reply body as the poll tick handles it: converted, cut into blocks, and the first block read
// and decided with the boxes of a fake host. The decision call goes to a loopback port that is
// bound but not listening, so it is refused at once and every decided line ends in "失败".

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "processing/poll.h"
#include "session/session_state.h"
#include "support/charset.h"
#include "support/regex_extract.h"
#include "support/texts.h"
#include "tests/common/refused_port.h"
#include "tests/processing/fake_host.h"

namespace {

using namespace lumirack;

struct Harness {
  Harness() {
    static testing::RefusedPort refused;
    Session().serviceHost = refused.HostPort();
    Session().bkn = "193485963";
  }
  static Harness& Get() {
    static Harness harness;
    return harness;
  }

  testing::FakeHost host;
};

bool EndsWith(const Text& text, const Text& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Ends in CR LF and holds no other control byte.
bool OneLine(const Text& line) {
  return EndsWith(line, "\r\n") && std::none_of(line.begin(), line.end() - 2, [](char c) {
           const auto byte = static_cast<unsigned char>(c);
           return byte < 0x20 || byte == 0x7F;
         });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Harness& h = Harness::Get();
  testing::FakeHost& w = h.host;
  const auto f = fuzz::Fields(data, size, 7);
  w.question = f[1];
  w.group = f[2];
  w.blacklist = f[3];
  w.whitelist = f[4];
  w.answer = f[5];
  w.reason = f[6];
  w.results.clear();

  SessionState& s = Session();
  ExtractAllBetween(Utf8ToAnsi(f[0]), Gbk(texts::kBlockLeft), Gbk(texts::kBlockRight),
                    s.messageBlocks);
  if (s.messageBlocks.empty()) return 0;
  HandleFirstMessage(w);

  // Whatever the fields hold, a message gives at most one line.
  const Text& line = w.results;
  if (s.quitNotice) {
    fuzz::Require(OneLine(line));
  } else if (!f[2].empty() && f[2] != s.currentGroup) {
    fuzz::Require(line.empty());
  } else {
    fuzz::Require(OneLine(line) && EndsWith(line, Gbk(texts::kFailed) + "\r\n"));
  }
  return 0;
}
