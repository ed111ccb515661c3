// Printer id, per-user key and values, purge of stale keys, and UserSettingInfo conversion, load and save, as an
// administrator and as a plain user.
#include "settings/user_store.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "settings/printer_data_chunks.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "tests/settings/printer_access_fixture.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

constexpr char16_t kPrinter[] = u"ABCD";
// Must end in a backslash, because the purge test appends the 32 digits of an id straight to it,
// as store_BuildUserKeyPath does with its root.
constexpr char16_t kRoot[] = u"Software\\Mirel\\Printers\\C4520\\";

// Runs its tests twice, once with administrator rights and once as a plain user. printer_ carries
// the rights of the run, while admin_ can write printer data in both, so a test that needs a
// stored id for the plain user too calls GiveId first. Admin() picks the expected answer where the
// two runs differ.
class UserStoreTest : public store_test::PrinterAccessTest {
 protected:
  UserStoreTest() : PrinterAccessTest(kPrinter) {}
  // Gives the printer an id through the administrator's handle.
  void GiveId()
  {
    BYTE id[16];
    ASSERT_EQ(store_MakePrinterId(admin_, id), 1);
    // An id that is already stored is kept and still answers 1, so calling GiveId on a printer
    // that has one changes nothing.
    ASSERT_EQ(store_WritePrinterId(admin_, id), 1);
  }
  // Rebuilds the path from the id stored on the printer, so an id must exist before the call. The
  // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
  std::u16string KeyPath(const char16_t* subkey = nullptr)
  {
    BYTE id[16];
    EXPECT_EQ(store_ReadPrinterId(admin_, id), 1);
    WCHAR path[STORE_KEY_PATH_CHARS];
    EXPECT_EQ(store_BuildUserKeyPath(kRoot, id, subkey, path, STORE_KEY_PATH_CHARS), 1);
    return path;
  }
};

// Ids made in the same second for printers whose names share their first half must differ: the digest of time
// and half the name alone is the same for them.
TEST(PrinterId, SameSecondAndSharedPrefixStillGiveDistinctIds)
{
  ctxtest::DriverFolder folder;
  HANDLE first = folder.Install(u"ABCD", u"X.DDD");
  HANDLE second = folder.Install(u"ABEF", u"X.DDD");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Pins the time for all three ids, so a difference between them cannot come from the clock. The
  // five low bytes all differ, which fixes their order in timeAndName below: 05 04 03 02 01, then
  // three zero bytes.
  plat_SetClock(0x0102030405LL, 0);
  BYTE a[16], b[16], again[16];
  ASSERT_EQ(store_MakePrinterId(first, a), 1);
  ASSERT_EQ(store_MakePrinterId(second, b), 1);
  ASSERT_EQ(store_MakePrinterId(first, again), 1);
  plat_ClearClock();
  EXPECT_NE(std::memcmp(a, b, 16), 0);
  // The same printer in the same second still gets a new id on a second call. An id therefore has
  // to be stored and read back; it cannot be computed again later.
  EXPECT_NE(std::memcmp(a, again, 16), 0);
  // Not the digest of time and half the name alone.
  const BYTE timeAndName[12] = {0x05, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0x41, 0x00, 0x42, 0x00};
  // Receives the MD5 of the twelve bytes above: the pinned time as eight little-endian bytes, then
  // "AB" in UTF-16, which is the half of "ABCD" that "ABEF" shares.
  BYTE plain[16];
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  DWORD size = sizeof plain;
  // CRYPT_VERIFYCONTEXT asks for a provider without a stored key container, which is all that
  // hashing needs.
  ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  ASSERT_TRUE(CryptCreateHash(provider, CALG_MD5, 0, 0, &hash));
  ASSERT_TRUE(CryptHashData(hash, timeAndName, sizeof timeAndName, 0));
  ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, plain, &size, 0));
  EXPECT_TRUE(CryptDestroyHash(hash));
  EXPECT_TRUE(CryptReleaseContext(provider, 0));
  EXPECT_NE(std::memcmp(a, plain, 16), 0);
  EXPECT_EQ(store_MakePrinterId(nullptr, a), 0);
}

