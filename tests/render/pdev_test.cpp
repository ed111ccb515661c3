// The PDEV on the sample printer: the hand-over it accepts, the engine's device answers by resolution and
// colour, the papers it resolves, a reset that carries a running job, disable, and nothing left behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/pdev_device.h"
#include "render/pipeline/pdev_paper.h"
#include "render/pipeline/render_pdev.h"
#include "settings/model_db.h"
#include "settings/printer_data_chunks.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "tests/render/sample_printer_record.h"
#include "tests/settings/services_fixture.h"
#include "ui/core/interface_records.h"
#include "win/ddi_services.h"
#include "win/gdi_print.h"
#include "win/memory.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// Builds a throwaway driver installation for each test and drives the renderer's PDEV functions
// through it, from enabling to disabling. The fixture obtains hand-over bytes from the print
// module's document events, tests change single settings in those bytes by number, and Enable
// turns them into a live PDEV whose answers and fields are then compared. Live PDEVs are kept in a
// list, so TearDown can disable them before it counts data-access uses and unloads the modules.
// Derived fixtures alter just one ingredient: a configuration line, the model folder, or a pair of
// PDEVs with a job in progress. The last test takes the same bytes through the engine's driver
// loader instead of calling the functions directly.
constexpr const char16_t* kPrinter = u"Mirel Sample";
constexpr const char16_t* kFolder = PLAT_SPOOL_DRIVER_FOLDER u"\\";
// MIRELSMP.cfg is not listed because Install writes it itself, with the fixture's extra lines
// inserted. The two lists are separate because the model files can come from another folder than
// the modules.
const char* const kDriverFiles[] = {"mirelrd.so", "mireldm.so", "mirelpu.so", "MIRELSMP.XRS", "mirelres.xrs"};
const char* const kModelFiles[] = {"MIRELSMP.DDD", "MIRELSMP.DDL"};

using DocumentEventFn = int (*)(HANDLE, HDC, int, ULONG, void*, ULONG, void*);

// The fallback applies only when the variable is unset; one that is set but empty is returned as
// an empty string.
std::string Env(const char* name, const char* fallback)
{
  const char* v = std::getenv(name);
  return v != nullptr ? v : fallback;
}

// Page units of a length in tenths of a millimetre.
LONG Tenths(LONG tenths) { return pdev_TenthsToPageUnits(tenths); }

// A driver folder with the renderer, the data-access library, the print module and a model, the sample
// printer installed on it, and the renderer's own module and locks in place for the bodies under test.
class PdevTest : public ::testing::Test {
 protected:
  // Model and modules come from the same folder here. The argument is evaluated before Install
  // points MIREL_DRIVER_DIR at the temporary folder, so it still names the real source.
  void SetUp() override { Install(Env("MIREL_DRIVER_DIR", MIREL_TEST_DRIVER_DIR), ""); }

