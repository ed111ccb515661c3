// The fax build's device sheet of the sample printer played by the sheets command against the stand-in device
// library in a driver folder of the test's own: the options page fetches the device's options and trays, the
// identification page takes a kind of identification and a passcode, the font substitution and user paper size
// dialogs take a pair and a size; a second run of the host (a restart) opens the sheet on what was stored and saves
// it again, and the printer's stores, read back through the layer, still hold every edit.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

namespace fs = std::filesystem;
using hostfx::Outcome;

// The device: its address and options, A3 in its third tray (the model's tray 2, which holds A4 by default).
constexpr char kDeviceScript[] = R"(# the sample device
value _QVWENR_NetworkAddress * 0 printer.example.test
value FinisherType * 0 1
value TrayUnitCount * 0 2
value FirmwareMajor * 0 1
value FirmwareMinor * 0 9
value FirmwarePatch * 0 1
value HasStapler * 0 1
value HasPunch * 0 0
value HasFolder * 0 1
value CounterTotal * 0 12345
value MemoryMB 2 0 2048
value ColourUnit * 0 2
value SecurityFlags * 0 3
tray 297000 420000 PLAIN|
tray -1 -1 PLAIN|
tray 297000 420000 PLAIN|
tray -1 -1 PLAIN|
)";

// The bytes of a value stored in chunks (<base>Size, <base>1, <base>2 ...) of the printer's data; empty when
// any part is missing.
std::vector<BYTE> ReadChunked(HANDLE printer, const std::u16string& base)
{
  DWORD type = 0, total = 0, needed = 0;
  if (GetPrinterDataW(printer, (base + u"Size").c_str(), &type, reinterpret_cast<LPBYTE>(&total), sizeof total,
                      &needed) != ERROR_SUCCESS) {
    return {};
  }
  std::vector<BYTE> bytes;
  for (int i = 1; bytes.size() < total; ++i) {
    const std::string number = std::to_string(i);
    const std::u16string full = base + std::u16string(number.begin(), number.end());
    std::vector<BYTE> part(total);
    if (GetPrinterDataW(printer, full.c_str(), &type, part.data(), total, &needed) != ERROR_SUCCESS) return {};
    bytes.insert(bytes.end(), part.begin(), part.begin() + needed);
  }
  return bytes;
}

// Whether the UTF-16 text of `text` appears in `bytes`, terminator included.
bool HoldsText(const std::vector<BYTE>& bytes, const std::u16string& text)
{
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  const std::string haystack(data, bytes.size());
  const std::string needle(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(char16_t));
  return haystack.find(needle) != std::string::npos;
}