// Threads that find the printer without an id all end up with the one id that is stored, never with one they
// made but did not get to keep.
TEST(PrinterId, EveryoneGetsTheStoredId)
{
  ctxtest::DriverFolder folder;
  HANDLE admin = folder.Install(u"Shared", u"X.DDD");
  ASSERT_NE(admin, nullptr);
  constexpr int kThreads = 6;
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    (void)DeletePrinterDataW(admin, u"PRNID");
    // One handle per thread, opened before the threads start, so the race is about the printer's
    // stored id and not about a shared handle.
    std::vector<HANDLE> handles(kThreads, nullptr);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    for (HANDLE& h : handles) ASSERT_TRUE(OpenPrinterW(u"Shared", &h, &all));
    std::vector<std::array<BYTE, 16>> ids(kThreads);
    // Starts at -1 so that a slot no thread has filled cannot pass for the expected answer 1.
    std::vector<int> results(kThreads, -1);
    // Start gate: each thread counts itself in and spins until all six have arrived. The calls
    // then begin close together, while the printer has no id yet, which is the moment the test
    // wants to hit.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // Captures t by value because the loop goes on changing it. The rest is shared by reference
      // without a lock: both vectors have their final size, and each thread writes just its own
      // element.
      threads.emplace_back([&, t] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        results[t] = store_EnsurePrinterId(handles[t], ids[t].data());
      });
    }
    // Joining comes before results and ids are read and before the handles are closed, as the
    // threads use all of them.
    for (std::thread& th : threads) th.join();
    BYTE stored[16];
    ASSERT_EQ(store_ReadPrinterId(admin, stored), 1);
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(results[t], 1);
      EXPECT_EQ(std::memcmp(ids[t].data(), stored, 16), 0) << "thread " << t;
    }
    for (HANDLE h : handles) ClosePrinter(h);
  }
}