  // Order matters throughout: the files and configuration must be in place before the folder is
  // mounted, the printer must exist before it is opened, and the module instance and locks are set
  // before data access is bound. The device settings are stored last, because the print module has
  // to be loaded and the printer open to produce them.
  void Install(const std::string& modelDir, const std::string& configLines)
  {
    sys_ResetForTest();
    host_ = root_.Path() + "/drivers";
    std::filesystem::create_directories(host_);
    // Read before the setenv below; afterwards the same call would return the temporary folder and
    // the files would be copied onto themselves.
    const std::string driverDir = Env("MIREL_DRIVER_DIR", MIREL_TEST_DRIVER_DIR);
    for (const char* name : kDriverFiles) Copy(driverDir + "/" + name, name);
    for (const char* name : kModelFiles) Copy(modelDir + "/" + name, name);
    std::ifstream in(Env("MIREL_SOURCE_DIR", MIREL_TEST_SOURCE_DIR) + "/data/sample_config/MIRELSMP.cfg");
    std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The extra lines must land inside this model's section, so they go directly after its header
    // line. With an empty configLines the insertion changes nothing.
    const size_t section = config.find("[Mirel_C4520_MFP]");
    ASSERT_NE(section, std::string::npos);
    config.insert(config.find('\n', section) + 1, configLines);
    std::ofstream(host_ + "/MIRELSMP.cfg", std::ios::binary) << config;
    // Kept for TearDown, which restores the variable; without that the next test would look for
    // its source files in this test's temporary folder.
    previousDir_ = driverDir;
    setenv("MIREL_DRIVER_DIR", host_.c_str(), 1);
    ASSERT_TRUE(plat_Mount(PLAT_SPOOL_DRIVER_FOLDER, host_.c_str()));
    ASSERT_TRUE(rendertest::AddSamplePrinter(kPrinter));
    // Administrator rights are granted before the open, since PRINTER_ALL_ACCESS is requested and
    // the printer record is later written through this handle.
    plat_SetAdministrator(TRUE);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(kPrinter, &printer_, &all));
    // The renderer's module as the loader would give it: its folder and its strings are the driver's.
    self_ = LoadLibraryExW((std::u16string(kFolder) + u"mirelrd.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(self_, nullptr);
    sys_SetModuleInstance(self_);
    sys_InitAllGlobalLocks();
    // This use is the baseline of the counts checked later: 1 with no PDEV alive, 2 with one.
    ASSERT_EQ(rset_BindDataAccess(self_), 1);  // the test's own use, to read and edit records
    ui_ = LoadLibraryW((std::u16string(kFolder) + u"mirelpu.dll").c_str());
    ASSERT_NE(ui_, nullptr);
    // The cast goes through a plain void function pointer because a direct cast between unlike
    // function types can draw a warning.
    event_ = reinterpret_cast<DocumentEventFn>(reinterpret_cast<void (*)()>(GetProcAddress(ui_, "DrvDocumentEvent")));
    ASSERT_NE(event_, nullptr);
    // The printer's device settings as the print module saves them: the renderer reads the stored record.
    using UpgradedFn = BOOL (*)(HANDLE, LPBYTE, LPDWORD);
    auto upgraded =
        reinterpret_cast<UpgradedFn>(reinterpret_cast<void (*)()>(GetProcAddress(ui_, "GetUpgradedPrinterData")));
    ASSERT_NE(upgraded, nullptr);
    std::vector<BYTE> record(kPrinterDataSize);
    DWORD size = kPrinterDataSize;
    // The size goes in as the buffer's capacity, and the whole record of kPrinterDataSize bytes is
    // then stored in chunks under the printer.
    ASSERT_TRUE(upgraded(printer_, record.data(), &size));
    ASSERT_EQ(store_PutChunkedData(printer_, record.data(), kPrinterDataSize, STORE_KIND_PRINTER_DATA), 1);
  }

  // PDEVs go first, because each holds a data-access use and needs the locks and the module
  // instance that are removed further down. The null checks let this run after an Install that
  // stopped half way.
  void TearDown() override
  {
    // Covers PDEVs a test left enabled on purpose or because an assertion ended it early. Those
    // passed to Disable are no longer in the list.
    for (DHPDEV p : pdevs_) pdev_DisablePdev(p);
    pdevs_.clear();
    // Only the use bound by Install may remain. If self_ is null, Install stopped before binding,
    // so the expected count is 0. The loop after this drains surplus uses too, so one leaking test
    // does not spoil the count of the next.
    EXPECT_EQ(rset_GetDataAccessUseCount(), self_ != nullptr ? 1 : 0) << "every PDEV gave back its use";
    while (rset_GetDataAccessUseCount() > 0) rset_ReleaseDataAccess();
    if (ui_ != nullptr) FreeLibrary(ui_);
    if (printer_ != nullptr) ClosePrinter(printer_);
    sys_DeleteAllGlobalLocks();
    sys_SetModuleInstance(nullptr);
    if (self_ != nullptr) FreeLibrary(self_);
    sys_ResetForTest();
    if (!previousDir_.empty()) setenv("MIREL_DRIVER_DIR", previousDir_.c_str(), 1);
  }

  // The error_code overload turns a missing file into a test failure with a hint instead of an
  // exception.
  void Copy(const std::string& from, const char* name)
  {
    std::error_code ec;
    std::filesystem::copy_file(from, host_ + "/" + name, std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << "build the driver files first: " << from;
  }

  // The hand-over the document events give for the application's DEVMODE (null: the printer's defaults).
  std::vector<BYTE> Handover(DEVMODEW* application = nullptr)
  {
    // The application's DEVMODE travels inside this input record, and the event answers with a
    // pointer in out.
    DOCEVENT_CREATEDCPRE create{nullptr, nullptr, application, FALSE};
    DEVMODEW* out = nullptr;
    std::vector<BYTE> bytes;
    // On failure an empty vector is returned, which Enable would pass on as a null DEVMODE.
    if (event_(printer_, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof create, &create, sizeof out, &out) != 1) {
      ADD_FAILURE() << "no hand-over";
      return bytes;
    }
    // The bytes are copied before the CREATEDCPOST event receives the pointer back; nothing is
    // read through out after that, so the returned vector is independent of the print module.
    bytes.assign(reinterpret_cast<BYTE*>(out), reinterpret_cast<BYTE*>(out) + DOC_HANDOVER_BYTES);
    EXPECT_EQ(event_(printer_, nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof out, &out, 0, nullptr), 1);
    EXPECT_EQ(event_(printer_, nullptr, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr), 1);
    return bytes;
  }

  // Writes a number without the caller knowing its stored width. A first read yields the setting's
  // type and size, the value is converted to that type in a cleared slot, and the slot is written
  // back. The record may be hand-over bytes or the settings of a live PDEV. A failed assertion
  // leaves only this helper, so the calling test carries on with the failure recorded.
  static void Set(void* record, WORD id, LONG value)
  {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    ASSERT_EQ(rset_GetSettingById(id, record, nullptr, &type, &size, slot), DDM_OK) << id;
    // The read left the old value here; clearing it keeps stale bytes from remaining beside a
    // value narrower than the slot.
    std::memset(slot, 0, sizeof slot);
    ASSERT_TRUE(ddm_StoreSettingValue(type, slot, &value)) << id;
    ASSERT_EQ(rset_SetSettingById(id, record, nullptr, type, size, slot), DDM_OK) << id;
  }
  static void SetText(void* record, WORD id, const std::u16string& text)
  {
    // A text setting is passed as the address of a pointer to the text, with the size in bytes
    // including the terminator: "A4" gives (2 + 1) * 2 = 6.
    const WCHAR* p = text.c_str();
    ASSERT_EQ(rset_SetSettingById(id, record, nullptr, DDM_WSTR, static_cast<LONG>((text.size() + 1) * 2), &p),
              DDM_OK);
  }
  static LONG Get(RenderPdev* pdev, WORD id)
  {
    // A setting that cannot be read records a failure and yields 0.
    LONG v = 0;
    EXPECT_TRUE(pdev_GetSetting(pdev, id, &v)) << id;
    return v;
  }

  // Returns null for a refused hand-over and then leaves gdi and dev untouched. An empty vector
  // stands for a null DEVMODE. An accepted PDEV is registered for TearDown, so a test may simply
  // let it go.
  RenderPdev* Enable(std::vector<BYTE>& handover, GDIINFO* gdi = nullptr, DEVINFO* dev = nullptr)
  {
    GDIINFO g{};
    DEVINFO d{};
    // Filled with non-null values so that the later null check proves the driver cleared them;
    // slots that were null from the start would prove nothing.
    HSURF patterns[3] = {reinterpret_cast<HSURF>(1), reinterpret_cast<HSURF>(2), reinterpret_cast<HSURF>(3)};
    DHPDEV p = pdev_EnablePdev(handover.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(handover.data()), nullptr,
                               3, patterns, sizeof g, reinterpret_cast<ULONG*>(&g), sizeof d, &d, kHdev, nullptr,
                               printer_);
    if (p == nullptr) return nullptr;
    pdevs_.push_back(p);
    for (HSURF s : patterns) EXPECT_EQ(s, nullptr) << "the driver supplies no pattern surfaces";
    if (gdi != nullptr) *gdi = g;
    if (dev != nullptr) *dev = d;
    return reinterpret_cast<RenderPdev*>(p);
  }
  void Disable(RenderPdev* pdev)
  {
    // Removed from the list first, otherwise TearDown would disable the same PDEV a second time.
    std::erase(pdevs_, reinterpret_cast<DHPDEV>(pdev));
    pdev_DisablePdev(reinterpret_cast<DHPDEV>(pdev));
  }

  // An arbitrary non-null value that stands in for an engine handle where the functions are called
  // directly.
  inline static const HDEV kHdev = reinterpret_cast<HDEV>(0x1000);
  svc_test::TempRoot root_;
  std::string host_;
  // Stays empty until Install is about to change the environment, which tells TearDown whether
  // there is anything to restore.
  std::string previousDir_;
  HANDLE printer_ = nullptr;
  HMODULE self_ = nullptr;
  HMODULE ui_ = nullptr;
  DocumentEventFn event_ = nullptr;
  // PDEVs that are enabled and not yet disabled by the test.
  std::vector<DHPDEV> pdevs_;
};

// ---- The hand-over -----------------------------------------------------------------------------------------

TEST_F(PdevTest, OnlyAnIntactHandoverMakesAPdev)
{
  // Each edit breaks one property of an otherwise good hand-over, so a refusal can be traced to
  // that property alone.
  struct Case {
    const char* name;
    void (*edit)(std::vector<BYTE>&);
    bool accepted;
  };
  const Case cases[] = {
      {"the sample printer's hand-over", [](std::vector<BYTE>&) {}, true},
      {"null", [](std::vector<BYTE>& h) { h.clear(); }, false},
      {"a plain 1592-byte DEVMODE",
       [](std::vector<BYTE>& h) {
         // Both the length and dmDriverExtra are cut down, so the record is consistent in itself
         // and is refused for lacking the hand-over part, not for contradicting its own sizes.
         h.resize(kDriverDevmodeSize);
         const WORD extra = kPrivateDevmodeSize;
         std::memcpy(h.data() + offsetof(DEVMODEW, dmDriverExtra), &extra, 2);
       },
       false},
      {"marker 23", [](std::vector<BYTE>& h) { h[offsetof(HandoverDevmode, marker)] = 23; }, false},
      {"dmSize 212",
       [](std::vector<BYTE>& h) {
         const WORD size = kPublicDevmodeSizeNoPanning;
         std::memcpy(h.data() + offsetof(DEVMODEW, dmSize), &size, 2);
       },
       false},
      {"another driver version",
       [](std::vector<BYTE>& h) { h[kPublicDevmodeSize] ^= 1; }, false},
  };
  std::vector<BYTE> good = Handover();
  ASSERT_EQ(good.size(), DOC_HANDOVER_BYTES);
  Disable(Enable(good));  // the first PDEV of the process loads what stays loaded
  // Taken after the first PDEV has come and gone; measured earlier, whatever stays loaded would
  // look like a leak in the first accepted case.
  const SIZE_T liveBefore = plat_LiveGlobalBlocks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> h = good;
    c.edit(h);
    // A refused DEVMODE is read no further than its sizes allow: keep the record exactly as long as stated.
    h.shrink_to_fit();
    RenderPdev* pdev = Enable(h);
    EXPECT_EQ(pdev != nullptr, c.accepted);
    if (pdev != nullptr) {
      EXPECT_EQ(pdev_IsValid(pdev), 1);
      // The PDEV keeps the DEVMODE in its plain form: the stated extra size is that of the private
      // part alone, without what the hand-over appends.
      EXPECT_EQ(pdev->settings.devmode.dmPublic.dmDriverExtra, kPrivateDevmodeSize);
      // Compared only up to the fields member; the rest of the private part is left out of this
      // check.
      EXPECT_EQ(0, std::memcmp(&pdev->settings.devmode.dmPrivate, good.data() + kPublicDevmodeSize,
                               offsetof(PrivateDevmode, fields)));
      const std::vector<BYTE> zero(kExtensionBlockSize);
      EXPECT_EQ(0, std::memcmp(&pdev->settings.extension, zero.data(), zero.size()))
          << "the extension part waits for the whole record";
      Disable(pdev);
    }
    // Refused cases must not keep a use they took on the way, and the accepted case has just been
    // disabled, so only the test's own use is left.
    EXPECT_EQ(rset_GetDataAccessUseCount(), 1);
    EXPECT_EQ(plat_LiveGlobalBlocks(), liveBefore) << "a refused or disabled PDEV leaves nothing behind";
  }
}

// The sample printer with the colour mode locked by the administrator.
class PdevLockedTest : public PdevTest {
 protected:
  // The line is inserted into the model's section, so it is in force before the printer is added
  // and its record stored.
  void SetUp() override { Install(Env("MIREL_DRIVER_DIR", MIREL_TEST_DRIVER_DIR), "ColorMode.enforced=gray\n"); }
};

TEST_F(PdevLockedTest, ForgedHandoverCannotLiftAnEnforcedValue)
{
  std::vector<BYTE> h = Handover();
  ASSERT_FALSE(h.empty());
  Set(h.data(), 270, 2);  // colour, against the administrator's lock
  // The flag in the hand-over is forged along with the value. Both must come back from the
  // administrator's configuration: setting 270 reads 1 again and the PDEV's flag is 1.
  reinterpret_cast<HandoverDevmode*>(h.data())->colorModeEnforced = 0;
  RenderPdev* pdev = Enable(h);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(Get(pdev, 270), 1);
  EXPECT_EQ(pdev->colorModeEnforced, 1u);
}

// ---- GDIINFO and DEVINFO -------------------------------------------------------------------------------------

TEST_F(PdevTest, DeviceAnswersFollowResolutionAndColour)
{
  // The members after colorMode are the expected answers, in the order in which the rows list
  // them.
  struct Case {
    LONG resolution;
    SHORT color;
    LONG colorMode;
    ULONG pattern, aspectXY, styleStep, bits, format, colours;
  };
  // The diagonal aspect is scaled from the 150 dpi value: 212 * 8 = 1696 at 1200 dpi, although
  // 1200 times the square root of 2 is about 1697. The style step is the resolution divided by 25.
  // Setting 270 at 1 changes only the halftone format, while dmColor 1 also drops the depth to 1
  // bit and the colours to 2.
  const Case cases[] = {
      {150, 2, 0, 3, 212, 6, 24, 2, 0xFFFFFF},  {300, 2, 0, 5, 424, 12, 24, 2, 0xFFFFFF},
      {600, 2, 0, 7, 848, 24, 24, 2, 0xFFFFFF}, {1200, 2, 0, 11, 1696, 48, 24, 2, 0xFFFFFF},
      {600, 2, 1, 7, 848, 24, 24, 0, 0xFFFFFF}, {600, 1, 0, 7, 848, 24, 1, 0, 2},
  };
  const std::vector<BYTE> base = Handover();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.resolution << " dpi, dmColor " << c.color << ", 270 = " << c.colorMode);
    std::vector<BYTE> h = base;
    Set(h.data(), 20, c.resolution);
    Set(h.data(), 15, c.color);
    Set(h.data(), 270, c.colorMode);
    Set(h.data(), 464, 1);
    Set(h.data(), 8, 9);  // A4 portrait, without scaling
    SetText(h.data(), 19, u"A4");
    Set(h.data(), 7, 1);
    // These dmFields bits mark the form name, paper size and orientation as valid. The scale bit
    // 0x10 is left out, so dmScale has no say in the logical resolution checked below.
    Set(h.data(), 6, 0x10000 | 0x2 | 0x1);
    GDIINFO gdi{};
    DEVINFO dev{};
    RenderPdev* pdev = Enable(h, &gdi, &dev);
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(gdi.ulVersion, 0x400u);
    EXPECT_EQ(gdi.ulTechnology, DT_RASPRINTER);
    EXPECT_EQ(gdi.ulHTPatternSize, c.pattern);
    EXPECT_EQ(gdi.ulAspectX, static_cast<ULONG>(c.resolution));
    EXPECT_EQ(gdi.ulAspectXY, c.aspectXY);
    EXPECT_EQ(gdi.denStyleStep, static_cast<LONG>(c.styleStep));
    EXPECT_EQ(gdi.cBitsPixel, c.bits);
    EXPECT_EQ(gdi.ulHTOutputFormat, c.format);
    EXPECT_EQ(gdi.ulNumColors, c.colours);
    EXPECT_EQ(gdi.ulLogPixelsX, static_cast<ULONG>(c.resolution));
    EXPECT_EQ(gdi.flTextCaps, 0x19F7u);
    EXPECT_EQ(gdi.flHTFlags, 2u);
    EXPECT_EQ(gdi.ciDevice.Red.x, 6380);
    EXPECT_EQ(gdi.ciDevice.MagentaInYellowDye, 10000);
    // A4 2100 x 2970 with the sample's 4.2 mm margins all round.
    EXPECT_EQ(gdi.ulHorzSize, 202u);
    // The fraction is not cut off: 2970 - 84 = 2886 tenths is 288.6 mm and reads 289, just as 2100
    // - 84 = 2016 tenths reads 202.
    EXPECT_EQ(gdi.ulVertSize, 289u);
    // The pixel counts come from the exact tenths, not from the whole millimetres above: 2016
    // tenths at 600 dpi are 4762 pixels, while 202 mm would give 4772.
    EXPECT_EQ(gdi.ulHorzRes, static_cast<ULONG>(pdev_TenthsToPixels(2016, c.resolution)));
    EXPECT_EQ(gdi.ulVertRes, static_cast<ULONG>(pdev_TenthsToPixels(2886, c.resolution)));
    EXPECT_EQ(gdi.szlPhysSize.cx, pdev_TenthsToPixels(2100, c.resolution));
    EXPECT_EQ(gdi.ptlPhysOffset.x, pdev_TenthsToPixels(42, c.resolution));
    EXPECT_EQ(pdev->printable.width, static_cast<LONG>(gdi.ulHorzRes)) << "the surface gets the same size";
    EXPECT_EQ(dev.flGraphicsCaps & 0x11Fu, 0x11Fu);
    EXPECT_EQ(dev.iDitherFormat, BMF_24BPP);
    EXPECT_EQ(dev.cFonts, 4u) << "the sample's four resident faces";
    EXPECT_NE(dev.hpalDefault, nullptr);
    // The engine and the PDEV hold the same palette handle, not two palettes.
    EXPECT_EQ(dev.hpalDefault, pdev->palette);
    EXPECT_EQ(dev.lfDefaultFont.lfHeight, 0) << "setting 384 names no face: the default font stays empty";
    EXPECT_EQ(std::u16string(dev.lfAnsiFixFont.lfFaceName), u"Courier");
    Disable(pdev);
  }
}

