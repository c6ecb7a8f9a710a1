#include "storage/profile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "common/golden.h"
#include "data_fixture.h"
#include "storage/ini_file.h"
#include "support/charset.h"

namespace lumirack {
namespace {

using testing::FileTree;
using testing::GoldenPath;
using testing::Listing;
using testing::ReadBytes;
using testing::WriteBytes;

// The names the Windows program gives its files and folders (UTF-8 on disk) and the INI names
// inside them (GBK), spelled here so that a changed name breaks the tests.
constexpr std::string_view kPointerFile = "配置.ini";
constexpr std::string_view kSharedProfile = "通用配置";
constexpr std::string_view kSettingsFile = "config.ini";
constexpr std::string_view kBlacklistFile = "黑名单.ini";
constexpr std::string_view kWhitelistFile = "白名单.ini";
const Text kSharedProfileGbk = "\xCD\xA8\xD3\xC3\xC5\xE4\xD6\xC3";  // 通用配置
const Text kPointerSection = "\xC5\xE4\xD6\xC3\xCF\xEE";            // 配置项
const Text kPointerKey = "\xC5\xE4\xD6\xC3\xB6\xC1\xC8\xA1";        // 配置读取
const Text kSettingsSection = "\xC5\xE4\xD6\xC3";                   // 配置
const Text kGroupKey = "\xC8\xBA\xBA\xC5";                          // 群号
const Text kQuestionKey = "\xCE\xCA\xCC\xE2";                       // 问题
const Text kAnswerKey = "\xB4\xF0\xB0\xB8";                         // 答案
const Text kReasonKey = "\xC0\xED\xD3\xC9";                         // 理由

std::string PointerBytes(const Text& folder) {
  return "[" + kPointerSection + "]\r\n" + kPointerKey + "=" + folder + "\r\n";
}

std::string SettingsBytes(const Text& group, const Text& question, const Text& answer,
                          const Text& reason) {
  return "[" + kSettingsSection + "]\r\n" + kGroupKey + "=" + group + "\r\n" + kQuestionKey + "=" +
         question + "\r\n" + kAnswerKey + "=" + answer + "\r\n" + kReasonKey + "=" + reason +
         "\r\n";
}

std::string Join(std::string_view folder, std::string_view file) {
  return std::string(folder) + "/" + std::string(file);
}

class ProfileFiles : public testing::DataFixture {
 protected:
  void SaveWith(const Profile& profile) { SaveProfile(data_, profile); }
  // What a fresh start loads; all empty when nothing is loaded.
  Profile Reload() const { return LoadProfile(data_).value_or(Profile{}); }
};

TEST_F(ProfileFiles, FirstStartLoadsNothingAndSavingCreatesEveryFile) {
  EXPECT_EQ(LoadProfile(data_), std::nullopt);
  SaveWith({});

  const std::string shared(kSharedProfile);
  EXPECT_EQ(Listing(data_), (std::set<std::string>{std::string(kPointerFile), shared}));
  EXPECT_EQ(Listing(Path(shared)),
            (std::set<std::string>{std::string(kSettingsFile), std::string(kBlacklistFile),
                                   std::string(kWhitelistFile)}));
  EXPECT_EQ(Read(kPointerFile), PointerBytes(kSharedProfileGbk));
  EXPECT_EQ(Read(Join(shared, kSettingsFile)), SettingsBytes("", "", "", ""));
  EXPECT_EQ(Read(Join(shared, kBlacklistFile)), "");
  EXPECT_EQ(Read(Join(shared, kWhitelistFile)), "");
}

TEST_F(ProfileFiles, GroupNumberNamesTheFolderThePointerAndTheKey) {
  const Profile saved = {"123456",         Gbk("暗号"), Gbk("芝麻开门"), Gbk("答案错误"),
                         "10001\r\n", "20002"};
  SaveWith(saved);
  EXPECT_EQ(Read(kPointerFile), PointerBytes("123456"));
  EXPECT_EQ(Read(Join("123456", kSettingsFile)),
            SettingsBytes("123456", Gbk("暗号"), Gbk("芝麻开门"), Gbk("答案错误")));
  EXPECT_EQ(Read(Join("123456", kBlacklistFile)), "10001\r\n");
  EXPECT_EQ(Read(Join("123456", kWhitelistFile)), "20002");
  EXPECT_EQ(Reload(), saved);
}

// A data folder of tests/data as the Windows program leaves it, and the boxes it was saved from.
struct GoldenCase {
  const char* name;
  const char* folder;
  Profile boxes;
};

const std::vector<GoldenCase>& GoldenProfiles() {
  static const std::vector<GoldenCase> cases = {
      {"GroupProfile",
       "profile_123456",
       {.group = "123456",
        .question = "\xC4\xE3\xB5\xC4\xB3\xC7\xCA\xD0",  // 你的城市
        .answer = "\xB1\xB1\xBE\xA9",                    // 北京
        // 答案错误，请重新申请
        .reason =
            "\xB4\xF0\xB0\xB8\xB4\xED\xCE\xF3\xA3\xAC\xC7\xEB\xD6\xD8\xD0\xC2\xC9\xEA\xC7\xEB",
        .blacklist = "10003\r\n12345\r\n",
        .whitelist = "10001\r\n10004"}},
      {"SharedProfile",
       "profile_shared",
       {.group = "",
        .question = "",
        .answer = "\xD6\xA5\xC2\xE9\xBF\xAA\xC3\xC5",  // 芝麻开门
        .reason = "",
        .blacklist = "",
        .whitelist = ""}},
  };
  return cases;
}

TEST_F(ProfileFiles, SavingWritesTheWindowsProgramsFilesByteForByte) {
  for (const GoldenCase& c : GoldenProfiles()) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(data_);
    std::filesystem::create_directories(data_);
    SaveWith(c.boxes);
    EXPECT_EQ(FileTree(data_), FileTree(GoldenPath(c.folder)));
  }
}

TEST_F(ProfileFiles, LoadsTheWindowsProgramsFilesIntoTheBoxes) {
  for (const GoldenCase& c : GoldenProfiles()) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(data_);
    std::filesystem::copy(GoldenPath(c.folder), data_, std::filesystem::copy_options::recursive);
    EXPECT_EQ(LoadProfile(data_), c.boxes);
  }
}

