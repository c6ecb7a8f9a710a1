/*
 * Pins every user-visible text and every file, folder, section and key name in texts:: to fixed
 * UTF-8 bytes. Utf8 turns u8 literals into plain std::string, so the compiler's execution
 * character set cannot shift the expected values, and HelpText rebuilds the long help message line
 * by line. One table pairs each constant with its name and expected bytes, and one loop compares
 * them all, so an edited constant fails under its own name even where other tests only compare the
 * program with itself.
 */
#include "support/texts.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace lumirack {
namespace {

// The UTF-8 bytes of a u8 literal, whatever the compiler's execution character set.
std::string Utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// The help message, line by line; the box shows the lines joined by CR LF.
std::string HelpText() {
  // Holds one entry per displayed line, and empty entries become blank lines between sections. The
  // last entry is two adjacent literals joined at compile time into a single line, not two.
  constexpr std::u8string_view kLines[] = {
      u8"加群方式设置为需要验证消息方式：",
      u8"如果没有加群特定暗号，不填写加群问题和答案；有加群特定暗号，填写加群答案。",
      u8"",
      u8"加群方式设置为需要问答并由管理员审核方式：",
      u8"如果没有加群特定暗号，不填写加群问题和答案；有加群特定暗号，填写加群问题和答案。",
      u8"",
      u8"白名单说明：",
      u8"设置了白名单之后，只有白名单上的QQ才可以加群。",
      u8"",
      u8"黑名单说明：",
      u8"设置了黑名单之后，黑名单上的QQ不可加群。",
      u8"",
      u8"判定优先级说明：",
      u8"第一判定黑名单，第二判定白名单，第三判定加群特定暗号；"
      u8"不填写QQ群号将处理所有群的验证消息。",
  };
  // Beginning with the first line and putting CR LF before each later one leaves no CR LF at the
  // end. Around every empty entry two CR LFs then stand in a row.
  std::string help = Utf8(kLines[0]);
  for (std::size_t i = 1; i < std::size(kLines); ++i) help += "\r\n" + Utf8(kLines[i]);
  return help;
}

// Every text users see and every name the Windows program's files carry, against its bytes: a
// changed constant shows here even where a test compares the program with itself.
TEST(Texts, AreTheWindowsProgramsTexts) {
  // Each row holds a constant's name, the constant itself and the bytes it must equal.
  struct Case {
    // Streamed into the failure message; it is the constant's name without the k prefix, so a
    // failing row can be found by search.
    const char* name;
    // A view of the constant, so the comparison reads its bytes as stored, with no conversion.
    std::string_view actual;
    // Owned, because most expected values are built at run time by Utf8 or HelpText.
    std::string expected;
  };
  // Pure ASCII entries, such as the reply markers, the settings file name and the run log suffix,
  // are compared as written, and raw strings keep the markers' embedded double quotes. Entries
  // with Chinese go through Utf8, while the two parenthesis entries spell their three UTF-8 bytes
  // in hex. JournalFailed is split over two adjacent u8 literals that join into one.
  const Case cases[] = {
      // Message boxes.
      {"Notice", texts::kNotice, Utf8(u8"提示")},
      {"LoginSucceeded", texts::kLoginSucceeded, Utf8(u8"登陆成功！")},
      {"Stopped", texts::kStopped, Utf8(u8"成功停止！")},
      {"FillInFrequency", texts::kFillInFrequency, Utf8(u8"请填写监控频率！")},
      {"Help", texts::kHelp, HelpText()},
      {"LoadIncomplete", texts::kLoadIncomplete,
       Utf8(u8"以下文件无法完整读取，其内容没有全部载入：")},
      {"LoadIncompleteEnd", texts::kLoadIncompleteEnd,
       Utf8(u8"关闭窗口时，没有改动过的相应内容不会写回这些文件。")},
      {"SaveFailed", texts::kSaveFailed, Utf8(u8"以下文件未能保存：")},
      // Window titles.
      {"PublisherAddress", texts::kPublisherAddress, "lumirack.org"},
      {"LoginTitle", texts::kLoginTitle, Utf8(u8"请登录QQ - ")},
      {"MonitorTitle", texts::kMonitorTitle, "Lumirack - "},
      {"FrequencyTitle", texts::kFrequencyTitle, Utf8(u8"监控频率 - 填写0为取消执行")},
      // Monitor window.
      {"BknLabel", texts::kBknLabel, Utf8(u8"BKN：")},
      {"HelpLink", texts::kHelpLink, Utf8(u8"帮助")},
      {"BlacklistLabel", texts::kBlacklistLabel, Utf8(u8"黑名单：")},
      {"WhitelistLabel", texts::kWhitelistLabel, Utf8(u8"白名单：")},
      {"GroupLabel", texts::kGroupLabel, Utf8(u8"群号：")},
      {"QuestionLabel", texts::kQuestionLabel, Utf8(u8"问题：")},
      {"AnswerLabel", texts::kAnswerLabel, Utf8(u8"答案：")},
      {"ReasonLabel", texts::kReasonLabel, Utf8(u8"拒绝理由：")},
      {"Start", texts::kStart, Utf8(u8"开始")},
      {"Stop", texts::kStop, Utf8(u8"结束")},
      {"Entries", texts::kEntries, Utf8(u8"个")},
      {"Count", texts::kCount, Utf8(u8"次数：")},
      {"RestLeftOut", texts::kRestLeftOut, Utf8(u8"...后面略掉")},
      {"Characters", texts::kCharacters, Utf8(u8"个字符...")},
      // Frequency dialog.
      {"FrequencyLabel", texts::kFrequencyLabel, Utf8(u8"监控频率：")},
      {"Milliseconds", texts::kMilliseconds, Utf8(u8"毫秒")},
      {"Ok", texts::kOk, Utf8(u8"确定")},
      // Markers of the service's system-message reply.
      {"BlockLeft", texts::kBlockLeft, R"(<dl class="msg_list" unread=")"},
      {"BlockRight", texts::kBlockRight, "</dl>"},
      {"SeqLeft", texts::kSeqLeft, R"(<dd seq=")"},
      {"SeqRight", texts::kSeqRight, R"(" type)"},
      {"UinLeft", texts::kUinLeft, R"(uin=")"},
      {"UinRight", texts::kUinRight, R"(" qid=")"},
      {"GroupLeft", texts::kGroupLeft, R"(qid=")"},
      {"GroupRight", texts::kGroupRight, R"(" qaid)"},
      {"AnswerLeft", texts::kAnswerLeft, Utf8(u8R"(title="附加消息：)")},
      {"AnswerRight", texts::kAnswerRight, Utf8(u8R"("><label>附加消息：)")},
      {"QuestionAnswerLeft", texts::kQuestionAnswerLeft, Utf8(u8R"(title="附加消息：问题：)")},
      {"QuestionAnswerMiddle", texts::kQuestionAnswerMiddle, Utf8(u8"<br>答案：")},
      {"QuitMark", texts::kQuitMark, Utf8(u8"退出群")},
      // Results lines.
      {"QuitLineStart", texts::kQuitLineStart, Utf8(u8"QQ：")},
      {"QuitLineGroup", texts::kQuitLineGroup, Utf8(u8"退出QQ群：")},
      {"RejectBlacklisted", texts::kRejectBlacklisted, Utf8(u8"拒绝黑名单QQ：")},
      {"RejectNotWhitelisted", texts::kRejectNotWhitelisted, Utf8(u8"拒绝白名单以外的QQ：")},
      {"RejectWrongAnswer", texts::kRejectWrongAnswer, Utf8(u8"拒绝答案错误QQ：")},
      {"Approved", texts::kApproved, Utf8(u8"同意QQ：")},
      {"JoiningGroup", texts::kJoiningGroup, Utf8(u8"加入QQ群：")},
      {"Succeeded", texts::kSucceeded, Utf8(u8"成功")},
      {"Failed", texts::kFailed, Utf8(u8"失败")},
      // Files, folders, sections and keys.
      {"PointerFile", texts::kPointerFile, Utf8(u8"配置.ini")},
      {"PointerSection", texts::kPointerSection, Utf8(u8"配置项")},
      {"PointerKey", texts::kPointerKey, Utf8(u8"配置读取")},
      {"SharedProfile", texts::kSharedProfile, Utf8(u8"通用配置")},
      {"SettingsFile", texts::kSettingsFile, "config.ini"},
      {"SettingsSection", texts::kSettingsSection, Utf8(u8"配置")},
      {"GroupKey", texts::kGroupKey, Utf8(u8"群号")},
      {"QuestionKey", texts::kQuestionKey, Utf8(u8"问题")},
      {"AnswerKey", texts::kAnswerKey, Utf8(u8"答案")},
      {"ReasonKey", texts::kReasonKey, Utf8(u8"理由")},
      {"BlacklistFile", texts::kBlacklistFile, Utf8(u8"黑名单.ini")},
      {"WhitelistFile", texts::kWhitelistFile, Utf8(u8"白名单.ini")},
      {"RunLogPrefix", texts::kRunLogPrefix, Utf8(u8"运行记录")},
      {"RunLogSuffix", texts::kRunLogSuffix, ".ini"},
      // How the polls fare.
      {"NoConnection", texts::kNoConnection, Utf8(u8"无法连接服务器")},
      {"TimedOut", texts::kTimedOut, Utf8(u8"服务器响应超时")},
      {"ErrorStatus", texts::kErrorStatus, Utf8(u8"服务器返回错误")},
      {"RedirectedAway", texts::kRedirectedAway, Utf8(u8"请求被转到其他网站")},
      {"BodyTooLarge", texts::kBodyTooLarge, Utf8(u8"服务器回复过大")},
      {"CutShort", texts::kCutShort, Utf8(u8"服务器回复不完整")},
      {"RequestFailed", texts::kRequestFailed, Utf8(u8"请求失败")},
      {"OpenParenthesis", texts::kOpenParenthesis, "\xEF\xBC\x88"},
      {"CloseParenthesis", texts::kCloseParenthesis, "\xEF\xBC\x89"},
      {"TitleSeparator", texts::kTitleSeparator, " - "},
      {"FailedInRow", texts::kFailedInRow, Utf8(u8"，已连续失败")},
      {"Times", texts::kTimes, Utf8(u8"次")},
      {"FailingSince", texts::kFailingSince, Utf8(u8"，自")},
      {"FailingSinceEnd", texts::kFailingSinceEnd, Utf8(u8"起")},
      {"NotifyFailing", texts::kNotifyFailing, Utf8(u8"无法查询加群申请：")},
      {"NotifyRecovered", texts::kNotifyRecovered, Utf8(u8"加群申请的查询已恢复正常。")},
      // The tray icon.
      {"StateLabel", texts::kStateLabel, Utf8(u8"状态：")},
      {"StateIdle", texts::kStateIdle, Utf8(u8"未在监控")},
      {"StateWaiting", texts::kStateWaiting, Utf8(u8"等待第一次查询")},
      {"StateWorking", texts::kStateWorking, Utf8(u8"正常")},
      {"ApprovedCount", texts::kApprovedCount, Utf8(u8"同意：")},
      {"BlacklistedCount", texts::kBlacklistedCount, Utf8(u8"拒绝黑名单：")},
      {"NotWhitelistedCount", texts::kNotWhitelistedCount, Utf8(u8"拒绝白名单以外：")},
      {"WrongAnswerCount", texts::kWrongAnswerCount, Utf8(u8"拒绝答案错误：")},
      {"FailedCount", texts::kFailedCount, Utf8(u8"失败：")},
      {"QuitCount", texts::kQuitCount, Utf8(u8"退出群：")},
      {"ShowWindow", texts::kShowWindow, Utf8(u8"显示窗口")},
      {"ExportRecord", texts::kExportRecord, Utf8(u8"导出记录…")},
      {"Notifications", texts::kNotifications, Utf8(u8"桌面通知")},
      {"Quit", texts::kQuit, Utf8(u8"退出")},
      // Exporting the record.
      {"ExportCaption", texts::kExportCaption, Utf8(u8"导出记录")},
      {"ExportFilter", texts::kExportFilter, Utf8(u8"CSV 表格 (*.csv)")},
      {"ExportDone", texts::kExportDone, Utf8(u8"记录已导出到：")},
      {"ExportFailed", texts::kExportFailed, Utf8(u8"记录未能导出到：")},
      {"ExportSkipped", texts::kExportSkipped, Utf8(u8"以下文件无法读取，未导出：")},
      // The results lines that cannot be kept on disk, and what the last run could not say.
      {"JournalFailed", texts::kJournalFailed,
       Utf8(u8"处理结果无法写入以下文件夹，程序意外退出时这些结果将会丢失（请检查磁盘空间和文件夹权"
            u8"限）：")},
      {"JournalFailedEnd", texts::kJournalFailedEnd, Utf8(u8"程序会在下一条结果时再次尝试写入。")},
      {"JournalFailing", texts::kJournalFailing, Utf8(u8"处理结果无法写入磁盘")},
      {"UnseenAtEnd", texts::kUnseenAtEnd, Utf8(u8"上次程序结束时的提示：")},
      // Date and time pictures of the run log's name.
      {"DatePicture", texts::kDatePicture, Utf8(u8"yyyy年MM月dd日 ")},
      {"TimePicture", texts::kTimePicture, Utf8(u8"hh时mm分ss秒")},
      {"MonthDayPicture", texts::kMonthDayPicture, Utf8(u8"MM月dd日")},
      {"HourMinutePicture", texts::kHourMinutePicture, Utf8(u8"hh时mm分")},
      {"MinuteSecondPicture", texts::kMinuteSecondPicture, Utf8(u8"mm分ss秒")},
      {"QuotePlaceholder", texts::kQuotePlaceholder, Utf8(u8"#引号")},
  };
  // EXPECT_EQ rather than an assertion, so one run reports every mismatching constant instead of
  // stopping at the first. The string_view and the std::string compare by content.
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

}  // namespace
}  // namespace lumirack