TEST_F(PdevTest, ScaleAndTheJournalCapability)
{
  std::vector<BYTE> h = Handover();
  Set(h.data(), 20, 600);
  // Bit 0x10 makes dmScale count; with the 50 set below, 600 dpi becomes a logical 600 * 50 / 100
  // = 300.
  Set(h.data(), 6, 0x10000 | 0x2 | 0x10);
  Set(h.data(), 11, 50);
  Set(h.data(), 1333, 1);
  GDIINFO gdi{};
  DEVINFO dev{};
  RenderPdev* pdev = Enable(h, &gdi, &dev);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(gdi.ulLogPixelsX, 300u) << "the logical resolution follows dmScale";
  EXPECT_EQ(dev.flGraphicsCaps & GCAPS_DONTJOURNAL, 0u);
  // The live PDEV is changed and the structure filled again, which shows that the capability
  // follows the current setting and is not fixed when the PDEV is enabled.
  Set(&pdev->settings, 1333, 0);
  ASSERT_EQ(pdev_FillDevInfo(pdev, sizeof dev, &dev), 1);
  EXPECT_NE(dev.flGraphicsCaps & GCAPS_DONTJOURNAL, 0u);
  DEVINFO small{};
  // A recognisable value in the first member beyond the stated size; it must survive the call.
  small.cFonts = 77;
  ASSERT_EQ(pdev_FillDevInfo(pdev, offsetof(DEVINFO, cFonts), &small), 1);
  EXPECT_EQ(small.cFonts, 77u) << "no more than the caller's size is written";
}