struct RoundTripCase {
  const char* name;
  Profile saved;
  Profile loaded;
};

TEST_F(ProfileFiles, ComeBackAfterARestart) {
  const std::string longText(12000, 'x');
  const std::vector<RoundTripCase> cases = {
      {"SharedProfileKeepsGroupEmpty", {.question = "q"}, {.question = "q"}},
      {"ThreeLineListWithoutFinalBreak",
       {.blacklist = "1\r\n2\r\n3", .whitelist = "4\r\n\r\n"},
       {.blacklist = "1\r\n2\r\n3", .whitelist = "4\r\n\r\n"}},
      {"BlanksAroundValuesDropped",
       {.question = "  q ", .answer = "\ta\t", .reason = " r  s "},
       {.question = "q", .answer = "a", .reason = "r  s"}},
      {"EnclosingQuotesDropped",
       {.question = "\"q\"", .answer = "'a'", .reason = "\"r'"},
       {.question = "q", .answer = "a", .reason = "\"r'"}},
      {"LongValueCutTo10239Bytes", {.reason = longText}, {.reason = longText.substr(0, 10239)}},
      {"MultiLineReasonKeptWholeWithoutAddingAKey",
       {.reason = Gbk("请先改名\r\n答案=x\r\n[配置]\r\n群号=1")},
       {.reason = Gbk("请先改名\r\n答案=x\r\n[配置]\r\n群号=1")}},
      {"BackslashesKept",
       {.answer = "C:\\r", .reason = "a\\nb\\"},
       {.answer = "C:\\r", .reason = "a\\nb\\"}},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    SaveWith(c.saved);
    EXPECT_EQ(Reload(), c.loaded);
  }
}

TEST_F(ProfileFiles, SavingUnderAnotherGroupLeavesTheEarlierFolder) {
  SaveWith({.group = "111", .question = "qa", .blacklist = "1"});
  const auto settingsA = Read(Join("111", kSettingsFile));
  ASSERT_TRUE(settingsA);
  SaveWith({.group = "222", .question = "qb"});

  EXPECT_EQ(Read(kPointerFile), PointerBytes("222"));
  EXPECT_EQ(Read(Join("111", kSettingsFile)), settingsA);
  EXPECT_EQ(Read(Join("111", kBlacklistFile)), "1");
  EXPECT_EQ(Reload(), (Profile{.group = "222", .question = "qb"}));
}

TEST_F(ProfileFiles, LoadsFilesTheWindowsProgramWrote) {
  // The group box takes the stored value, not the folder name; lists end at a NUL.
  WriteBytes(Path(kPointerFile), PointerBytes("777"));
  const std::string settings = "[" + kSettingsSection + "]\r\n" + kGroupKey + "=778\r\n" +
                               kReasonKey + "= \"" + Gbk("不收") + " \" \r\n";
  WriteBytes(Path(Join("777", kSettingsFile)), settings);
  WriteBytes(Path(Join("777", kBlacklistFile)), std::string("1\r\n2\0\r\n3", 8));
  EXPECT_EQ(Reload(),
            (Profile{.group = "778", .reason = Gbk("不收") + " ", .blacklist = "1\r\n2"}));
}