// A path is the root, 32 hex digits and, if a subkey is given, a backslash and its name. It either
// fits the buffer with its terminator or the call answers 0 and leaves an empty string.
TEST(PrinterId, KeyPathFitsWholeOrFails)
{
  BYTE id[16];
  // Gives 0A, 1B, 2C and so on, so swapped digits or bytes would show. The last byte is 15 * 17 +
  // 10 = 265, cut to 09, which also checks that a leading zero is printed.
  for (int i = 0; i < 16; ++i) id[i] = static_cast<BYTE>(i * 17 + 10);
  WCHAR path[STORE_KEY_PATH_CHARS];
  ASSERT_EQ(store_BuildUserKeyPath(u"R\\", id, nullptr, path, STORE_KEY_PATH_CHARS), 1);
  EXPECT_EQ(std::u16string(path), u"R\\0A1B2C3D4E5F708192A3B4C5D6E7F809");
  struct Case {
    const char* name;
    size_t rootChars;
    const char16_t* subkey;
    int expected;
  };
  // The border lies at 259 characters: 227 + 32 = 259 is accepted, 228 + 32 = 260 is not. "Paper
  // Margin" adds 13 with its backslash, so 200 + 32 + 13 = 245 fits and 220 + 32 + 13 = 265 does
  // not.
  const Case cases[] = {
      {"root of 240 characters", 240, nullptr, 0},
      {"root of 227 fills 259", 227, nullptr, 1},
      {"root of 228 is one too many", 228, nullptr, 0},
      {"root of 200 with a subkey", 200, u"Paper Margin", 1},
      {"subkey that does not fit", 220, u"Paper Margin", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string root(c.rootChars, u'r');
    // A mark that is not zero, so the empty string expected after a failure must have been written
    // by this very call.
    path[0] = u'?';
    EXPECT_EQ(store_BuildUserKeyPath(root.c_str(), id, c.subkey, path, STORE_KEY_PATH_CHARS), c.expected);
    if (c.expected == 1) {
      EXPECT_EQ(std::u16string(path).substr(0, c.rootChars + 32), root + u"0A1B2C3D4E5F708192A3B4C5D6E7F809");
      if (c.subkey != nullptr) {
        EXPECT_EQ(std::u16string(path).substr(c.rootChars + 32), u"\\Paper Margin");
      }
    } else {
      EXPECT_EQ(path[0], 0);  // never a shorter path that other printers share
    }
  }
}

// store_WritePrinterId answers whether the printer has an id afterwards, not whether it wrote one.
// A plain user thus gets 0 while the id is absent and 1 once the administrator has stored it.
TEST_P(UserStoreTest, PrinterIdIsWrittenOnlyWhenAbsent)
{
  BYTE id[16];
  EXPECT_EQ(store_ReadPrinterId(printer_, id), 0);
  // Making an id needs no administrator rights and stores nothing: after the plain user's refused
  // write, the read below still finds none.
  ASSERT_EQ(store_MakePrinterId(printer_, id), 1);
  EXPECT_EQ(store_WritePrinterId(printer_, id), Admin() ? 1 : 0);
  BYTE back[16];
  EXPECT_EQ(store_ReadPrinterId(printer_, back), Admin() ? 1 : 0);
  if (!Admin()) GiveId();
  ASSERT_EQ(store_ReadPrinterId(printer_, back), 1);
  BYTE other[16] = {1};
  EXPECT_EQ(store_WritePrinterId(printer_, other), 1);  // present: kept
  BYTE again[16];
  ASSERT_EQ(store_ReadPrinterId(printer_, again), 1);
  EXPECT_EQ(std::memcmp(again, back, 16), 0);
  // A stored id of the wrong size is no id: an administrator replaces it.
  const BYTE shortId[8] = {};
  ASSERT_EQ(SetPrinterDataW(admin_, u"PRNID", REG_BINARY, shortId, 8), ERROR_SUCCESS);
  EXPECT_EQ(store_ReadPrinterId(printer_, again), 0);
  EXPECT_EQ(store_WritePrinterId(admin_, other), 1);
  ASSERT_EQ(store_ReadPrinterId(printer_, again), 1);
  EXPECT_EQ(std::memcmp(again, other, 16), 0);
}

TEST_P(UserStoreTest, PerUserValuesRoundTripWithinCapacity)
{
  const DWORD data[3] = {1, 2, 3};
  // Without an id a plain user cannot keep one, so nothing is written.
  EXPECT_EQ(store_WriteUserValue(printer_, context_, data, sizeof data, REG_BINARY, u"Stamps", u"V"), Admin() ? 1 : 0);
  if (!Admin()) {
    GiveId();
    // Once the id exists, the plain user's write succeeds too, because the values live under
    // HKEY_CURRENT_USER and just the id needs the administrator.
    ASSERT_EQ(store_WriteUserValue(printer_, context_, data, sizeof data, REG_BINARY, u"Stamps", u"V"), 1);
  }
  DWORD back[3] = {};
  DWORD size = 0;
  // Answers of the read: 0 for success, 1 when the value is missing or has another type, -1 when
  // the buffer is null or too small. Callers can treat 1 as "not stored".
  EXPECT_EQ(store_ReadUserValue(printer_, context_, back, sizeof back, REG_BINARY, u"Stamps", u"V", &size), 0);
  EXPECT_EQ(size, sizeof data);
  EXPECT_EQ(back[2], 3u);
  // Eight bytes for a value of twelve. The sevens show whether a refused read has touched the
  // buffer.
  DWORD small[2] = {7, 7};
  EXPECT_EQ(store_ReadUserValue(printer_, context_, small, sizeof small, REG_BINARY, u"Stamps", u"V"), -1);
  EXPECT_EQ(small[1], 7u);  // refused before anything was copied
  EXPECT_EQ(store_ReadUserValue(printer_, context_, back, sizeof back, REG_DWORD, u"Stamps", u"V"), 1);
  EXPECT_EQ(store_ReadUserValue(printer_, context_, back, sizeof back, REG_BINARY, u"Stamps", u"None"), 1);
  EXPECT_EQ(store_ReadUserValue(printer_, context_, nullptr, 4, REG_BINARY, u"Stamps", u"V"), -1);

  // The main key got the printer's attributes as its default value, once.
  HKEY key = nullptr;
  // The writes above named the subkey "Stamps", yet the main key must carry the stamp as well,
  // since the purge looks there.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD attributes = 0, type = 0, bytes = 4;
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&attributes), &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  // The purge removes keys stamped LOCAL and spares those of connections, so a key without this
  // bit would never be cleaned up.
  EXPECT_NE(attributes & PRINTER_ATTRIBUTE_LOCAL, 0u);
  RegCloseKey(key);
}

