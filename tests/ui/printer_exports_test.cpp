// The exports that answer without user interface on the sample printer: document properties and the merge,
// DEVMODE conversion, DevQueryPrintEx and its error text, the colour profile, the sheet entry points while the
// property-sheet host is absent, the "DsDriver" values and the document-property file name.
#include <filesystem>
#include <fstream>

#include "settings/settings_records.h"
#include "tests/ui/sample_driver.h"
#include "win/memory.h"

namespace { namespace MIREL_UNITY_ID {

using uitest::SettingOf;

// Calls the driver's exported functions directly in the test process and compares their results,
// error codes and the bytes they leave in the caller's buffers. The fixture gives each test its
// own driver folder and installed printer, starts the module on them before the body runs, and
// resets the Windows version and locale caches afterwards. Tests of the DEVMODE output go through
// one helper that fills the buffer with a marker first, so a byte that still holds the marker
// counts as not written. Where a test needs valid input, it starts from the printer's defaults and
// changes single settings by id.
constexpr WORD kIdCopies = 12;
constexpr WORD kIdColor = 15;
// Two untouched bytes read together as a WORD give 0xABAB, the value expected where a failed call
// leaves dmDriverExtra alone.
constexpr BYTE kUntouched = 0xAB;

class PrinterExports : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no export is called on a
    // printer or module that did not come up.
    ASSERT_EQ(driver_.Missing(), "") << "build the driver files first";
    ASSERT_TRUE(module_.Ready());
  }
  void TearDown() override
  {
    // The version set by SetWindows is process-wide state, so it is put back here before another
    // test runs.
    plat_ResetOsVersion();
    sys_ResetLocaleCachesForTest();
  }
  void SetWindows(DWORD major, DWORD minor)
  {
    plat_SetOsVersion(major, minor, 2600, 2);
    // Reset after the version change, so that locale data cached under the previous version is not
    // carried into the calls that follow.
    sys_ResetLocaleCachesForTest();
  }
  // DrvDocumentProperties into a 1592-byte output filled with a marker byte.
  LONG Properties(DEVMODEW* input, DWORD mode, std::vector<BYTE>* output)
  {
    // Refilled on each call, so one vector can serve several calls without bytes of an earlier
    // result passing for new ones.
    output->assign(kDriverDevmodeSize, kUntouched);
    return DrvDocumentProperties(nullptr, driver_.Printer(), nullptr, reinterpret_cast<DEVMODEW*>(output->data()),
                                 input, mode);
  }
  // The printer's own DEVMODE as the merge gives it without input.
  std::vector<BYTE> Defaults()
  {
    std::vector<BYTE> out;
    EXPECT_EQ(Properties(nullptr, DM_COPY, &out), 1);
    return out;
  }

  // The order of these two members matters: module_ is built from driver_ and loads its file from
  // the folder driver_ mounts. Destruction runs in reverse, so the module is detached before the
  // printer is closed and the driver folder variable restored.
  uitest::SampleDriver driver_;
  uitest::StartedModule module_{driver_};
};

// Value initialisation leaves dmDriverExtra at 0, so the result is a DEVMODE without a private
// part. Only members flagged in dmFields are meant as input; the copies value given with DM_COLOR
// alone is just filler.
DEVMODEW PublicDevmode(DWORD fields, SHORT copies, SHORT color = 0)
{
  DEVMODEW d{};
  d.dmSpecVersion = DM_SPECVERSION;
  d.dmSize = kPublicDevmodeSize;
  d.dmFields = fields;
  d.dmCopies = copies;
  d.dmColor = color;
  return d;
}

TEST_F(PrinterExports, SizeQueriesTouchNothing)
{
  std::vector<BYTE> out;
  // Mode 0 asks for the size even though an output buffer is passed, and the next check shows that
  // the buffer stays as it was.
  EXPECT_EQ(Properties(nullptr, 0, &out), kDriverDevmodeSize);
  EXPECT_EQ(out, std::vector<BYTE>(kDriverDevmodeSize, kUntouched));
  // A null output also makes the call a size query, whatever the mode says; here DM_COPY is set
  // and 1592 still comes back.
  EXPECT_EQ(DrvDocumentProperties(nullptr, driver_.Printer(), nullptr, nullptr, nullptr, DM_COPY), kDriverDevmodeSize);
  EXPECT_TRUE(DrvAdvancedDocumentProperties(nullptr, driver_.Printer(), nullptr, nullptr, nullptr));
  // The last two members are cbOut and fMode, both 0, so the size found in cbOut afterwards was
  // put there by the call.
  DOCUMENTPROPERTYHEADER header{sizeof header, 0, driver_.Printer(), nullptr, nullptr, nullptr, 0, 0};
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), kDriverDevmodeSize);
  EXPECT_EQ(header.cbOut, static_cast<DWORD>(kDriverDevmodeSize));
}

