// Printer events and the upgrade on the sample printer: the user-mode mark and the printer id, stored settings
// of an older driver rewritten in the current format, "SupportJobOwnerTool", the purge of a deleted printer's
// per-user data, codes that change nothing, the upgrade's arguments and access, and save failures at the
// spooler's and the registry's store files.
#include <cstring>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/extension_blocks.h"
#include "settings/printer_data_chunks.h"
#include "settings/printer_data_store.h"
#include "settings/user_store.h"
#include "tests/ui/sample_driver.h"
#include "ui/core/printer_events.h"
#include "win/files.h"
#include "win/memory.h"

namespace { namespace MIREL_UNITY_ID {

// A PrinterData record of an older driver and format version that the converter rewrites.
constexpr WORD kOlderDriverVersion = 20900;
constexpr WORD kOlderFormatVersion = 7000;
constexpr WORD kIdStapleMode = 4101;  // cleared: older records with it need a model class the sample lacks
constexpr DWORD kOlderNDevVersion = 20484;
constexpr DWORD kOlderNDevLength = 200;
constexpr BYTE kOlderNDevMarker = 0x5A;

class PrinterEvents : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(driver_.Missing(), "") << "build the driver files first";
    ASSERT_TRUE(module_.Ready());
  }
  void TearDown() override
  {
    plat_InjectFileWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    plat_SetAdministrator(TRUE);
  }

  HANDLE Printer() const { return driver_.Printer(); }
  BOOL Event(int code) { return DrvPrinterEvent(const_cast<LPWSTR>(uitest::kPrinter), code, 0, 0); }
  BOOL Upgrade()
  {
    DRIVER_UPGRADE_INFO_1 info{const_cast<LPWSTR>(uitest::kPrinter), nullptr};
    return DrvUpgradePrinter(1, reinterpret_cast<BYTE*>(&info));
  }
  bool HasValue(LPCWSTR name)
  {
    DWORD type = 0, needed = 0;
    return GetPrinterDataW(Printer(), name, &type, nullptr, 0, &needed) != ERROR_FILE_NOT_FOUND;
  }
  DWORD DwordValue(LPCWSTR name)
  {
    DWORD value = 0xFFFFFFFF, type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(Printer(), name, &type, reinterpret_cast<BYTE*>(&value), sizeof value, &needed),
              ERROR_SUCCESS)
        << "value missing";
    EXPECT_EQ(type, REG_DWORD);
    return value;
  }
  std::vector<BYTE> Chunked(LPCWSTR name, LPCWSTR sizeName)
  {
    void* data = nullptr;
    DWORD size = 0;
    if (!store_LoadChunked(Printer(), &data, &size, name, sizeName)) return {};
    std::vector<BYTE> out(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
    GlobalFree(data);
    return out;
  }
  std::vector<BYTE> StoredPrinterData() { return Chunked(u"PrinterData", u"PrinterDataSize"); }
  std::vector<BYTE> StoredNDev() { return Chunked(u"N_Dev", u"N_DevSize"); }

  // A PrinterData record of an older driver version and an N_Dev of an older format with a short block.
  void StoreOlderRecords()
  {
    DriverContext* context = mdb_OpenDriverContext(Printer());
    ASSERT_NE(context, nullptr);
    std::vector<BYTE> record(UI_PRINTER_DATA_BYTES);
    ASSERT_EQ(store_BuildDefaultPrinterData(context, record.data()), 1);
    (void)mdb_CloseDriverContext(context);
    std::memcpy(record.data() + 2, &kOlderDriverVersion, sizeof kOlderDriverVersion);
    std::memcpy(record.data() + 4, &kOlderFormatVersion, sizeof kOlderFormatVersion);
    uitest::SetSetting(nullptr, kIdStapleMode, 0, record.data());
    ASSERT_EQ(store_PutChunkedData(Printer(), record.data(), UI_PRINTER_DATA_BYTES, STORE_KIND_PRINTER_DATA), 1);

    NDevHeader header{};
    std::memcpy(header.tag, u"NDEV001", sizeof u"NDEV001");
    header.version = kOlderNDevVersion;
    header.length = kOlderNDevLength;
    std::vector<BYTE> ndev(NDEV_HEADER_BYTES + kOlderNDevLength, kOlderNDevMarker);
    std::memcpy(ndev.data(), &header, sizeof header);
    ASSERT_EQ(store_SaveChunked(Printer(), ndev.data(), static_cast<DWORD>(ndev.size()), u"N_Dev", u"N_DevSize"), 1);
  }
  void ExpectCurrentFormats()
  {
    const std::vector<BYTE> printerData = StoredPrinterData();
    ASSERT_EQ(printerData.size(), static_cast<size_t>(UI_PRINTER_DATA_BYTES));
    EXPECT_EQ(uitest::At<WORD>(printerData.data(), 2), kDriverVersion);
    EXPECT_EQ(uitest::At<WORD>(printerData.data(), 4), kFormatVersion);
    const std::vector<BYTE> ndev = StoredNDev();
    ASSERT_GE(ndev.size(), NDEV_HEADER_BYTES + NDEV_BLOCK_BYTES);
    NDevHeader header{};
    std::memcpy(&header, ndev.data(), sizeof header);
    EXPECT_EQ(header.version, NDEV_VERSION);
    EXPECT_EQ(header.length, NDEV_BLOCK_BYTES);
    // The older block's bytes were kept over the defaults.
    EXPECT_EQ(ndev[NDEV_HEADER_BYTES + kOlderNDevLength - 1], kOlderNDevMarker);
  }

  uitest::SampleDriver driver_;
  uitest::StartedModule module_{driver_};
};