// ---- Reset, disable and the body checks ----------------------------------------------------------------------

TEST_F(PdevTest, BodiesRefuseWhatIsNoPdev)
{
  // A valid PDEV is kept alongside the fake one, to show that a reset is refused for its bad first
  // argument alone and that the refusals leave the real PDEV usable.
  std::vector<BYTE> h = Handover();
  RenderPdev* pdev = Enable(h);
  ASSERT_NE(pdev, nullptr);
  // The block has full size, so validation can look beyond the front without leaving the buffer;
  // the rest of it is zero and must be what gives it away.
  std::vector<BYTE> fake(kPdevBlockSize);
  std::memcpy(fake.data(), &kPdevTag, 4);  // the tag at the front only
  const DHPDEV bad = reinterpret_cast<DHPDEV>(fake.data());
  EXPECT_EQ(pdev_IsValid(nullptr), 0);
  EXPECT_EQ(pdev_IsValid(reinterpret_cast<const RenderPdev*>(fake.data())), 0);
  // Cleared before each refused call, so that an error code left by the previous one cannot
  // satisfy the check.
  SetLastError(0);
  EXPECT_EQ(pdev_EnableSurface(bad), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_FALSE(pdev_ResetPdev(bad, reinterpret_cast<DHPDEV>(pdev)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  // This call returns nothing, so the last error is the only sign that it refused.
  pdev_DisablePdev(bad);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  pdev_CompletePdev(reinterpret_cast<DHPDEV>(pdev), reinterpret_cast<HDEV>(0x2000));
  EXPECT_EQ(pdev->hdev, reinterpret_cast<HDEV>(0x2000));
  // One use for the test and one for the real PDEV: the refused disable gave none back.
  EXPECT_EQ(rset_GetDataAccessUseCount(), 2);
}

// A running job between two pages: the new PDEV takes it over with the new page's orientation and paper.
class PdevResetTest : public PdevTest {
 protected:
  // The two PDEVs differ in orientation, paper and setting 12, so after a reset each value shows
  // which side it came from. Setting 12 is 3 in the running job and 1 in the new hand-over.
  void SetUp() override
  {
    PdevTest::SetUp();
    first_ = Handover();
    Set(first_.data(), 12, 3);
    Set(first_.data(), 7, 1);
    Set(first_.data(), 6, 0x10000 | 0x2 | 0x1);
    Set(first_.data(), 8, 9);  // A4 portrait
    SetText(first_.data(), 19, u"A4");
    oldPdev_ = Enable(first_);
    ASSERT_NE(oldPdev_, nullptr);
    // A job whose pages have started, with objects of its own.
    oldPdev_->flags |= PDEV_DOC_OPEN | PDEV_PAGES_STARTED;
    // The job's own state and the PDEV flags both say that pages have started; a test that wants
    // the earlier stage has to clear both.
    oldPdev_->job.state = JOB_OPEN | JOB_PAGES_STARTED;
    oldPdev_->job.printedPages = 4;
    oldPdev_->jobId = 42;
    // Only the address matters: it is compared and not used as a stream, so each test clears it
    // before TearDown disables the PDEV holding it.
    oldPdev_->output = reinterpret_cast<OutputStream*>(&marker_);
    oldPdev_->tmbInfo.length = 5;
    // Allocated on the old PDEV's own heap, so the reset has to copy the blob rather than pass the
    // pointer on.
    oldPdev_->tmbInfo.bytes = static_cast<BYTE*>(HeapAlloc(oldPdev_->heap, 0, 5));
    std::memcpy(oldPdev_->tmbInfo.bytes, "TMB01", 5);
    Set(&oldPdev_->settings, 12, 3);
    // Saved after setting 12 is written, so the saved settings agree with the current ones.
    oldPdev_->savedSettings = oldPdev_->settings;

    second_ = Handover();
    Set(second_.data(), 7, 2);
    Set(second_.data(), 6, 0x10000 | 0x2 | 0x1);
    Set(second_.data(), 8, 8);  // A3 landscape
    SetText(second_.data(), 19, u"A3");
    Set(second_.data(), 12, 1);
    newPdev_ = Enable(second_);
    ASSERT_NE(newPdev_, nullptr);
  }

  int marker_ = 0;
  std::vector<BYTE> first_, second_;
  RenderPdev* oldPdev_ = nullptr;
  RenderPdev* newPdev_ = nullptr;
};

TEST_F(PdevResetTest, JobGoesOnWithTheNewOrientationAndPaper)
{
  // Pages have started, so orientation and paper come from the new PDEV while the other settings
  // and the job itself come from the old one.
  ASSERT_TRUE(pdev_ResetPdev(reinterpret_cast<DHPDEV>(oldPdev_), reinterpret_cast<DHPDEV>(newPdev_)));
  EXPECT_EQ(newPdev_->output, reinterpret_cast<OutputStream*>(&marker_)) << "the job keeps its output stream";
  EXPECT_EQ(oldPdev_->output, nullptr);
  EXPECT_EQ(newPdev_->job.printedPages, 4u) << "and its page count";
  EXPECT_EQ(newPdev_->jobId, 42u);
  EXPECT_EQ(Get(newPdev_, 7), 2);
  EXPECT_EQ(Get(newPdev_, 8), 8);
  EXPECT_EQ(Get(newPdev_, 12), 3) << "everything else comes from the running job";
  // The logical paper has to agree with the merged settings: A3 turned to landscape.
  EXPECT_EQ(newPdev_->logicalPaper.landscape, 1);
  EXPECT_EQ(std::u16string(newPdev_->logicalPaper.name), u"A3");
  ASSERT_NE(newPdev_->tmbInfo.bytes, nullptr);
  EXPECT_EQ(0, std::memcmp(newPdev_->tmbInfo.bytes, "TMB01", 5));
  // With a shared pointer, the comparison made after the old PDEV is disabled would read memory of
  // a heap that is gone.
  EXPECT_NE(newPdev_->tmbInfo.bytes, oldPdev_->tmbInfo.bytes) << "the blob lives on the new heap";
  EXPECT_EQ(newPdev_->flags & (PDEV_CARRIED_OVER | PDEV_DOC_OPEN | PDEV_PAGES_STARTED),
            PDEV_CARRIED_OVER | PDEV_DOC_OPEN | PDEV_PAGES_STARTED);
  EXPECT_NE(oldPdev_->flags & PDEV_HANDED_OVER, 0u);
  // Marks in the job that its geometry changed between two pages.
  EXPECT_NE(newPdev_->job.state & JOB_GEOMETRY_RESET, 0);
  EXPECT_EQ(std::u16string(newPdev_->physicalPaper.name), u"A4") << "the job's sheet goes on";
  EXPECT_NE(newPdev_->physicalPaper.modelPaper, nullptr);
  // Each PDEV owns its paper record, so moving it must clear the old pointer; otherwise both would
  // refer to one record when they are disabled.
  EXPECT_EQ(oldPdev_->physicalPaper.modelPaper, nullptr) << "the sheet's record moved, never shared";

  // The old PDEV is only disabled: the job it handed over is not ended.
  Disable(oldPdev_);
  EXPECT_EQ(newPdev_->output, reinterpret_cast<OutputStream*>(&marker_));
  EXPECT_EQ(0, std::memcmp(newPdev_->tmbInfo.bytes, "TMB01", 5));
  newPdev_->output = nullptr;  // the test's marker is no stream
  // With the stream and the open-document flag both cleared, TearDown disables a PDEV that has no
  // job left to finish.
  newPdev_->flags &= ~PDEV_DOC_OPEN;
}

TEST_F(PdevResetTest, SamePaperJobLetsTheNewSheetFollowTheNewPaper)
{
  // This flag reverses the rule of the previous test: the new PDEV keeps the A3 sheet it resolved
  // itself, and the old one keeps its own record because nothing is moved.
  oldPdev_->snapshot.samePaper = 1;
  ASSERT_TRUE(pdev_ResetPdev(reinterpret_cast<DHPDEV>(oldPdev_), reinterpret_cast<DHPDEV>(newPdev_)));
  EXPECT_EQ(std::u16string(newPdev_->physicalPaper.name), u"A3");
  EXPECT_NE(oldPdev_->physicalPaper.modelPaper, nullptr);
  newPdev_->output = nullptr;
  newPdev_->flags &= ~PDEV_DOC_OPEN;
}

TEST_F(PdevResetTest, BeforeThePagesTheNewDevmodeStaysWithTheJobsExtension)
{
  // State and flag both return to a job that is open but has no page yet, which selects the other
  // way of merging.
  oldPdev_->job.state = JOB_OPEN;
  oldPdev_->flags &= ~PDEV_PAGES_STARTED;
  oldPdev_->faxModel = 0;  // the fax settings are carried by the fax job data
  // A recognisable pattern that the new PDEV's extension would not hold by itself, so the later
  // comparison of the whole block proves that it was copied.
  std::memset(&oldPdev_->settings.extension, 0x5A, 16);
  Set(&oldPdev_->settings, 334, 3);
  ASSERT_TRUE(pdev_ResetPdev(reinterpret_cast<DHPDEV>(oldPdev_), reinterpret_cast<DHPDEV>(newPdev_)));
  EXPECT_EQ(Get(newPdev_, 7), 2) << "the new DEVMODE part stays";
  // The opposite of the reset between pages, where setting 12 is 3: here the new hand-over's value
  // wins.
  EXPECT_EQ(Get(newPdev_, 12), 1);
  EXPECT_EQ(Get(newPdev_, 334), 3) << "the job type comes from the running job";
  EXPECT_EQ(0, std::memcmp(&newPdev_->settings.extension, &oldPdev_->settings.extension, kExtensionBlockSize));
  EXPECT_NE(oldPdev_->physicalPaper.modelPaper, nullptr) << "the sheet changes only between pages";
  EXPECT_EQ(newPdev_->flags & PDEV_PAGES_STARTED, 0u);
  newPdev_->output = nullptr;
  newPdev_->flags &= ~PDEV_DOC_OPEN;
}

// A reset must finish whatever can fail before it changes either PDEV. Comparing complete byte
// images also catches a change in fields that no other test looks at.
TEST_F(PdevResetTest, RefusedResetLeavesBothPdevsAsTheyWere)
{
  struct Case {
    const char* name;
    void (*inject)(RenderPdev* oldPdev);
  };
  // The injected counts depend on the order of allocations inside the reset: the first carries the
  // settings, and the third, after two that succeed, is a blob copy. Reordering them there means
  // changing the counts here.
  const Case cases[] = {
      {"an aborted job", [](RenderPdev* p) { p->job.state |= JOB_ABORTED; }},
      {"no memory for the carried settings", [](RenderPdev*) { plat_FailAllocations(1); }},
      {"no memory for a blob copy", [](RenderPdev*) { plat_FailAllocationsAfter(2, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BYTE> oldBefore(reinterpret_cast<BYTE*>(oldPdev_),
                                      reinterpret_cast<BYTE*>(oldPdev_) + kPdevBlockSize);
    const std::vector<BYTE> newBefore(reinterpret_cast<BYTE*>(newPdev_),
                                      reinterpret_cast<BYTE*>(newPdev_) + kPdevBlockSize);
    const LONG state = oldPdev_->job.state;
    c.inject(oldPdev_);
    // Taken after the injection because the aborted case itself changes the old PDEV; the
    // comparison must cover only what the reset did.
    const std::vector<BYTE> oldInjected(reinterpret_cast<BYTE*>(oldPdev_),
                                        reinterpret_cast<BYTE*>(oldPdev_) + kPdevBlockSize);
    EXPECT_FALSE(pdev_ResetPdev(reinterpret_cast<DHPDEV>(oldPdev_), reinterpret_cast<DHPDEV>(newPdev_)));
    // Turned off at once, so that an injected failure that was not used up cannot hit later
    // allocations.
    plat_FailAllocations(0);
    EXPECT_EQ(0, std::memcmp(oldPdev_, oldInjected.data(), kPdevBlockSize)) << "the old PDEV still owns its job";
    EXPECT_EQ(0, std::memcmp(newPdev_, newBefore.data(), kPdevBlockSize)) << "the new one took nothing";
    // Undoes the injected abort so that the next case starts from the same bytes, which the
    // comparison after it confirms.
    oldPdev_->job.state = state;
    EXPECT_EQ(0, std::memcmp(oldPdev_, oldBefore.data(), kPdevBlockSize));
  }
  oldPdev_->output = nullptr;
  oldPdev_->flags &= ~PDEV_DOC_OPEN;
}

// ---- Papers --------------------------------------------------------------------------------------------------

// The sample model with A4 margins 40/40/40/60, A4 as the default paper, a size granule of 8, a custom paper
// with margins of 30 and a largest printable width of 1900, and Executive without a device code.
class PdevPaperTest : public PdevTest {
 protected:
  // Only the model files come from the special folder; the modules are still copied from the usual
  // one.
  void SetUp() override { Install(MIREL_TEST_PDEV_MODEL, ""); }

  // A PDEV on A4 at 600 dpi, borderless or not, with the user's margins of the hand-over when given.
  RenderPdev* EnableA4(LONG borderless, GDIINFO* gdi, const HandoverMargins* margins = nullptr, LONG orientation = 1)
  {
    std::vector<BYTE> h = Handover();
    // Written straight into the hand-over structure; setting 387 below decides whether these
    // margins are used at all.
    if (margins != nullptr) reinterpret_cast<HandoverDevmode*>(h.data())->margins = *margins;
    Set(h.data(), 6, 0x10000 | 0x2 | 0x1);
    Set(h.data(), 8, 9);
    SetText(h.data(), 19, u"A4");
    Set(h.data(), 7, orientation);
    Set(h.data(), 20, 600);
    Set(h.data(), 387, margins != nullptr ? 1 : 0);
    Set(h.data(), 383, borderless);
    return Enable(h, gdi);
  }
};

TEST_F(PdevPaperTest, PortraitOffsetComesFromTheBottomMarginAndBorderlessFromTheEdge)
{
  GDIINFO gdi{};
  RenderPdev* pdev = EnableA4(0, &gdi);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(gdi.ptlPhysOffset.x, pdev_TenthsToPixels(40, 600));
  // Model margins in portrait lead with the bottom one, unlike user margins, where the top one
  // gives this offset.
  EXPECT_EQ(gdi.ptlPhysOffset.y, pdev_TenthsToPixels(60, 600)) << "the bottom margin, not the top";
  // 2100 - 80 and 2970 - 100, held to the paper's printable range of 2016 x 2886.
  EXPECT_EQ(gdi.ulHorzRes, static_cast<ULONG>(pdev_TenthsToPixels(2016, 600)));
  // The range works in both directions: a width of 2020 is lowered to 2016, while a length of 2870
  // is raised to 2886.
  EXPECT_EQ(gdi.ulVertRes, static_cast<ULONG>(pdev_TenthsToPixels(2886, 600)));
  EXPECT_EQ(pdev->logicalPaper.left, Tenths(40));
  EXPECT_EQ(pdev->logicalPaper.bottom, Tenths(2970) - Tenths(60));

  // The variable is reused, but the first PDEV stays in the fixture's list and is disabled by
  // TearDown.
  pdev = EnableA4(1, &gdi);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(gdi.ptlPhysOffset.x, 0);
  EXPECT_EQ(gdi.ptlPhysOffset.y, 0);
  // Borderless means that the printable area equals the whole sheet, so the range that limited the
  // sizes above no longer applies.
  EXPECT_EQ(gdi.ulHorzRes, static_cast<ULONG>(gdi.szlPhysSize.cx));
  EXPECT_EQ(gdi.ulVertRes, static_cast<ULONG>(gdi.szlPhysSize.cy));
  EXPECT_EQ(pdev->logicalPaper.left, 0);
  EXPECT_EQ(pdev->logicalPaper.right, pdev->logicalPaper.width) << "every margin from a model paper is 0";
  EXPECT_EQ(pdev->physicalPaper.top, 0);
}

TEST_F(PdevPaperTest, UsersMarginsOfTheHandoverSetThePrintableArea)
{
  // The two leading values name the paper the margins were made for and match the A4 code 9. In
  // portrait the area becomes 2100 - (50 + 60) = 1990 by 2970 - (70 + 80) = 2820 tenths.
  const HandoverMargins margins{9, 9, {50, 60, 70, 80}};  // left, right, top, bottom
  GDIINFO gdi{};
  RenderPdev* pdev = EnableA4(0, &gdi, &margins);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(gdi.ptlPhysOffset.x, pdev_TenthsToPixels(50, 600));
  EXPECT_EQ(gdi.ptlPhysOffset.y, pdev_TenthsToPixels(70, 600));
  EXPECT_EQ(gdi.ulHorzRes, static_cast<ULONG>(pdev_TenthsToPixels(2100 - 110, 600)));
  EXPECT_EQ(gdi.ulVertRes, static_cast<ULONG>(pdev_TenthsToPixels(2970 - 150, 600)));
  EXPECT_EQ(pdev->printable.width, static_cast<LONG>(gdi.ulHorzRes)) << "the surface takes the same area";
  EXPECT_EQ(pdev->printable.length, static_cast<LONG>(gdi.ulVertRes));

  // In landscape the sides change places: the horizontal offset is the bottom margin of 80, the
  // vertical one the left margin of 50, and the two lengths are exchanged.
  pdev = EnableA4(0, &gdi, &margins, 2);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(gdi.ptlPhysOffset.x, pdev_TenthsToPixels(80, 600)) << "landscape: the bottom margin leads";
  EXPECT_EQ(gdi.ptlPhysOffset.y, pdev_TenthsToPixels(50, 600));
  EXPECT_EQ(gdi.ulHorzRes, static_cast<ULONG>(pdev_TenthsToPixels(2970 - 150, 600)));
  EXPECT_EQ(gdi.ulVertRes, static_cast<ULONG>(pdev_TenthsToPixels(2100 - 110, 600)));

  // The leading 11 does not match paper code 9, so the model's margins apply again and the offset
  // returns to 60 instead of 70.
  const HandoverMargins otherPaper{11, 11, {50, 60, 70, 80}};
  pdev = EnableA4(0, &gdi, &otherPaper);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(gdi.ptlPhysOffset.y, pdev_TenthsToPixels(60, 600)) << "margins of another paper are not used";
}

TEST_F(PdevPaperTest, EdgeCasesOfTheTwoPapers)
{
  // The paper fields of the request: dmFields, code, form name, width and length (tenths), orientation, output
  // paper; the forms database is off.
  struct Request {
    LONG fields;
    LONG code;
    const char16_t* form;
    LONG width, length;
    LONG orientation;
    LONG outputPaper;
  };
  struct Expect {
    std::u16string logicalName;
    LONG left, top, right, bottom, width, length;  // tenths of a millimetre
    LONG landscape;
    std::u16string physicalName;
    LONG substituted;
  };
  struct Case {
    const char* name;
    Request request;
    Expect want;
  };
  // 0x10000 and 0x2 mark form name and paper code as valid, and 0xC marks width and length. A
  // row's fields decide which of its other values count.
  constexpr LONG kForm = 0x10000 | 0x2, kSize = 0xC, kSame = PDEV_SAME_AS_DOCUMENT;
  // For the custom papers, a width of 2000 exceeds the printable 1900, so (2000 - 1900) / 2 = 50
  // is left on both sides. A width of 1803 is 225 * 8 + 3, and the rest of 3 is added to the right
  // margin: 30 + 3 = 33. In the A4 size row 2975 is only 5 tenths off, so the form's exact 2970
  // replaces it.
  const Case cases[] = {
      {"an unknown form name falls back to the paper code", {kForm, 11, u"No such form", 0, 0, 1, kSame},
       {u"A5", 40, 40, 1480 - 40, 2100 - 60, 1480, 2100, 0, u"A5", 0}},
      {"a size within 1 mm of A4 is A4", {kSize, 9, u"", 2100, 2975, 1, kSame},
       {u"A4", 40, 40, 2100 - 40, 2970 - 60, 2100, 2970, 0, u"A4", 0}},
      {"a custom width centred on the largest printable width", {kSize, 256, u"", 2000, 2400, 1, kSame},
       {u"", 50, 30, 1950, 2400 - 30, 2000, 2400, 0, u"", 0}},
      {"a custom width grows its right margin by the granule's rest", {kSize, 256, u"", 1803, 2400, 1, kSame},
       {u"", 30, 30, 1803 - 33, 2400 - 30, 1803, 2400, 0, u"", 0}},
      {"landscape turns the logical paper only", {kForm | 0x1, 9, u"A4", 0, 0, 2, kSame},
       {u"A4", 40, 40, 2970 - 60, 2100 - 40, 2970, 2100, 1, u"A4", 0}},
      {"a paper without a device code prints on the default paper", {kForm, 7, u"Executive", 0, 0, 1, kSame},
       {u"Executive", 40, 40, 1841 - 40, 2667 - 60, 1841, 2667, 0, u"Executive", 1}},
      {"an output paper with a form of its own", {kForm, 9, u"A4", 0, 0, 1, 8},
       {u"A4", 40, 40, 2100 - 40, 2970 - 60, 2100, 2970, 0, u"A3", 0}},
      {"an output paper that is a size range goes by the logical paper's name", {kForm, 9, u"A4", 0, 0, 1, 256},
       {u"A4", 40, 40, 2100 - 40, 2970 - 60, 2100, 2970, 0, u"A4", 0}},
      {"no paper fields: the model's default paper", {0, 11, u"A5", 0, 0, 2, kSame},
       {u"A4", 40, 40, 2100 - 40, 2970 - 60, 2100, 2970, 0, u"A4", 0}},
  };
  const std::vector<BYTE> base = Handover();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> h = base;
    const Request& r = c.request;
    Set(h.data(), 6, r.fields);
    Set(h.data(), 8, r.code);
    SetText(h.data(), 19, r.form);
    // A width of 0 means that the row does not ask for a size, and the hand-over keeps its own.
    if (r.width != 0) {
      Set(h.data(), 10, r.width);
      Set(h.data(), 9, r.length);
    }
    // Orientation counts only with bit 0x1 in the fields: the last row asks for 2 without that bit
    // and still expects portrait.
    Set(h.data(), 7, r.orientation);
    // A code with a form of its own replaces the sheet, so 8 gives A3 under an A4 page. With 256
    // the sheet is found by the logical paper's name instead.
    Set(h.data(), 262, r.outputPaper);
    Set(h.data(), 383, 0);
    // With the database off, the unknown form name cannot be resolved there and has to fall back
    // to the paper code.
    reinterpret_cast<HandoverDevmode*>(h.data())->formsDatabase = 0;
    RenderPdev* pdev = Enable(h);
    ASSERT_NE(pdev, nullptr);
    const PaperGeometry& l = pdev->logicalPaper;
    EXPECT_EQ(std::u16string(l.name), c.want.logicalName);
    EXPECT_EQ(l.width, Tenths(c.want.width));
    EXPECT_EQ(l.length, Tenths(c.want.length));
    EXPECT_EQ(l.left, Tenths(c.want.left));
    EXPECT_EQ(l.top, Tenths(c.want.top));
    // One unit of slack for truncation. Width and margin converted apart give 152390 - 2902 =
    // 149488 for A4, while the 2060 tenths converted at once give 149487.
    EXPECT_NEAR(l.right, Tenths(c.want.right), 1);
    EXPECT_NEAR(l.bottom, Tenths(c.want.bottom), 1);
    EXPECT_EQ(l.landscape, c.want.landscape);
    EXPECT_EQ(std::u16string(pdev->physicalPaper.name), c.want.physicalName);
    EXPECT_EQ(pdev->physicalPaper.substituted, c.want.substituted);
    // The sheet stays in portrait in every row, the landscape one included; only the logical paper
    // is turned.
    EXPECT_EQ(pdev->physicalPaper.landscape, 0);
    // The logical paper can lack a model record, and there is then nothing to share. Otherwise the
    // two papers must hold separate records even when they name the same form.
    if (l.modelPaper != nullptr) {
      EXPECT_NE(l.modelPaper, pdev->physicalPaper.modelPaper) << "never one record";
    }
    Disable(pdev);
  }
}

// One inch is 25400 microns or 18432 page units. Page units drop the fraction, but pixels round a
// half upward: 127 tenths at 1 dpi are 127 / 254 = 0.5 and give 1.
TEST_F(PdevPaperTest, UnitConversionsTruncate)
{
  EXPECT_EQ(pdev_MicronsToPageUnits(25400), 18432);
  EXPECT_EQ(pdev_PageUnitsToMicrons(18432), 25400);
  EXPECT_EQ(pdev_PageUnitsToPixels(18432, 600), 600);
  EXPECT_EQ(pdev_MicronsToPageUnits(100), 72);  // 72.56 truncated
  EXPECT_EQ(pdev_TenthsToPixels(42, 600), 99);  // 99.2
  EXPECT_EQ(pdev_TenthsToPixels(127, 1), 1);    // exactly a half: upward
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// ---- Through the engine's loader -------------------------------------------------------------------------------

// The renderer loaded by name from the driver folder, enabled by the engine with the hand-over of the sample
// printer as the document events build it.
TEST_F(PdevTest, LoadedRendererGivesTheDeviceAndFreesItAll)
{
  // A resolution of 0 leaves the printer's defaults in place, in which case yResolution and color
  // are ignored too.
  struct Case {
    const char* name;
    LONG resolution, yResolution;
    SHORT color;
    ULONG bits, pattern;
  };
  const Case cases[] = {
      {"the printer's defaults", 0, 0, 0, 24, 7},
      {"600 by 300 dpi: both surface sides at 600", 600, 300, 2, 24, 7},
      {"monochrome at 300 dpi", 300, 300, 1, 1, 5},
  };
  const std::vector<BYTE> defaults = Handover();
  ASSERT_EQ(defaults.size(), DOC_HANDOVER_BYTES);
  PLAT_DRIVER* driver = plat_LoadGraphicsDriver((std::u16string(kFolder) + u"mirelrd.dll").c_str());
  ASSERT_NE(driver, nullptr);
  // The driver is unloaded before the skip, because the skip leaves the test and the unload at its
  // end would not be reached.
  if (plat_GetDriverFunction(driver, INDEX_DrvEnablePDEV) == nullptr) {
    plat_UnloadGraphicsDriver(driver);
    GTEST_SKIP() << "the renderer does not export its PDEV entry points yet";
  }
  // A writable copy of the name, as the engine call is given a mutable pointer.
  std::u16string device(kPrinter);
  // The first device of the process loads what stays loaded (the resource module).
  std::vector<BYTE> warm = defaults;
  HDEV first = plat_EnableDevice(driver, reinterpret_cast<DEVMODEW*>(warm.data()), device.data(), printer_, nullptr,
                                 nullptr);
  ASSERT_NE(first, nullptr);
  // Disabled before the loop measures live blocks, so only what stays loaded for the process is
  // part of the baseline.
  plat_DisableDevice(first);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> h = defaults;
    if (c.resolution != 0) {
      Set(h.data(), 20, c.resolution);
      Set(h.data(), 21, c.yResolution);
      Set(h.data(), 15, c.color);
    }
    // The default case is expected to come out at 600 dpi, the resolution that also goes with its
    // halftone pattern of 7.
    const LONG r = c.resolution != 0 ? c.resolution : 600;
    const SIZE_T liveBefore = plat_LiveGlobalBlocks();
    GDIINFO gdi{};
    DEVINFO dev{};
    HDEV hdev = plat_EnableDevice(driver, reinterpret_cast<DEVMODEW*>(h.data()), device.data(), printer_, &gdi, &dev);
    ASSERT_NE(hdev, nullptr);
    EXPECT_EQ(gdi.ulVersion, 0x400u);
    EXPECT_EQ(gdi.ulAspectX, static_cast<ULONG>(r));
    // Compared with the horizontal resolution on purpose: a request of 600 by 300 must still
    // report 600 on both axes.
    EXPECT_EQ(gdi.ulAspectY, static_cast<ULONG>(r));
    EXPECT_EQ(gdi.ulHTPatternSize, c.pattern);
    EXPECT_EQ(gdi.cBitsPixel, c.bits);
    EXPECT_EQ(dev.iDitherFormat, BMF_24BPP);
    EXPECT_EQ(dev.flGraphicsCaps & 0x11Fu, 0x11Fu);
    EXPECT_NE(dev.hpalDefault, nullptr);
    HSURF surface = plat_EnableDeviceSurface(hdev);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(plat_GetSurfaceHooks(surface), 0x24EBu);
    SURFOBJ* so = EngLockSurface(surface);
    ASSERT_NE(so, nullptr);
    // The surface has 24 bits in the monochrome case too, where the device itself reports a single
    // bit per pixel.
    EXPECT_EQ(so->iBitmapFormat, BMF_24BPP);
    EXPECT_EQ(so->sizlBitmap.cx, static_cast<LONG>(gdi.ulHorzRes)) << "one surface of the printable area";
    EXPECT_EQ(so->sizlBitmap.cy, static_cast<LONG>(gdi.ulVertRes));
    // Ties the surface to the PDEV that the engine holds for this device.
    EXPECT_EQ(so->dhpdev, plat_GetDevicePdev(hdev));
    EngUnlockSurface(so);
    // The surface is not disabled separately, so this one call has to release it together with the
    // PDEV for the block count to match.
    plat_DisableDevice(hdev);
    EXPECT_EQ(plat_LiveGlobalBlocks(), liveBefore) << "disable frees everything the PDEV had";
  }
  // Unloaded only after the last device is disabled, since disabling still runs code in the
  // driver.
  plat_UnloadGraphicsDriver(driver);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
