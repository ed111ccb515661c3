// The favourites export and import file on the sample printer: the file's bytes, round trips, the file keys and
// hostile files that must change nothing.
#include "ui/print/favorites_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "settings/paper_margins.h"
#include "settings/setting_dictionary.h"
#include "tests/ui/favorites_fixture.h"
#include "win/files.h"
#include "win/profile.h"

namespace uitest {
namespace { namespace MIREL_UNITY_ID {

// Stores a favourite, exports it, imports the file again and compares bytes, settings, margins and
// block with what was stored. SetUp makes the presets and the folder, StoreTrip turns favourite 3
// into the one to export, and Scope bundles printer, current settings and listed numbers for both
// calls. StoreTrip runs before the export because it fills trip_, the record that is passed in and
// compared later. The hostile cases are edits of one good export and must leave the store as it
// was. Key mapping, folder creation and character removal are tested apart from that path.
constexpr WORD kDuplex = 16;
constexpr WORD kOwnMargins = 387;
constexpr const char16_t* kFile = u"C:\\fav\\trip.fav";
constexpr const char16_t* kHostile = u"C:\\fav\\hostile.fav";
// Nine bytes, six letters and three control bytes, which is the SPInfo=9 the export has to write.
// None is zero, so the std::string built from the literal holds the whole block.
const std::string kBlock = "SPDATA\x01\x02\x03";

class FavoritesFile : public FavoritesFixture {
 protected:
  void SetUp() override
  {
    FavoritesFixture::SetUp();
    // The folder must exist before a test exports to it or writes a hostile file there.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\fav", nullptr));
    Start();
  }

  FavoriteFileScope Scope()
  {
    // The scope keeps a bare pointer into listed_, so the member has to outlive it. A later call
    // to Scope() reassigns listed_ and can leave an earlier scope pointing at old storage. The
    // numbers are those stored at the time of the call.
    listed_ = Index();
    return FavoriteFileScope{Printer(), context_, Current(), PrinterData(), capacity_, listed_.data(),
                             static_cast<LONG>(listed_.size())};
  }

  // User favourite 3: favourite 1 with two-sided short edge and its own margins, a three-line comment and its
  // own SPInfo block.
  void StoreTrip()
  {
    // Starting from favourite 1 keeps the export short: a favourite equal to it writes no setting
    // sections, so only the two settings changed below show up, as [387] and [16].
    trip_ = SettingsOf(1);
    ASSERT_FALSE(trip_.empty());
    SetSetting(trip_.data(), kDuplex, 3);
    SetSetting(trip_.data(), kOwnMargins, 1);
    const DWORD flag = FAV_FLAG_USER;
    const auto size = static_cast<DWORD>(kBlock.size());
    // Number 3 is already a preset after Start(); this write replaces its settings, name, comment
    // and flag and adds the block.
    ASSERT_EQ(fav_WriteFavorite(Printer(), context_, 3, trip_.data(), u"Trip", u"one\r\ntwo\r\nthree", &flag,
                                kBlock.data(), &size),
              1);
    const LONG margins[4] = {46, 60, 46, 50};  // top, bottom, right, left
    // Index 3 is the left margin and index 1 the bottom, so these values appear in the file as
    // 256=L50,R46,T46,B60.
    ASSERT_EQ(fav_WriteMarginValue(Printer(), context_, 3, MARGIN_PORTRAIT, u"256", margins), 1);
    ASSERT_EQ(fav_WriteMarginCount(Printer(), context_, 3, 1), 1);
    WriteIndex({1, 2, 3});
  }

