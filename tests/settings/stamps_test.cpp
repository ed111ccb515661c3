// Stamps: built-in records from the resource strings, seeding of the user's key, the 32-stamp limit, lookups,
// deletion and comparison, and values of the key that are no stamps.
#include "settings/stamps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/paper_margins.h"
#include "settings/user_store.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// Drives the stamp store through a sample driver installed in a temporary folder, against the user
// and machine parts of the registry. The first access to the user's key seeds it, with the six
// built-ins or with the machine-wide copy if there is one, so a test that wants a machine copy
// writes it before it counts or looks up anything. UserStamp makes records the store accepts, and
// PutRaw goes round the store to plant values it would refuse. Counts in the tests are therefore
// measured from the seeded key, not from an empty one.
constexpr char16_t kPrinter[] = u"Stamper";
constexpr char16_t kMachineStamps[] = u"Software\\Mirel\\C4520\\Stamps";  // header item 30 + "Stamps"

// The record starts zeroed, and that supplies the terminators of name and text. Lengths are
// doubled because a character takes two bytes. The text is copied at its full length, so a caller
// must pass one that fits the field with its terminator.
StampRecord UserStamp(const std::u16string& name, const std::u16string& text = u"Draft")
{
  StampRecord r{};
  std::memcpy(r.name, name.c_str(), std::min<size_t>(name.size(), STAMP_NAME_CHARS + 1) * 2);
  std::memcpy(r.text, text.c_str(), text.size() * 2);
  r.layoutA = 255;
  r.layoutE = 514;
  // ASSERT cannot be used here, since it returns without a value and this function returns the
  // record.
  EXPECT_EQ(store_BuildStampFont(&r.font, STAMP_NEW_FONT_PART), STAMP_OK);
  return r;
}

// Every test gets a freshly installed printer and an open context. The context is closed in
// TearDown, which runs before the member folder_ is destroyed, so the driver files are still there
// while it closes.
class StampsTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    for (const char* f : {"MIRELSMP.DDD", "MIRELSMP.DDL", "MIRELSMP.XRS", "mirelres.xrs"})
      ASSERT_TRUE(folder_.CopyFromBuild(f)) << f;
    // Install names one of the files copied above, and the context is opened from the printer it
    // returns, so these steps cannot change places.
    printer_ = folder_.Install(kPrinter, u"MIRELSMP.DDD");
    ASSERT_NE(printer_, nullptr);
    context_ = mdb_OpenDriverContext(printer_);
    ASSERT_NE(context_, nullptr);
  }
  void TearDown() override
  {
    // GoogleTest runs TearDown even when an assertion stopped SetUp, so the context may never have
    // been opened.
    if (context_ != nullptr) (void)mdb_CloseDriverContext(context_);
  }
  // The buffer is zeroed first, so after a failed lookup the caller gets an empty path and a
  // reported failure instead of stray characters.
  std::u16string Path(const WCHAR* subkey)
  {
    WCHAR path[STORE_KEY_PATH_CHARS] = {};
    EXPECT_EQ(store_GetUserSubkeyPath(printer_, context_, subkey, path, STORE_KEY_PATH_CHARS), 1);
    return path;
  }
  // Writes a raw value into the user's "Stamps" key (made by the first access).
  void PutRaw(const std::u16string& name, DWORD type, const void* data, DWORD bytes)
  {
    HKEY key = nullptr;
    // Opening through the store seeds the key as well, so the raw values are added to the six
    // built-ins. A failed assertion leaves only this helper, and the calling test goes on.
    ASSERT_EQ(store_OpenUserStamps(&key, printer_, context_), STAMP_OK);
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Counts the values the store accepts as stamps, not all values in the key. As an access like
  // any other, it also seeds the key when it comes first.
  DWORD Count()
  {
    DWORD n = 0;
    EXPECT_EQ(store_CountStamps(printer_, &n, context_), STAMP_OK);
    return n;
  }

  ctxtest::DriverFolder folder_;
  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
};

