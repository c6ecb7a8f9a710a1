#include "login/hand_over.h"

#include <gtest/gtest.h>

#include <string>

namespace lumirack {
namespace {

TEST(HandOver, CarriesAnyCookieBytesWhole) {
  // Separators, digits, a colon and GBK bytes inside the fields must not confuse the reader.
  const HandOver sent{"uin=o10001; skey=@a:9\r\n\xB5\xC7; RK=1", "193485963"};
  const std::string framed = FrameHandOver(sent);
  EXPECT_EQ(framed, "31:uin=o10001; skey=@a:9\r\n\xB5\xC7; RK=19:193485963");
  std::optional<HandOver> got = ParseHandOver(framed);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->cookies, sent.cookies);
  EXPECT_EQ(got->bkn, sent.bkn);

  std::optional<HandOver> empty = ParseHandOver("0:4:5381");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->cookies, "");
  EXPECT_EQ(empty->bkn, "5381");
}

// A child that exits without a login, or dies while writing, must not open the monitor window.
TEST(HandOver, RefusesAnythingButTwoWholeFields) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"nothing written", ""},
      {"cut in the cookies", "20:uin=o1"},
      {"no token", "3:a=1"},
      {"cut in the token", "3:a=14:53"},
      {"something after", "3:a=14:5381x"},
      {"not a length", "x:a=14:5381"},
      {"a sign in the length", "+3:a=14:5381"},
      {"a length past any cookie string", "9999999999999:a"},
      {"over the limit", std::string(kHandOverLimit + 1, '0')},
  };
  for (const Case& c : cases) EXPECT_FALSE(ParseHandOver(c.bytes)) << c.name;
}

}  // namespace
}  // namespace lumirack
