#include "support/charset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace lumirack {
namespace {

// The UTF-8 form of one code point.
Text Utf8(char32_t c) {
  Text out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(Utf8ToAnsi, UsesTheWindowsTableWithBestFit) {
  struct Case {
    const char* name;
    Text utf8, gbk;
  };
  const Case cases[] = {
      {"two Chinese characters", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
      {"ASCII unchanged", "<dl class=\"x\">\r\n", "<dl class=\"x\">\r\n"},
      {"empty", "", ""},
      {"euro sign is the single byte 0x80", Utf8(0x20AC), "\x80"},
      {"middle dot is A1A4", Utf8(0x00B7), "\xA1\xA4"},
      {"em dash is A1AA", Utf8(0x2014), "\xA1\xAA"},
      {"horizontal bar is A844", Utf8(0x2015), "\xA8\x44"},
      {"private use maps to the user-defined area", Utf8(0xE000), "\xAA\xA1"},
      {"private use to a low user-defined code", Utf8(0xE4C6), "\xA1\x40"},
      {"private use to the single byte 0xFF", Utf8(0xF8F5), "\xFF"},
      {"ideographic space", Utf8(0x3000), "\xA1\xA1"},
      {"best fit: A grave becomes the GBK a grave", Utf8(0x00C0), "\xA8\xA4"},
      {"best fit: cent sign", Utf8(0x00A2), "\xA1\xE9"},
      {"best fit: superscript two", Utf8(0x00B2), "2"},
      {"a character the page lacks", Utf8(0x1F600), "?"},
      {"half-width arrows and white circle are no control bytes",
       Utf8(0xFFE9) + Utf8(0xFFEA) + Utf8(0xFFEB) + Utf8(0xFFEC) + Utf8(0xFFEE), "?????"},
      {"zero width space at the end", "abc" + Utf8(0x200B), "abc?"},
      {"byte order mark at the start", Utf8(0xFEFF) + "abc", "?abc"},
      {"invisible characters between Chinese ones",
       Utf8(0x4E2D) + Utf8(0x200D) + Utf8(0xFE0F) + Utf8(0x6587), "\xD6\xD0??\xCE\xC4"},
      {"mixed runs", "a" + Utf8(0x4E2D) + "b" + Utf8(0x20AC) + "c",
       "a\xD6\xD0"
       "b\x80"
       "c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.gbk) << c.name;
  }
}

TEST(Utf8ToAnsi, MalformedInputBecomesQuestionMarks) {
  struct Case {
    const char* name;
    Text utf8, gbk;
  };
  const Case cases[] = {
      {"stray continuation", "a\x80z", "a?z"},
      {"cut sequence at the end", "ab\xE4\xB8", "ab?"},
      {"cut sequence before ASCII", "\xE4\xB8<", "?<"},
      {"overlong slash", "\xC0\xAF", "??"},
      {"encoded surrogate", "\xED\xA0\x80", "???"},
      {"invalid lead bytes", "\xFE\xFF", "??"},
      {"stops at the first NUL", std::string("ab\0\xE4\xB8\xAD", 6), "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.gbk) << c.name;
  }
}

TEST(Utf8ToAnsi, InvisibleCharactersThePageLacksBecomeQuestionMarks) {
  // The default-ignorable code points of Unicode 15, each between two letters so that a dropped
  // one shows. Only the soft hyphen has a best fit in the page; the Hangul fillers have none.
  struct Range {
    const char* name;
    char32_t first, last;
    Text gbk;
  };
  const Range ranges[] = {
      {"soft hyphen keeps its best fit", 0x00AD, 0x00AD, "a-b"},
      {"combining grapheme joiner", 0x034F, 0x034F, "a?b"},
      {"Arabic letter mark", 0x061C, 0x061C, "a?b"},
      {"Hangul choseong and jungseong fillers", 0x115F, 0x1160, "a?b"},
      {"Khmer inherent vowels", 0x17B4, 0x17B5, "a?b"},
      {"Mongolian variation selectors and vowel separator", 0x180B, 0x180F, "a?b"},
      {"zero width space, joiners and direction marks", 0x200B, 0x200F, "a?b"},
      {"direction embeddings and overrides", 0x202A, 0x202E, "a?b"},
      {"word joiner, invisible operators and direction isolates", 0x2060, 0x206F, "a?b"},
      {"Hangul filler", 0x3164, 0x3164, "a?b"},
      {"variation selectors", 0xFE00, 0xFE0F, "a?b"},
      {"zero width no-break space", 0xFEFF, 0xFEFF, "a?b"},
      {"halfwidth Hangul filler", 0xFFA0, 0xFFA0, "a?b"},
      {"reserved specials", 0xFFF0, 0xFFF8, "a?b"},
      {"shorthand format controls", 0x1BCA0, 0x1BCA3, "a?b"},
      {"musical symbol format controls", 0x1D173, 0x1D17A, "a?b"},
      {"tags and supplementary variation selectors", 0xE0000, 0xE0FFF, "a?b"},
  };
  for (const Range& r : ranges) {
    for (char32_t c = r.first; c <= r.last; ++c) {
      const Text gbk = Utf8ToAnsi("a" + Utf8(c) + "b");
      EXPECT_EQ(gbk, r.gbk) << r.name << ", U+" << std::hex << std::uppercase
                            << static_cast<std::uint32_t>(c);
      if (gbk != r.gbk) break;
    }
  }
}

TEST(Utf8ToAnsi, EveryCodePointBecomesExactlyOneCharacter) {
  // Every scalar value above ASCII on a line of its own: each line must come out as one GBK
  // character, a single byte or a lead byte with a trail byte, never as nothing or as two, and
  // never as a control byte, which only the control characters below U+0080 give.
  Text utf8;
  std::size_t count = 0;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    utf8 += Utf8(c);
    utf8 += '\n';
    ++count;
  }
  const Text gbk = Utf8ToAnsi(utf8);
  const auto isLead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
  const auto isTrail = [](unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
  };
  std::size_t lines = 0;
  for (std::size_t at = 0; at < gbk.size(); ++lines) {
    const std::size_t end = gbk.find('\n', at);
    ASSERT_NE(end, Text::npos) << "line " << lines;
    const std::string_view line(gbk.data() + at, end - at);
    const auto isControl = [](unsigned char b) { return b < 0x20 || b == 0x7F; };
    const bool oneCharacter = (line.size() == 1 && !isLead(static_cast<unsigned char>(line[0])) &&
                               !isControl(static_cast<unsigned char>(line[0]))) ||
                              (line.size() == 2 && isLead(static_cast<unsigned char>(line[0])) &&
                               isTrail(static_cast<unsigned char>(line[1])));
    ASSERT_TRUE(oneCharacter) << "line " << lines << " has " << line.size() << " bytes";
    at = end + 1;
  }
  EXPECT_EQ(lines, count);
}

// The bytes of a golden file in tests/data/charset/.
std::string GoldenCharsetFile(const char* name) {
  std::ifstream in(std::string(LUMIRACK_TEST_DATA) + "/charset/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first line where two texts of lines ended by LF differ, or -1.
long FirstDifferentLine(const std::string& got, const std::string& expected) {
  long line = 0;
  for (std::size_t i = 0; i < got.size() || i < expected.size(); ++i) {
    if (i >= got.size() || i >= expected.size() || got[i] != expected[i]) return line;
    if (got[i] == '\n') ++line;
  }
  return -1;
}

TEST(Charset, EveryPlatformGivesTheRecordedTable) {
  // Both directions of the whole table, recorded once: every scalar value of the basic plane
  // above ASCII to GBK, and the single bytes 80 and FF and every lead and trail byte pair to
  // UTF-8, each on a line of its own. Each platform's conversion must give these bytes.
  Text utf8;
  for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    utf8 += Utf8(c);
    utf8 += '\n';
  }
  const std::string toGbk = GoldenCharsetFile("bmp_to_gbk.txt");
  ASSERT_FALSE(toGbk.empty());
  EXPECT_EQ(FirstDifferentLine(Utf8ToAnsi(utf8), toGbk), -1) << "line from U+0080 on";

  Text gbk = "\x80\n\xFF\n";
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      gbk += static_cast<char>(lead);
      gbk += static_cast<char>(trail);
      gbk += '\n';
    }
  }
  const std::string toUtf8 = GoldenCharsetFile("gbk_to_utf8.txt");
  ASSERT_FALSE(toUtf8.empty());
  EXPECT_EQ(FirstDifferentLine(AnsiToUtf8(gbk), toUtf8), -1) << "line of 80, FF, then 8140 onwards";
}

TEST(Utf8ToAnsi, LongTextsConvertWholeAcrossPieceBoundaries) {
  // A non-ASCII run longer than the converter's piece size, with the piece boundary falling at
  // every offset inside a three-byte sequence; and binary noise, which must stay in bounds.
  const Text zhong = "\xE4\xB8\xAD";
  for (int shift = 0; shift < 3; ++shift) {
    Text utf8(static_cast<std::size_t>(shift), 'x');
    Text expected = utf8;
    for (int i = 0; i < 400000; ++i) {
      utf8 += zhong;
      expected += "\xD6\xD0";
    }
    EXPECT_EQ(Utf8ToAnsi(utf8), expected) << "shift " << shift;
  }
  Text noise;
  unsigned state = 12345;
  for (int i = 0; i < 1200000; ++i) {
    state = state * 1103515245u + 12345u;
    noise += static_cast<char>((state >> 16) | 1);  // no NUL, so the whole text is converted
  }
  const Text converted = Utf8ToAnsi(noise);
  EXPECT_FALSE(converted.empty());
  EXPECT_LE(converted.size(), noise.size() * 2);
  EXPECT_EQ(converted.find('\0'), Text::npos);
}

TEST(AnsiToUtf8, ConvertsBackAndRoundTrips) {
  EXPECT_EQ(AnsiToUtf8("\xB2\xBB"), "\xE4\xB8\x8D");
  EXPECT_EQ(AnsiToUtf8(""), "");
  EXPECT_EQ(AnsiToUtf8("plain"), "plain");
  EXPECT_EQ(AnsiToUtf8("\x80"), Utf8(0x20AC));
  EXPECT_EQ(AnsiToUtf8("\xA1\xA4"), Utf8(0x00B7));
  EXPECT_EQ(AnsiToUtf8("\xA1\xAA"), Utf8(0x2014));
  EXPECT_EQ(AnsiToUtf8("\xFF"), Utf8(0xF8F5));
  EXPECT_EQ(AnsiToUtf8("\xAA\xA1"), Utf8(0xE000));
  EXPECT_EQ(AnsiToUtf8(std::string("\xB2\xBB\0\xB2\xBB", 5)), "\xE4\xB8\x8D");

  // Every valid two-byte code, any lead byte with a trail byte of 0x40 to 0x7E or 0x80 to 0xFE,
  // survives the round trip; none of them is taken for a bad pair.
  Text gbk;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      gbk += static_cast<char>(lead);
      gbk += static_cast<char>(trail);
    }
  }
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(gbk)), gbk);
  // Texts far longer than the internal buffers come out whole.
  Text longGbk;
  for (int i = 0; i < 200000; ++i)
    longGbk +=
        "\xB2\xBB"
        "a";
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(longGbk)), longGbk);
}

