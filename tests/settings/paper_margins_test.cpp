// Paper margins: orientation orders, the printer-wide list, per-user values with their machine-wide seed, and the
// choice between them.
#include "settings/paper_margins.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "settings/model_db.h"
#include "settings/printer_data_chunks.h"
#include "settings/user_store.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using Quad = std::array<LONG, 4>;
constexpr char16_t kPrinter[] = u"Margins";
// Ends with its separator, so MARGIN_SUBKEY is appended to it directly. The seed key built from it
// lies under HKEY_LOCAL_MACHINE, while the user's values lie under HKEY_CURRENT_USER.
constexpr char16_t kSeedRoot[] = u"Software\\Mirel\\Seed\\";

// The third argument is the stored order and the fourth the caller's order in both directions; the
// direction alone decides which of the two buffers is written.
TEST(MarginOrder, ConvertsBothWaysPerOrientation)
{
  struct Case {
    const char* name;
    int orientation;
    Quad caller;
    Quad stored;
  };
  // Both reorderings undo themselves: swapping 30 and 40 twice, or the two pairs twice, gives 10,
  // 20, 30, 40 again. Four different values are needed, because equal ones would hide a wrong
  // swap.
  const Case cases[] = {
      {"portrait swaps the last two", MARGIN_PORTRAIT, {10, 20, 30, 40}, {10, 20, 40, 30}},
      {"landscape swaps the pairs", MARGIN_LANDSCAPE, {10, 20, 30, 40}, {30, 40, 10, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quad caller = c.caller;
    Quad stored{};
    ASSERT_EQ(store_ConvertMarginOrder(MARGIN_TO_STORED, c.orientation, stored.data(), caller.data()), MARGIN_OK);
    EXPECT_EQ(stored, c.stored);
    // Starts at zeros, so the comparison below can hold only if the reverse conversion really
    // wrote all four margins.
    Quad back{};
    ASSERT_EQ(store_ConvertMarginOrder(MARGIN_FROM_STORED, c.orientation, stored.data(), back.data()), MARGIN_OK);
    EXPECT_EQ(back, c.caller);
  }
  Quad a{1, 2, 3, 4};
  Quad b{5, 6, 7, 8};
  // An unknown direction, and orientations just below and just above the two valid ones, are
  // refused. For MARGIN_TO_STORED the destination is a, so its unchanged values show that a
  // refused call writes nothing there.
  EXPECT_EQ(store_ConvertMarginOrder(3, MARGIN_PORTRAIT, a.data(), b.data()), MARGIN_ERR_BAD);
  EXPECT_EQ(store_ConvertMarginOrder(MARGIN_TO_STORED, 0, a.data(), b.data()), MARGIN_ERR_BAD);
  EXPECT_EQ(store_ConvertMarginOrder(MARGIN_TO_STORED, 3, a.data(), b.data()), MARGIN_ERR_BAD);
  EXPECT_EQ(a, (Quad{1, 2, 3, 4}));
  Quad d{};
  // The defaults are 46 on all four sides, so the orientation cannot show in the result, yet it is
  // still checked and 7 is refused.
  EXPECT_EQ(store_GetDefaultMarginsOriented(d.data(), MARGIN_LANDSCAPE), MARGIN_OK);
  EXPECT_EQ(d, (Quad{46, 46, 46, 46}));
  EXPECT_EQ(store_GetDefaultMarginsOriented(d.data(), 7), MARGIN_ERR_BAD);
}

class PaperMarginsTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // A failed ASSERT here ends SetUp and gtest skips the test body, but TearDown still runs; that
    // is why TearDown tests context_ for null.
    for (const char* f : {"MIRELSMP.DDD", "MIRELSMP.DDL", "MIRELSMP.XRS"}) ASSERT_TRUE(folder_.CopyFromBuild(f)) << f;
    printer_ = folder_.Install(kPrinter, u"MIRELSMP.DDD");
    ASSERT_NE(printer_, nullptr);
    context_ = mdb_OpenDriverContext(printer_);
    ASSERT_NE(context_, nullptr);
  }
  void TearDown() override
  {
    if (context_ != nullptr) (void)mdb_CloseDriverContext(context_);
  }
  std::u16string UserKeyPath()
  {
    WCHAR path[STORE_KEY_PATH_CHARS] = {};
    // EXPECT and not ASSERT, because ASSERT expands to a plain return and does not compile in a
    // function that returns a string.
    EXPECT_EQ(store_GetUserSubkeyPath(printer_, context_, MARGIN_SUBKEY, path, STORE_KEY_PATH_CHARS), 1);
    return path;
  }
  // Every value name of a key of HKEY_CURRENT_USER.
  static std::vector<std::u16string> ValueNames(const std::u16string& path)
  {
    std::vector<std::u16string> names;
    HKEY key = nullptr;
    // A key that cannot be opened gives the same empty vector as a key without values, so callers
    // cannot tell the two apart from the result.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
      WCHAR name[256];
      // RegEnumValueW takes the buffer size here and replaces it with the name's length, so it has
      // to be set again on each pass. The names expected are decimal paper ids of at most five
      // digits, far below 256.
      DWORD chars = 256;
      if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name);
    }
    RegCloseKey(key);
    return names;
  }

  // TearDown runs before the members are destroyed, so the context is closed while the folder it
  // was opened from still exists.
  ctxtest::DriverFolder folder_;
  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
};