// A number setting of a PrinterData record, read through the driver folder's data-access library; -1 when it
// cannot be read.
LONG NumberOf(const std::string& driverDir, const std::vector<BYTE>& printerData, WORD id)
{
  using GetValue = WORD (*)(WORD, void*, void*, WORD*, LONG*, void*, WORD*);
  void* library = dlopen((driverDir + "/mireldm.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return -1;
  const auto get = reinterpret_cast<GetValue>(dlsym(library, "dma_GetValue"));
  std::vector<BYTE> settings(5848, 0);
  std::vector<BYTE> record = printerData;
  record.resize(std::max<size_t>(record.size(), 5440), 0);
  WORD type = 0, area = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  LONG value = -1;
  if (get != nullptr && get(id, settings.data(), record.data(), &type, &size, slot, &area) == 0) {
    value = 0;
    std::memcpy(&value, slot, static_cast<size_t>(std::clamp<LONG>(size, 0, sizeof value)));
  }
  dlclose(library);
  return value;
}

class DeviceSheetHost : public hostfx::HostFixture {
 protected:
  void SetUp() override
  {
    HostFixture::SetUp();
    if (HasFatalFailure()) return;
    // The built driver folder with the stand-in device library and its script beside it.
    ASSERT_TRUE(MirrorDriverFolder("driver"));
    std::error_code ec;
    fs::copy_file(DEVCFG_STANDIN, driver_ + "/MIRELDC.so", ec);
    ASSERT_FALSE(ec) << ec.message();
    std::ofstream(driver_ + "/MIRELDC.DAT", std::ios::binary) << kDeviceScript;
  }

  // Plays the script on the device sheet of the fax build; the run must end with OK and no fault.
  void Play(const std::string& tag, const std::string& script)
  {
    const Outcome run = Sheets(tag, "device", script, {"--interface", "fax"});
    ASSERT_EQ(run.Exit(), 0) << run.out << run.err;
    EXPECT_NE(run.out.find("sheets: ok (result 1)"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("fault"), std::string::npos) << run.out;
    out_ = run.out;
  }

  // The printer's stores on the root, read through the layer.
  struct Stores {
    std::vector<BYTE> printerData;
    std::vector<BYTE> fontTable;
    std::vector<std::pair<LONG, LONG>> forms;  // sizes in thousandths of a millimetre
  };
  Stores Read()
  {
    Stores stores;
    EXPECT_TRUE(plat_SetRoot(root_.c_str()));
    HANDLE printer = nullptr;
    if (!OpenPrinterW(hostfx::kPrinter, &printer, nullptr)) {
      ADD_FAILURE() << "the printer cannot be opened";
      return stores;
    }
    stores.printerData = ReadChunked(printer, u"PrinterData");
    stores.fontTable = ReadChunked(printer, u"FontSubTable");
    DWORD needed = 0, count = 0;
    EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    if (needed != 0 && EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count)) {
      for (DWORD i = 0; i < count; ++i) {
        FORM_INFO_1W form{};
        std::memcpy(&form, buffer.data() + i * sizeof form, sizeof form);
        stores.forms.emplace_back(form.Size.cx, form.Size.cy);
      }
    }
    ClosePrinter(printer);
    return stores;
  }

  std::string out_;
};

// Options and trays from the device, the kind of identification and a passcode, a font pair and a user paper size,
// all set in one run of the sheet, are in the stores after a second run of the host opened the sheet on them and saved.
TEST_F(DeviceSheetHost, DeviceAnswerIdentificationFontsAndSizesSurviveARestart)
{
  // The printer as installed, its sheet cancelled: the font table the driver starts with.
  const Outcome install = Sheets("install", "device", "cancel\n", {"--interface", "fax"});
  ASSERT_EQ(install.Exit(), 0) << install.out << install.err;
  const std::vector<BYTE> installedFonts = Read().fontTable;

  Play("edit",
       "tab 1\n"
       "click 1749           # get information from the device\n"
       "tab 0\n"
       "select 1061 1        # identification by user id and passcode\n"
       "type 1347 \"4321\"\n"
       "click 1064           # font substitution\n"
       "select 1223 0        # the first family, Arial, whose default is the first device font\n"
       "select 1268 4        # the last device font instead\n"
       "click 1307\n"
       "click 1065           # user paper sizes\n"
       "select 1286 1\n"
       "controls \"slot 2\"\n"
       "select 1286 0\n"
       "type 1010 \"123.4\"\n"
       "type 1011 \"234.5\"\n"
       "type 1204 \"\xE4\xBC\x9A\xE8\xAD\xB0\xE7\x94\xA8\"  # 会議用: six bytes of code page 932\n"
       "click 1306\n"
       "ok\n");
  const std::string first = out_;
  const Stores edited = Read();
  ASSERT_FALSE(edited.printerData.empty());

  Play("restart", "tab 0\ntab 1\nok\n");
  const Stores again = Read();
  ASSERT_FALSE(again.printerData.empty());
  EXPECT_TRUE(HoldsText(again.printerData, u"4321")) << first;
  EXPECT_TRUE(HoldsText(again.printerData, u"\u4F1A\u8B70\u7528"));  // the Japanese name typed
  // Showing a slot keeps its name: the field reads it, and it is saved with the others.
  EXPECT_NE(first.find("control slot 2 1204 EDIT enabled text=\"ユーザー定義2\""), std::string::npos) << first;
  EXPECT_TRUE(HoldsText(again.printerData, u"ユーザー定義2"));
  EXPECT_TRUE(HoldsText(again.printerData, u"printer.example.test"));
  // The kind of identification chosen, the paper the device reports in tray 2 (A3), and the high-capacity
  // tray left at "None": the device's 2 is no value of that option.
  struct Expected {
    WORD id;
    LONG value;
  };
  for (const Expected& e : {Expected{5127, 7}, Expected{6147, 8}, Expected{4362, 0}}) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(NumberOf(driver_, again.printerData, e.id), e.value);
  }
  EXPECT_NE(edited.fontTable, installedFonts) << "the substitution chosen in the dialog was saved";
  EXPECT_EQ(again.fontTable, edited.fontTable);
  EXPECT_NE(std::find(again.forms.begin(), again.forms.end(), std::pair<LONG, LONG>{123400, 234500}),
            again.forms.end());
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
