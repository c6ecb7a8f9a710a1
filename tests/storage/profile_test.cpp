/*
 * Tests how profiles are saved to and loaded from the files the Windows program keeps in a data
 * folder. A pointer INI in the data folder names a profile folder: the group number, or the shared
 * profile's name when the group box is empty. That folder holds a settings INI and the two list
 * files. Expected bytes are built here or taken from golden folders and compared both ways. Later
 * cases cover unsafe folder names, disks that refuse writes, and files that load only in part,
 * where the ProfileLoad report filled by LoadProfile is handed back to SaveProfile so nothing that
 * failed to load is written back.
 */
#include "storage/profile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <map>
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
// The pointer holds the shared folder's name in GBK, while the folder on disk is named in UTF-8 by
// kSharedProfile, so both constants must spell the same name.
const Text kSharedProfileGbk = "\xCD\xA8\xD3\xC3\xC5\xE4\xD6\xC3";  // 通用配置
const Text kPointerSection = "\xC5\xE4\xD6\xC3\xCF\xEE";            // 配置项
const Text kPointerKey = "\xC5\xE4\xD6\xC3\xB6\xC1\xC8\xA1";        // 配置读取
const Text kSettingsSection = "\xC5\xE4\xD6\xC3";                   // 配置
const Text kGroupKey = "\xC8\xBA\xBA\xC5";                          // 群号
const Text kQuestionKey = "\xCE\xCA\xCC\xE2";                       // 问题
const Text kAnswerKey = "\xB4\xF0\xB0\xB8";                         // 答案
const Text kReasonKey = "\xC0\xED\xD3\xC9";                         // 理由

// Puts the folder bytes in as they are, with CR LF endings and no blank line after. Unsafe group
// names are therefore checked through IniFile further down instead of through this helper.
std::string PointerBytes(const Text& folder) {
  return "[" + kPointerSection + "]\r\n" + kPointerKey + "=" + folder + "\r\n";
}

// Gives the keys in the order the save writes them: group, question, answer, reason. All four are
// present even when empty, as the first-start test expects.
std::string SettingsBytes(const Text& group, const Text& question, const Text& answer,
                          const Text& reason) {
  return "[" + kSettingsSection + "]\r\n" + kGroupKey + "=" + group + "\r\n" + kQuestionKey + "=" +
         question + "\r\n" + kAnswerKey + "=" + answer + "\r\n" + kReasonKey + "=" + reason +
         "\r\n";
}

// Builds '/'-joined paths relative to the data folder, used both for Read and for the expected
// paths in failure lists.
std::string Join(std::string_view folder, std::string_view file) {
  return std::string(folder) + "/" + std::string(file);
}

class ProfileFiles : public testing::DataFixture {
 protected:
  // Drops the list of files that failed to save; tests that check failures call SaveProfile
  // directly.
  void SaveWith(const Profile& profile) { SaveProfile(data_, profile); }
  // What a fresh start loads; all empty when nothing is loaded.
  Profile Reload() const { return LoadProfile(data_).value_or(Profile{}); }
};

// With no pointer file the load gives nullopt rather than an empty Profile. Saving an empty
// profile then creates the pointer, the shared folder and its three files, with both lists empty.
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
  // Positional order is group, question, answer, reason, blacklist, whitelist. The list boxes are
  // stored raw: the blacklist keeps its final CR LF and the whitelist has none.
  const Profile saved = {"123456",        Gbk("暗号"), Gbk("芝麻开门"),
                         Gbk("答案错误"), "10001\r\n", "20002"};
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

// A function-local static, so the save test and the load test walk the same cases.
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
    // The data folder is emptied first, so any extra file or differing byte left by the save makes
    // the two trees unequal.
    SaveWith(c.boxes);
    EXPECT_EQ(FileTree(data_), FileTree(GoldenPath(c.folder)));
  }
}