TEST_F(PaperMarginsTest, PrinterWideListRoundTrips)
{
  PaperMarginList* list = store_LoadPaperMargins(printer_);
  ASSERT_NE(list, nullptr) << "no stored value gives an empty list";
  EXPECT_EQ(list->count, 0u);
  // An empty list is refused by the save rather than stored as an empty value; the size query
  // below then finds no data.
  EXPECT_EQ(store_SavePaperMargins(printer_, list), MARGIN_ERR_BAD);
  DWORD size = 0;
  EXPECT_EQ(store_GetChunkedData(printer_, STORE_KIND_PAPER_MARGINS, nullptr, &size), 0) << "nothing written";

  // Paper ids above 0x7FFF are ordinary codes.
  const Quad a{10, 20, 30, 40};
  const Quad b{1, 2, 3, 4};
  // Entries are changed in memory only; the printer's data stays as it was until
  // store_SavePaperMargins is called.
  ASSERT_EQ(store_SetPaperMarginEntry(printer_, 9, a.data(), list, MARGIN_PORTRAIT), MARGIN_OK);
  ASSERT_EQ(store_SetPaperMarginEntry(printer_, 40000, b.data(), list, MARGIN_LANDSCAPE), MARGIN_OK);
  ASSERT_EQ(store_SetPaperMarginEntry(printer_, 9, b.data(), list, MARGIN_PORTRAIT), MARGIN_OK) << "replaced";
  EXPECT_EQ(store_SetPaperMarginEntry(printer_, 9, b.data(), list, 5), MARGIN_ERR_BAD);
  EXPECT_EQ(list->count, 2u);
  // Three successful calls leave two entries because the second one for paper 9 replaces the
  // first. An entry takes 2 + 2 + 4 * 4 = 20 bytes, so two take 40.
  EXPECT_EQ(list->bytes, 40u);
  ASSERT_EQ(store_SavePaperMargins(printer_, list), MARGIN_OK);
  EXPECT_EQ(store_FreePaperMargins(list), MARGIN_OK);
  EXPECT_EQ(store_FreePaperMargins(nullptr), MARGIN_ERR_NOT_FOUND);

  // Stored bytes: u16 id, zero padding, four margins in stored order.
  std::vector<BYTE> raw(40);
  // Passed in as the capacity of raw, so it must match the vector's size.
  size = 40;
  ASSERT_EQ(store_GetChunkedData(printer_, STORE_KIND_PAPER_MARGINS, raw.data(), &size), 1);
  PaperMarginEntry second;
  // Byte 20 is where the second entry starts: paper 9 kept its first place when it was replaced,
  // and 40000 follows it. Copying into an entry avoids reading the bytes through a pointer of
  // another type.
  std::memcpy(&second, raw.data() + 20, 20);
  EXPECT_EQ(second.paperId, 40000);
  EXPECT_EQ(second.padding, 0);
  // Landscape swaps the pairs, so the caller's 1, 2, 3, 4 is stored as 3, 4, 1, 2.
  EXPECT_EQ((Quad{second.margins[0], second.margins[1], second.margins[2], second.margins[3]}), (Quad{3, 4, 1, 2}));

  list = store_LoadPaperMargins(printer_);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 2u);
  Quad out{};
  // Paper 9 must give b, the replacement, and not the a that was set first.
  ASSERT_EQ(store_GetListMarginsOriented(printer_, 9, out.data(), list, MARGIN_PORTRAIT), MARGIN_OK);
  EXPECT_EQ(out, b);
  ASSERT_EQ(store_GetListMarginsOriented(printer_, 40000, out.data(), list, MARGIN_LANDSCAPE), MARGIN_OK);
  EXPECT_EQ(out, b);
  EXPECT_EQ(store_GetListMarginsOriented(printer_, 1, out.data(), list, MARGIN_PORTRAIT), MARGIN_ERR_NOT_FOUND);
  (void)store_FreePaperMargins(list);

  // A stored size short of a whole entry keeps only the whole ones.
  raw.resize(30);
  // 30 bytes hold one entry of 20, that of paper 9, and the first 10 bytes of the next, which are
  // dropped.
  ASSERT_EQ(store_PutChunkedData(printer_, raw.data(), 30, STORE_KIND_PAPER_MARGINS), 1);
  list = store_LoadPaperMargins(printer_);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 1u);
  (void)store_FreePaperMargins(list);

  // With 0 the reset clears the printer-wide list; the user's key is reset with 1, as a later test
  // does.
  ASSERT_EQ(store_ResetPaperMargins(printer_, context_, 0, kSeedRoot), MARGIN_OK);
  list = store_LoadPaperMargins(printer_);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 0u);
  (void)store_FreePaperMargins(list);
}

