// Chunked printer data: boundaries, size protocol, hostile stored values, rights; the font substitution table
// and the installed TrueType list.
#include "settings/printer_data_chunks.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "win/fonts.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

constexpr char16_t kPrinter[] = u"Chunk printer";

class ChunkTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    for (const char* f : {"MIRELSMP.DDD", "MIRELSMP.DDL", "MIRELSMP.XRS"}) folder_.CopyFromBuild(f);
    printer_ = folder_.Install(kPrinter, u"MIRELSMP.DDD");
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override { plat_SetAdministrator(TRUE); }

  bool Exists(const std::u16string& name)
  {
    DWORD type = 0, needed = 0;
    return GetPrinterDataW(printer_, name.c_str(), &type, nullptr, 0, &needed) == ERROR_MORE_DATA;
  }
  void SetRaw(const char16_t* name, DWORD type, const std::vector<BYTE>& bytes)
  {
    ASSERT_EQ(SetPrinterDataW(printer_, name, type, bytes.data(), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS);
  }

  ctxtest::DriverFolder folder_;
  HANDLE printer_ = nullptr;
};

std::u16string Number(DWORD n)
{
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

std::vector<BYTE> Pattern(size_t n)
{
  std::vector<BYTE> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(i * 7 + i / 768);
  return v;
}

TEST_F(ChunkTest, RoundTripsAtChunkBoundaries)
{
  struct Case {
    const char* name;
    DWORD size;
    DWORD chunks;
  };
  const Case cases[] = {
      {"one byte", 1, 1},        {"one short of a chunk", 767, 1}, {"one chunk", 768, 1},
      {"one past", 769, 2},      {"PrinterData", 5440, 8},         {"most chunks", 99 * 768, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(store_DeleteChunkedData(printer_, STORE_KIND_SYS_TT_FONT_LIST), 1);
    const std::vector<BYTE> data = Pattern(c.size);
    ASSERT_EQ(store_PutChunkedData(printer_, data.data(), c.size, STORE_KIND_SYS_TT_FONT_LIST), 1);
    EXPECT_TRUE(Exists(u"SysTTFontList" + Number(c.chunks)));
    EXPECT_FALSE(Exists(u"SysTTFontList" + Number(c.chunks + 1)));
    DWORD size = 0;
    ASSERT_EQ(store_GetChunkedData(printer_, STORE_KIND_SYS_TT_FONT_LIST, nullptr, &size), 1);
    EXPECT_EQ(size, c.size);
    std::vector<BYTE> back(size);
    ASSERT_EQ(store_GetChunkedData(printer_, STORE_KIND_SYS_TT_FONT_LIST, back.data(), &size), 1);
    EXPECT_EQ(back, data);
    void* block = nullptr;
    ASSERT_EQ(store_LoadChunked(printer_, &block, &size, u"SysTTFontList", u"SysTTFontListSize"), 1);
    EXPECT_EQ(std::memcmp(block, data.data(), c.size), 0);
    GlobalFree(block);
  }
  // The last chunk of a PrinterData record holds the rest: 5440 - 7 x 768 = 64 bytes.
  const std::vector<BYTE> record = Pattern(5440);
  ASSERT_EQ(store_PutChunkedData(printer_, record.data(), 5440, STORE_KIND_PRINTER_DATA), 1);
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(printer_, u"PrinterData8", &type, nullptr, 0, &needed), ERROR_MORE_DATA);
  EXPECT_EQ(needed, 64u);
  EXPECT_FALSE(Exists(u"PrinterData9"));
}

TEST_F(ChunkTest, RefusesMoreThanNinetyNineChunksOnWriteAndRead)
{
  const std::vector<BYTE> data = Pattern(99 * 768 + 1);
  EXPECT_EQ(store_PutChunkedData(printer_, data.data(), 99 * 768 + 1, STORE_KIND_PAPER_MARGINS), 0);
  EXPECT_FALSE(Exists(u"PaperMarginArraySize"));
  // A size value that claims one byte more than 99 chunks is refused by every reader.
  ASSERT_EQ(store_PutChunkedData(printer_, data.data(), 99 * 768, STORE_KIND_PAPER_MARGINS), 1);
  const DWORD tooLarge = 99 * 768 + 1;
  SetRaw(u"PaperMarginArraySize", REG_DWORD, {BYTE(tooLarge), BYTE(tooLarge >> 8), BYTE(tooLarge >> 16), 0});
  DWORD size = 123;
  EXPECT_EQ(store_GetChunkedData(printer_, STORE_KIND_PAPER_MARGINS, nullptr, &size), 0);
  EXPECT_EQ(size, 0u);
  void* block = nullptr;
  EXPECT_EQ(store_LoadChunked(printer_, &block, &size, u"PaperMarginArray", u"PaperMarginArraySize"), 0);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(store_DeleteChunkedData(printer_, STORE_KIND_PAPER_MARGINS), 0);
}

TEST_F(ChunkTest, SizeProtocolOfTheNamedKinds)
{
  const std::vector<BYTE> data = Pattern(5440);
  ASSERT_EQ(store_PutChunkedData(printer_, data.data(), 5440, STORE_KIND_PRINTER_DATA), 1);
  std::vector<BYTE> small(1000);
  DWORD size = 1000;
  EXPECT_EQ(store_GetChunkedData(printer_, STORE_KIND_PRINTER_DATA, small.data(), &size), 0);
  EXPECT_EQ(size, 0u);
  size = 0;
  EXPECT_EQ(store_GetChunkedData(printer_, STORE_KIND_PRINTER_DATA, nullptr, &size), 1);
  EXPECT_EQ(size, 5440u);
  EXPECT_EQ(store_GetChunkedData(printer_, STORE_KIND_PRINTER_DATA, nullptr, nullptr), 0);
  for (int kind : {-1, 5}) {
    size = 7;
    EXPECT_EQ(store_GetChunkedData(printer_, kind, nullptr, &size), 0) << kind;
    EXPECT_EQ(store_PutChunkedData(printer_, data.data(), 10, kind), 0) << kind;
    EXPECT_EQ(store_DeleteChunkedData(printer_, kind), 0) << kind;
  }
  EXPECT_EQ(store_PutChunkedData(printer_, data.data(), 0, STORE_KIND_PRINTER_DATA), 0);
  EXPECT_EQ(store_SaveChunked(printer_, data.data(), 0, u"Empty", u"EmptySize"), 1);
  void* block = nullptr;
  EXPECT_EQ(store_LoadChunked(printer_, &block, &size, u"Empty", u"EmptySize"), 1);
  EXPECT_EQ(size, 0u);
  GlobalFree(block);

  // A smaller value over a larger one leaves the old tail chunks, which no reader looks at.
  ASSERT_EQ(store_PutChunkedData(printer_, data.data(), 3000, STORE_KIND_PRINTER_DATA), 1);
  EXPECT_TRUE(Exists(u"PrinterData8"));
  std::vector<BYTE> back(5440);
  size = 5440;
  ASSERT_EQ(store_GetChunkedData(printer_, STORE_KIND_PRINTER_DATA, back.data(), &size), 1);
  EXPECT_EQ(size, 3000u);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 3000, back.begin()));
}

