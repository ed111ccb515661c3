// PrinterData load (defaults, user blocks, printer id, older driver versions), save with full access only, the
// GetUpgradedPrinterData size protocol and the forms helpers.
#include "settings/printer_data_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/printer_data_chunks.h"
#include "settings/user_store.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "tests/settings/printer_access_fixture.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

constexpr char16_t kPrinter[] = u"Store printer";

// Joins two bytes, low byte first, so a field can be read at any offset without an aligned WORD
// pointer. 5440 lies in the record as 0x40, 0x15 and comes back as 0x40 | 0x15 << 8. The caller
// keeps offset + 1 inside the vector.
WORD Word(const std::vector<BYTE>& r, size_t offset)
{
  return static_cast<WORD>(r[offset] | r[offset + 1] << 8);
}

// The helpers treat the record as 5440 raw bytes and pass null for the settings record, so they
// suit ids that live in the printer data. Tests prepare and inspect the store through admin_ and
// load and save through printer_, so one setup serves both rights runs.
class PrinterDataTest : public store_test::PrinterAccessTest {
 protected:
  PrinterDataTest() : PrinterAccessTest(kPrinter) {}
  void SetText(std::vector<BYTE>& record, WORD id, const std::u16string& text)
  {
    const WCHAR* p = text.c_str();
    // The size counts bytes with the terminator: "Alice" gives (5 + 1) * 2 = 12. A DDM_WSTR value
    // is passed as the address of the string pointer, hence &p.
    ASSERT_EQ(ddm_SetSettingById(id, nullptr, record.data(), DDM_WSTR, static_cast<LONG>((text.size() + 1) * 2), &p),
              DDM_OK);
  }
  std::u16string Text(std::vector<BYTE>& record, WORD id)
  {
    // Zeroed so that p stays null, and the result empty, if the call fails without writing a
    // pointer.
    BYTE slot[8] = {};
    WORD type = 0;
    LONG size = 0;
    EXPECT_EQ(ddm_GetSettingById(id, nullptr, record.data(), &type, &size, slot), DDM_OK);
    const WCHAR* p = nullptr;
    std::memcpy(&p, slot, sizeof p);
    return p != nullptr ? std::u16string(p) : std::u16string();
  }
  std::vector<BYTE> Defaults()
  {
    std::vector<BYTE> d(5440);
    EXPECT_EQ(store_BuildDefaultPrinterData(context_, d.data()), 1);
    return d;
  }
  void Store(const std::vector<BYTE>& record)
  {
    // Goes around store_SavePrinterData, so user blocks, an old version word or a short length
    // reach the store just as the test made them.
    ASSERT_EQ(store_PutChunkedData(admin_, record.data(), static_cast<DWORD>(record.size()), STORE_KIND_PRINTER_DATA),
              1);
  }

};

TEST_P(PrinterDataTest, NothingStoredLoadsTheDefaults)
{
  // The 0xCC fill lets the comparison with Defaults() expose a stretch that the load leaves
  // unwritten.
  std::vector<BYTE> loaded(5440, 0xCC);
  ASSERT_EQ(store_LoadPrinterData(printer_, loaded.data(), context_), 1);
  EXPECT_EQ(Word(loaded, 0), 5440);
  EXPECT_EQ(Word(loaded, 2), 21016);
  EXPECT_EQ(Word(loaded, 4), 8656);
  EXPECT_EQ(loaded, Defaults());
  EXPECT_EQ(store_LoadPrinterData(printer_, nullptr, context_), 0);
  EXPECT_EQ(store_LoadPrinterData(printer_, loaded.data(), nullptr), 0);
}

