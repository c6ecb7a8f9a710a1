#pragma once

// The session as the login process hands it to the program: the cookie string and the token,
// each as "<decimal length>:<bytes>", the cookies first, and nothing after them.

#include <optional>
#include <string>
#include <string_view>

#include "support/text.h"

namespace lumirack {

struct HandOver {
  Text cookies;
  Text bkn;
};

std::string FrameHandOver(const HandOver& session);

// nullopt unless `bytes` holds both fields whole and nothing after them.
std::optional<HandOver> ParseHandOver(std::string_view bytes);

// More than any cookie string and token can take: a reader stops there.
inline constexpr std::size_t kHandOverLimit = std::size_t{16} << 20;

}  // namespace lumirack