// ---- UserSettingInfo ----------------------------------------------------------------------------------------

std::vector<BYTE> OldRecord(WORD version, size_t bytes)
{
  std::vector<BYTE> r(bytes);
  // Fills with 0x40 to 0x71, never zero, so an old text has no terminator of its own. The pattern
  // repeats after 50 bytes; a block taken from a wrong offset shows unless the error is a multiple
  // of 50.
  for (size_t i = 2; i < bytes; ++i) r[i] = static_cast<BYTE>(0x40 + i % 50);
  // Sets the low byte of the version word. The high byte stays zero because the fill starts at
  // index 2, so versions up to 255 can be built.
  r[0] = static_cast<BYTE>(version);
  return r;
}

TEST(UserSettingInfoConversion, MovesBlocksOfOlderVersions)
{
  struct Move {
    WORD from, to, bytes;
  };
  struct Case {
    const char* name;
    WORD version;
    size_t bytes;
    int convert;
    std::vector<Move> moves;
    WORD expected5178;  // 0: moved as is
    int expected;
  };
  // Records of versions 1, 3 and 4 are refused when one byte shorter than 484, 978 and 984. The
  // flag turns the word at 640 into 7 for versions 1 and 2. Version 3 must ignore it: its 14-byte
  // move at 628 covers bytes 628 to 641 and has to arrive unchanged.
  const Case cases[] = {
      {"version 1", 1, 484, 0, {{164, 76, 48}, {214, 126, 8}, {226, 138, 256}, {224, 136, 2}, {72, 432, 64}, {138, 498, 24}}, 0, 1},
      {"version 1 flagged", 1, 484, 1, {{164, 76, 48}}, 7, 1},
      {"version 2", 2, 556, 0, {{74, 76, 48}, {430, 432, 64}, {496, 498, 24}}, 0, 1},
      {"version 2 flagged", 2, 556, 1, {{74, 76, 48}}, 7, 1},
      {"version 3", 3, 978, 1, {{432, 432, 64}, {524, 524, 32}, {624, 624, 1}, {628, 628, 14}, {808, 642, 48},
                                {858, 692, 32}, {642, 730, 64}, {708, 796, 32}, {742, 830, 64}, {894, 896, 48},
                                {944, 946, 32}, {892, 980, 1}}, 0, 1},
      {"version 1 cut short", 1, 483, 0, {}, 0, 0},
      {"version 3 cut short", 3, 977, 0, {}, 0, 0},
      {"version 4 cut short", 4, 983, 0, {}, 0, 0},
      {"version 5", 5, 984, 0, {}, 0, 0},
      {"version 0", 0, 984, 0, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BYTE> old = OldRecord(c.version, c.bytes);
    UserSettingInfo out;
    // Marks the output so that bytes the converter leaves alone can be recognised below.
    std::memset(&out, 0xEE, sizeof out);
    ASSERT_EQ(store_ConvertUserSettingInfo(old.data(), static_cast<DWORD>(old.size()), &out, c.convert), c.expected);
    if (c.expected == 0) continue;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&out);
    EXPECT_EQ(out.version, 4);
    for (const Move& m : c.moves)
      EXPECT_EQ(std::memcmp(bytes + m.to, old.data() + m.from, m.bytes), 0) << m.from << " -> " << m.to;
    if (c.expected5178 != 0) {
      EXPECT_EQ(bytes[640] | bytes[641] << 8, c.expected5178);
    }
    // Every text keeps its terminator, even where an old field filled it or an old number landed on it.
    for (WORD end : {126, 136, 396, 430, 498, 524, 558, 624, 692, 726, 796, 830, 896, 946, 980})
      EXPECT_EQ(bytes[end - 2] | bytes[end - 1], 0) << end;
    if (c.version < 3) {
      EXPECT_EQ(bytes[900], 0xEE) << "bytes no move names stay";
    }
  }
  // Version 4 is copied whole.
  std::vector<BYTE> v4 = OldRecord(4, 984);
  UserSettingInfo out{};
  ASSERT_EQ(store_ConvertUserSettingInfo(v4.data(), 984, &out, 1), 1);
  // Stops at offset 124, before the first terminator, which conversion is expected to set to zero
  // whatever the old record held there.
  EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(&out) + 2, v4.data() + 2, 122), 0);
  EXPECT_EQ(store_ConvertUserSettingInfo(v4.data(), 1, &out, 0), 0);
}