TEST_P(PrinterDataTest, SaveWritesModelUserBlocksAndLeavesTheCallersRecord)
{
  std::vector<BYTE> record = Defaults();
  record[4000 - 2] = 0x5A;  // setting 5172, a device setting outside the user blocks
  SetText(record, 5129, u"Alice");
  SetText(record, 5130, u"pin");  // a secret of block A
  // Copied after the edits, so the later comparison shows if the save blanks the name or the pin
  // in the caller's buffer instead of in a copy.
  const std::vector<BYTE> before = record;
  const int saved = store_SavePrinterData(printer_, record.data(), context_, TRUE);
  EXPECT_EQ(saved, Admin() ? 1 : 0);
  EXPECT_EQ(record, before);  // the caller's own blocks stay, saved or refused
  std::vector<BYTE> stored(5440);
  DWORD size = 5440;
  if (!Admin()) {
    // Read through admin_, so the 0 means that nothing was stored, not that this reader lacked
    // access.
    EXPECT_EQ(store_GetChunkedData(admin_, STORE_KIND_PRINTER_DATA, stored.data(), &size), 0);
    return;
  }
  ASSERT_EQ(store_GetChunkedData(admin_, STORE_KIND_PRINTER_DATA, stored.data(), &size), 1);
  std::vector<BYTE> defaults = Defaults();
  // The name and the pin belong to the user blocks, so the stored record has the default name and
  // an empty pin, while the device byte 0x5A goes through.
  EXPECT_EQ(Text(stored, 5129), Text(defaults, 5129));
  EXPECT_EQ(Text(stored, 5130), u"");
  EXPECT_EQ(stored[4000 - 2], 0x5A);
  // "SPLUserModePrinterDriver" holds model string 2 with its terminator.
  WCHAR value[32] = {};
  DWORD type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(admin_, u"SPLUserModePrinterDriver", &type, reinterpret_cast<BYTE*>(value), sizeof value,
                            &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::u16string(value), u"mirelpu.dll");
  // Counted in bytes: 11 characters and the terminator make 12 * 2 = 24.
  EXPECT_EQ(needed, 24u);
}

TEST_P(PrinterDataTest, CurrentRecordLoadsWithTheUsersBlocks)
{
  std::vector<BYTE> record = Defaults();
  record[3000] = 0x77;
  SetText(record, 5129, u"Shared");
  Store(record);
  BYTE id[16];
  ASSERT_EQ(store_MakePrinterId(admin_, id), 1);
  ASSERT_EQ(store_WritePrinterId(admin_, id), 1);
  UserSettingInfo mine{};
  ASSERT_EQ(store_DefaultUserSettings(printer_, context_, &mine), 1);
  const char16_t name[] = u"Bob";
  // Setting 5129 is the text at the start of block A. The copy takes 8 bytes, three characters and
  // the terminator, and the load then puts "Bob" over the stored "Shared".
  std::memcpy(mine.blockA, name, sizeof name);
  ASSERT_EQ(store_SaveUserSettingInfo(printer_, context_, &mine, USI_ALL_BLOCKS), 1);

  std::vector<BYTE> loaded(5440);
  ASSERT_EQ(store_LoadPrinterData(printer_, loaded.data(), context_), 1);
  EXPECT_EQ(loaded[3000], 0x77);
  EXPECT_EQ(Text(loaded, 5129), u"Bob");
  // Undoes the one expected difference, so that comparing whole records proves the merge changed
  // no other byte.
  SetText(loaded, 5129, u"Shared");
  EXPECT_EQ(loaded, record);  // byte for byte otherwise

  // A current record cut below its layout is damaged: the defaults come instead.
  record.resize(5000);
  // The version still reads 21016 and the marker at 3000 lies within the 5000 bytes kept, so 0x77
  // would show up if the load accepted part of a record. The load still answers 1.
  Store(record);
  ASSERT_EQ(store_LoadPrinterData(printer_, loaded.data(), context_), 1);
  EXPECT_EQ(loaded[3000], Defaults()[3000]);
}