TEST_F(PrinterEvents, InitializeMarksThePrinterAndKeepsItsId)
{
  ASSERT_FALSE(HasValue(u"PRNID"));
  ASSERT_TRUE(Event(UI_PRINTER_EVENT_INITIALIZE));
  EXPECT_TRUE(HasValue(STORE_USER_MODE_DRIVER_VALUE));
  BYTE first[STORE_PRINTER_ID_BYTES] = {};
  ASSERT_EQ(store_ReadPrinterId(Printer(), first), 1);
  // The sample model lacks capability bit 43.
  EXPECT_EQ(DwordValue(UI_JOB_OWNER_TOOL_VALUE), 0u);
  EXPECT_TRUE(HasValue(u"FontSubTableSize"));
  EXPECT_EQ(StoredPrinterData().size(), static_cast<size_t>(UI_PRINTER_DATA_BYTES));
  EXPECT_FALSE(StoredNDev().empty());

  ASSERT_TRUE(Event(UI_PRINTER_EVENT_INITIALIZE));
  BYTE second[STORE_PRINTER_ID_BYTES] = {};
  ASSERT_EQ(store_ReadPrinterId(Printer(), second), 1);
  EXPECT_EQ(std::memcmp(first, second, sizeof first), 0);
}

TEST_F(PrinterEvents, InitializeAndUpgradeRewriteOlderStores)
{
  StoreOlderRecords();
  ASSERT_TRUE(Event(UI_PRINTER_EVENT_INITIALIZE));
  ExpectCurrentFormats();

  StoreOlderRecords();
  SetLastError(ERROR_SUCCESS);
  EXPECT_TRUE(Upgrade());
  ExpectCurrentFormats();
  BYTE id[STORE_PRINTER_ID_BYTES] = {};
  EXPECT_EQ(store_ReadPrinterId(Printer(), id), 1);
}

TEST_F(PrinterEvents, UnreadableStoredBlocksAreLeftAsTheyAre)
{
  // A size value that promises more than the chunks hold: the blocks cannot be read, and the refresh must not
  // replace them with defaults.
  const DWORD promised = 5000;
  ASSERT_EQ(SetPrinterDataW(Printer(), u"N_DevSize", REG_DWORD, reinterpret_cast<const BYTE*>(&promised),
                            sizeof promised),
            ERROR_SUCCESS);
  EXPECT_FALSE(Upgrade());
  DWORD type = 0, size = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(Printer(), u"N_DevSize", &type, reinterpret_cast<BYTE*>(&size), sizeof size, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(size, promised);
  EXPECT_FALSE(HasValue(u"N_Dev1"));
  EXPECT_TRUE(Event(UI_PRINTER_EVENT_INITIALIZE));  // the event still answers TRUE
}

TEST_F(PrinterEvents, OtherCodesChangeNothing)
{
  for (int code : {0, 5, 6, 100, -1}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(Event(code));
  }
  EXPECT_FALSE(HasValue(STORE_USER_MODE_DRIVER_VALUE));
  EXPECT_FALSE(HasValue(u"PRNID"));
  EXPECT_FALSE(HasValue(u"PrinterDataSize"));
  EXPECT_FALSE(HasValue(UI_JOB_OWNER_TOOL_VALUE));
  // A printer that is not there ends every event quietly.
  for (int code = UI_PRINTER_EVENT_ADD_CONNECTION; code <= UI_PRINTER_EVENT_DELETE; ++code) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(u"no such printer"), code, 0, 0));
    EXPECT_TRUE(DrvPrinterEvent(nullptr, code, 0, 0));
  }
}

TEST_F(PrinterEvents, AddConnectionWritesOnlyTheUserModeMark)
{
  ASSERT_TRUE(Event(UI_PRINTER_EVENT_ADD_CONNECTION));
  EXPECT_TRUE(HasValue(STORE_USER_MODE_DRIVER_VALUE));
  EXPECT_FALSE(HasValue(u"PRNID"));
  EXPECT_FALSE(HasValue(u"PrinterDataSize"));
}