TEST_P(UserStoreTest, LoadPrefersUserCopyThenPrinterWideThenDefaults)
{
  UserSettingInfo defaults{};
  ASSERT_EQ(store_DefaultUserSettings(printer_, context_, &defaults), 1);
  UserSettingInfo loaded{};
  // With neither copy stored, the result equals the defaults byte for byte, flags included.
  ASSERT_EQ(store_LoadUserSettingInfo(printer_, context_, &loaded, USI_ALL_BLOCKS, 0), 1);
  EXPECT_EQ(loaded.flags, USI_ALL_BLOCKS);
  EXPECT_EQ(std::memcmp(&loaded, &defaults, sizeof loaded), 0);

  // A printer-wide copy (written by an administrator) serves block A without its secret fields.
  UserSettingInfo wide = defaults;
  std::memset(wide.blockA, 0x31, sizeof wide.blockA);
  // Block B is filled too, so that the check below can prove the loader does not take it from the
  // printer-wide copy.
  std::memset(wide.blockB, 0x32, sizeof wide.blockB);
  ASSERT_EQ(store_SaveUserSettingInfo(admin_, context_, &wide, USI_PRINTER_WIDE | USI_ALL_BLOCKS), 1);
  ASSERT_EQ(store_LoadUserSettingInfo(printer_, context_, &loaded, USI_ALL_BLOCKS, 0), 1);
  EXPECT_EQ(loaded.flags, USI_BLOCK_A);
  EXPECT_EQ(loaded.blockA[0], 0x31);                              // 5129
  // Block A begins at offset 76 of the record, so record offset 126 is index 50 and 396 is index
  // 320.
  EXPECT_EQ(loaded.blockA[126 - 76], defaults.blockA[126 - 76]);  // 5130 is secret
  EXPECT_EQ(loaded.blockA[396 - 76], defaults.blockA[396 - 76]);  // 5159 is secret
  EXPECT_EQ(std::memcmp(loaded.blockB, defaults.blockB, sizeof loaded.blockB), 0);
  // And the secrets never reached the stored copy.
  std::vector<BYTE> stored(984);
  DWORD size = 984;
  ASSERT_EQ(store_GetChunkedData(printer_, STORE_KIND_USER_SETTING_INFO, stored.data(), &size), 1);
  EXPECT_EQ(stored[126], 0);
  EXPECT_EQ(stored[76], 0x31);

  if (!Admin()) GiveId();
  // A per-user copy saved for block B only: A comes from the printer-wide copy, C from the defaults.
  UserSettingInfo mine = defaults;
  std::memset(mine.blockB, 0x42, sizeof mine.blockB);
  std::memset(mine.blockC, 0x43, sizeof mine.blockC);
  // The flags say which blocks of the record count. Block C is saved with 0x43, but without its
  // flag the loader ignores it and uses the defaults.
  mine.flags = USI_BLOCK_B;
  ASSERT_EQ(store_SaveUserSettingInfo(printer_, context_, &mine, USI_ALL_BLOCKS), 1);
  ASSERT_EQ(store_LoadUserSettingInfo(printer_, context_, &loaded, USI_ALL_BLOCKS, 0), 1);
  EXPECT_EQ(loaded.flags, USI_BLOCK_A | USI_BLOCK_B);
  EXPECT_EQ(loaded.blockA[0], 0x31);
  EXPECT_EQ(loaded.blockB[0], 0x42);
  EXPECT_EQ(std::memcmp(loaded.blockC, defaults.blockC, sizeof loaded.blockC), 0);

  // Saving block A only keeps the stored B and C and ORs the stored flags.
  UserSettingInfo onlyA = defaults;
  std::memset(onlyA.blockA, 0x51, 20);
  onlyA.flags = USI_BLOCK_A;
  // The mask limits what is replaced. Stored flags B and new flags A give A and B, so block B with
  // its 0x42 stays in force.
  ASSERT_EQ(store_SaveUserSettingInfo(printer_, context_, &onlyA, USI_BLOCK_A), 1);
  ASSERT_EQ(store_LoadUserSettingInfo(printer_, context_, &loaded, USI_ALL_BLOCKS, 0), 1);
  EXPECT_EQ(loaded.flags, USI_BLOCK_A | USI_BLOCK_B);
  EXPECT_EQ(loaded.blockA[0], 0x51);
  EXPECT_EQ(loaded.blockB[0], 0x42);
  EXPECT_EQ(store_HasUserSettingInfo(printer_, context_), 1);

  // A per-user copy that is too short counts as missing.
  const BYTE cut[100] = {4};
  // The first byte gives it the current version 4, so its length alone, 100 bytes where 984 are
  // needed, makes the loader pass over it.
  ASSERT_EQ(store_WriteUserValue(printer_, context_, cut, sizeof cut, REG_BINARY, nullptr, u"UserSettingInfo"), 1);
  ASSERT_EQ(store_LoadUserSettingInfo(printer_, context_, &loaded, USI_ALL_BLOCKS, 0), 1);
  EXPECT_EQ(loaded.flags, USI_BLOCK_A);
  // Deleting has to work on the short record as well, although loading treats it as missing.
  EXPECT_EQ(store_DeleteUserSettingInfo(printer_, context_), 1);
  EXPECT_EQ(store_HasUserSettingInfo(printer_, context_), 0);
}