TEST(AnsiToUtf8, LeadByteWithoutATrailIsOneQuestionMark) {
  struct Case {
    const char* name;
    Text gbk, utf8;
  };
  const Case cases[] = {
      {"lead byte before a digit", "\x81\x30", "?"},
      {"only the byte after the lead goes", "\x81\x30\x30", "?0"},
      {"lead byte before a space", "\x81 z", "?z"},
      {"lead byte before DEL", "\xA1\x7Fz", "?z"},
      {"lead byte before 0xFF, then a pair", "\xB0\xFF\xB2\xBB", "?\xE4\xB8\x8D"},
      {"two bad pairs in a row", "\x81\x01\xFE\x3F", "??"},
      {"lead byte at the end", "a\x81", "a?"},
      {"lead byte cut off by a NUL", std::string("a\x81\0\x40", 4), "a?"},
      {"a pair, then a lone lead byte", "\xB2\xBB\xB2", "\xE4\xB8\x8D?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToUtf8(c.gbk), c.utf8) << c.name;
  }

  // Every byte that cannot be a trail byte, after the lowest, a middle and the highest lead byte.
  for (int lead : {0x81, 0xB0, 0xFE}) {
    for (int trail = 0x01; trail <= 0xFF; ++trail) {
      if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE)) continue;
      const Text gbk = {'a', static_cast<char>(lead), static_cast<char>(trail), 'b'};
      EXPECT_EQ(AnsiToUtf8(gbk), "a?b") << std::hex << lead << " " << trail;
    }
  }

  // Bad pairs far past the internal buffers, at every alignment of the pattern to them.
  Text gbk;
  Text utf8;
  for (int i = 0; i < 100000; ++i) {
    gbk +=
        "\x81\x30"
        "\xB2\xBB"
        "a";
    utf8 +=
        "?"
        "\xE4\xB8\x8D"
        "a";
  }
  EXPECT_EQ(AnsiToUtf8(gbk + "\xFE"), utf8 + "?");
}