TEST_F(PrinterEvents, DeletingAPrinterPurgesItsUserKey)
{
  constexpr char16_t kLocal[] = u"Mirel Local";
  PLAT_PRINTER_SETUP setup{};
  setup.pPrinterName = kLocal;
  setup.pDriverName = u"mirel sample driver";
  setup.pDriverPath = u"mirelrd.dll";
  setup.pDataFile = uitest::kModelFile;
  setup.pConfigFile = u"mirelpu.dll";
  setup.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  ASSERT_TRUE(plat_AddPrinter(&setup));
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE local = nullptr;
  ASSERT_TRUE(OpenPrinterW(kLocal, &local, &all));
  DriverContext* context = mdb_OpenDriverContext(local);
  ASSERT_NE(context, nullptr);
  const DWORD probe = 7;
  ASSERT_EQ(store_WriteUserValue(local, context, &probe, sizeof probe, REG_DWORD, nullptr, u"Probe"), 1);
  DWORD read = 0;
  ASSERT_EQ(store_ReadUserValue(local, context, &read, sizeof read, REG_DWORD, nullptr, u"Probe"), 0);

  for (int code : {UI_PRINTER_EVENT_DELETE_CONNECTION, UI_PRINTER_EVENT_DELETE}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(kLocal), code, 0, 0));
    EXPECT_EQ(store_ReadUserValue(local, context, &read, sizeof read, REG_DWORD, nullptr, u"Probe"), 1);
    ASSERT_EQ(store_WriteUserValue(local, context, &probe, sizeof probe, REG_DWORD, nullptr, u"Probe"), 1);
  }
  (void)mdb_CloseDriverContext(context);
  ClosePrinter(local);
}

TEST_F(PrinterEvents, UpgradeChecksItsArgumentsAndNeverActsAsAnotherUser)
{
  DRIVER_UPGRADE_INFO_1 noName{nullptr, nullptr};
  DRIVER_UPGRADE_INFO_1 named{const_cast<LPWSTR>(uitest::kPrinter), nullptr};
  struct Case {
    const char* name;
    DWORD level;
    DRIVER_UPGRADE_INFO_1* info;
  };
  const Case cases[] = {{"level 2", 2, &named}, {"no block", 1, nullptr}, {"no printer name", 1, &noName}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(DrvUpgradePrinter(c.level, reinterpret_cast<BYTE*>(c.info)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }

  // A caller without the right to administer the printer gets the refusal, and nothing is written.
  plat_SetAdministrator(FALSE);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(Upgrade());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  plat_SetAdministrator(TRUE);
  EXPECT_FALSE(HasValue(u"PRNID"));
  EXPECT_FALSE(HasValue(u"PrinterDataSize"));

  // A printer name ending in ",LocalOnly" names no printer of this machine: the open's own error.
  DRIVER_UPGRADE_INFO_1 localOnly{const_cast<LPWSTR>(u"Mirel Sample,LocalOnly"), nullptr};
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(DrvUpgradePrinter(1, reinterpret_cast<BYTE*>(&localOnly)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(PrinterEvents, SaveFailuresAtTheStoreFilesFailTheUpgradeAndLeaveWholeStores)
{
  // Write steps of the spooler's and the registry's store files fail in turn (every step of the first write,
  // then every eleventh) until a run ends with the fault still pending. An upgrade that answers TRUE must have
  // rewritten the stores (writes it may do without, such as the printer id, can take the fault); one that
  // answers FALSE leaves stores that still load. The printer event answers TRUE whatever fails.
  StoreOlderRecords();
  bool completed = false;
  int refused = 0;
  for (DWORD step = 0; step < 1000 && !completed; step += step < 4 ? 1 : 11) {
    SCOPED_TRACE(step);
    plat_InjectFileWriteFault(PLAT_WRITE_FAULT_FAIL, step, ERROR_DISK_FULL);
    const BOOL upgraded = Upgrade();
    // Probe writes take the good steps left; one of them fails when the fault was never reached.
    for (DWORD probe = 0; probe <= step && !completed; ++probe) {
      completed = SetPrinterDataW(Printer(), u"Probe", REG_DWORD, reinterpret_cast<const BYTE*>(&probe),
                                  sizeof probe) != ERROR_SUCCESS;
    }
    plat_InjectFileWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    if (upgraded) {
      ExpectCurrentFormats();
    } else {
      ++refused;
    }
    std::vector<BYTE> loaded(UI_PRINTER_DATA_BYTES);
    DWORD size = UI_PRINTER_DATA_BYTES;
    EXPECT_TRUE(GetUpgradedPrinterData(Printer(), loaded.data(), &size));
    plat_InjectFileWriteFault(PLAT_WRITE_FAULT_FAIL, step, ERROR_DISK_FULL);
    EXPECT_TRUE(Event(UI_PRINTER_EVENT_INITIALIZE));
    plat_InjectFileWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    StoreOlderRecords();
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(refused, 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