  std::string FileBytes(const char16_t* path)
  {
    // Binary mode keeps the CR LF pairs and the block's control bytes as they are on disk. A file
    // that cannot be opened yields an empty string.
    std::ifstream in(driver_.HostPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteBytes(const char16_t* path, const std::string& bytes)
  {
    // Truncation drops the tail of a longer file written before under the same name. The stream
    // closes when the function returns, so the bytes are on disk before an import opens the file.
    std::ofstream out(driver_.HostPath(path), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  std::vector<WORD> listed_;
  std::vector<BYTE> trip_;
};

// Changes the first match only, so the pattern must be unique or come first: "Data=3" meets [16]
// because [387] holds Data=1. A pattern that is not found fails the test, since the case would
// otherwise be the good file unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST_F(FavoritesFile, ExportWritesTheFileByteForByte)
{
  StoreTrip();
  const FavoriteFileScope scope = Scope();
  // Settings, name and comment are passed in, but not the block or the margins; those come from
  // what is stored under number 3.
  ASSERT_EQ(fav_ExportFavorite(&scope, 3, trip_.data(), u"Trip", u"one\r\ntwo\r\nthree", kFile), 1);
  const std::string bytes = FileBytes(kFile);
  // The expected text stops at "DDDVersion=", so that value is not compared; the check of the
  // file's end picks up again on the following line.
  const std::string head = "[Header]\r\nModel Name=Mirel C4520 MFP\r\nDRVVersion=8656\r\nDDMVersion=21016\r\nDDDVersion=";
  EXPECT_EQ(bytes.substr(0, head.size()), head) << "system code page, no byte order mark";
  // Size counts the comment with its line breaks and terminator: 3 + 2 + 3 + 2 + 5 + 1 = 16. Num
  // is the number of String lines. The block follows its marker directly and ends the file without
  // a line break.
  const std::string body =
      "FavoriteFileVersion=100\r\nLang=1041\r\nSel Name=Trip\r\n"
      "[Sel Comment]\r\nSize=16\r\nString1=one\r\nString2=two\r\nString3=three\r\nNum=3\r\n"
      "[387]\r\nData=1\r\n"
      "[16]\r\nData=3\r\n"
      "[Paper Margin]\r\n256=L50,R46,T46,B60\r\n"
      "[BinarySize]\r\nSPInfo=9\r\n"
      "[Binary]\r\n" + kBlock;
  // Without this check a file shorter than the body would make the subtraction below wrap around,
  // and substr would throw.
  ASSERT_GE(bytes.size(), body.size());
  EXPECT_EQ(bytes.substr(bytes.size() - body.size()), body);
}

TEST_F(FavoritesFile, ImportReadsBackWhatTheExportWrote)
{
  StoreTrip();
  FavoriteFileScope scope = Scope();
  ASSERT_EQ(fav_ExportFavorite(&scope, 3, trip_.data(), u"Trip", u"one\r\ntwo\r\nthree", kFile), 1);
  std::vector<BYTE> settings(kSettingsRecordSize);
  WCHAR name[FAV_FILE_NAME_CHARS] = {};
  WCHAR comment[FAV_FILE_COMMENT_CHARS] = {};
  DWORD number = 0;
  int error = -1;
  ASSERT_EQ(fav_ImportFavorite(&scope, kFile, settings.data(), name, comment, &number, &error), 1) << error;
  // The list holds 1, 2 and 3, so the first free number is 4.
  EXPECT_EQ(number, 4u);
  EXPECT_EQ(std::u16string(name), u"Trip");
  EXPECT_EQ(std::u16string(comment), u"one\r\ntwo\r\nthree");
  EXPECT_EQ(fav_SettingsMatch(settings.data(), trip_.data(), PrinterData()), 1);

  // Stored as a user favourite with its block and margins; the list itself is the caller's to write.
  EXPECT_EQ(Index(), (std::vector<WORD>{1, 2, 3}));
  DWORD flag = 9;
  EXPECT_EQ(NameOf(4, &flag), u"Trip");
  EXPECT_EQ(flag, FAV_FLAG_USER);
  const std::vector<BYTE> stored = SettingsOf(4);
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(SettingOf(stored.data(), kDuplex), 3);
  BYTE* block = nullptr;
  DWORD size = 0;
  // Only the block and its size are asked for; the other outputs are null. The block is allocated
  // by the call and has to be released with GlobalFree.
  ASSERT_EQ(fav_ReadFavorite(Printer(), context_, nullptr, nullptr, 4, nullptr, nullptr, nullptr, nullptr, &block,
                             &size, capacity_),
            1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), size), kBlock);
  GlobalFree(block);
  HKEY key = nullptr;
  ASSERT_EQ(fav_OpenMarginKey(Printer(), context_, 4, &key), 1);
  LONG margins[4] = {};
  EXPECT_EQ(fav_ReadMarginValue(key, u"256", MARGIN_PORTRAIT, margins), 1);
  RegCloseKey(key);
  EXPECT_EQ(std::vector<LONG>(margins, margins + 4), (std::vector<LONG>{46, 60, 46, 50}));
  EXPECT_EQ(fav_ReadMarginCount(Printer(), context_, 4), 1u);

  // A second import takes the next number that neither the stored list nor the caller's lines hold.
  const WORD pending[] = {4};
  // The stored list still reads 1, 2, 3 because the import does not write it. With 4 supplied only
  // by the caller, both sources are needed to arrive at 5; the stored list alone would give 4
  // again.
  scope.listed = pending;
  scope.listedCount = 1;
  ASSERT_EQ(fav_ImportFavorite(&scope, kFile, settings.data(), name, comment, &number, &error), 1);
  EXPECT_EQ(number, 5u);
}

TEST_F(FavoritesFile, AFavoriteEqualToFavoriteOneCarriesOnlyItsHeader)
{
  const FavoriteFileScope scope = Scope();
  const std::vector<BYTE> first = SettingsOf(1);
  ASSERT_EQ(fav_ExportFavorite(&scope, 1, const_cast<BYTE*>(first.data()), u"Eco", u"", kFile), 1);
  WCHAR names[256] = {};
  const DWORD got = GetPrivateProfileSectionNamesW(names, 256, kFile);
  // The names come back one after another, each with its own zero: 6 + 1 + 11 + 1 = 19 characters.
  // The length is given because a plain literal would end at the first zero.
  EXPECT_EQ(std::u16string(names, got), std::u16string(u"Header\0Sel Comment\0", 19));
  // An empty comment still has one part: Size=1 for the terminator, an empty String1 and Num=1.
  EXPECT_NE(FileBytes(kFile).find("[Sel Comment]\r\nSize=1\r\nString1=\r\nNum=1\r\n"), std::string::npos);
}

TEST(FavoritesFileKeys, KeysAndIdsMapBothWays)
{
  struct Case {
    const char* name;
    WORD key;
    WORD ddmVersion;
    int found;
    WORD id;
  };
  // The file's version decides how a key is read: 449 names setting 1281 in a file of version
  // 21016, but setting 449 itself in one with the old keys. Where found is 0 the id column is not
  // compared.
  const Case cases[] = {
      {"plain", 16, 21016, 1, 16},
      {"a moved run", 289, 21016, 1, 1832},
      {"the stamp font row", 449, 21016, 1, 1281},
      {"an old file names the id", 449, FAV_FILE_DDM_VERSION_OLD_KEYS, 1, 449},
      {"an old file, past the old range", 1331, FAV_FILE_DDM_VERSION_OLD_KEYS, 1, 5929},
      {"a gap of the last row", 1290, 21016, 0, 0},
      {"no such key", 30000, 21016, 0, 0},
      {"the last key", 1673, 21016, 1, 8214},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WORD id = 0;
    EXPECT_EQ(fav_FileKeyToSettingId(c.key, &id, c.ddmVersion), c.found);
    if (c.found) {
      EXPECT_EQ(id, c.id);
    }
  }
  // Every key names an id whose key is that key again; ids without a key stay without.
  for (DWORD key = 1; key <= 0xFFFF; ++key) {
    WORD id = 0, back = 0;
    if (!fav_FileKeyToSettingId(static_cast<WORD>(key), &id, 0)) continue;
    ASSERT_EQ(fav_SettingIdToFileKey(id, &back), 1) << key;
    // Getting the same key back also shows that no two keys share an id.
    ASSERT_EQ(back, key) << id;
  }
  for (WORD id : {1295, 1360, 1376, 1854}) EXPECT_EQ(fav_SettingIdToFileKey(id, nullptr), 0) << id;
  // Having a key is not enough to be allowed in a file: 1832 is what key 289 names in the table
  // above, yet it is refused here.
  for (WORD id : {374, 375, 436, 1799, 1830, 1858, 442, 5121, 1829, 1832, 1795, 19, 376, 380}) {
    EXPECT_EQ(fav_IsFileSetting(id), 0) << id;
  }
  EXPECT_EQ(fav_IsFileSetting(299), 1) << "the stamp's text";
  EXPECT_EQ(fav_IsFileSetting(kDuplex), 1);
}

TEST_F(FavoritesFile, AMarginLineOfAnImportedFile)
{
  const FavoriteFileScope scope = Scope();
  const std::vector<BYTE> first = SettingsOf(1);
  ASSERT_EQ(fav_ExportFavorite(&scope, 1, const_cast<BYTE*>(first.data()), u"Eco", u"", kFile), 1);
  // The argument reads the whole file before WriteBytes truncates it. The export of favourite 1
  // has no [387] section, so the margin line is taken over without that setting.
  WriteBytes(kFile, FileBytes(kFile) + "[Paper Margin]\r\n256=L50,R46,T46,B60\r\n");
  std::vector<BYTE> settings(kSettingsRecordSize);
  WCHAR name[FAV_FILE_NAME_CHARS] = {};
  WCHAR comment[FAV_FILE_COMMENT_CHARS] = {};
  DWORD number = 0;
  ASSERT_EQ(fav_ImportFavorite(&scope, kFile, settings.data(), name, comment, &number, nullptr), 1);
  HKEY key = nullptr;
  ASSERT_EQ(fav_OpenMarginKey(Printer(), context_, number, &key), 1);
  LONG margins[4] = {};
  EXPECT_EQ(fav_ReadMarginValue(key, u"256", MARGIN_PORTRAIT, margins), 1);
  RegCloseKey(key);
  EXPECT_EQ(std::vector<LONG>(margins, margins + 4), (std::vector<LONG>{46, 60, 46, 50}));
}

TEST_F(FavoritesFile, AHostileFileIsRefusedAndChangesNothing)
{
  StoreTrip();
  const FavoriteFileScope scope = Scope();
  ASSERT_EQ(fav_ExportFavorite(&scope, 3, trip_.data(), u"Trip", u"one\r\ntwo\r\nthree", kFile), 1);
  const std::string good = FileBytes(kFile);
  // The closing bracket in the pattern keeps it from matching [BinarySize]. The offset serves to
  // build the case without a marker and to end the loop over the cuts.
  const size_t binary = good.find("[Binary]\r\n");
  ASSERT_NE(binary, std::string::npos);

  // An error of -1 accepts whatever code the import reports, as long as it is not FAV_IMPORT_OK. A
  // refusal left out means both its fields must come back as 0.
  struct Case {
    std::string name;
    std::string bytes;
    int error;
    FavImportRefusal refusal = {};  // the section named to the user for a refused setting
  };
  // Each edit breaks one rule and leaves the rest of the file intact. The 300-character comment
  // declares Size=301, which is consistent, so it is refused for its length and not for a wrong
  // size. SPInfo=8 leaves nine bytes behind the marker, one more than declared. Key 374 does name
  // a setting, so the refusal carries both numbers, while 30000 names none and reports setting 0.
  std::vector<Case> cases = {
      {"another model", Replace(good, "Model Name=Mirel C4520 MFP", "Model Name=Mirel C9999"),
       FAV_IMPORT_OTHER_MODEL},
      {"a model name too long", Replace(good, "Model Name=Mirel C4520 MFP", "Model Name=" + std::string(40, 'M')),
       FAV_IMPORT_OTHER_MODEL},
      {"an empty name", Replace(good, "Sel Name=Trip", "Sel Name="), FAV_IMPORT_NO_NAME},
      {"a name of blanks", Replace(good, "Sel Name=Trip", "Sel Name=   "), FAV_IMPORT_NO_NAME},
      {"no name line", Replace(good, "Sel Name=Trip\r\n", ""), FAV_IMPORT_NO_NAME},
      {"a version that is no number", Replace(good, "DDMVersion=21016", "DDMVersion=x"), FAV_IMPORT_BAD_HEADER},
      {"a version beyond 16 bits", Replace(good, "DRVVersion=8656", "DRVVersion=70000"), FAV_IMPORT_BAD_HEADER},
      {"comment size 0", Replace(good, "Size=16", "Size=0"), FAV_IMPORT_BAD_COMMENT},
      {"comment larger than its size", Replace(good, "Size=16", "Size=4"), FAV_IMPORT_BAD_COMMENT},
      {"a size that is no number", Replace(good, "Size=16", "Size=1x"), FAV_IMPORT_BAD_COMMENT},
      {"an oversized Num", Replace(good, "Num=3", "Num=4000000000"), FAV_IMPORT_BAD_COMMENT},
      {"a part missing", Replace(good, "Num=3", "Num=4"), FAV_IMPORT_BAD_COMMENT},
      {"no Num", Replace(good, "Num=3\r\n", ""), FAV_IMPORT_BAD_COMMENT},
      {"a comment of 300 characters",
       Replace(good, "Size=16\r\nString1=one\r\nString2=two\r\nString3=three\r\nNum=3",
               "Size=301\r\nString1=" + std::string(300, 'c') + "\r\nNum=1"),
       FAV_IMPORT_LONG_COMMENT},
      {"a forbidden key", Replace(good, "[16]\r\n", "[374]\r\nData=1\r\n[16]\r\n"), FAV_IMPORT_FORBIDDEN_SETTING,
       {374, 374}},
      {"a key naming no setting", Replace(good, "[16]\r\n", "[30000]\r\nData=1\r\n[16]\r\n"),
       FAV_IMPORT_FORBIDDEN_SETTING, {30000, 0}},
      {"a section that is no key", Replace(good, "[16]\r\n", "[Extra]\r\nData=1\r\n[16]\r\n"),
       FAV_IMPORT_FORBIDDEN_SETTING},
      {"a value out of range", Replace(good, "Data=3", "Data=40000"), FAV_IMPORT_BAD_SETTING},
      {"a value not offered", Replace(good, "Data=3", "Data=9"), FAV_IMPORT_BAD_SETTING},
      {"a value that is no number", Replace(good, "Data=3", "Data=3x"), FAV_IMPORT_BAD_SETTING},
      {"a margin line without its letters", Replace(good, "L50,R46,T46,B60", "L50,R46"), FAV_IMPORT_BAD_MARGINS},
      {"a block size beyond the file", Replace(good, "SPInfo=9", "SPInfo=9000"), FAV_IMPORT_BAD_BINARY},
      {"a block size short of the marker", Replace(good, "SPInfo=9", "SPInfo=8"), FAV_IMPORT_BAD_BINARY},
      {"no marker", good.substr(0, binary) + kBlock, FAV_IMPORT_BAD_BINARY},
      {"headers in another order", Replace(good, "[Header]", "[Sel Commentx]"), FAV_IMPORT_BAD_HEADER},
      {"no model name", Replace(good, "Model Name=Mirel C4520 MFP", "Model Name="), FAV_IMPORT_BAD_HEADER},
      {"a name of 33 characters", Replace(good, "Sel Name=Trip", "Sel Name=" + std::string(33, 'n')),
       FAV_IMPORT_LONG_NAME},
      {"an empty file", "", FAV_IMPORT_EMPTY},
  };
  // Cut two characters into the first line of each section.
  for (size_t at = good.find("\r\n["); at != std::string::npos && at < binary; at = good.find("\r\n[", at + 1)) {
    // The search starts at the bracket and finds the end of the section's heading; 4 more passes
    // the line break and two characters. "[16]" followed by "Data=3" is thus cut after "Da", and
    // [Binary] two bytes into its block.
    const size_t cut = good.find("\r\n", at + 2) + 4;
    cases.push_back({"cut at byte " + std::to_string(cut), good.substr(0, cut), -1});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(kHostile, c.bytes);
    std::vector<BYTE> settings(kSettingsRecordSize);
    WCHAR name[FAV_FILE_NAME_CHARS] = {};
    WCHAR comment[FAV_FILE_COMMENT_CHARS] = {};
    DWORD number = 0;
    int error = 0;
    // Starting at 1 rather than 0 shows that the import clears both fields when it has no setting
    // to name.
    FavImportRefusal refusal{1, 1};
    EXPECT_EQ(fav_ImportFavorite(&scope, kHostile, settings.data(), name, comment, &number, &error, &refusal), 0);
    if (c.error >= 0) {
      EXPECT_EQ(error, c.error);
      if (c.error == FAV_IMPORT_BAD_SETTING) {
        EXPECT_NE(refusal.settingId, 0) << "a refused value names its setting";
      } else {
        EXPECT_EQ(refusal.key, c.refusal.key);
        EXPECT_EQ(refusal.settingId, c.refusal.settingId);
      }
    }
    EXPECT_NE(error, FAV_IMPORT_OK);
    // 4 is the number a successful import would take, so nothing may be left under it.
    EXPECT_FALSE(KeyExists(4));
    EXPECT_EQ(Index(), (std::vector<WORD>{1, 2, 3}));
  }
  // A name of the full 32 characters a favourite may have comes in whole.
  WriteBytes(kHostile, Replace(good, "Sel Name=Trip", "Sel Name=" + std::string(32, 'n')));
  std::vector<BYTE> settings(kSettingsRecordSize);
  WCHAR name[FAV_FILE_NAME_CHARS] = {};
  WCHAR comment[FAV_FILE_COMMENT_CHARS] = {};
  DWORD number = 0;
  // This import succeeds and creates favourite 4, so it has to come after the loop, which checks
  // that key 4 does not exist.
  ASSERT_EQ(fav_ImportFavorite(&scope, kHostile, settings.data(), name, comment, &number, nullptr), 1);
  EXPECT_EQ(std::u16string(name), std::u16string(32, u'n'));
}

TEST_F(FavoritesFile, AMarkerInsideTheCommentDoesNotMoveTheBlock)
{
  StoreTrip();
  const FavoriteFileScope scope = Scope();
  ASSERT_EQ(fav_ExportFavorite(&scope, 3, trip_.data(), u"Trip", u"see [Binary]\r\nend", kFile), 1);
  // Makes sure the trap is there: the comment's first line ends in the marker's exact bytes, ahead
  // of [BinarySize]. A search for the first match would take the block from the middle of the
  // comment.
  ASSERT_LT(FileBytes(kFile).find("[Binary]\r\n"), FileBytes(kFile).find("[BinarySize]"));
  std::vector<BYTE> settings(kSettingsRecordSize);
  WCHAR name[FAV_FILE_NAME_CHARS] = {};
  WCHAR comment[FAV_FILE_COMMENT_CHARS] = {};
  DWORD number = 0;
  ASSERT_EQ(fav_ImportFavorite(&scope, kFile, settings.data(), name, comment, &number, nullptr), 1);
  EXPECT_EQ(std::u16string(comment), u"see [Binary]\r\nend");
  BYTE* block = nullptr;
  DWORD size = 0;
  ASSERT_EQ(fav_ReadFavorite(Printer(), context_, nullptr, nullptr, number, nullptr, nullptr, nullptr, nullptr,
                             &block, &size, capacity_),
            1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), size), kBlock);
  GlobalFree(block);
}

TEST_F(FavoritesFile, TheDefaultFolderIsMadeWithEveryParent)
{
  util_CreateDirectoryPath(u"C:\\fav\\export\\mine");
  util_CreateDirectoryPath(u"C:\\fav\\export\\mine");  // existing folders are no failure
  const DWORD attributes = GetFileAttributesW(u"C:\\fav\\export\\mine");
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so the check below would
  // pass for a missing folder without this one.
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(FavoritesFileText, RemoveCharsWalksTheCodePage)
{
  struct Case {
    const char16_t* text;
    const char16_t* remove;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"a/b\\c:d", u"/\\:", u"abcd"},
      {u"::x::", u":", u"x"},
      {u"plain", u"?", u"plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expected, c.expected + std::char_traits<char16_t>::length(c.expected)));
    // The text is edited in place. The zeroed buffer supplies the terminator, which the copy below
    // leaves out.
    WCHAR text[32] = {};
    std::char_traits<char16_t>::copy(text, c.text, std::char_traits<char16_t>::length(c.text));
    ASSERT_EQ(uiu_RemoveChars(text, c.remove), 1);
    EXPECT_EQ(std::u16string(text), c.expected);
  }
  WCHAR foreign[] = u"\u20ac/";  // the euro sign: none in 932
  // The text holds a removable "/", yet it stays complete: a character that cannot be converted
  // fails the whole call and not just its own position.
  EXPECT_EQ(uiu_RemoveChars(foreign, u"/"), 0) << "no exact form in the code page";
  EXPECT_EQ(std::u16string(foreign), u"\u20ac/");
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
}  // namespace uitest