TEST_F(PrinterExports, MergeWritesThePublicPartOrTheWholeDevmode)
{
  const std::vector<BYTE> defaults = Defaults();
  ASSERT_EQ(defaults.size(), kDriverDevmodeSize);
  std::vector<BYTE> own = defaults;
  // Copies are set by id in the driver's own DEVMODE, and the merged result is then read through
  // the public dmCopies member, so the two views must agree.
  uitest::SetSetting(own.data(), kIdCopies, 9);
  DEVMODEW publicOnly = PublicDevmode(DM_COPIES, 4);
  DEVMODEW badSize = PublicDevmode(DM_COPIES, 6);
  badSize.dmSize = 40;
  const LONG defaultCopies = SettingOf(defaults.data(), kIdCopies);
  // Cases that must ignore their input expect the default copies; if the default were 4, an
  // ignored input and a merged one would look the same.
  ASSERT_NE(defaultCopies, 4);

  struct Case {
    const char* name;
    DEVMODEW* input;
    DWORD mode;
    size_t written;
    LONG copies;
  };
  const Case cases[] = {
      {"public only: 220 bytes", &publicOnly, DM_COPY, kPublicDevmodeSize, 4},
      {"own DEVMODE: 1592 bytes", reinterpret_cast<DEVMODEW*>(own.data()), DM_UPDATE, kDriverDevmodeSize, 9},
      {"dmSize that fails validation: not merged", &badSize, DM_COPY, kDriverDevmodeSize, defaultCopies},
      // Not merged, but the output still takes the input's form.
      {"DM_USER_DEFAULT: input ignored", &publicOnly, DM_COPY | UI_DM_USER_DEFAULT, kPublicDevmodeSize,
       defaultCopies},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> out;
    EXPECT_EQ(Properties(c.input, c.mode, &out), UI_IDOK);
    const auto* written = reinterpret_cast<const DEVMODEW*>(out.data());
    // The form of the output follows the written size: 220 bytes go with dmDriverExtra 0, 1592
    // bytes with the private size of 1372.
    EXPECT_EQ(written->dmDriverExtra, c.written == kPublicDevmodeSize ? 0 : kPrivateDevmodeSize);
    EXPECT_EQ(written->dmCopies, c.copies);
    // The end of the output is checked from both sides. For the public form, byte 219 must have
    // changed and byte 220 must still be the marker; the full form fills the vector, so there is
    // no byte after it to test.
    EXPECT_NE(out[c.written - 1], kUntouched);
    if (c.written < out.size()) {
      EXPECT_EQ(out[c.written], kUntouched);
    }
  }
  std::vector<BYTE> out;
  EXPECT_EQ(Properties(&publicOnly, UI_DM_ADVANCED, &out), UI_RESULT_FAILED) << "neither DM_UPDATE nor DM_COPY";
}

// Before Windows 6.0 the size of the caller's global block is known: nothing is written beyond it.
TEST_F(PrinterExports, MergeStaysWithinTheCallersBlock)
{
  // Must come before the calls, because the limit by block size applies only below version 6.0.
  SetWindows(5, 1);
  struct Case {
    SIZE_T block;
    LONG result;
    WORD driverExtra;
  };
  // 600 bytes hold the public 220 but not all 1592, so only the public part is written and
  // dmDriverExtra is 0. 100 bytes hold neither, so the call fails and the marker stays. 2000 bytes
  // hold everything, which gives 1592 - 220 = 1372.
  for (const Case& c : {Case{600, UI_IDOK, 0}, Case{100, UI_RESULT_FAILED, 0xABAB}, Case{2000, UI_IDOK, 1372}}) {
    SCOPED_TRACE(c.block);
    // GMEM_FIXED makes the returned handle the memory address itself, so the same pointer can be
    // written through and passed to GlobalFree.
    auto* out = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, c.block));
    ASSERT_NE(out, nullptr);
    std::memset(out, kUntouched, c.block);
    EXPECT_EQ(DrvDocumentProperties(nullptr, driver_.Printer(), nullptr, reinterpret_cast<DEVMODEW*>(out), nullptr,
                                    DM_COPY),
              c.result);
    // dmDriverExtra lies at offset 70 of a DEVMODEW and takes two bytes, so the block needs at
    // least 72 to be read here.
    if (c.block > 71) {
      EXPECT_EQ(uitest::At<WORD>(out, 70), c.driverExtra);
    }
    GlobalFree(out);
  }
}

