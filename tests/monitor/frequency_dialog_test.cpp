/*
 * Tests the interval dialog: how IntegerValue reads typed text, the captions of the dialog's
 * definition, and what OK and Esc do to the session's poll interval. As the cases show,
 * IntegerValue skips leading white space, takes one optional sign followed by digits, and stops at
 * the first other character. It clamps out-of-range values to the int limits and returns 0 when no
 * digit follows.
 */
#include "monitor/frequency_dialog.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

#include "session/session_state.h"
#include "support/charset.h"
#include "testsupport/monitor_seams.h"
#include "ui/headless.h"

namespace lumirack {
namespace {

// Values are clamped, not wrapped: 2147483648, one past INT_MAX, still reads as INT_MAX, and a
// space between sign and digits gives 0 rather than 5.
TEST(IntegerValue, ReadsTheLeadingIntegerAsTheDialogTakesIt) {
  struct Case {
    const char* name;
    Text text;
    int value;
  };
  const Case cases[] = {
      {"zero", "0", 0},
      {"plain", "1000", 1000},
      {"full-width digits", "\xA3\xB1\xA3\xB0\xA3\xB0\xA3\xB0", 1000},
      {"full-width minus and digit", "\xA3\xAD\xA3\xB5", -5},
      {"full-width space skipped",
       "\xA1\xA1"
       "42",
       42},
      {"leading white space", " \t\r\n7", 7},
      {"digits then letters", "12abc", 12},
      {"lone minus", "-", 0},
      {"negative", "-100", -100},
      {"plus sign", "+8", 8},
      {"no digits", "abc", 0},
      {"empty", "", 0},
      {"space between sign and digits", "- 5", 0},
      {"other two-byte character stops",
       "3\xB0\xA1"
       "4",
       3},
      {"largest", "2147483647", INT_MAX},
      {"smallest", "-2147483648", INT_MIN},
      {"just beyond the top clamps", "2147483648", INT_MAX},
      {"far beyond the top clamps", "99999999999999999999999", INT_MAX},
      {"far beyond the bottom clamps", "-99999999999999999999999", INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(IntegerValue(c.text), c.value) << c.name;
}

// The title and every caption of the definition, by control; the box starts empty.
TEST(FrequencyDialogDefinition, TitleAndCaptions) {
  const WindowDef def = FrequencyDialogDefinition();
  EXPECT_EQ(def.title, "监控频率 - 填写0为取消执行");
  std::map<std::string, std::string> captions;
  for (const ControlDef& c : def.controls) {
    if (!c.content.empty()) captions[c.name] = c.content;
  }
  const std::map<std::string, std::string> expected = {
      {"透明标签1", "监控频率："},
      {"透明标签2", "毫秒"},
      {"按钮1", "确定"},
  };
  EXPECT_EQ(captions, expected);
}

class FrequencyDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog = static_cast<HeadlessWindow*>(ui.Load(FrequencyDialogDefinition(), false));
    ASSERT_NE(dialog, nullptr);
  }
  void TearDown() override { EXPECT_TRUE(ui.unknownControls().empty()); }

  testing::MonitorSeams seams_;
  HeadlessToolkit ui;
  HeadlessWindow* dialog = nullptr;
};

// An empty box is not read as 0: OK shows the refusal box, the dialog stays open, and the earlier
// 5000 is kept.
TEST_F(FrequencyDialogTest, EmptyBoxIsRefusedAndTheDialogStays) {
  Session().pollIntervalMs = 5000;
  ui.Click(*dialog, "按钮1");
  EXPECT_EQ(ui.messages(), std::vector<Text>{Gbk("请填写监控频率！")});
  EXPECT_EQ(ui.Find("FrequencyDialog"), dialog);
  EXPECT_EQ(Session().pollIntervalMs, 5000);
}

TEST_F(FrequencyDialogTest, OkStoresTheValueAndCloses) {
  // The keystrokes go through the box, so the stored value is 10 rather than the 1 that
  // IntegerValue returns for the raw string "1a0-0".
  ui.Type(*dialog, "编辑框频率", "1a0-0");
  ui.Click(*dialog, "按钮1");
  EXPECT_EQ(Session().pollIntervalMs, 10);
  EXPECT_EQ(ui.Find("FrequencyDialog"), nullptr);
  EXPECT_TRUE(ui.messages().empty());
}

// Esc closes the dialog without reading the typed 20.
TEST_F(FrequencyDialogTest, EscStoresNothing) {
  Session().pollIntervalMs = 5000;
  ui.Type(*dialog, "编辑框频率", "20");
  ui.Escape(*dialog);
  EXPECT_EQ(Session().pollIntervalMs, 5000);
  EXPECT_EQ(ui.Find("FrequencyDialog"), nullptr);
}

}  // namespace
}  // namespace lumirack