// The sample model's registry roots end with their separator: the printer id follows the per-user root
// directly, and no key path holds an empty key name.
TEST_F(PaperMarginsTest, SampleRootsGiveWellFormedKeyPaths)
{
  for (WORD which : {0, 1}) {
    SCOPED_TRACE(which);
    WCHAR* root = nullptr;
    ASSERT_EQ(mdb_GetUserRegistryPath(context_->model, which, &root), MDB_OK);
    const std::u16string text(root);
    // The block belongs to the caller and is released here, after its text has been copied; text
    // is used from here on.
    mdb_FreeBlock(root);
    // Must come before back(), which is undefined on an empty string.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), u'\\');
  }
  const std::u16string path = UserKeyPath();
  const std::u16string root = u"Software\\Mirel\\Printers\\C4520\\";
  // Root, hexadecimal printer id, one separator and the subkey make up the whole length. It is
  // asserted first because substr throws when its start lies past the end of the string.
  ASSERT_EQ(path.size(), root.size() + STORE_ID_HEX_CHARS + 1 + std::u16string(MARGIN_SUBKEY).size());
  EXPECT_EQ(path.substr(0, root.size()), root);
  EXPECT_EQ(path.substr(root.size() + STORE_ID_HEX_CHARS), u"\\" + std::u16string(MARGIN_SUBKEY));
  EXPECT_EQ(path.find(u"\\\\"), std::u16string::npos);
}

TEST_F(PaperMarginsTest, UserKeyIsSeededOnceAndResetEmpty)
{
  // The machine-wide seed: one paper's value and a subkey.
  HKEY seed = nullptr;
  const std::u16string seedPath = std::u16string(kSeedRoot) + MARGIN_SUBKEY;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, seedPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &seed, nullptr),
            ERROR_SUCCESS);
  const UserMarginValue seeded{1, {11, 12, 13, 14}};
  // The value is named by the paper id in decimal and takes 4 + 4 * 4 = 20 bytes. Its margins are
  // written as they are, so they count as stored order.
  ASSERT_EQ(RegSetValueExW(seed, u"1", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&seeded), 20), ERROR_SUCCESS);
  HKEY sub = nullptr;
  ASSERT_EQ(RegCreateKeyExW(seed, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
  RegCloseKey(sub);
  RegCloseKey(seed);

  Quad out{};
  // The user has written nothing yet, so the result comes from the seed. Stored 11, 12, 13, 14
  // turns into 11, 12, 14, 13 because portrait swaps the last two.
  ASSERT_EQ(store_ReadUserMarginsOriented(printer_, context_, 1, out.data(), kSeedRoot, MARGIN_PORTRAIT), MARGIN_OK);
  EXPECT_EQ(out, (Quad{11, 12, 14, 13}));
  HKEY key = nullptr;
  WCHAR* path = nullptr;
  // Hands back an open key and an allocated path; the caller closes the first with RegCloseKey and
  // frees the second with GlobalFree.
  ASSERT_EQ(store_OpenUserMarginKey(printer_, context_, kSeedRoot, &key, &path), MARGIN_OK);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::u16string(path), UserKeyPath());
  HKEY copied = nullptr;
  EXPECT_EQ(RegOpenKeyExW(key, u"Sub", 0, KEY_READ, &copied), ERROR_SUCCESS) << "subkeys come with the seed";
  if (copied != nullptr) RegCloseKey(copied);
  RegCloseKey(key);
  GlobalFree(path);

  // Written values: u32 id and stored order, named by the id in decimal; read back in the caller's order.
  const Quad caller{10, 20, 30, 40};
  // 65535 is the largest id a WORD holds; read as a signed 16-bit number it would be -1 and the
  // value name would differ.
  ASSERT_EQ(store_WriteUserPaperMargin(printer_, context_, 65535, caller.data(), kSeedRoot, MARGIN_LANDSCAPE), MARGIN_OK);
  EXPECT_EQ(store_WriteUserPaperMargin(printer_, context_, 9, caller.data(), kSeedRoot, 0), MARGIN_ERR_BAD);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, UserKeyPath().c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  UserMarginValue raw{};
  DWORD type = 0, bytes = sizeof raw;
  ASSERT_EQ(RegQueryValueExW(key, u"65535", nullptr, &type, reinterpret_cast<BYTE*>(&raw), &bytes), ERROR_SUCCESS);
  EXPECT_EQ(raw.paperId, 65535u);
  EXPECT_EQ((Quad{raw.margins[0], raw.margins[1], raw.margins[2], raw.margins[3]}), (Quad{30, 40, 10, 20}));
  ASSERT_EQ(store_ReadUserMarginsOriented(printer_, context_, 65535, out.data(), kSeedRoot, MARGIN_LANDSCAPE), MARGIN_OK);
  EXPECT_EQ(out, caller);

  // Values of another size or type are not margins.
  ASSERT_EQ(RegSetValueExW(key, u"7", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&raw), 16), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"8", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"0123456789"), 20), ERROR_SUCCESS);
  RegCloseKey(key);
  for (WORD id : {7, 8, 2}) EXPECT_EQ(store_ReadUserPaperMargin(printer_, context_, kSeedRoot, id, out.data()), MARGIN_ERR_READ) << id;

  // A reset empties the user's key for good: the seed is not copied again.
  ASSERT_EQ(store_ResetPaperMargins(printer_, context_, 1, kSeedRoot), MARGIN_OK);
  EXPECT_TRUE(ValueNames(UserKeyPath()).empty());
  // The seed still holds paper 1, so a read that copied it again would succeed here. The names are
  // listed once more afterwards because such a read could also have refilled the key.
  EXPECT_EQ(store_ReadUserPaperMargin(printer_, context_, kSeedRoot, 1, out.data()), MARGIN_ERR_READ);
  EXPECT_TRUE(ValueNames(UserKeyPath()).empty());
}