TEST(PercentEncode, EscapesEveryByteButTheSafeOnes) {
  struct Case {
    const char* name;
    Text text;
    bool keepSafe, asUtf8;
    Text expected;
  };
  const Case cases[] = {
      {"plain", "abc", false, false, "%61%62%63"},
      {"two digits always", "\n", false, false, "%0A"},
      {"keep safe", "a-b.c/d_e~f g", true, false, "a-b.c%2Fd%5Fe%7Ef%20g"},
      {"keep safe edges", "+,-9:@AZ[`az{", true, false, "%2B%2C-9%3A%40AZ%5B%60az%7B"},
      {"UTF-8 form", "\xB2\xBB\xB7\xFB\xBA\xCF", false, true, "%E4%B8%8D%E7%AC%A6%E5%90%88"},
      {"UTF-8 form of a bad pair", "\x81\x30", false, true, "%3F"},
      {"GBK form", "\xB2\xBB", false, false, "%B2%BB"},
      {"high bytes escaped even when safe", "\xB2\xBB", true, false, "%B2%BB"},
      {"empty", "", false, false, ""},
      {"empty as UTF-8", "", true, true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PercentEncode(c.text, c.keepSafe, c.asUtf8), c.expected) << c.name;
  }
}

TEST(Gbk, TurnsSourceLiteralsIntoGbk) { EXPECT_EQ(Gbk("不符合"), "\xB2\xBB\xB7\xFB\xBA\xCF"); }

}  // namespace
}  // namespace lumirack