TEST_F(ProfileFiles, LoadsTheWindowsProgramsFilesIntoTheBoxes) {
  for (const GoldenCase& c : GoldenProfiles()) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(data_);
    // The data folder is removed before the copy, so the copy creates it afresh and leaves no file
    // of an earlier case.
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
  // 12000 bytes is over the cut, so the reason comes back as its first 10239 bytes.
  const std::string longText(12000, 'x');
  // Loading trims blanks around a value and drops one enclosing pair of matching quotes, so a
  // value opened with " and closed with ' keeps both. A reason holding CR LF, '=' and a section
  // line is read back whole rather than as extra keys. Backslashes come back as they were saved.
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

// The second save rewrites the pointer and writes group 222's folder; group 111's files keep their
// bytes, and a reload follows the pointer to 222.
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
  // The reason's blanks around the quotes are trimmed and the quotes dropped, leaving the space
  // inside them, so the loaded reason ends in one space.
  const std::string settings = "[" + kSettingsSection + "]\r\n" + kGroupKey + "=778\r\n" +
                               kReasonKey + "= \"" + Gbk("不收") + " \" \r\n";
  WriteBytes(Path(Join("777", kSettingsFile)), settings);
  // Eight bytes with a NUL after the 2, so the blacklist loads as "1\r\n2" and the 3 is never
  // read.
  WriteBytes(Path(Join("777", kBlacklistFile)), std::string("1\r\n2\0\r\n3", 8));
  EXPECT_EQ(Reload(),
            (Profile{.group = "778", .reason = Gbk("不收") + " ", .blacklist = "1\r\n2"}));
}

// An empty pointer value makes the data folder itself the profile folder, so its three files are
// read straight from the data folder.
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
  // Decoys sit where "..", "../outside", "a/b" and "." would lead. A followed pointer would load
  // group 666, and the empty Profile expected shows none was read.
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
    // A pointer file exists here, so the load gives an empty Profile rather than the nullopt of a
    // first start.
    EXPECT_EQ(LoadProfile(data_), Profile{});
  }
}

// A group's folder is read by its number, whatever the pointer names, and the pointer can be
// turned to a folder without saving anything.
TEST_F(ProfileFiles, LoadsAGroupsFolderByItsNumberAndPointsToIt) {
  // The pointer names 111, which has no folder, while group 222 has one; LoadGroupProfile must
  // read by the number it is given.
  WriteBytes(Path(kPointerFile), PointerBytes("111"));
  WriteBytes(Path(Join("222", kSettingsFile)), SettingsBytes("222", "q", "a", "r"));
  WriteBytes(Path(Join("222", kBlacklistFile)), "1\r\n2");
  WriteBytes(Path(Join(kSharedProfile, kWhitelistFile)), "3\r\n");
  struct Case {
    const char* name;
    Text group;
    std::optional<Profile> loaded;
  };
  // A missing folder, an unsafe name and a regular file all give nullopt from LoadGroupProfile.
  const Case cases[] = {
      {"its folder", "222", Profile{"222", "q", "a", "r", "1\r\n2", ""}},
      {"no group: the shared folder", "", Profile{.whitelist = "3\r\n"}},
      {"no folder", "333", std::nullopt},
      {"a number that names no plain folder", "..", std::nullopt},
      {"a file is no folder", Text(kPointerFile), std::nullopt},
  };
  for (const Case& c : cases) {
    ProfileLoad report;
    EXPECT_EQ(LoadGroupProfile(data_, c.group, &report), c.loaded) << c.name;
    // None of these outcomes counts as a partial load, so the report names no file.
    EXPECT_TRUE(report.incomplete.empty()) << c.name;
  }
  EXPECT_EQ(ReadBytes(Path(kPointerFile)), PointerBytes("111")) << "loading leaves the pointer";

  // SaveProfilePointer writes only the pointer. No folder 333 is created, as the listing below
  // shows, and an empty group writes the shared folder's GBK name.
  ASSERT_TRUE(SaveProfilePointer(data_, "333"));
  EXPECT_EQ(ReadBytes(Path(kPointerFile)), PointerBytes("333"));
  ASSERT_TRUE(SaveProfilePointer(data_, ""));
  EXPECT_EQ(ReadBytes(Path(kPointerFile)), PointerBytes(kSharedProfileGbk));
  EXPECT_EQ(Listing(data_),
            (std::set<std::string>{std::string(kPointerFile), "222", std::string(kSharedProfile)}));
}