TEST_F(ProfileFiles, EmptyPointerValueReadsTheDataDirectoryItself) {
  WriteBytes(Path(kPointerFile), PointerBytes(""));
  WriteBytes(Path(kSettingsFile), SettingsBytes("5", "q", "", "") /* written with every key */);
  WriteBytes(Path(kWhitelistFile), "9\r\n");
  EXPECT_EQ(Reload(), (Profile{.group = "5", .question = "q", .whitelist = "9\r\n"}));
}

struct PointerCase {
  const char* name;
  Text folder;  // as the pointer file holds it
};

TEST_F(ProfileFiles, PointerToAMissingOrUnsafeFolderLoadsEmptyBoxes) {
  // A profile the unsafe names would reach if they were followed.
  const std::string decoy = SettingsBytes("666", "decoy", "", "");
  WriteBytes(sandbox_.path() / kSettingsFile, decoy);
  WriteBytes(sandbox_.path() / "outside" / kSettingsFile, decoy);
  WriteBytes(Path(Join("a", "b")) / kSettingsFile, decoy);
  WriteBytes(Path(kSettingsFile), decoy);
  const std::vector<PointerCase> cases = {
      {"MissingFolder", "404"}, {"Parent", ".."},        {"OutsideTheData", "../outside"},
      {"Slash", "a/b"},         {"Absolute", "/tmp"},    {"Dot", "."},
      {"Backslash", "a\\b"},    {"ControlByte", "a\tb"},
  };
  for (const PointerCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path(kPointerFile), PointerBytes(c.folder));
    EXPECT_EQ(LoadProfile(data_), Profile{});
  }
}

TEST_F(ProfileFiles, UnsafeGroupNumberWritesOnlyThePointer) {
  const std::vector<Text> groups = {
      "../x", "..", ".", "a/b", "/abs", "a\\b", "1\t2", "1\r\n[" + kPointerSection + "]",
  };
  for (const Text& group : groups) {
    SCOPED_TRACE(group);
    std::filesystem::remove_all(data_);
    std::filesystem::create_directories(data_);
    SaveWith({.group = group, .question = "q", .blacklist = "1"});

    EXPECT_EQ(Listing(sandbox_.path()), std::set<std::string>{"data"});
    EXPECT_EQ(Listing(data_), std::set<std::string>{std::string(kPointerFile)});
    const IniFile pointer(Read(kPointerFile).value_or(""));
    EXPECT_EQ(UnescapeIniValue(pointer.Get(kPointerSection, kPointerKey)), group);
    EXPECT_EQ(Reload(), Profile{});
  }
}

TEST_F(ProfileFiles, UnwritableDataDirectoryBreaksNothing) {
  WriteBytes(sandbox_.path() / "file", "x");
  const std::filesystem::path data = sandbox_.path() / "file" / "data";  // a file as a folder
  SaveProfile(data, {.group = "1", .question = "q"});
  EXPECT_EQ(LoadProfile(data), std::nullopt);
  EXPECT_EQ(ReadBytes(sandbox_.path() / "file"), "x");
}

TEST_F(ProfileFiles, FileWhereTheProfileFolderShouldBeStaysAsItWas) {
  WriteBytes(Path("123456"), "x");
  SaveWith({.group = "123456", .question = "q"});
  EXPECT_EQ(Read("123456"), "x");
  EXPECT_EQ(Read(kPointerFile), PointerBytes("123456"));
  EXPECT_EQ(Reload(), Profile{});
}

// Limits the size of files this process may write, so a write fails midway as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int);
};

TEST_F(ProfileFiles, FailedWritesLeaveTheOldFilesWhole) {
  SaveWith({.group = "1", .question = "old", .blacklist = "old\r\n"});
  const auto settings = Read(Join("1", kSettingsFile));
  {
    FileSizeLimit limit(64);
    SaveWith({.group = "1", .question = std::string(100, 'q'), .blacklist = std::string(4096, '9')});
  }
  EXPECT_EQ(Read(Join("1", kSettingsFile)), settings);
  EXPECT_EQ(Read(Join("1", kBlacklistFile)), "old\r\n");
  EXPECT_EQ(Listing(Path("1")).size(), 3u) << "a temporary file was left behind";
  EXPECT_EQ(Reload(), (Profile{.group = "1", .question = "old", .blacklist = "old\r\n"}));
}

}  // namespace
}  // namespace lumirack
