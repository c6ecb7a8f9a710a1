/*
 * Checks the byte-string helpers on double-byte text, where a lead byte pairs with the byte after
 * it, so hits, trims and splits must fall on whole characters. Table tests pin each helper's rules
 * with named rows whose name goes into the failure message. Two seeded random tests compare
 * FindText with a walk of one character at a time, and check that the helpers stay within their
 * laws on arbitrary bytes.
 */
#include "support/text.h"

#include <gtest/gtest.h>

namespace lumirack {
namespace {

TEST(FindText, FollowsTheSearchRule) {
  struct Case {
    const char* name;
    Text text, sought;
    // A one-based byte position: 0 and negative values search from the first byte, and a start
    // past the end finds nothing.
    int start;
    bool ignoreCase;
    // The one-based position of the hit, or -1; "bc" in "abcabc" from start 3 skips the hit at 2
    // and lands at 5.
    int expected;
  };
  // An empty sought gives 1 in non-empty text even from start 3, but -1 in empty text. A 0x40
  // after 0x81 is that character's second half and never a hit, yet a final 0x81 with nothing
  // after it still matches itself.
  const Case cases[] = {
      {"first occurrence", "abcabc", "bc", 1, false, 2},
      {"start 0 is start 1", "abcabc", "bc", 0, false, 2},
      {"negative start searches from the first byte", "abcabc", "bc", -5, false, 2},
      {"start skips an earlier hit", "abcabc", "bc", 3, false, 5},
      {"start beyond the end", "abc", "a", 4, false, -1},
      {"empty sought gives 1", "abc", "", 3, false, 1},
      {"empty sought in empty text", "", "", 1, false, -1},
      {"never from a trail byte", "\x81\x40", "\x40", 1, false, -1},
      {"trail byte then a real hit", "\x81\x40\x40", "\x40", 1, false, 3},
      {"case folds only ASCII", "xABC", "abc", 1, true, 2},
      {"case kept without the flag", "xABC", "abc", 1, false, -1},
      {"trail bytes fold too", "\x81\x41", "\x81\x61", 1, true, 1},
      {"lone lead byte at the end ends the search", "a\x81", "b", 1, false, -1},
      {"lone lead byte at the end can still match itself", "a\x81", "\x81", 1, false, 2},
      {"sought longer than text", "ab", "abc", 1, false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindText(c.text, c.sought, c.start, c.ignoreCase), c.expected) << c.name;
  }
}

// Each class of character the lenient fold knows, in GBK bytes.
TEST(LenientFold, FoldsWhatPeopleTypeDifferently) {
  struct Case {
    const char* name;
    Text text, folded;
  };
  // Both ASCII and two-byte spaces are trimmed at the ends, and a mixed run of them inside becomes
  // one ASCII space.
  const Case cases[] = {
      {"ASCII letters to lower case", "GrEEn", "green"},
      {"digits and punctuation stay", "a-1.b", "a-1.b"},
      {"full-width letters", "\xA3\xE7\xA3\xD2\xA3\xE5", "gre"},  // ｇＲｅ
      {"full-width digits", "\xA3\xB1\xA3\xB2", "12"},            // １２
      {"first full-width form", "\xA3\xA1", "!"},                 // ！
      {"last full-width form in row 3", "\xA3\xFD", "}"},         // ｝
      {"full-width dollar sits elsewhere", "\xA1\xE7", "$"},      // ＄
      {"full-width tilde sits elsewhere", "\xA1\xAB", "~"},       // ～
      {"yen sign is no dollar", "\xA3\xA4", "\xA3\xA4"},          // ￥
      {"macron is no tilde", "\xA3\xFE", "\xA3\xFE"},             // ￣
      {"ideographic space is a space",
       "a\xA1\xA1"
       "b",
       "a b"},
      {"spaces at both ends go", "  \xA1\xA1green \xA1\xA1 ", "green"},
      {"a run of spaces inside becomes one", "a \xA1\xA1  b", "a b"},
      {"only spaces", " \xA1\xA1 ", ""},
      {"tabs are no spaces", "\ta\t", "\ta\t"},
      {"Chinese stays", "\xD6\xA5\xC2\xE9", "\xD6\xA5\xC2\xE9"},  // 芝麻
      // A trail byte in A-Z or 0x20..0x7E is half of a character, never a letter or a space.
      {"trail bytes are not folded", "\x81\x41\x81\x20", "\x81\x41\x81\x20"},
      {"lone lead byte at the end stays", "A\xA3", "a\xA3"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LenientFold(c.text), c.folded) << c.name;
}

// The exact search skips long ASCII runs a word at a time; it must still land on the same
// character boundaries as a walk of one character at a time.
TEST(FindText, AgreesWithACharacterWalkOnLongTexts) {
  // Compares at each character start from `from`, stepping two bytes past a lead byte and one
  // otherwise, and returns a one-based position or -1, like FindText.
  auto reference = [](const Text& text, const Text& sought, std::size_t from) -> int {
    for (std::size_t i = from; i + sought.size() <= text.size();) {
      if (text.compare(i, sought.size(), sought) == 0) return static_cast<int>(i + 1);
      i += IsLeadByte(text[i]) ? 2 : 1;
    }
    return -1;
  };
  const char ascii[] = {'1', '2', '\r', '\n', '\x40'};
  // Second bytes for the 0x81 lead: some look like ASCII and some like lead bytes, so a walk that
  // loses the boundary gives a different answer.
  const char any[] = {'1', '\n', '\x40', '\x81', '\xA1'};
  unsigned state = 7;
  // A fixed-seed linear congruential generator, so every run builds the same texts and a failing
  // round can be replayed.
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  for (int round = 0; round < 2000; ++round) {
    // ASCII runs, long enough to be skipped a word at a time, between two-byte characters
    // whose second byte may look like ASCII or like another lead byte.
    Text text;
    // The target length cycles from 8 to 107 bytes with round and may be overshot by one run and
    // one character.
    while (text.size() < static_cast<std::size_t>(8 + round % 100)) {
      // Runs have up to 19 bytes when round is not a multiple of 3 and up to 2 otherwise, so short
      // runs get tested too.
      for (unsigned run = next() % (round % 3 ? 20 : 3); run > 0; --run) text += ascii[next() % 5];
      text += '\x81';
      text += any[next() % 5];
    }
    // This index may fall on a second byte, so sought can begin mid-character, and substr clips it
    // at the end.
    const std::size_t at = next() % text.size();
    const Text sought = text.substr(at, 1 + next() % 4);
    // One round in three searches from byte 0, the rest from halfway to the sample.
    const std::size_t from = next() % 3 == 0 ? 0 : at / 2;
    // Both walks must start on a boundary for the comparison to mean anything.
    std::size_t start = 0;
    while (start < from) start += IsLeadByte(text[start]) ? 2 : 1;
    // start is zero-based, and FindText takes it one-based.
    EXPECT_EQ(FindText(text, sought, static_cast<int>(start) + 1), reference(text, sought, start))
        << "round " << round;
  }
}

TEST(TextBetween, CutsBetweenMarkers) {
  struct Case {
    const char* name;
    Text text, left, right, expected;
  };
  // Every miss gives an empty result: a missing left marker, no right marker after the left one,
  // or an empty right marker. The first left match wins even inside p_x=. In the last row the
  // markers' '#' plus two-byte sequence lines up with the text's double quotes and yields x.
  const Case cases[] = {
      {"simple", "k=v; x=12; y=3", "x=", "; ", "12"},
      {"missing left", "k=v", "x=", ";", ""},
      {"missing right", "x=12", "x=", ";", ""},
      {"right only before left", "; x=12", "x=", "; ", ""},
      {"left at the very end", "abx=", "x=", ";", ""},
      {"adjacent markers", "x=;", "x=", ";", ""},
      {"first left counts inside a longer name", "p_x=1; x=2; ", "x=", "; ", "1"},
      {"empty left runs from the start", "ab;cd", "", ";", "ab"},
      {"empty right gives nothing", "ab;cd", "a", "", ""},
      {"quote placeholder", "a=\"x\"", "a=#\xD2\xFD\xBA\xC5", "#\xD2\xFD\xBA\xC5", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextBetween(c.text, c.left, c.right), c.expected) << c.name;
  }
}

TEST(TextBetween, HonoursStartAndIgnoreCase) {
  // Start 3 passes the a= at position 1, so the cut begins at the second one.
  EXPECT_EQ(TextBetween("a=1; a=2;", "a=", ";", 3), "2");
  EXPECT_EQ(TextBetween("A=1;", "a=", ";", 0, true), "1");
  EXPECT_EQ(TextBetween("A=1;", "a=", ";"), "");
  // The left marker's bytes inside a two-byte character do not count.
  EXPECT_EQ(TextBetween("\x81x=9;x=1;", "x=", ";"), "1");
}

TEST(ReplaceAll, ReplacesWholeCharactersWithoutOverlap) {
  struct Case {
    const char* name;
    Text text, from, to, expected;
  };
  // Scanning resumes after each replacement, so "aaa" gives "ba", and inserted text is not
  // searched again. A '?' that is the second byte after 0x81 stays.
  const Case cases[] = {
      {"every occurrence", "a?b?", "?", "\\?", "a\\?b\\?"},
      {"no overlap", "aaa", "aa", "b", "ba"},
      {"inserted text not searched again", "ab", "a", "aa", "aab"},
      {"second byte of a character left alone", "\x81?x?", "?", "!", "\x81?x!"},
      {"empty pattern changes nothing", "abc", "", "x", "abc"},
      {"pattern at the very end", "xy\r\n", "\r\n", "\\n", "xy\\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.expected) << c.name;
  }
}

TEST(Spaces, TrimAndRemoveOnlyRealSpaces) {
  const Text wide = "\xA1\xA1";
  EXPECT_EQ(TrimSpaces("  a b " + wide), "a b");
  EXPECT_EQ(TrimSpaces("\ta\t"), "\ta\t");
  EXPECT_EQ(TrimSpaces(wide + " " + wide), "");
  // Only the two-byte space goes; \xA1\xA2 shares its lead byte but is another character and ends
  // the trim.
  EXPECT_EQ(TrimLeadingSpaces(wide + "\xA1\xA2 "), "\xA1\xA2 ");
  // 0xB0 0xA1 then 0xA1 0x41: the middle A1 A1 straddles two characters and is no space.
  EXPECT_EQ(TrimTrailingSpaces("\xB0\xA1\xA1\x41"), "\xB0\xA1\xA1\x41");
  EXPECT_EQ(RemoveSpaces("a = x y" + wide + "z"), "a=xyz");
  // A lone lead byte at the end is dropped.
  EXPECT_EQ(RemoveSpaces("ab\x81"), "ab");
  EXPECT_EQ(RemoveSpaces("\xB0\xA1\xA1\x41"), "\xB0\xA1\xA1\x41");
}

TEST(SplitText, KeepsEmptyPiecesButNoTrailingOne) {
  // A trailing separator yields no empty last piece, while leading and doubled separators do.
  EXPECT_EQ(SplitText("", ";"), TextList{});
  EXPECT_EQ(SplitText("a;b", ";"), (TextList{"a", "b"}));
  EXPECT_EQ(SplitText(";a;;b;", ";"), (TextList{"", "a", "", "b"}));
  EXPECT_EQ(SplitText("a\r\nb\r\n", "\r\n"), (TextList{"a", "b"}));
}

TEST(TextFunctions, HoldOnBinaryInput) {
  // Random bytes, NUL and cut characters included: the functions must stay in bounds and keep
  // their laws.
  unsigned state = 3;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return static_cast<char>(state >> 16);
  };
  // The NUL separator is built as a std::string because a literal would end at the NUL.
  const Text separators[] = {";", "; ", "\xA1\xA1", std::string(1, '\0'), "\x81"};
  for (int round = 0; round < 500; ++round) {
    Text text;
    // The length is round % 64, and every fifth byte is a semicolon so the one-byte separator
    // occurs.
    for (int i = round % 64; i > 0; --i) text += (i % 5 == 0) ? ';' : next();
    for (const Text& sep : separators) {
      const TextList pieces = SplitText(text, sep);
      Text joined;
      for (std::size_t i = 0; i < pieces.size(); ++i) joined += (i ? sep : "") + pieces[i];
      // SplitText drops one trailing empty piece, so a rebuild that is short by exactly one
      // separator gets it added back.
      const bool trailing = joined.size() + sep.size() == text.size();
      EXPECT_EQ(trailing ? joined + sep : joined, text) << "round " << round;
      const int at = FindText(text, sep, round % 7);
      if (at != -1) {
        // A hit must lie wholly inside the text and match it byte for byte, including from start
        // 0.
        ASSERT_LE(static_cast<std::size_t>(at - 1) + sep.size(), text.size());
        EXPECT_EQ(text.compare(static_cast<std::size_t>(at - 1), sep.size(), sep), 0);
      }
      EXPECT_LE(TextBetween(text, sep, sep).size(), text.size());
    }
    const Text removed = RemoveSpaces(text);
    EXPECT_EQ(RemoveSpaces(removed), removed) << "round " << round;
    const Text trimmed = TrimSpaces(text);
    EXPECT_EQ(TrimSpaces(trimmed), trimmed) << "round " << round;
    // The trimmed result must be a contiguous part of the input.
    EXPECT_NE(text.find(trimmed), Text::npos);
  }
}

TEST(TextFromBytes, StopsAtTheFirstNul) {
  // Bytes after the first zero are ignored.
  EXPECT_EQ(TextFromBytes(Bytes{'a', 'b', 0, 'c'}), "ab");
  EXPECT_EQ(TextFromBytes(Bytes{}), "");
}

}  // namespace
}  // namespace lumirack
