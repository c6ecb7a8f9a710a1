/*
 * Carries the login session's cookie string and bkn token as two length-prefixed fields.
 * FrameHandOver writes each field as its decimal byte count, a colon and the bytes. ParseHandOver
 * reads them back in the same order and refuses input over kHandOverLimit, a malformed field, or
 * anything left after the token.
 */
#include "login/hand_over.h"

namespace lumirack {
namespace {

// "<decimal length>:<bytes>" from the front of `in`; false when it does not parse.
bool TakeField(std::string_view& in, Text& out) {
  const std::size_t colon = in.find(':');
  // An empty count, a count of more than twelve digits, or a missing colon fails; leading zeros
  // pass, so "05:hello" parses.
  if (colon == std::string_view::npos || colon == 0 || colon > 12) return false;
  std::size_t length = 0;
  for (char c : in.substr(0, colon)) {
    if (c < '0' || c > '9') return false;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  in.remove_prefix(colon + 1);
  if (length > in.size()) return false;
  out.assign(in.substr(0, length));
  in.remove_prefix(length);
  return true;
}

}  // namespace

std::string FrameHandOver(const HandOver& session) {
  std::string bytes;
  for (const Text* field : {&session.cookies, &session.bkn}) {
    bytes += std::to_string(field->size());
    bytes += ':';
    bytes += *field;
  }
  return bytes;
}

std::optional<HandOver> ParseHandOver(std::string_view bytes) {
  if (bytes.size() > kHandOverLimit) return std::nullopt;
  HandOver session;
  if (!TakeField(bytes, session.cookies) || !TakeField(bytes, session.bkn) || !bytes.empty()) {
    return std::nullopt;
  }
  return session;
}

}  // namespace lumirack