TEST_P(PrinterDataTest, OlderDriverVersions)
{
  // 16388: user settings still lived in the record; they seed the user's copy.
  std::vector<BYTE> record = Defaults();
  // 16388 is 0x4004, so the version word becomes the bytes 0x04, 0x40, the order in which Word()
  // reads them.
  record[2] = static_cast<BYTE>(16388 & 0xFF);
  record[3] = static_cast<BYTE>(16388 >> 8);
  SetText(record, 5129, u"Carol");
  BYTE id[16];
  ASSERT_EQ(store_MakePrinterId(admin_, id), 1);
  ASSERT_EQ(store_WritePrinterId(admin_, id), 1);
  Store(record);
  // Asked before and after the load, because the seeding is a side effect of loading: no user save
  // is called in between.
  EXPECT_EQ(store_HasUserSettingInfo(printer_, context_), 0);
  std::vector<BYTE> loaded(5440);
  ASSERT_EQ(store_LoadPrinterData(printer_, loaded.data(), context_), 1);
  EXPECT_EQ(store_HasUserSettingInfo(printer_, context_), 1);
  UserSettingInfo info{};
  ASSERT_EQ(store_LoadUserSettingInfo(printer_, context_, &info, USI_ALL_BLOCKS, 0), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.blockA)), u"Carol");

  // 20484 without an id: the id is made only when the printer data may be written.
  ASSERT_EQ(DeletePrinterDataW(admin_, u"PRNID"), ERROR_SUCCESS);
  record[2] = static_cast<BYTE>(20484 & 0xFF);
  record[3] = static_cast<BYTE>(20484 >> 8);
  Store(record);
  ASSERT_EQ(store_LoadPrinterData(printer_, loaded.data(), context_), 1);
  EXPECT_EQ(store_ReadPrinterId(admin_, id), Admin() ? 1 : 0);
}

TEST_P(PrinterDataTest, ExportSizeProtocol)
{
  struct Case {
    const char* name;
    bool buffer;
    DWORD size;
    BOOL expected;
    DWORD sizeAfter;
  };
  // size goes in as the capacity and comes back as sizeAfter. A null buffer with 0 asks for the
  // size and gets 5440. The other rows keep the number they passed, so a caller with 5439 is
  // refused without learning the size it needs.
  const Case cases[] = {
      {"size query", false, 0, TRUE, 5440},
      {"null buffer with a size", false, 5440, FALSE, 5440},
      {"one byte short", true, 5439, FALSE, 5439},
      {"exact", true, 5440, TRUE, 5440},
      {"larger", true, 6000, TRUE, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets 6000 real bytes whatever size it declares, so the byte just past the record
    // can be checked for a stray write.
    std::vector<BYTE> buffer(6000, 0xCC);
    DWORD size = c.size;
    EXPECT_EQ(GetUpgradedPrinterData(printer_, c.buffer ? buffer.data() : nullptr, &size), c.expected);
    EXPECT_EQ(size, c.sizeAfter);
    if (c.buffer && c.expected) {
      EXPECT_EQ(Word(buffer, 2), 21016);
      EXPECT_EQ(buffer[5440], 0xCC);
    }
  }
  std::vector<BYTE> buffer(5440);
  EXPECT_EQ(GetUpgradedPrinterData(printer_, buffer.data(), nullptr), FALSE);
}

TEST_P(PrinterDataTest, FormsMapToModelPapers)
{
  WCHAR* name = cfg_FormNameAtIndex(printer_, 9);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"A4");
  GlobalFree(name);
  WCHAR* none = nullptr;
  EXPECT_EQ(cfg_GetFormNameAtIndex(printer_, 5000, &none), CFG_FORMS_BEYOND);
  EXPECT_EQ(cfg_GetFormNameAtIndex(printer_, 0, &none), CFG_FORMS_BAD);

  std::vector<BYTE> settings(5848);
  std::vector<BYTE> printerData = Defaults();
  WORD paper = 0;
  EXPECT_EQ(cfg_PaperIdFromFormIndex(printer_, settings.data(), printerData.data(), 9, &paper), CFG_PAPER_FOUND);
  EXPECT_EQ(paper, 9);
  EXPECT_EQ(cfg_PaperIdFromFormIndex(printer_, settings.data(), printerData.data(), 5000, &paper), CFG_PAPER_NO_FORM);
  // Through a context the caller holds: the same answers, and the context stays the caller's to close.
  DriverContext* held = mdb_OpenDriverContext(printer_);
  ASSERT_NE(held, nullptr);
  // The second round would fail if the first had closed or spoilt the context, and the close
  // afterwards must still return 1.
  for (int round = 0; round < 2; ++round) {
    paper = 0;
    EXPECT_EQ(cfg_PaperIdFromFormIndexIn(held, printer_, settings.data(), printerData.data(), 9, &paper),
              CFG_PAPER_FOUND);
    EXPECT_EQ(paper, 9);
    EXPECT_EQ(cfg_PaperIdFromFormIndexIn(held, printer_, settings.data(), printerData.data(), 5000, &paper),
              CFG_PAPER_NO_FORM);
  }
  EXPECT_EQ(mdb_CloseDriverContext(held), 1);

  // The custom index maps to 256 only with both dimension flags and the custom size allowed.
  BYTE on[8] = {1};
  // Setting 5200 allows the custom size. It stays on for both checks below, so the dimension flags
  // alone decide the outcome.
  ASSERT_EQ(ddm_SetSettingById(5200, settings.data(), printerData.data(), DDM_BOOL, 4, on), DDM_OK);
  DEVMODEW dm;
  std::memcpy(&dm, settings.data(), sizeof dm);
  dm.dmFields = DM_PAPERLENGTH;
  std::memcpy(settings.data(), &dm, sizeof dm);
  paper = 0;
  EXPECT_FALSE(cfg_PaperIdFromFormIndex(printer_, settings.data(), printerData.data(), 256, &paper) == CFG_PAPER_FOUND &&
               paper == 256);
  dm.dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
  std::memcpy(settings.data(), &dm, sizeof dm);
  EXPECT_EQ(cfg_PaperIdFromFormIndex(printer_, settings.data(), printerData.data(), 256, &paper), CFG_PAPER_FOUND);
  EXPECT_EQ(paper, 256);
}

