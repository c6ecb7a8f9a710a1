#pragma once

// Every text of the program's own, written once, in UTF-8. Code that needs one in the program's
// GBK calls Gbk() (support/charset.h) on it; file names on disk stay UTF-8.

#include <string_view>

namespace lumirack::texts {

// Message boxes.
inline constexpr std::string_view kNotice = "提示";
inline constexpr std::string_view kLoginSucceeded = "登陆成功！";
inline constexpr std::string_view kStopped = "成功停止！";
inline constexpr std::string_view kFillInFrequency = "请填写监控频率！";
inline constexpr std::string_view kHelp =
    "加群方式设置为需要验证消息方式：\r\n"
    "如果没有加群特定暗号，不填写加群问题和答案；有加群特定暗号，填写加群答案。\r\n"
    "\r\n"
    "加群方式设置为需要问答并由管理员审核方式：\r\n"
    "如果没有加群特定暗号，不填写加群问题和答案；有加群特定暗号，填写加群问题和答案。\r\n"
    "\r\n"
    "白名单说明：\r\n"
    "设置了白名单之后，只有白名单上的QQ才可以加群。\r\n"
    "\r\n"
    "黑名单说明：\r\n"
    "设置了黑名单之后，黑名单上的QQ不可加群。\r\n"
    "\r\n"
    "判定优先级说明：\r\n"
    "第一判定黑名单，第二判定白名单，第三判定加群特定暗号；不填写QQ群号将处理所有群的验证消息。";

// Window titles: the fixed part, then the publisher's address.
inline constexpr std::string_view kPublisherAddress = "lumirack.org";
inline constexpr std::string_view kLoginTitle = "请登录QQ - ";
inline constexpr std::string_view kMonitorTitle = "Lumirack - ";
inline constexpr std::string_view kFrequencyTitle = "监控频率 - 填写0为取消执行";

// Monitor window captions.
inline constexpr std::string_view kBknLabel = "BKN：";
inline constexpr std::string_view kHelpLink = "帮助";
inline constexpr std::string_view kBlacklistLabel = "黑名单：";
inline constexpr std::string_view kWhitelistLabel = "白名单：";
inline constexpr std::string_view kGroupLabel = "群号：";
inline constexpr std::string_view kQuestionLabel = "问题：";
inline constexpr std::string_view kAnswerLabel = "答案：";
inline constexpr std::string_view kReasonLabel = "拒绝理由：";
inline constexpr std::string_view kStart = "开始";
inline constexpr std::string_view kStop = "结束";
inline constexpr std::string_view kEntries = "个";
inline constexpr std::string_view kCount = "次数：";
inline constexpr std::string_view kRestLeftOut = "...后面略掉";
inline constexpr std::string_view kCharacters = "个字符...";

// The settings dialog, opened from "设置" beside "帮助" and from the tray menu.
inline constexpr std::string_view kSettingsLink = "设置";
inline constexpr std::string_view kSettingsTitle = "设置";
inline constexpr std::string_view kLenientAnswers =
    "答案宽松比较：不计全角半角、大小写和多余的空格";
inline constexpr std::string_view kAnswerAlternatives = "答案可以有多个，用“|”隔开";
inline constexpr std::string_view kPerGroupRules = "群号为空时，每个群按它自己保存的配置处理";
inline constexpr std::string_view kSwitchGroup = "切换到群…";
inline constexpr std::string_view kClose = "关闭";
inline constexpr std::string_view kSwitchWhilePolling = "正在监控，请先按“结束”再切换到别的群。";

// Frequency dialog captions.
inline constexpr std::string_view kFrequencyLabel = "监控频率：";
inline constexpr std::string_view kMilliseconds = "毫秒";
inline constexpr std::string_view kOk = "确定";

// Markers of the system-message reply.
inline constexpr std::string_view kBlockLeft = "<dl class=\"msg_list\" unread=\"";
inline constexpr std::string_view kBlockRight = "</dl>";
inline constexpr std::string_view kSeqLeft = "<dd seq=\"";
inline constexpr std::string_view kSeqRight = "\" type";
inline constexpr std::string_view kUinLeft = "uin=\"";
inline constexpr std::string_view kUinRight = "\" qid=\"";
inline constexpr std::string_view kGroupLeft = "qid=\"";
inline constexpr std::string_view kGroupRight = "\" qaid";
inline constexpr std::string_view kAnswerLeft = "title=\"附加消息：";
inline constexpr std::string_view kAnswerRight = "\"><label>附加消息：";
inline constexpr std::string_view kQuestionAnswerLeft = "title=\"附加消息：问题：";
inline constexpr std::string_view kQuestionAnswerMiddle = "<br>答案：";
inline constexpr std::string_view kQuitMark = "退出群";

// Results lines.
inline constexpr std::string_view kQuitLineStart = "QQ：";
inline constexpr std::string_view kQuitLineGroup = "退出QQ群：";
inline constexpr std::string_view kRejectBlacklisted = "拒绝黑名单QQ：";
inline constexpr std::string_view kRejectNotWhitelisted = "拒绝白名单以外的QQ：";
inline constexpr std::string_view kRejectWrongAnswer = "拒绝答案错误QQ：";
inline constexpr std::string_view kApproved = "同意QQ：";
inline constexpr std::string_view kJoiningGroup = "加入QQ群：";
inline constexpr std::string_view kSucceeded = "成功";
inline constexpr std::string_view kFailed = "失败";

// Profiles: INI names inside the files (GBK there) and file names on disk (UTF-8).
inline constexpr std::string_view kPointerFile = "配置.ini";
inline constexpr std::string_view kPointerSection = "配置项";
inline constexpr std::string_view kPointerKey = "配置读取";
inline constexpr std::string_view kSharedProfile = "通用配置";
inline constexpr std::string_view kSettingsFile = "config.ini";
inline constexpr std::string_view kSettingsSection = "配置";
inline constexpr std::string_view kGroupKey = "群号";
inline constexpr std::string_view kQuestionKey = "问题";
inline constexpr std::string_view kAnswerKey = "答案";
inline constexpr std::string_view kReasonKey = "理由";
inline constexpr std::string_view kBlacklistFile = "黑名单.ini";
inline constexpr std::string_view kWhitelistFile = "白名单.ini";
inline constexpr std::string_view kRunLogPrefix = "运行记录";
inline constexpr std::string_view kRunLogSuffix = ".ini";

// What the monitor window says when a file of the profile did not load whole, or a file could
// not be saved at close: the first line, the files one per line, and for a load the last line.
inline constexpr std::string_view kLoadIncomplete = "以下文件无法完整读取，其内容没有全部载入：";
inline constexpr std::string_view kLoadIncompleteEnd =
    "关闭窗口时，没有改动过的相应内容不会写回这些文件。";
inline constexpr std::string_view kSaveFailed = "以下文件未能保存：";

// When the results lines cannot be kept on disk as they come (a full disk, a folder that cannot be
// written): said once in a box naming the folder, and in the title while it lasts.
inline constexpr std::string_view kJournalFailed =
    "处理结果无法写入以下文件夹，程序意外退出时这些结果将会丢失（请检查磁盘空间和文件夹权限）：";
inline constexpr std::string_view kJournalFailedEnd = "程序会在下一条结果时再次尝试写入。";
inline constexpr std::string_view kJournalFailing = "处理结果无法写入磁盘";

// What the last run would have said as it ended on a signal, with nobody there to answer a box.
inline constexpr std::string_view kUnseenAtEnd = "上次程序结束时的提示：";

// How the polls fare: in the monitor window's title while they fail, in the tray icon's tooltip
// and in the desktop notifications. A failure is named by what the transport saw.
inline constexpr std::string_view kNoConnection = "无法连接服务器";
inline constexpr std::string_view kTimedOut = "服务器响应超时";
inline constexpr std::string_view kErrorStatus = "服务器返回错误";
inline constexpr std::string_view kRedirectedAway = "请求被转到其他网站";
inline constexpr std::string_view kBodyTooLarge = "服务器回复过大";
inline constexpr std::string_view kCutShort = "服务器回复不完整";
inline constexpr std::string_view kRequestFailed = "请求失败";
inline constexpr std::string_view kOpenParenthesis = "（";
inline constexpr std::string_view kCloseParenthesis = "）";
inline constexpr std::string_view kTitleSeparator = " - ";
inline constexpr std::string_view kFailedInRow = "，已连续失败";
inline constexpr std::string_view kTimes = "次";
inline constexpr std::string_view kFailingSince = "，自";
inline constexpr std::string_view kFailingSinceEnd = "起";
inline constexpr std::string_view kNotifyFailing = "无法查询加群申请：";
inline constexpr std::string_view kNotifyRecovered = "加群申请的查询已恢复正常。";

// The tray icon: its tooltip, one line each, and its menu.
inline constexpr std::string_view kStateLabel = "状态：";
inline constexpr std::string_view kStateIdle = "未在监控";
inline constexpr std::string_view kStateWaiting = "等待第一次查询";
inline constexpr std::string_view kStateWorking = "正常";
inline constexpr std::string_view kApprovedCount = "同意：";
inline constexpr std::string_view kBlacklistedCount = "拒绝黑名单：";
inline constexpr std::string_view kNotWhitelistedCount = "拒绝白名单以外：";
inline constexpr std::string_view kWrongAnswerCount = "拒绝答案错误：";
inline constexpr std::string_view kFailedCount = "失败：";
inline constexpr std::string_view kQuitCount = "退出群：";
inline constexpr std::string_view kShowWindow = "显示窗口";
inline constexpr std::string_view kExportRecord = "导出记录…";
inline constexpr std::string_view kNotifications = "桌面通知";
inline constexpr std::string_view kSettingsEntry = "设置…";
inline constexpr std::string_view kQuit = "退出";

// Exporting the run logs as a table, from the tray menu.
inline constexpr std::string_view kExportCaption = "导出记录";
inline constexpr std::string_view kExportFilter = "CSV 表格 (*.csv)";
inline constexpr std::string_view kExportDone = "记录已导出到：";
inline constexpr std::string_view kExportFailed = "记录未能导出到：";
inline constexpr std::string_view kExportSkipped = "以下文件无法读取，未导出：";

// Date and time pictures of style 0 (the others are ASCII).
inline constexpr std::string_view kDatePicture = "yyyy年MM月dd日 ";
inline constexpr std::string_view kTimePicture = "hh时mm分ss秒";
inline constexpr std::string_view kMonthDayPicture = "MM月dd日";
inline constexpr std::string_view kHourMinutePicture = "hh时mm分";
inline constexpr std::string_view kMinuteSecondPicture = "mm分ss秒";

// Stands for a double quote in the markers of TextBetween and ExtractAllBetween.
inline constexpr std::string_view kQuotePlaceholder = "#引号";

}  // namespace lumirack::texts