TEST_F(PrinterExports, InputColourIsKeptFromWindows8On)
{
  const LONG defaultColor = SettingOf(Defaults().data(), kIdColor);
  // Picks a value that differs from the default, 2 for a default of 1 and otherwise 1, so a result
  // equal to it can only come from the input.
  const SHORT other = defaultColor == 1 ? 2 : 1;
  SetWindows(6, 2);
  DEVMODEW input = PublicDevmode(DM_COLOR, 1, other);
  std::vector<BYTE> out;
  ASSERT_EQ(Properties(&input, DM_COPY, &out), UI_IDOK);
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmColor, other);
}

TEST_F(PrinterExports, PropertySheetsAnswerAsWithoutAHost)
{
  PROPSHEETUI_INFO info{};
  DOCUMENTPROPERTYHEADER header{};
  info.lParamInit = reinterpret_cast<LPARAM>(&header);
  EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), UI_RESULT_FAILED);
  // With neither an info block nor a header the call fails, unlike the size query, which passes a
  // header in the second argument.
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, 0), UI_RESULT_FAILED);
  EXPECT_EQ(DrvDevicePropertySheets(&info, 0), UI_RESULT_FAILED);
  EXPECT_FALSE(PrinterProperties(nullptr, driver_.Printer()));
  std::vector<BYTE> out;
  // DM_PROMPT needs the sheet, so the call fails as a whole: the DM_COPY part is not carried out
  // either, and the buffer keeps its marker.
  EXPECT_EQ(Properties(nullptr, DM_PROMPT | DM_COPY, &out), UI_RESULT_FAILED);
  EXPECT_EQ(out, std::vector<BYTE>(kDriverDevmodeSize, kUntouched));
  // A real output buffer asks for the sheet and fails here, while the same call with a null output
  // is a size query and succeeds.
  EXPECT_FALSE(DrvAdvancedDocumentProperties(nullptr, driver_.Printer(), nullptr,
                                             reinterpret_cast<DEVMODEW*>(out.data()), nullptr));
}

TEST_F(PrinterExports, ConvertDevModeChecksItsArguments)
{
  std::vector<BYTE> out(kDriverDevmodeSize);
  struct Case {
    const char* name;
    LPWSTR printer;
    LONG size;
    BOOL result;
    DWORD error;
    LONG sizeAfter;
  };
  WCHAR name[] = u"Mirel Sample";
  WCHAR missing[] = u"No such printer";
  const Case cases[] = {
      {"one byte short", name, kDriverDevmodeSize - 1, FALSE, ERROR_INSUFFICIENT_BUFFER, kDriverDevmodeSize},
      {"no printer name", nullptr, kDriverDevmodeSize, FALSE, ERROR_INVALID_PARAMETER, kDriverDevmodeSize},
      {"unknown printer", missing, kDriverDevmodeSize, FALSE, ERROR_INVALID_PARAMETER, kDriverDevmodeSize},
      {"driver defaults", name, kDriverDevmodeSize, TRUE, 0, kDriverDevmodeSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The size is passed in and out: 1591 goes in for the short buffer and the required 1592 comes
    // back.
    LONG size = c.size;
    // Cleared for each case, since the successful one expects 0 and would otherwise see the error
    // of the case before it.
    SetLastError(0);
    EXPECT_EQ(DrvConvertDevMode(c.printer, nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &size,
                                kConvertModeDriverDefault),
              c.result);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(size, c.sizeAfter);
  }
  // The last case in the table is the one that succeeds, so the buffer holds its DEVMODE at this
  // point; keep that case last.
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmDriverExtra, kPrivateDevmodeSize);
}

TEST_F(PrinterExports, DevQueryPrintExReportsABadDevmode)
{
  EXPECT_FALSE(DevQueryPrintEx(nullptr));
  std::vector<BYTE> good = Defaults();
  DEVMODEW bad = PublicDevmode(0, 1);
  bad.dmSpecVersion = 0x0100;
  WCHAR text[10];
  struct Case {
    DEVMODEW* devmode;
    BOOL result;
  };
  // A null DEVMODE is accepted like a valid one; only the DEVMODE with the altered dmSpecVersion
  // is refused.
  for (const Case& c : {Case{nullptr, TRUE}, Case{reinterpret_cast<DEVMODEW*>(good.data()), TRUE}, Case{&bad, FALSE}}) {
    std::fill(std::begin(text), std::end(text), u'#');
    DEVQUERYPRINT_INFO info{sizeof info, 1, driver_.Printer(), c.devmode, text, 10, 0};
    EXPECT_EQ(DevQueryPrintEx(&info), c.result);
    if (!c.result) {
      // The buffer takes ten characters, so nine of the message and the terminator fit, while
      // cchNeeded reports the length of the uncut text.
      EXPECT_EQ(std::u16string(text), u"Invalid D");
      EXPECT_EQ(info.cchNeeded, 27u);
    }
  }
}