TEST_F(PaperMarginsTest, MarginsToUseComeFromUserListOrDefaults)
{
  // The list is never saved in this test: store_GetPaperMargins works on the list it is given, not
  // on the printer's stored data.
  PaperMarginList* list = store_LoadPaperMargins(printer_);
  ASSERT_NE(list, nullptr);
  const Quad inList{1, 2, 3, 4};
  const Quad forUser{5, 6, 7, 8};
  // Paper 9 ends up in both the list and the user's key, paper 1 in the list alone, and 262 in
  // neither, so the result shows which source was used.
  ASSERT_EQ(store_SetPaperMarginEntry(printer_, 9, inList.data(), list, MARGIN_PORTRAIT), MARGIN_OK);
  ASSERT_EQ(store_SetPaperMarginEntry(printer_, 1, inList.data(), list, MARGIN_PORTRAIT), MARGIN_OK);
  ASSERT_EQ(store_WriteUserPaperMargin(printer_, context_, 9, forUser.data(), kSeedRoot, MARGIN_PORTRAIT), MARGIN_OK);
  struct Case {
    const char* name;
    WORD paper;
    int userFirst;
    int orientation;
    int expected;
    Quad margins;
  };
  // For the landscape row, 1, 2, 3, 4 set in portrait is stored as 1, 2, 4, 3; reading that back
  // in landscape swaps the pairs and gives 4, 3, 1, 2.
  const Case cases[] = {
      {"the user's value first", 9, 1, MARGIN_PORTRAIT, MARGIN_OK, forUser},
      {"the list when the user's is not asked", 9, 0, MARGIN_PORTRAIT, MARGIN_OK, inList},
      {"the list when the user has none", 1, 1, MARGIN_PORTRAIT, MARGIN_OK, inList},
      {"the list turned for landscape", 1, 0, MARGIN_LANDSCAPE, MARGIN_OK, {4, 3, 1, 2}},
      {"defaults for a paper in neither", 262, 1, MARGIN_LANDSCAPE, MARGIN_OK, {46, 46, 46, 46}},
      {"bad orientation", 9, 1, 3, MARGIN_ERR_BAD, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Zeroed for each case, so the bad orientation row also shows that the margins are left
    // untouched on an error.
    Quad out{};
    ASSERT_EQ(store_GetPaperMargins(printer_, context_, c.paper, out.data(), kSeedRoot, list, c.userFirst, c.orientation),
              c.expected);
    EXPECT_EQ(out, c.margins);
  }
  Quad out{};
  // The user's value for paper 9 exists but is not asked for, and a null list is accepted, so the
  // defaults are returned with MARGIN_OK and not an error.
  EXPECT_EQ(store_GetPaperMargins(printer_, context_, 9, out.data(), kSeedRoot, nullptr, 0, MARGIN_PORTRAIT), MARGIN_OK);
  EXPECT_EQ(out, (Quad{46, 46, 46, 46})) << "no list, user value not asked";
  (void)store_FreePaperMargins(list);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