// The building functions take neither printer nor context: their strings come from the resource
// file in the driver folder, which SetUp has copied there.
TEST_F(StampsTest, BuiltinRecordsComeFromTheResourceStrings)
{
  StampRecord r{};
  ASSERT_EQ(store_BuildBuiltinStamp(&r, 1), STAMP_OK);
  EXPECT_EQ(std::u16string(r.name), u"社外秘");
  EXPECT_EQ(std::u16string(r.text), u"社外秘");
  EXPECT_EQ(r.layoutA, 13311);
  EXPECT_EQ(r.layoutB, 1);
  EXPECT_EQ(r.layoutC, 1);
  EXPECT_EQ(r.layoutD, 2);
  EXPECT_EQ(r.layoutE, 514);
  EXPECT_EQ(r.font.lfHeight, 60);
  // LOGFONTW gives angles in tenths of a degree, so 450 runs the text at 45 degrees; orientation
  // carries the same angle.
  EXPECT_EQ(r.font.lfEscapement, 450);
  EXPECT_EQ(r.font.lfOrientation, 450);
  // 128 is SHIFTJIS_CHARSET, in keeping with the Japanese face name below.
  EXPECT_EQ(r.font.lfCharSet, 128);
  EXPECT_EQ(r.font.lfQuality, 2);
  EXPECT_EQ(std::u16string(r.font.lfFaceName), u"ＭＳ ゴシック");
  ASSERT_EQ(store_BuildBuiltinStamp(&r, STAMP_DEFAULT_ROW), STAMP_OK);
  EXPECT_EQ(std::u16string(r.name), u"既定");
  EXPECT_EQ(r.font.lfWeight, 700);
  // The list further down has six names, and row 7 lies just past them.
  EXPECT_EQ(store_BuildBuiltinStamp(&r, 7), STAMP_NOT_FOUND);
  LOGFONTW font{};
  ASSERT_EQ(store_BuildStampFont(&font, STAMP_NEW_FONT_PART), STAMP_OK);
  EXPECT_EQ(font.lfWeight, 400);
  EXPECT_EQ(font.lfHeight, 96);
  EXPECT_EQ(std::u16string(font.lfFaceName), u"ＭＳ ゴシック");

  DWORD size = 0;
  // Without a buffer the call only reports the size needed, in bytes, which is why it is halved to
  // get characters.
  ASSERT_EQ(store_ListBuiltinStampNames(nullptr, nullptr, &size), STAMP_OK);
  std::vector<WCHAR> names(size / 2);
  DWORD count = 0;
  // Two bytes less is one character too few, enough for the whole list to be refused.
  DWORD small = size - 2;
  EXPECT_EQ(store_ListBuiltinStampNames(names.data(), &count, &small), STAMP_BUFFER_SMALL);
  ASSERT_EQ(store_ListBuiltinStampNames(names.data(), &count, &size), STAMP_OK);
  EXPECT_EQ(count, 6u);
  // Every name has its terminator and one more zero ends the list: 4 + 3 + 5 + 3 + 3 + 3 + 1 = 22
  // characters, or 44 bytes. The explicit length is needed because a string built from the literal
  // alone would stop at the first zero.
  EXPECT_EQ(std::u16string(names.data(), names.size()),
            std::u16string(u"社外秘\0重要\0複製禁止\0至急\0回覧\0控え\0\0", names.size()));
  EXPECT_EQ(store_IsBuiltinStampName(u"至急"), 1);
  // The beginning of a built-in name is not enough; the whole name has to match.
  EXPECT_EQ(store_IsBuiltinStampName(u"至"), 0);
}

// Building still succeeds when no strings can be read, so the return code does not tell a caller
// about it. Every text becomes the same placeholder, and the font height comes out as 0.
TEST(StampsWithoutStrings, MissingStringsReadAsUndefined)
{
  ctxtest::DriverFolder folder;  // no resource file in the driver folder
  StampRecord r{};
  ASSERT_EQ(store_BuildBuiltinStamp(&r, 3), STAMP_OK);
  EXPECT_EQ(std::u16string(r.name), u"Undefined");
  EXPECT_EQ(std::u16string(r.text), u"Undefined");
  EXPECT_EQ(std::u16string(r.font.lfFaceName), u"Undefined");
  EXPECT_EQ(r.font.lfHeight, 0);
  EXPECT_EQ(r.layoutE, 769);
}