// Values written by other hands still load when they can be read as the layout says: the size value whatever
// its type (and zero-extended when shorter), chunks whatever their type, a short chunk zero-filled. Only a value
// longer than the bytes asked for, or a missing one, fails the read.
TEST_F(ChunkTest, StoredValuesOfOtherTypesOrShortChunksStillLoad)
{
  const std::vector<BYTE> data = Pattern(2000);
  struct Case {
    const char* name;
    const char16_t* value;
    DWORD type;
    std::vector<BYTE> bytes;
    bool loads;
    DWORD sizeAfter;  // what a read reports
  };
  std::vector<BYTE> shortMiddle = data;  // chunk 2 holds 100 bytes of 1, the rest of its slot reads zero
  std::fill(shortMiddle.begin() + 768, shortMiddle.begin() + 1536, 0);
  std::fill(shortMiddle.begin() + 768, shortMiddle.begin() + 868, 1);
  std::vector<BYTE> textFirst = data;
  std::fill(textFirst.begin(), textFirst.begin() + 768, 1);
  const Case cases[] = {
      {"size value of two bytes", u"PrinterDataSize", REG_DWORD, {0xD0, 0x07}, true, 2000},
      {"size value as text", u"PrinterDataSize", REG_SZ, {0xD0, 0x07, 0, 0}, true, 2000},
      {"size value as binary", u"PrinterDataSize", REG_BINARY, {0xD0, 0x07, 0, 0}, true, 2000},
      {"short middle chunk", u"PrinterData2", REG_BINARY, std::vector<BYTE>(100, 1), true, 2000},
      {"chunk of another type", u"PrinterData1", REG_SZ, std::vector<BYTE>(768, 1), true, 2000},
      {"size value of eight bytes", u"PrinterDataSize", REG_DWORD, {0xD0, 0x07, 0, 0, 0, 0, 0, 0}, false, 0},
      {"long last chunk", u"PrinterData3", REG_BINARY, std::vector<BYTE>(768, 1), false, 1536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(store_PutChunkedData(printer_, data.data(), 2000, STORE_KIND_PRINTER_DATA), 1);
    SetRaw(c.value, c.type, c.bytes);
    const std::vector<BYTE>& expected = c.value == std::u16string(u"PrinterData2") ? shortMiddle
                                        : c.value == std::u16string(u"PrinterData1") ? textFirst
                                                                                      : data;
    std::vector<BYTE> back(2000, 0xEE);  // a caller's buffer is not zeroed beforehand
    DWORD size = 2000;
    EXPECT_EQ(store_GetChunkedData(printer_, STORE_KIND_PRINTER_DATA, back.data(), &size), c.loads ? 1 : 0);
    EXPECT_EQ(size, c.sizeAfter);
    if (c.loads) {
      EXPECT_EQ(back, expected);
    }
    void* block = nullptr;
    EXPECT_EQ(store_LoadChunked(printer_, &block, &size, u"PrinterData", u"PrinterDataSize"), c.loads ? 1 : 0);
    if (c.loads) {
      ASSERT_NE(block, nullptr);
      ASSERT_EQ(size, 2000u);
      EXPECT_EQ(std::memcmp(block, expected.data(), 2000), 0);
      GlobalFree(block);
    } else {
      EXPECT_EQ(block, nullptr);
    }
  }
  ASSERT_EQ(store_PutChunkedData(printer_, data.data(), 2000, STORE_KIND_PRINTER_DATA), 1);
  ASSERT_EQ(DeletePrinterDataW(printer_, u"PrinterData1"), ERROR_SUCCESS);
  DWORD size = 2000;
  std::vector<BYTE> back(2000);
  EXPECT_EQ(store_GetChunkedData(printer_, STORE_KIND_PRINTER_DATA, back.data(), &size), 0);
  EXPECT_EQ(size, 0u);
}

TEST_F(ChunkTest, DeleteRemovesChunksThenSize)
{
  EXPECT_EQ(store_DeleteChunkedData(printer_, STORE_KIND_USER_SETTING_INFO), 1);  // nothing stored
  const std::vector<BYTE> data = Pattern(984 + 768);
  ASSERT_EQ(store_PutChunkedData(printer_, data.data(), static_cast<DWORD>(data.size()), STORE_KIND_USER_SETTING_INFO), 1);
  EXPECT_EQ(store_DeleteChunkedData(printer_, STORE_KIND_USER_SETTING_INFO), 1);
  for (const char16_t* name : {u"UserSettingInfo1", u"UserSettingInfo2", u"UserSettingInfo3", u"UserSettingInfoSize"})
    EXPECT_FALSE(Exists(name));
  SetRaw(u"UserSettingInfoSize", REG_DWORD, {0, 0, 0, 0});
  EXPECT_EQ(store_DeleteChunkedData(printer_, STORE_KIND_USER_SETTING_INFO), 0);
}

// A save stopped at any store step (a write that fails there) leaves the value as it was before the save or as the
// save wrote it, never a size alone or the chunks of both; on a fresh printer, nothing or the whole value. So does
// a process killed half way through the save, which leaves the lock of the chunked values abandoned to the next.
TEST_F(ChunkTest, ASaveStoppedAtAnyStoreStepLeavesTheOldOrTheNewValue)
{
  constexpr DWORD kSize = 1000;  // two chunks, the second a part one
  constexpr DWORD kStepsPerStoreWrite = 4;  // data, flush, rename and folder flush of the store's file
  std::vector<BYTE> oldValue = Pattern(kSize);
  std::vector<BYTE> newValue = oldValue;
  for (BYTE& b : newValue) b = static_cast<BYTE>(~b);
  // What a reader finds: nothing (an empty vector) or the whole value.
  const auto stored = [&]() -> std::vector<BYTE> {
    DWORD size = 0;
    if (store_GetChunkedData(printer_, STORE_KIND_PRINTER_DATA, nullptr, &size) == 0) return {};
    EXPECT_EQ(size, kSize);
    std::vector<BYTE> back(size);
    EXPECT_EQ(store_GetChunkedData(printer_, STORE_KIND_PRINTER_DATA, back.data(), &size), 1) << "a size alone";
    return back;
  };
  const auto prepare = [&](bool fresh) {
    ASSERT_EQ(store_DeleteChunkedData(printer_, STORE_KIND_PRINTER_DATA), 1);
    if (!fresh) {
      ASSERT_EQ(store_PutChunkedData(printer_, oldValue.data(), kSize, STORE_KIND_PRINTER_DATA), 1);
    }
  };
  for (const bool fresh : {true, false}) {
    SCOPED_TRACE(fresh ? "fresh printer" : "over an earlier value");
    DWORD steps = 0;
    // A stop at the data write of each printer-data value: a stop at the store file's flush, rename or folder
    // flush leaves the same state as one at this write or the next.
    for (bool finished = false; !finished; steps += kStepsPerStoreWrite) {
      SCOPED_TRACE("stopped at store step " + std::to_string(steps));
      ASSERT_LT(steps, 200u);
      prepare(fresh);
      plat_InjectFileWriteFault(PLAT_WRITE_FAULT_FAIL, steps, ERROR_DISK_FULL);
      finished = store_PutChunkedData(printer_, newValue.data(), kSize, STORE_KIND_PRINTER_DATA) == 1;
      plat_InjectFileWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
      const std::vector<BYTE> now = stored();
      if (finished) {
        EXPECT_EQ(now, newValue);
      } else {
        EXPECT_TRUE(now == newValue || now == (fresh ? std::vector<BYTE>() : oldValue)) << "chunks of two saves";
      }
    }
    EXPECT_GT(steps, 4u) << "a save takes several writes";
    // Killed half way: the next save and read go on, and find the old value or the new one.
    prepare(fresh);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      plat_InjectFileWriteFault(PLAT_WRITE_FAULT_KILL, steps / 2, 0);
      _exit(store_PutChunkedData(printer_, newValue.data(), kSize, STORE_KIND_PRINTER_DATA) == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    const std::vector<BYTE> now = stored();
    EXPECT_TRUE(now == newValue || now == (fresh ? std::vector<BYTE>() : oldValue));
    ASSERT_EQ(store_PutChunkedData(printer_, newValue.data(), kSize, STORE_KIND_PRINTER_DATA), 1);
    EXPECT_EQ(stored(), newValue);
  }
}

TEST_F(ChunkTest, PlainUserCannotWriteButReads)
{
  const std::vector<BYTE> data = Pattern(1000);
  ASSERT_EQ(store_PutChunkedData(printer_, data.data(), 1000, STORE_KIND_PAPER_MARGINS), 1);
  plat_SetAdministrator(FALSE);
  HANDLE user = nullptr;
  ASSERT_TRUE(OpenPrinterW(kPrinter, &user, nullptr));
  EXPECT_EQ(store_PutChunkedData(user, data.data(), 500, STORE_KIND_PAPER_MARGINS), 0);
  EXPECT_EQ(store_DeleteChunkedData(user, STORE_KIND_PAPER_MARGINS), 0);
  DWORD size = 0;
  EXPECT_EQ(store_GetChunkedData(user, STORE_KIND_PAPER_MARGINS, nullptr, &size), 1);
  EXPECT_EQ(size, 1000u);
  EXPECT_EQ(store_SaveFaxSendList(user, data.data(), 100), 0);
  ClosePrinter(user);
}

TEST_F(ChunkTest, FaxSendListRoundTrip)
{
  const std::vector<BYTE> data = Pattern(1442 + 742 * 3);
  ASSERT_EQ(store_SaveFaxSendList(printer_, data.data(), static_cast<DWORD>(data.size())), 1);
  void* block = nullptr;
  DWORD size = 0;
  ASSERT_EQ(store_LoadFaxSendList(printer_, &block, &size), 1);
  ASSERT_EQ(size, data.size());
  EXPECT_EQ(std::memcmp(block, data.data(), size), 0);
  GlobalFree(block);
  EXPECT_EQ(store_SaveFaxSendList(nullptr, nullptr, 0), 0);
}

// ---- Font substitution table --------------------------------------------------------------------------------

std::u16string Table(std::initializer_list<const char16_t*> strings)
{
  std::u16string t;
  for (const char16_t* s : strings) {
    t += s;
    t.push_back(0);
  }
  t.push_back(0);
  return t;
}

std::u16string TableOf(const WCHAR* table)
{
  return std::u16string(table, store_FontSubTableBytes(table) / 2);
}

TEST(FontSubTable, FindAndReplace)
{
  const std::u16string table = Table({u"Arial", u"MirelSans", u"Times", u"MirelSerif"});
  EXPECT_EQ(std::u16string(store_FindFontSubEntry(table.c_str(), u"Times")), u"MirelSerif");
  EXPECT_EQ(store_FindFontSubEntry(table.c_str(), u"arial"), nullptr);  // case matters
  EXPECT_EQ(store_FindFontSubEntry(table.c_str(), u"MirelSans"), nullptr);  // device names are not faces

  struct Case {
    const char* name;
    const char16_t* face;
    const char16_t* device;
    std::u16string expected;
  };
  const std::u16string longName(60, u'x');
  const Case cases[] = {
      {"replace", u"Arial", u"MirelMono", Table({u"Arial", u"MirelMono", u"Times", u"MirelSerif"})},
      {"remove", u"Arial", nullptr, Table({u"Times", u"MirelSerif"})},
      {"append", u"Courier", u"MirelMono", Table({u"Arial", u"MirelSans", u"Times", u"MirelSerif", u"Courier", u"MirelMono"})},
      {"absent with null copies", u"Courier", nullptr, table},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR* out = store_ReplaceFontSubEntry(table.c_str(), c.face, c.device);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(TableOf(out), c.expected);
    GlobalFree(out);
  }
  // A pair of any length is sized from its names: a long face and device font are kept whole.
  const std::u16string longDevice(40, u'd');
  WCHAR* fits = store_ReplaceFontSubEntry(table.c_str(), longName.c_str(), longDevice.c_str());
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(std::u16string(store_FindFontSubEntry(fits, longName.c_str())), longDevice);
  GlobalFree(fits);
  EXPECT_EQ(store_ReplaceFontSubEntry(nullptr, u"Arial", u"x"), nullptr);
  EXPECT_EQ(store_ReplaceFontSubEntry(table.c_str(), nullptr, u"x"), nullptr);
  const std::u16string empty(1, 0);
  EXPECT_EQ(store_FontSubTableBytes(empty.c_str()), 2u);
}

TEST_F(ChunkTest, DefaultTableFromTheModelAndItsStorage)
{
  ctxtest::Context context(mdb_OpenDriverContext(printer_));
  ASSERT_NE(context.p, nullptr);
  WCHAR* table = store_BuildDefaultFontSubTable(context.p);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(TableOf(table), Table({u"Arial", u"Mirel Sans", u"Helvetica", u"Mirel Sans", u"DejaVu Sans",
                                   u"Mirel Sans", u"Times New Roman",
                                   u"Mirel Serif", u"Times", u"Mirel Serif", u"Courier New", u"Mirel Mono",
                                   u"Courier", u"Mirel Mono"}));
  EXPECT_EQ(store_BuildDefaultFontSubTable(nullptr), nullptr);

  EXPECT_EQ(store_ReadFontSubTable(printer_), nullptr);
  WCHAR* loaded = store_LoadFontSubTable(printer_);  // the default when none is stored
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(TableOf(loaded), TableOf(table));
  GlobalFree(loaded);
  ASSERT_EQ(store_EnsureFontSubTable(printer_, nullptr, context.p), 1);
  WCHAR* stored = store_ReadFontSubTable(printer_);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(TableOf(stored), TableOf(table));
  GlobalFree(stored);
  GlobalFree(table);

  const std::u16string empty(1, 0);
  ASSERT_EQ(store_SaveFontSubTable(printer_, nullptr, empty.c_str()), 1);
  DWORD size = 0;
  ASSERT_EQ(store_GetChunkedData(printer_, STORE_KIND_FONT_SUB_TABLE, nullptr, &size), 1);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(store_SaveFontSubTable(nullptr, nullptr, empty.c_str()), 0);

  // A stored table without its final empty string, or of odd size, never leads a walk out of its block.
  const std::vector<BYTE> unterminated = {'A', 0, 0, 0, 'B', 0};
  ASSERT_EQ(store_PutChunkedData(printer_, unterminated.data(), 6, STORE_KIND_FONT_SUB_TABLE), 1);
  WCHAR* damaged = store_ReadFontSubTable(printer_);
  ASSERT_NE(damaged, nullptr);
  EXPECT_EQ(std::u16string(store_FindFontSubEntry(damaged, u"A")), u"B");
  GlobalFree(damaged);
  ASSERT_EQ(store_PutChunkedData(printer_, unterminated.data(), 5, STORE_KIND_FONT_SUB_TABLE), 1);
  EXPECT_EQ(store_ReadFontSubTable(printer_), nullptr);
}

// One name a TrueType family, whatever its styles: the substitution table is keyed by family.
TEST(InstalledFonts, ListsEachTrueTypeFamilyOnce)
{
  const PLAT_FONT_FACE faces[] = {
      {u"Alpha", u"Alpha Regular", u"Regular", TRUETYPE_FONTTYPE},
      {u"Alpha", u"Alpha Bold", u"Bold", TRUETYPE_FONTTYPE},
      {u"Beta", u"Beta", u"Regular", DEVICE_FONTTYPE},
      {u"Gamma", u"Gamma", u"Regular", TRUETYPE_FONTTYPE},
      {u"Gamma", u"Gamma", u"Italic", TRUETYPE_FONTTYPE},  // the same full name again
  };
  plat_SetFontFaces(faces, 5);
  InstalledFontList* list = util_BuildInstalledFontList();
  plat_SetFontFaces(nullptr, 0);
  ASSERT_NE(list, nullptr);
  std::vector<std::u16string> names;
  for (InstalledFontNode* n = list->head; n != nullptr; n = n->next) names.emplace_back(n->name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"Gamma"}));
  EXPECT_EQ(list->count, 2u);
  EXPECT_EQ(list->totalBytes, (6u + 6u) * 2u);
  util_FreeInstalledFontList(&list);
  EXPECT_EQ(list, nullptr);
  util_FreeInstalledFontList(&list);  // a second free is a no-op
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