// The two checks belong together: a sum of 22 over the whole range and a 1 for each of the 22
// listed ids leave no room for any other id in that range.
TEST(UserSettingIds, ExactlyTheBlockSettings)
{
  const WORD ids[] = {5129, 5130, 5146, 5147, 5148, 5150, 5159, 5161, 5165, 5167, 5169,
                      5171, 5173, 5174, 5175, 5176, 5178, 5180, 5182, 5183, 5184, 5185};
  int count = 0;
  for (WORD id = 5100; id < 5300; ++id) count += store_IsUserSettingId(id);
  EXPECT_EQ(count, 22);
  for (WORD id : ids) EXPECT_EQ(store_IsUserSettingId(id), 1) << id;
}

// ---- Purge ----------------------------------------------------------------------------------------------------

void CreateStamped(const std::u16string& path, DWORD attributes)
{
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, nullptr, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&attributes), 4), ERROR_SUCCESS);
  HKEY sub = nullptr;
  // Two nested levels, because RegDeleteKeyW refuses a key that still has subkeys; deleting such a
  // tree has to go depth first.
  EXPECT_EQ(RegCreateKeyExW(key, u"Stamps\\Others", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
  RegCloseKey(sub);
  RegCloseKey(key);
}

bool KeyExists(const std::u16string& path)
{
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST_P(UserStoreTest, PurgeRemovesOnlyStaleLocalKeys)
{
  GiveId();
  const std::u16string live = KeyPath();
  // An id that belongs to no installed printer, which is what makes a key stale.
  const std::u16string stale = std::u16string(kRoot) + u"00112233445566778899AABBCCDDEEFF";
  const std::u16string connection = std::u16string(kRoot) + u"FFEEDDCCBBAA99887766554433221100";
  CreateStamped(live, PRINTER_ATTRIBUTE_LOCAL);
  CreateStamped(stale, PRINTER_ATTRIBUTE_LOCAL);
  CreateStamped(connection, PRINTER_ATTRIBUTE_NETWORK);

  // A second local printer whose id cannot be read: its key cannot be told from a stale one, so nothing goes.
  HANDLE broken = folder_.Install(u"Broken", u"MIRELSMP.DDD");
  ASSERT_NE(broken, nullptr);
  // Puts the rights of this run back in force after the install, so the purge below runs with
  // them. The handle from the install must still be able to write printer data.
  plat_SetAdministrator(GetParam() ? TRUE : FALSE);
  const BYTE damaged[5] = {};
  ASSERT_EQ(SetPrinterDataW(broken, u"PRNID", REG_BINARY, damaged, 5), ERROR_SUCCESS);
  // A null printer asks for all stale keys, judged against the ids of the installed printers.
  EXPECT_EQ(store_PurgeUserKeys(nullptr, context_), 0);
  EXPECT_TRUE(KeyExists(stale));

  ASSERT_EQ(DeletePrinterDataW(broken, u"PRNID"), ERROR_SUCCESS);  // a printer without id has no key
  EXPECT_EQ(store_PurgeUserKeys(nullptr, context_), 1);
  EXPECT_FALSE(KeyExists(stale));
  EXPECT_TRUE(KeyExists(live));
  EXPECT_TRUE(KeyExists(connection));

  // With a printer: its own key, as it carries the LOCAL stamp.
  EXPECT_EQ(store_PurgeUserKeys(printer_, context_), 1);
  EXPECT_FALSE(KeyExists(live));
  EXPECT_EQ(store_PurgeUserKeys(printer_, context_), 0);
}

TEST_P(UserStoreTest, CopyAndDeleteTrees)
{
  CreateStamped(u"Software\\CopySource", 0x40);
  HKEY from = nullptr, to = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\CopySource", 0, KEY_READ, &from), ERROR_SUCCESS);
  // The target key has to exist already, because the copy works on two open keys. Note the order
  // of its arguments: target first, then source.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\CopyTarget", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &to,
                            nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(store_CopyRegistryTree(to, from), 1);
  // Both handles are closed before the delete, since Windows keeps a deleted key alive until its
  // last handle is gone.
  RegCloseKey(from);
  RegCloseKey(to);
  EXPECT_TRUE(KeyExists(u"Software\\CopyTarget\\Stamps\\Others"));
  EXPECT_EQ(store_DeleteRegistryTree(HKEY_CURRENT_USER, u"Software\\CopyTarget"), 1);
  EXPECT_FALSE(KeyExists(u"Software\\CopyTarget"));
  EXPECT_TRUE(KeyExists(u"Software\\CopySource\\Stamps"));
}

INSTANTIATE_TEST_SUITE_P(Rights, UserStoreTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Administrator" : "PlainUser"; });

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