TEST_F(StampsTest, FirstAccessSeedsTheBuiltins)
{
  // This call does the seeding, so it has to come before the version value is looked for.
  EXPECT_EQ(Count(), 6u);
  HKEY others = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Path(STAMP_OTHERS_SUBKEY).c_str(), 0, KEY_READ, &others), ERROR_SUCCESS);
  WCHAR version[8] = {};
  DWORD type = 0, bytes = sizeof version;
  ASSERT_EQ(RegQueryValueExW(others, STAMP_VERSION_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(version), &bytes),
            ERROR_SUCCESS);
  RegCloseKey(others);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // Four characters and the terminator are 5 characters of two bytes each, hence 10.
  EXPECT_EQ(bytes, 10u) << "written with its terminator";
  EXPECT_EQ(std::u16string(version), u"0.01");
  StampRecord r{};
  // Chosen because its face differs from that of the first built-in, which shows that each seeded
  // stamp keeps its own font.
  ASSERT_EQ(store_GetStamp(printer_, u"回覧", &r, 0, context_), STAMP_OK);
  EXPECT_EQ(std::u16string(r.font.lfFaceName), u"ＭＳ 明朝");
}

// The machine key is written before anything touches the user's key. One stamp instead of seven
// shows that the copy takes the place of the built-ins and is not merged with them.
TEST_F(StampsTest, MachineWideCopyReplacesTheSeed)
{
  HKEY machine = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMachineStamps, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine, nullptr),
            ERROR_SUCCESS);
  const StampRecord company = UserStamp(u"Company");
  ASSERT_EQ(RegSetValueExW(machine, u"Company", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&company), 308),
            ERROR_SUCCESS);
  RegCloseKey(machine);
  EXPECT_EQ(Count(), 1u);
  EXPECT_EQ(store_StampExists(printer_, u"Company", context_), STAMP_OK);
  // A built-in name is still recognised as such although the user's key, seeded from the machine,
  // does not hold it.
  EXPECT_EQ(store_StampExists(printer_, u"社外秘", context_), STAMP_BUILTIN);
}

TEST_F(StampsTest, ThirtyTwoStampsAtMost)
{
  // Six stamps are seeded already, so the loop adds 26, named SA to SZ, and reaches 32.
  for (int i = 0; Count() < STAMP_MAX_USER_STAMPS; ++i) {
    const std::u16string name = u"S" + std::u16string(1, static_cast<char16_t>(u'A' + i));
    ASSERT_EQ(store_CanAddStamp(printer_, name.c_str(), context_), STAMP_OK);
    const StampRecord r = UserStamp(name);
    ASSERT_EQ(store_SaveStamp(printer_, &r, context_), STAMP_OK);
  }
  StampRecord extra = UserStamp(u"One too many");
  EXPECT_EQ(store_CanAddStamp(printer_, extra.name, context_), STAMP_FULL);
  EXPECT_EQ(store_SaveStamp(printer_, &extra, context_), STAMP_FULL);
  StampRecord replaced = UserStamp(u"SA", u"Replaced");
  // Although the key is full, a name already present is reported as used, not as lacking room, so
  // the caller can offer to replace it.
  EXPECT_EQ(store_CanAddStamp(printer_, u"SA", context_), STAMP_NAME_USED);
  EXPECT_EQ(store_CanAddStamp(printer_, u"重要", context_), STAMP_NAME_USED);
  ASSERT_EQ(store_SaveStamp(printer_, &replaced, context_), STAMP_OK) << "replacing needs no room";
  EXPECT_EQ(Count(), 32u);
  StampRecord back{};
  ASSERT_EQ(store_GetStamp(printer_, u"SA", &back, 0, context_), STAMP_OK);
  EXPECT_EQ(std::u16string(back.text), u"Replaced");

  // The list holds the 32 names; a small buffer gets the whole names that fit.
  DWORD size = 0;
  ASSERT_EQ(store_ListStampNames(printer_, nullptr, nullptr, &size, context_), STAMP_OK);
  // Filled with question marks so that a zero found later must have been written by the call.
  std::vector<WCHAR> buffer(size / 2, u'?');
  DWORD count = 0;
  DWORD capacity = 10 * 2;
  EXPECT_EQ(store_ListStampNames(printer_, buffer.data(), &count, &capacity, context_), STAMP_BUFFER_SMALL);
  // The capacity is an output too: after a refusal it holds the size needed for the complete list.
  EXPECT_EQ(capacity, size);
  ASSERT_GE(count, 1u);
  size_t pos = 0;
  // Steps over each name and its terminator, ending where the closing zero belongs. Three names of
  // two characters, for example, take 9 of the 10 characters and leave the tenth for that zero.
  for (DWORD i = 0; i < count; ++i) pos += std::char_traits<char16_t>::length(buffer.data() + pos) + 1;
  EXPECT_LT(pos, 10u);
  EXPECT_EQ(buffer[pos], 0) << "the names that fit, ended by an empty string inside the buffer";
  capacity = size;
  ASSERT_EQ(store_ListStampNames(printer_, buffer.data(), &count, &capacity, context_), STAMP_OK);
  EXPECT_EQ(count, 32u);
  // The last two characters are the terminator of the last name and the zero that ends the list.
  EXPECT_EQ(buffer[size / 2 - 1], 0);
  EXPECT_EQ(buffer[size / 2 - 2], 0);
}