// Each listing reads the spooler's forms afresh although it first tries the size the last listing took: a form
// added meanwhile (a list that outgrew that size) and one taken away again are both seen at the next listing.
TEST_P(PrinterDataTest, FormListFollowsFormsAddedAndDeleted)
{
  const auto names = [&] {
    std::vector<std::u16string> out;
    FORM_INFO_1W* forms = nullptr;
    DWORD needed = 0;
    DWORD count = 0;
    EXPECT_EQ(cfg_EnumFormsAlloc(printer_, &forms, &needed, &count), CFG_FORMS_OK);
    for (DWORD i = 0; forms != nullptr && i < count; ++i) out.emplace_back(forms[i].pName);
    if (forms != nullptr) GlobalFree(forms);
    return out;
  };
  const std::vector<std::u16string> before = names();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(names(), before);

  std::u16string name = u"Listing test form with a name long enough to outgrow the list";
  // FORM_INFO_1W measures in thousandths of a millimetre, so this is a sheet of 100 x 150 mm whose
  // printable area covers it whole.
  FORM_INFO_1W added{FORM_USER, name.data(), SIZEL{100000, 150000}, RECTL{0, 0, 100000, 150000}};
  ASSERT_TRUE(AddFormW(admin_, 1, reinterpret_cast<BYTE*>(&added)));
  std::vector<std::u16string> grown = before;
  grown.push_back(name);
  EXPECT_EQ(names(), grown);
  ASSERT_TRUE(DeleteFormW(admin_, name.c_str()));
  EXPECT_EQ(names(), before);
}

INSTANTIATE_TEST_SUITE_P(Rights, PrinterDataTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Administrator" : "PlainUser"; });

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
