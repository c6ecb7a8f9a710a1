#include "storage/profile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "storage/ini_file.h"
#include "support/charset.h"
#include "support/texts.h"

namespace lumirack {
namespace {

using testing::Listing;
using testing::ReadBytes;
using testing::WriteBytes;

std::string PointerBytes(const Text& folder) {
  return "[" + Gbk(texts::kPointerSection) + "]\r\n" + Gbk(texts::kPointerKey) + "=" + folder +
         "\r\n";
}

std::string SettingsBytes(const Text& group, const Text& question, const Text& answer,
                          const Text& reason) {
  return "[" + Gbk(texts::kSettingsSection) + "]\r\n" + Gbk(texts::kGroupKey) + "=" + group +
         "\r\n" + Gbk(texts::kQuestionKey) + "=" + question + "\r\n" + Gbk(texts::kAnswerKey) +
         "=" + answer + "\r\n" + Gbk(texts::kReasonKey) + "=" + reason + "\r\n";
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

  const std::string shared(texts::kSharedProfile);
  EXPECT_EQ(Listing(data_), (std::set<std::string>{std::string(texts::kPointerFile), shared}));
  EXPECT_EQ(Listing(Path(shared)), (std::set<std::string>{std::string(texts::kSettingsFile),
                                                          std::string(texts::kBlacklistFile),
                                                          std::string(texts::kWhitelistFile)}));
  EXPECT_EQ(Read(texts::kPointerFile), PointerBytes(Gbk(texts::kSharedProfile)));
  EXPECT_EQ(Read(Join(shared, texts::kSettingsFile)), SettingsBytes("", "", "", ""));
  EXPECT_EQ(Read(Join(shared, texts::kBlacklistFile)), "");
  EXPECT_EQ(Read(Join(shared, texts::kWhitelistFile)), "");
}

TEST_F(ProfileFiles, GroupNumberNamesTheFolderThePointerAndTheKey) {
  const Profile saved = {"123456",         Gbk("暗号"), Gbk("芝麻开门"), Gbk("答案错误"),
                         "10001\r\n", "20002"};
  SaveWith(saved);
  EXPECT_EQ(Read(texts::kPointerFile), PointerBytes("123456"));
  EXPECT_EQ(Read(Join("123456", texts::kSettingsFile)),
            SettingsBytes("123456", Gbk("暗号"), Gbk("芝麻开门"), Gbk("答案错误")));
  EXPECT_EQ(Read(Join("123456", texts::kBlacklistFile)), "10001\r\n");
  EXPECT_EQ(Read(Join("123456", texts::kWhitelistFile)), "20002");
  EXPECT_EQ(Reload(), saved);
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
  const auto settingsA = Read(Join("111", texts::kSettingsFile));
  ASSERT_TRUE(settingsA);
  SaveWith({.group = "222", .question = "qb"});

  EXPECT_EQ(Read(texts::kPointerFile), PointerBytes("222"));
  EXPECT_EQ(Read(Join("111", texts::kSettingsFile)), settingsA);
  EXPECT_EQ(Read(Join("111", texts::kBlacklistFile)), "1");
  EXPECT_EQ(Reload(), (Profile{.group = "222", .question = "qb"}));
}

TEST_F(ProfileFiles, LoadsFilesTheWindowsProgramWrote) {
  // The group box takes the stored value, not the folder name; lists end at a NUL.
  WriteBytes(Path(texts::kPointerFile), PointerBytes("777"));
  WriteBytes(Path(Join("777", texts::kSettingsFile)),
             "[" + Gbk(texts::kSettingsSection) + "]\r\n" + Gbk(texts::kGroupKey) + "=778\r\n" +
                 Gbk(texts::kReasonKey) + "= \"" + Gbk("不收") + " \" \r\n");
  WriteBytes(Path(Join("777", texts::kBlacklistFile)), std::string("1\r\n2\0\r\n3", 8));
  EXPECT_EQ(Reload(),
            (Profile{.group = "778", .reason = Gbk("不收") + " ", .blacklist = "1\r\n2"}));
}

TEST_F(ProfileFiles, EmptyPointerValueReadsTheDataDirectoryItself) {
  WriteBytes(Path(texts::kPointerFile), PointerBytes(""));
  WriteBytes(Path(texts::kSettingsFile),
             SettingsBytes("5", "q", "", "") /* written with every key */);
  WriteBytes(Path(texts::kWhitelistFile), "9\r\n");
  EXPECT_EQ(Reload(), (Profile{.group = "5", .question = "q", .whitelist = "9\r\n"}));
}

struct PointerCase {
  const char* name;
  Text folder;  // as the pointer file holds it
};

TEST_F(ProfileFiles, PointerToAMissingOrUnsafeFolderLoadsEmptyBoxes) {
  // A profile the unsafe names would reach if they were followed.
  const std::string decoy = SettingsBytes("666", "decoy", "", "");
  WriteBytes(sandbox_.path() / texts::kSettingsFile, decoy);
  WriteBytes(sandbox_.path() / "outside" / texts::kSettingsFile, decoy);
  WriteBytes(Path(Join("a", "b")) / texts::kSettingsFile, decoy);
  WriteBytes(Path(texts::kSettingsFile), decoy);
  const std::vector<PointerCase> cases = {
      {"MissingFolder", "404"}, {"Parent", ".."},        {"OutsideTheData", "../outside"},
      {"Slash", "a/b"},         {"Absolute", "/tmp"},    {"Dot", "."},
      {"Backslash", "a\\b"},    {"ControlByte", "a\tb"},
  };
  for (const PointerCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path(texts::kPointerFile), PointerBytes(c.folder));
    EXPECT_EQ(LoadProfile(data_), Profile{});
  }
}

TEST_F(ProfileFiles, UnsafeGroupNumberWritesOnlyThePointer) {
  const std::vector<Text> groups = {
      "../x", "..",   ".",    "a/b",
      "/abs", "a\\b", "1\t2", "1\r\n[" + Gbk(texts::kPointerSection) + "]",
  };
  for (const Text& group : groups) {
    SCOPED_TRACE(group);
    std::filesystem::remove_all(data_);
    std::filesystem::create_directories(data_);
    SaveWith({.group = group, .question = "q", .blacklist = "1"});

    EXPECT_EQ(Listing(sandbox_.path()), std::set<std::string>{"data"});
    EXPECT_EQ(Listing(data_), std::set<std::string>{std::string(texts::kPointerFile)});
    const IniFile pointer(Read(texts::kPointerFile).value_or(""));
    EXPECT_EQ(UnescapeIniValue(pointer.Get(Gbk(texts::kPointerSection), Gbk(texts::kPointerKey))),
              group);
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
  EXPECT_EQ(Read(texts::kPointerFile), PointerBytes("123456"));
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
  const auto settings = Read(Join("1", texts::kSettingsFile));
  {
    FileSizeLimit limit(64);
    SaveWith({.group = "1", .question = std::string(100, 'q'), .blacklist = std::string(4096, '9')});
  }
  EXPECT_EQ(Read(Join("1", texts::kSettingsFile)), settings);
  EXPECT_EQ(Read(Join("1", texts::kBlacklistFile)), "old\r\n");
  EXPECT_EQ(Listing(Path("1")).size(), 3u) << "a temporary file was left behind";
  EXPECT_EQ(Reload(), (Profile{.group = "1", .question = "old", .blacklist = "old\r\n"}));
}

}  // namespace
}  // namespace lumirack