TEST_F(StampsTest, LookupDeleteAndCompare)
{
  const StampRecord mine = UserStamp(u"Mine");
  ASSERT_EQ(store_SaveStamp(printer_, &mine, context_), STAMP_OK);
  struct Case {
    const char* name;
    const char16_t* stamp;
    int builtinOnly;
    int expected;
    const char16_t* expectedName;
  };
  // An unknown name is answered differently in the two modes: normally it is not found, but with
  // builtinOnly set the call succeeds and hands out the default stamp, even for a name the user
  // has stored.
  const Case cases[] = {
      {"null name gives the default stamp", nullptr, 0, STAMP_OK, u"既定"},
      {"user stamp", u"Mine", 0, STAMP_OK, u"Mine"},
      {"seeded built-in", u"重要", 0, STAMP_OK, u"重要"},
      {"unknown", u"Nobody", 0, STAMP_NOT_FOUND, nullptr},
      {"built-ins only, user name gives the default", u"Mine", 1, STAMP_OK, u"既定"},
      {"built-ins only, built-in", u"控え", 1, STAMP_OK, u"控え"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StampRecord r{};
    ASSERT_EQ(store_GetStamp(printer_, c.stamp, &r, c.builtinOnly, context_), c.expected);
    if (c.expectedName != nullptr) {
      EXPECT_EQ(std::u16string(r.name), c.expectedName);
    }
  }

  StampRecord same = mine;
  same.font.lfQuality = 5;  // quality is not compared
  // The stored stamp to compare with is found by the name inside the record passed in.
  EXPECT_EQ(store_CompareStamp(printer_, &same, context_), STAMP_OK);
  StampRecord other = mine;
  other.layoutF = 1;
  EXPECT_EQ(store_CompareStamp(printer_, &other, context_), STAMP_DIFFERENT);
  other = mine;
  other.font.lfFaceName[0] = u'X';
  EXPECT_EQ(store_CompareStamp(printer_, &other, context_), STAMP_DIFFERENT);
  const StampRecord absent = UserStamp(u"Absent");
  EXPECT_EQ(store_CompareStamp(printer_, &absent, context_), STAMP_NOT_STORED);

  EXPECT_EQ(store_DeleteStamp(printer_, u"重要", context_), STAMP_BUILTIN);
  // Six seeded stamps and "Mine" make seven, so the refused deletion has removed nothing.
  EXPECT_EQ(Count(), 7u);
  EXPECT_EQ(store_DeleteStamp(printer_, u"Mine", context_), STAMP_OK);
  EXPECT_EQ(store_DeleteStamp(printer_, u"Mine", context_), STAMP_NOT_FOUND);
  EXPECT_EQ(Count(), 6u);
}

// A stamp of the user's saved under a built-in's name (after the question of the new-stamp dialog) is the user's
// to delete, and deleting it brings back the stamp the key was seeded with: the built-in, or the machine-wide
// copy's stamp of that name. An untouched built-in stays undeletable.
TEST_F(StampsTest, TheUsersStampUnderABuiltinsNameGivesTheBuiltinBackWhenDeleted)
{
  struct Case {
    const char* name;
    const char16_t* stamp;
    bool machineCopy;  // the key seeded from a machine-wide copy that has its own stamp of the name
  };
  // The order matters: the machine key written for the second case is not removed, and the end of
  // the loop deletes only the user's key. Run the other way round, the built-in case would be
  // seeded from the machine copy.
  const Case cases[] = {{"seeded from the built-ins", u"社外秘", false}, {"seeded from the machine", u"至急", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StampRecord seeded{};
    if (c.machineCopy) {
      HKEY machine = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMachineStamps, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine,
                                nullptr),
                ERROR_SUCCESS);
      seeded = UserStamp(c.stamp, u"Company's own");
      ASSERT_EQ(RegSetValueExW(machine, c.stamp, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&seeded), 308),
                ERROR_SUCCESS);
      RegCloseKey(machine);
    } else {
      // Asks for built-ins only, so the record to compare with later is the built-in itself.
      ASSERT_EQ(store_GetStamp(printer_, c.stamp, &seeded, 1, context_), STAMP_OK);
    }
    // Seeds the key, so the machine copy must be in place by now. The count is 6 in the first case
    // and 1 in the second.
    const DWORD count = Count();
    // An untouched seeded stamp counts as built-in even when its content came from the
    // machine-wide copy.
    EXPECT_EQ(store_StampExists(printer_, c.stamp, context_), STAMP_BUILTIN);
    EXPECT_EQ(store_DeleteStamp(printer_, c.stamp, context_), STAMP_BUILTIN);
    EXPECT_EQ(store_CanAddStamp(printer_, c.stamp, context_), STAMP_NAME_USED);
    const StampRecord mine = UserStamp(c.stamp, u"Mine now");
    // CanAddStamp has just reported the name as used, yet saving goes through and replaces the
    // stamp. Asking the user first is left to the caller.
    ASSERT_EQ(store_SaveStamp(printer_, &mine, context_), STAMP_OK);
    EXPECT_EQ(store_StampExists(printer_, c.stamp, context_), STAMP_OK) << "the stamp is the user's";
    EXPECT_EQ(store_DeleteStamp(printer_, c.stamp, context_), STAMP_OK);
    StampRecord back{};
    ASSERT_EQ(store_GetStamp(printer_, c.stamp, &back, 0, context_), STAMP_OK);
    EXPECT_EQ(std::u16string(back.text), std::u16string(seeded.text));
    // Covers the layout and font as well, which the comparison of the texts alone would miss.
    EXPECT_EQ(store_CompareStamp(printer_, &seeded, context_), STAMP_OK);
    EXPECT_EQ(store_StampExists(printer_, c.stamp, context_), STAMP_BUILTIN);
    // The restored stamp is protected again, so a second deletion cannot take away what the first
    // one brought back.
    EXPECT_EQ(store_DeleteStamp(printer_, c.stamp, context_), STAMP_BUILTIN);
    EXPECT_EQ(Count(), count) << "nothing lost, nothing added";
    // The next case starts from a key seeded afresh.
    WCHAR path[STORE_KEY_PATH_CHARS] = {};
    ASSERT_EQ(store_GetUserSubkeyPath(printer_, context_, STAMP_SUBKEY, path, STORE_KEY_PATH_CHARS), 1);
    ASSERT_EQ(store_DeleteRegistryTree(HKEY_CURRENT_USER, path), 1);
  }
}