// Each unsafe group gives a data folder holding just the pointer and nothing beside it in the
// sandbox. The pointer keeps the group, escaped, so that even the value holding CR LF and a
// section line reads back through UnescapeIniValue. A reload gives empty boxes because the pointer
// names no usable folder.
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
  // Every path under a regular file fails to create, so SaveProfile names all four files in the
  // order it writes them: pointer, settings, blacklist, whitelist.
  const std::filesystem::path data = sandbox_.path() / "file" / "data";  // a file as a folder
  EXPECT_EQ(SaveProfile(data, {.group = "1", .question = "q"}),
            (std::vector<std::filesystem::path>{
                data / kPointerFile, data / Join("1", kSettingsFile),
                data / Join("1", kBlacklistFile), data / Join("1", kWhitelistFile)}));
  EXPECT_EQ(LoadProfile(data), std::nullopt);
  EXPECT_EQ(ReadBytes(sandbox_.path() / "file"), "x");
}

// The regular file named like the group folder keeps its bytes and the pointer is still written; a
// reload then finds no folder and gives empty boxes.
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
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; the previous limits are kept so the destructor can put them
    // back.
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
    // 64 bytes: the pointer for group "1" is 22 bytes (10 for the section line, 12 for the key
    // line) and the empty whitelist is 0, so both fit. The settings with 100 q's and the 4096-byte
    // blacklist do not, so only those two are named.
    FileSizeLimit limit(64);
    // Each failed file is named, for the message at close.
    EXPECT_EQ(SaveProfile(data_, {.group = "1",
                                  .question = std::string(100, 'q'),
                                  .blacklist = std::string(4096, '9')}),
              (std::vector<std::filesystem::path>{Path(Join("1", kSettingsFile)),
                                                  Path(Join("1", kBlacklistFile))}));
  }
  // The old contents survive the failed writes, so the new bytes were not written over them in
  // place.
  EXPECT_EQ(Read(Join("1", kSettingsFile)), settings);
  EXPECT_EQ(Read(Join("1", kBlacklistFile)), "old\r\n");
  // The folder must still hold exactly its three files, with no extra entry left by the failed
  // writes.
  EXPECT_EQ(Listing(Path("1")).size(), 3u) << "a temporary file was left behind";
  EXPECT_EQ(Reload(), (Profile{.group = "1", .question = "old", .blacklist = "old\r\n"}));
}

// Every entry below the data folder as it stands, without following a link or opening a FIFO.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> tree;
  // symlink_status keeps links from being followed, and a FIFO is only named, since opening one to
  // read it would block.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).generic_string();
    const auto status = entry.symlink_status();
    if (std::filesystem::is_symlink(status)) {
      tree[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
    } else if (std::filesystem::is_fifo(status)) {
      tree[name] = "fifo";
    } else if (std::filesystem::is_directory(status)) {
      // Folders get a trailing '/' key so an empty folder still shows in the snapshot.
      tree[name + "/"] = "";
    } else {
      tree[name] = ReadBytes(entry.path()).value_or("<unreadable>");
    }
  }
  return tree;
}

struct BadFileCase {
  const char* name;
  std::function<void(const std::filesystem::path& data)> make;
  std::vector<std::string> named;  // the files the load names, relative to the data folder
  Profile loaded;
};