TEST_F(PrinterExports, ErrorTextFormatter)
{
  struct Case {
    const char* name;
    DWORD capacity;
    std::u16string expected;
    DWORD needed;
    // Each case passes different variable arguments, so the call is wrapped in a lambda without
    // captures, which converts to this plain function pointer.
    int (*format)(WCHAR*, DWORD, DWORD*);
  };
  const Case cases[] = {
      {"numbers", 64, u"-5 7 ff FF", 11,
       [](WCHAR* o, DWORD n, DWORD* need) { return ui_FormatErrorText(nullptr, o, n, need, u"%d %u %x %X", -5, 7u, 255u, 255u); }},
      {"texts", 64, u"a-b-", 5,
       [](WCHAR* o, DWORD n, DWORD* need) {
         return ui_FormatErrorText(nullptr, o, n, need, u"%s-%c-%s", u"a", static_cast<int>(u'b'),
                                   static_cast<LPCWSTR>(nullptr));
       }},
      {"unknown and percent", 64, u"q%", 3,
       [](WCHAR* o, DWORD n, DWORD* need) { return ui_FormatErrorText(nullptr, o, n, need, u"%q%%"); }},
      {"cut at the capacity", 4, u"abc", 7,
       [](WCHAR* o, DWORD n, DWORD* need) { return ui_FormatErrorText(nullptr, o, n, need, u"abcdef"); }},
      {"resource text", 64, u"<mirelres.xrs>", 15,
       [](WCHAR* o, DWORD n, DWORD* need) {
         return ui_FormatErrorText(sys_GetModuleInstance(), o, n, need, u"<%!>", 32767u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR out[64];
    std::fill(std::begin(out), std::end(out), u'#');
    DWORD needed = 0;
    // The result counts the characters written without the terminator, while the needed length
    // includes it and ignores the cut: "abcdef" at capacity 4 returns 3 and needs 7.
    EXPECT_EQ(c.format(out, c.capacity, &needed), static_cast<int>(c.expected.size()));
    EXPECT_EQ(std::u16string(out), c.expected);
    EXPECT_EQ(needed, c.needed);
    // Without a buffer the call only measures: it returns 0 and the needed length is still that of
    // the full text.
    EXPECT_EQ(c.format(nullptr, 0, &needed), 0);
    EXPECT_EQ(needed, c.needed);
  }
}

TEST_F(PrinterExports, ColorProfileAnswersOnlyTheDeviceProfile)
{
  std::vector<BYTE> devmode = Defaults();
  auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
  WCHAR profile[MAX_PATH] = {};
  ULONG flags = 0;
  ULONG size = sizeof profile;
  EXPECT_FALSE(DrvQueryColorProfile(driver_.Printer(), dm, QCP_SOURCEPROFILE, profile, &size, &flags));
  EXPECT_FALSE(DrvQueryColorProfile(driver_.Printer(), nullptr, QCP_DEVICEPROFILE, profile, &size, &flags));
  // Whether a profile exists depends on the sample model, so the checks on its name and size are
  // skipped when there is none.
  if (!DrvQueryColorProfile(driver_.Printer(), dm, QCP_DEVICEPROFILE, profile, &size, &flags)) {
    GTEST_SKIP() << "the sample model names no device profile";
  }
  EXPECT_EQ(flags, QCP_PROFILEDISK);
  // Sizes here are in bytes and include the terminator: a name of 9 characters needs (9 + 1) * 2 =
  // 20.
  const ULONG needed = static_cast<ULONG>((std::u16string(profile).size() + 1) * sizeof(WCHAR));
  ULONG small = needed - 1;
  EXPECT_FALSE(DrvQueryColorProfile(driver_.Printer(), dm, QCP_DEVICEPROFILE, profile, &small, &flags));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(small, needed);
}

TEST_F(PrinterExports, DsDriverValuesFollowTheDeviceOptions)
{
  struct Case {
    LONG duplex;
    LONG finisher;
    LONG stapleUnit;
    BYTE duplexValue;
    BYTE staplingValue;
  };
  // Stapling needs both a finisher and a staple unit: 2 with 1 gives 1, but 2 with 0 and 0 with 1
  // give 0. Duplex follows its own option alone. The cases share one printer, so the later ones
  // must also overwrite the 1 stored by the first.
  for (const Case& c : {Case{1, 2, 1, 1, 1}, Case{0, 2, 0, 0, 0}, Case{0, 0, 1, 0, 0}}) {
    SCOPED_TRACE(c.finisher * 10 + c.stapleUnit);
    std::vector<BYTE> printerData(kPrinterDataSize);
    for (auto [id, value] : {std::pair<WORD, LONG>{4103, c.duplex}, {4359, c.finisher}, {5134, c.stapleUnit}}) {
      WORD type = 0;
      LONG size = 0;
      BYTE slot[8] = {};
      // Read first only to learn the setting's type and size, which the write below has to pass
      // back.
      ASSERT_EQ(ddm_GetSettingById(id, nullptr, printerData.data(), &type, &size, slot), DDM_OK);
      // Clears the old value, so none of its bytes remain beside a new value narrower than the
      // slot.
      std::memset(slot, 0, sizeof slot);
      ASSERT_TRUE(ddm_StoreSettingValue(type, slot, &value));
      ASSERT_EQ(ddm_SetSettingById(id, nullptr, printerData.data(), type, size, slot), DDM_OK);
    }
    EXPECT_EQ(ui_PublishDsDriverCapabilities(driver_.Printer(), printerData.data()), 1);
    for (auto [name, expected] : {std::pair<LPCWSTR, BYTE>{u"printDuplexSupported", c.duplexValue},
                                  {u"printStaplingSupported", c.staplingValue}}) {
      DWORD type = 0, needed = 0;
      // Starts at a value that neither case expects, so a read that delivers nothing cannot pass.
      BYTE value = 0xFF;
      EXPECT_EQ(GetPrinterDataExW(driver_.Printer(), u"DsDriver", name, &type, &value, 1, &needed), ERROR_SUCCESS);
      EXPECT_EQ(type, REG_BINARY);
      EXPECT_EQ(value, expected);
    }
  }
}

TEST_F(PrinterExports, DocumentPropertyFileNames)
{
  WCHAR path[MAX_PATH] = {};
  ASSERT_TRUE(ui_MakeDocPropTempFileName(path, UI_TEMP_KIND_DOCUMENT));
  const std::u16string made(path);
  EXPECT_NE(made.find(u"\\QVF"), std::u16string::npos);
  EXPECT_LE(made.size(), UI_DOCPROP_PATH_CHARS);
  EXPECT_TRUE(std::filesystem::exists(driver_.HostPath(path))) << "the system made the file";

  // A folder whose names could not fit setting 374 is refused before a file is made in it.
  std::u16string deep = u"C:\\Data\\";
  while (deep.size() < UI_DOCPROP_PATH_CHARS - 8) deep += u"folder\\";
  // The loop stops once the path is within eight characters of the limit, so at most eight are
  // left for a file name.
  ASSERT_TRUE(std::filesystem::create_directories(driver_.HostPath(deep.c_str())));
  EXPECT_FALSE(ui_MakeTempFileInFolder(deep.c_str(), path));
  EXPECT_TRUE(std::filesystem::is_empty(driver_.HostPath(deep.c_str())));

  // Without a usable temporary folder the call fails; no fixed name on drive C stands in.
  const std::string temp = driver_.HostPath(u"C:\\Windows\\Temp");
  // An ordinary file takes the folder's name, so the path exists but nothing can be created below
  // it.
  std::filesystem::remove_all(temp);
  std::ofstream(temp) << "not a folder";
  for (int kind : {UI_TEMP_KIND_DOCUMENT, UI_TEMP_KIND_FAX_SEND}) {
    SCOPED_TRACE(kind);
    // The buffer still holds the name made earlier; the mark ensures that an empty path afterwards
    // comes from the failing call.
    path[0] = u'#';
    EXPECT_FALSE(ui_MakeDocPropTempFileName(path, kind));
    EXPECT_EQ(path[0], 0);
  }
  EXPECT_FALSE(std::filesystem::exists(driver_.HostPath(u"C:\\qvfdp.tmp")));
  EXPECT_FALSE(std::filesystem::exists(driver_.HostPath(u"C:\\qvfot.tmp")));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