TEST_F(StampsTest, ValuesThatAreNoStampsArePassedOver)
{
  StampRecord unterminated = UserStamp(u"Long");
  // Overwrites every element including the last, so the name has no terminator anywhere in its
  // field.
  for (WCHAR& c : unterminated.name) c = u'N';
  StampRecord empty = UserStamp(u"");
  const StampRecord bare = UserStamp(u"Bare");
  PutRaw(u"Unterminated", REG_BINARY, &unterminated, 308);
  PutRaw(u"Empty", REG_BINARY, &empty, 308);
  // One byte short of the 308 of a stored stamp. The next value has the right size but the wrong
  // type, and the one after it is too long.
  PutRaw(u"Short", REG_BINARY, &bare, 307);
  PutRaw(u"Text", REG_SZ, &bare, 308);
  PutRaw(u"Long", REG_BINARY, std::vector<BYTE>(400, 0x41).data(), 400);
  EXPECT_EQ(Count(), 6u);
  // "Bare" stands only inside the two malformed records, whose values are called Short and Text,
  // so it must not be found through either of them.
  EXPECT_EQ(store_StampExists(printer_, u"Bare", context_), STAMP_NOT_FOUND);
  StampRecord r{};
  EXPECT_EQ(store_GetStamp(printer_, u"Bare", &r, 0, context_), STAMP_NOT_FOUND);

  // Records without a proper name are refused before anything is written.
  EXPECT_EQ(store_SaveStamp(printer_, &unterminated, context_), STAMP_NOT_FOUND);
  EXPECT_EQ(store_SaveStamp(printer_, &empty, context_), STAMP_NOT_FOUND);
  EXPECT_EQ(store_SaveStamp(printer_, nullptr, context_), STAMP_NOT_FOUND);
  EXPECT_EQ(Count(), 6u);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