// A file that does not load whole is named once, and the save at close never writes back what
// the failure left behind: a list that holds entries is not replaced by an empty box, a list cut
// at a NUL byte is not cut for good, and a profile whose group box stayed empty is saved where it
// came from.
TEST_F(ProfileFiles, BadFilesAreNamedAndNeverWrittenBackAsTheyLoaded) {
  const std::string stored = PointerBytes("777");
  const std::string settings = SettingsBytes("777", "q", "a", "r");
  // The shared profile is filled too, so a save that went to it instead of folder 777 would change
  // the snapshot.
  auto profile777 = [&](const std::filesystem::path& data) {
    WriteBytes(data / kPointerFile, stored);
    WriteBytes(data / "777" / kSettingsFile, settings);
    WriteBytes(data / "777" / kBlacklistFile, "1\r\n");
    WriteBytes(data / "777" / kWhitelistFile, "2\r\n");
    // The shared profile, which an empty group box would be saved to.
    WriteBytes(data / kSharedProfile / kSettingsFile, SettingsBytes("", "sq", "sa", "sr"));
    WriteBytes(data / kSharedProfile / kBlacklistFile, "9\r\n");
    WriteBytes(data / kSharedProfile / kWhitelistFile, "8\r\n");
  };
  auto fifo = [](const std::filesystem::path& path) {
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  };
  std::string random(4096, '\0');
  // 4096 bytes of varied values from a fixed formula, so the pointer file is not a readable INI.
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>(i * 131 + 7);
  const std::vector<BadFileCase> cases = {
      {"pointer of random bytes",
       [&](const auto& data) {
         profile777(data);
         WriteBytes(data / kPointerFile, random);
       },
       {std::string(kPointerFile)},
       {}},
      {"pointer that is a FIFO",
       [&](const auto& data) {
         profile777(data);
         fifo(data / kPointerFile);
       },
       {std::string(kPointerFile)},
       {}},
      {"blacklist that is a FIFO",
       [&](const auto& data) {
         profile777(data);
         fifo(data / "777" / kBlacklistFile);
       },
       {Join("777", kBlacklistFile)},
       {.group = "777", .question = "q", .answer = "a", .reason = "r", .whitelist = "2\r\n"}},
      {"whitelist that links to /dev/zero",
       [&](const auto& data) {
         profile777(data);
         std::filesystem::remove(data / "777" / kWhitelistFile);
         std::filesystem::create_symlink("/dev/zero", data / "777" / kWhitelistFile);
       },
       {Join("777", kWhitelistFile)},
       {.group = "777", .question = "q", .answer = "a", .reason = "r", .blacklist = "1\r\n"}},
      {"blacklist cut at a NUL byte",
       [&](const auto& data) {
         profile777(data);
         WriteBytes(data / "777" / kBlacklistFile, std::string("1\r\n2\0\r\n3\r\n", 10));
       },
       {Join("777", kBlacklistFile)},
       {.group = "777",
        .question = "q",
        .answer = "a",
        .reason = "r",
        .blacklist = "1\r\n2",
        .whitelist = "2\r\n"}},
      {"settings that are a FIFO",
       [&](const auto& data) {
         // With the settings unreadable the group box loads empty. The report must still send the
         // save to 777 and not to the shared profile.
         profile777(data);
         fifo(data / "777" / kSettingsFile);
       },
       {Join("777", kSettingsFile)},
       {.blacklist = "1\r\n", .whitelist = "2\r\n"}},
  };
  for (const BadFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(data_);
    std::filesystem::create_directories(data_);
    c.make(data_);
    // The snapshot is taken before loading, so the check after the save covers everything the load
    // and the save could touch.
    const auto before = Snapshot(data_);

    ProfileLoad load;
    EXPECT_EQ(LoadProfile(data_, &load), c.loaded);
    std::vector<std::filesystem::path> named;
    for (const std::string& file : c.named) named.push_back(Path(file));
    EXPECT_EQ(load.incomplete, named);

    // Closed without a change: the bad files and every file of the other profile stay as they
    // were; whatever is written is what was there.
    EXPECT_TRUE(SaveProfile(data_, c.loaded, &load).empty());
    EXPECT_EQ(Snapshot(data_), before);
  }
}

TEST_F(ProfileFiles, AnEditedBoxIsSavedEvenWhereTheLoadFailed) {
  WriteBytes(Path(kPointerFile), PointerBytes("777"));
  WriteBytes(Path(Join("777", kSettingsFile)), SettingsBytes("777", "q", "", ""));
  WriteBytes(Path(Join("777", kBlacklistFile)), std::string("1\r\n2\0\r\n3\r\n", 10));
  ProfileLoad load;
  Profile profile = LoadProfile(data_, &load).value();
  // The blacklist loaded cut at the NUL as "1\r\n2", so the edited box saves as "1\r\n2\r\n5\r\n"
  // and the 3 after the NUL is gone.
  profile.blacklist += "\r\n5\r\n";
  profile.question = "new";
  EXPECT_TRUE(SaveProfile(data_, profile, &load).empty());
  EXPECT_EQ(Read(Join("777", kBlacklistFile)), "1\r\n2\r\n5\r\n");
  EXPECT_EQ(Reload().question, "new");

  // After a pointer that could not be read, a typed group number saves a whole profile.
  WriteBytes(Path(kPointerFile), "\x01\x02");
  profile = LoadProfile(data_, &load).value();
  profile.group = "888";
  profile.whitelist = "3\r\n";
  EXPECT_TRUE(SaveProfile(data_, profile, &load).empty());
  EXPECT_EQ(Reload(), (Profile{.group = "888", .whitelist = "3\r\n"}));
}

}  // namespace
}  // namespace lumirack
