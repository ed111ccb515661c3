// Documents through the built graphics module on the sample printer: the document and page calls in orders the
// engine makes and orders it should not make, against the PDEV's document flags and the spooled job; and a
// document through a printer DC, ended and aborted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "joboutput/job_info.h"
#include "render/draw/cmd_context.h"
#include "render/draw/clr_object.h"
#include "render/draw/clr_processor.h"
#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/esc_state.h"
#include "render/pipeline/esc_seams.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/job_fax.h"
#include "render/pipeline/job_impose.h"
#include "render/pipeline/job_pages.h"
#include "render/pipeline/job_plan.h"
#include "render/pipeline/job_store.h"
#include "render/pipeline/render_pdev.h"
#include "render/pipeline/rset_access.h"
#include "render/pipeline/rset_snapshot.h"
#include "settings/printer_data_chunks.h"
#include "settings/process_services.h"
#include "tests/render/image_test_support.h"
#include "tests/render/sample_renderer.h"
#include "tests/ui/sample_driver.h"
#include "tools/jobdump/job_reader.h"
#include "win/ddi_services.h"
#include "win/gdi_print.h"
#include "win/layer.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {


std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The job as its reader sees it: text lines as "T", universal exits as "UEL", operators by their code; the
// trace comments (EP) and the page values are left out, so that a summary shows the job's frame.
struct JobSummary {
  int status = -1;
  std::string error;
  std::vector<std::string> frame;
  std::vector<std::string> texts;
  std::vector<std::string> comments;
  size_t bytes = 0;
};

JobSummary Summarise(const std::string& bytes)
{
  JobSummary s;
  s.bytes = bytes.size();
  const std::vector<unsigned char> data(bytes.begin(), bytes.end());
  s.status = jobdump_ReadStream(
      data,
      [&s, &bytes](const JobItem& item) {
        if (item.kind == JobItem::kUel) {
          s.frame.push_back("UEL");
        } else if (item.kind == JobItem::kText) {
          s.texts.push_back(item.text);
        } else if (item.code == "EP") {
          const JobOperand& text = item.operands.at("text");
          s.comments.push_back(bytes.substr(text.offset, text.size));
        } else if (item.code == "EA" || item.code == "EB" || item.code == "Ec" || item.code == "ED" ||
                   item.code == "FA" || item.code == "FB" || item.code == "FC" || item.code == "FE") {
          s.frame.push_back(item.code);
        }
      },
      &s.error);
  return s;
}

std::string Join(const std::vector<std::string>& parts)
{
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

bool HasComment(const JobSummary& s, const std::string& event)
{
  for (const std::string& c : s.comments) {
    if (c.find(event + "\"") != std::string::npos) return true;
  }
  return false;
}

// The sample printer installed on a driver folder of its own that also holds the graphics module and the
// data-access library.
class SamplePrinter : public ::testing::Test {
 protected:
  void SetUp() override
  {
    rendertest::InstallRenderer(sample_);
  }

  // Whether the built graphics module exports its driver enable at all (it is built in its own step).
  static bool ExportsDriverEnable()
  {
    HMODULE module = LoadLibraryW(u"mirelrd.dll");
    const bool exported = module != nullptr && GetProcAddress(module, "DrvEnableDriver") != nullptr;
    if (module != nullptr) FreeLibrary(module);
    return exported;
  }

  // The spooled bytes of a job.
  static std::string JobBytes(DWORD job)
  {
    char path[4096] = {};
    if (!plat_GetJobFilePath(job, path, sizeof path)) return {};
    return ReadFile(path);
  }

  uitest::SampleDriver sample_;
};

// The driver as the engine drives it, one call at a time: a device enabled on the user interface's hand-over
// DEVMODE, its surface, and the four document calls.
class DriverDocument : public SamplePrinter {
 protected:
  void SetUp() override
  {
    PrepareHandover();
    if (HasFatalFailure()) return;
    driver_ = plat_LoadGraphicsDriver(u"mirelrd.dll");
    if (driver_ == nullptr && !ExportsDriverEnable()) GTEST_SKIP() << "the graphics module has no driver enable yet";
    ASSERT_NE(driver_, nullptr);
    startDoc_ = Function<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
    startPage_ = Function<PFN_DrvStartPage>(INDEX_DrvStartPage);
    sendPage_ = Function<PFN_DrvSendPage>(INDEX_DrvSendPage);
    endDoc_ = Function<PFN_DrvEndDoc>(INDEX_DrvEndDoc);
    ASSERT_TRUE(startDoc_ != nullptr && startPage_ != nullptr && sendPage_ != nullptr && endDoc_ != nullptr);
    EnableDevice();
  }

  // The printer's files and stored settings, and the hand-over DEVMODE of the print module's CREATEDCPRE.
  void PrepareHandover()
  {
    SamplePrinter::SetUp();
    if (HasFatalFailure()) return;
    printer_ = sample_.Printer();
    ASSERT_NE(printer_, nullptr);
    config_ = LoadLibraryW(u"mirelpu.dll");
    ASSERT_NE(config_, nullptr);
    event_ = reinterpret_cast<PFN_DrvDocumentEvent>(
        reinterpret_cast<void (*)()>(GetProcAddress(config_, "DrvDocumentEvent")));
    ASSERT_NE(event_, nullptr);
    // CREATEDCPRE's input: driver, device, the caller's DEVMODE and the information-context flag.
    struct {
      LPWSTR driver;
      LPWSTR device;
      DEVMODEW* devmode;
      BOOL informationContext;
    } pre{nullptr, device_.data(), nullptr, FALSE};
    ASSERT_EQ(event_(printer_, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof handover_, &handover_),
              DOCUMENTEVENT_SUCCESS);
    ASSERT_NE(handover_, nullptr);
  }

  // A device on the hand-over and its surface, as CreateDC makes them.
  void EnableDevice()
  {
    GDIINFO gdi{};
    DEVINFO dev{};
    hdev_ = plat_EnableDevice(driver_, handover_, device_.data(), printer_, &gdi, &dev);
    ASSERT_NE(hdev_, nullptr);
    HSURF surface = plat_EnableDeviceSurface(hdev_);
    ASSERT_NE(surface, nullptr);
    surface_ = EngLockSurface(surface);
    ASSERT_NE(surface_, nullptr);
    pdev_ = reinterpret_cast<RenderPdev*>(plat_GetDevicePdev(hdev_));
    ASSERT_NE(pdev_, nullptr);
  }

  void DisableDevice()
  {
    if (surface_ != nullptr) EngUnlockSurface(surface_);
    if (hdev_ != nullptr) plat_DisableDevice(hdev_);
    surface_ = nullptr;
    hdev_ = nullptr;
    pdev_ = nullptr;
  }

  void TearDown() override
  {
    if (self_ != nullptr) {
      rset_ReleaseDataAccess();
      sys_DeleteAllGlobalLocks();
      sys_SetModuleInstance(nullptr);
      FreeLibrary(self_);
    }
    DisableDevice();
    if (driver_ != nullptr) plat_UnloadGraphicsDriver(driver_);
    if (handover_ != nullptr && event_ != nullptr) {
      (void)event_(printer_, nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof handover_, &handover_, 0, nullptr);
    }
    if (event_ != nullptr) (void)event_(printer_, nullptr, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
    if (config_ != nullptr) FreeLibrary(config_);
  }

  // Sets a setting of the PDEV's working settings through the data-access library, as the escapes of the user
  // interface would before the document starts; the test binds the library the way the graphics module does.
  void BindSettings()
  {
    if (self_ != nullptr) return;
    self_ = LoadLibraryExW(PLAT_SPOOL_DRIVER_FOLDER u"\\mirelrd.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(self_, nullptr);
    sys_SetModuleInstance(self_);
    sys_InitAllGlobalLocks();
    ASSERT_EQ(rset_BindDataAccess(self_), 1);
  }

  void SetPdevSetting(WORD id, LONG value)
  {
    BindSettings();
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    ASSERT_EQ(rset_GetSettingById(id, &pdev_->settings, pdev_->printerData, &type, &size, slot), 0) << id;
    ASSERT_EQ(rset_SetSettingByType(&pdev_->settings, pdev_->printerData, id, type, value), 0) << id;
  }

  void SetPdevSettingText(WORD id, const std::u16string& text)
  {
    BindSettings();
    ASSERT_EQ(rset_SetSettingArgs(&pdev_->settings, pdev_->printerData, id, 6,
                                  static_cast<LONG>((text.size() + 1) * sizeof(WCHAR)), text.c_str()),
              0);
  }

  template <typename Fn>
  Fn Function(ULONG index)
  {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(plat_GetDriverFunction(driver_, index)));
  }

  // One spool job around the driver's document: started as the engine starts it.
  DWORD StartSpoolJob()
  {
    std::u16string name = u"job test";
    std::u16string type = u"RAW";
    DOC_INFO_1W doc{name.data(), nullptr, type.data()};
    return StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
  }

  BOOL Call(char step, DWORD job)
  {
    std::u16string name = u"job test";
    if (hdev_ != nullptr) plat_EnterDevice(hdev_);
    BOOL ok = FALSE;
    switch (step) {
      case 'D': ok = startDoc_(surface_, name.data(), job); break;
      case 'P': ok = startPage_(surface_); break;
      case 'S': ok = sendPage_(surface_); break;
      case 'E': ok = endDoc_(surface_, 0); break;
      case 'A': ok = endDoc_(surface_, ED_ABORTDOC); break;
      default: break;
    }
    if (hdev_ != nullptr) plat_LeaveDevice(hdev_);
    return ok;
  }

  std::u16string device_ = uitest::kPrinter;
  HANDLE printer_ = nullptr;
  HMODULE config_ = nullptr;
  PFN_DrvDocumentEvent event_ = nullptr;
  DEVMODEW* handover_ = nullptr;
  PLAT_DRIVER* driver_ = nullptr;
  HDEV hdev_ = nullptr;
  SURFOBJ* surface_ = nullptr;
  RenderPdev* pdev_ = nullptr;
  PFN_DrvStartDoc startDoc_ = nullptr;
  PFN_DrvStartPage startPage_ = nullptr;
  PFN_DrvSendPage sendPage_ = nullptr;
  PFN_DrvEndDoc endDoc_ = nullptr;
  HMODULE self_ = nullptr;
};

constexpr DWORD kDocFlags = PDEV_DOC_OPEN | PDEV_FAILED | PDEV_PAGES_STARTED | PDEV_PAGE_OPEN | PDEV_CARRIED_OVER;

// Each step: D StartDoc (with the case's job id), P StartPage, S SendPage, E EndDoc, A EndDoc with abort.
// After each step the call's result and the PDEV's document flags; at the end the job's frame.
TEST_F(DriverDocument, SequencesKeepTheFlagTableAndFrameTheJob)
{
  constexpr DWORD kOpen = PDEV_DOC_OPEN;
  constexpr DWORD kPage = PDEV_DOC_OPEN | PDEV_PAGES_STARTED | PDEV_PAGE_OPEN;
  constexpr DWORD kBetween = PDEV_DOC_OPEN | PDEV_PAGES_STARTED;
  const std::string kPrologue = "UEL EA FA";
  const std::string kEpilogue = "EB UEL";
  struct Step {
    char call;
    BOOL result;
    DWORD flags;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string frame;  // empty: nothing spooled
  };
  const Case cases[] = {
      {"three pages",
       {{'D', TRUE, kOpen}, {'P', TRUE, kPage}, {'S', TRUE, kBetween}, {'P', TRUE, kPage}, {'S', TRUE, kBetween},
        {'P', TRUE, kPage}, {'S', TRUE, kBetween}, {'E', TRUE, 0}},
       kPrologue + " Ec FB ED Ec FB ED Ec FB ED " + kEpilogue},
      {"StartDoc twice",
       {{'D', TRUE, kOpen}, {'D', TRUE, kOpen}, {'P', TRUE, kPage}, {'S', TRUE, kBetween}, {'E', TRUE, 0}},
       kPrologue + " Ec FB ED " + kEpilogue},
      {"StartPage twice",
       {{'D', TRUE, kOpen}, {'P', TRUE, kPage}, {'P', TRUE, kPage}, {'S', TRUE, kBetween}, {'E', TRUE, 0}},
       kPrologue + " Ec FB ED " + kEpilogue},
      {"EndDoc with no page", {{'D', TRUE, kOpen}, {'E', TRUE, 0}}, ""},
      {"abort after a page",
       {{'D', TRUE, kOpen}, {'P', TRUE, kPage}, {'S', TRUE, kBetween}, {'P', TRUE, kPage},
        {'A', TRUE, PDEV_PAGE_OPEN}},
       kPrologue + " Ec FB ED"},
      {"abort before a page", {{'D', TRUE, kOpen}, {'A', TRUE, 0}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DWORD job = StartSpoolJob();
    ASSERT_NE(job, 0u);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(std::string("step ") + std::to_string(i) + " " + c.steps[i].call);
      EXPECT_EQ(Call(c.steps[i].call, job), c.steps[i].result);
      EXPECT_EQ(pdev_->flags & kDocFlags, c.steps[i].flags);
    }
    ASSERT_TRUE(EndDocPrinter(printer_));
    const JobSummary s = Summarise(JobBytes(job));
    EXPECT_EQ(s.status, 0) << s.error;
    EXPECT_EQ(Join(s.frame), c.frame);
    if (!c.frame.empty()) {
      // The PJL header comes first, the version lines after it.
      ASSERT_FALSE(s.texts.empty());
      bool version = false;
      for (const std::string& t : s.texts) version = version || t.rfind("%QVMLQ-", 0) == 0;
      EXPECT_TRUE(version);
    }
    // An ended job writes its end comment; an aborted one none.
    EXPECT_EQ(HasComment(s, "EndJob"), c.frame.find("EB") != std::string::npos);
  }
}

// The job id given with StartDoc is kept; a later document started with id 0 keeps it.
TEST_F(DriverDocument, JobIdZeroKeepsTheEarlierId)
{
  ASSERT_TRUE(Call('D', 41));
  EXPECT_EQ(pdev_->jobId, 41u);
  ASSERT_TRUE(Call('E', 0));
  ASSERT_TRUE(Call('D', 0));
  EXPECT_EQ(pdev_->jobId, 41u);
  ASSERT_TRUE(Call('E', 0));
}

// Settings that change what the pages become: empty pages dropped, and a job the pipeline cannot place, which is
// refused whole (no epilogue, EndDoc fails) rather than printed wrong.
TEST_F(DriverDocument, SettingsDropEmptyPagesOrRefuseTheJob)
{
  struct Setting {
    WORD id;
    LONG value;
  };
  struct Case {
    const char* name;
    std::vector<Setting> settings;
    BOOL sendPage;
    BOOL endDoc;
    std::string frame;
  };
  const Case cases[] = {
      {"empty pages dropped", {{1334, 1}}, TRUE, TRUE, ""},
      // The page of a form registration goes out once, as the form, at the end (EE and EF are not summarised).
      {"form registration", {{336, 1}}, TRUE, TRUE, "UEL EA Ec EB UEL"},
      {"booklet in signatures of no sheets", {{321, 2}, {446, 2}, {323, 0}}, FALSE, FALSE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused job leaves its PDEV failed for good: every case has a device of its own.
    DisableDevice();
    EnableDevice();
    const DWORD job = StartSpoolJob();
    ASSERT_NE(job, 0u);
    for (const Setting& setting : c.settings) SetPdevSetting(setting.id, setting.value);
    ASSERT_TRUE(Call('D', job));
    ASSERT_TRUE(Call('P', job));
    EXPECT_EQ(Call('S', job), c.sendPage);
    // A refused job leaves the PDEV failed: the next page start fails at once.
    EXPECT_EQ(Call('P', job), c.sendPage);
    EXPECT_EQ(Call('E', job), c.endDoc);
    ASSERT_TRUE(EndDocPrinter(printer_));
    const JobSummary s = Summarise(JobBytes(job));
    EXPECT_EQ(s.status, 0) << s.error;
    EXPECT_EQ(Join(s.frame), c.frame);
  }
}

// An insert sheet configured for the job ends it with an empty page of its own before the epilogue.
TEST_F(DriverDocument, InsertSheetEndsTheJob)
{
  const DWORD job = StartSpoolJob();
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(Call('D', job));
  ASSERT_TRUE(Call('P', job));
  ASSERT_TRUE(Call('S', job));
  // The snapshot is decoded at the first page; the sheet is asked for as its decoding would.
  pdev_->snapshot.insertSheet = 1;
  pdev_->snapshot.insertTray = static_cast<WORD>(pdev_->job.currentTray);
  EXPECT_TRUE(Call('E', job));
  ASSERT_TRUE(EndDocPrinter(printer_));
  EXPECT_EQ(Join(Summarise(JobBytes(job)).frame), "UEL EA FA Ec FB ED Ec FB ED EB UEL");
}

// A fax job's data file (setting 375) is deleted with the job only when it is a "QVF" file of the temporary
// folder named directly: another file, or a link of that name, stays with whatever it leads to.
TEST_F(DriverDocument, FaxDataFileIsDeletedOnlyWhenItIsAQvfTemporaryFile)
{
  WCHAR temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::u16string folder = temp;
  char host[4096] = {};
  ASSERT_TRUE(plat_MapPath(temp, host, sizeof host));
  std::filesystem::create_directories(host);
  const std::string elsewhere = sample_.Host() + "/precious.dat";
  std::ofstream(elsewhere) << "keep";
  struct Case {
    const char* name;
    std::u16string path;      // the setting's value
    std::string hostName;     // what is made there in the temporary folder, "" for nothing
    bool link;                // made as a link to the file elsewhere
    bool deleted;
  };
  const Case cases[] = {
      {"QVF temporary file", folder + u"QVF1A.tmp", "QVF1A.tmp", false, true},
      {"QVF name that is a link", folder + u"QVF2B.tmp", "QVF2B.tmp", true, false},
      {"another name", folder + u"fax.tmp", "fax.tmp", false, false},
      {"through a parent folder", folder + u"..\\QVF3C.tmp", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisableDevice();
    EnableDevice();
    const std::string made = std::string(host) + "/" + c.hostName;
    if (c.link) {
      std::filesystem::create_symlink(elsewhere, made);
    } else if (!c.hostName.empty()) {
      std::ofstream(made) << "fax";
    }
    const DWORD job = StartSpoolJob();
    ASSERT_NE(job, 0u);
    pdev_->faxModel = 1;
    SetPdevSettingText(375, c.path);
    ASSERT_TRUE(Call('D', job));
    ASSERT_TRUE(Call('P', job));
    ASSERT_TRUE(Call('S', job));
    EXPECT_TRUE(Call('E', job));
    ASSERT_TRUE(EndDocPrinter(printer_));
    if (!c.hostName.empty()) {
      EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(made)), !c.deleted);
    }
    EXPECT_TRUE(std::filesystem::exists(elsewhere));
    std::error_code ignored;
    std::filesystem::remove(made, ignored);
  }
}

// A spool write that fails at the end of the job makes DrvEndDoc fail: the job did not print.
TEST_F(DriverDocument, FailedSpoolWriteFailsEndDoc)
{
  const DWORD job = StartSpoolJob();
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(Call('D', job));
  ASSERT_TRUE(Call('P', job));
  ASSERT_TRUE(Call('S', job));
  // The spool job is gone before the driver's buffered bytes reach it.
  ASSERT_TRUE(AbortPrinter(printer_));
  EXPECT_FALSE(Call('E', job));
  EXPECT_EQ(pdev_->flags & kDocFlags, 0u);
  // The next document prints again.
  const DWORD next = StartSpoolJob();
  ASSERT_NE(next, 0u);
  ASSERT_TRUE(Call('D', next));
  ASSERT_TRUE(Call('P', next));
  ASSERT_TRUE(Call('S', next));
  EXPECT_TRUE(Call('E', next));
  ASSERT_TRUE(EndDocPrinter(printer_));
  EXPECT_EQ(Join(Summarise(JobBytes(next)).frame), "UEL EA FA Ec FB ED EB UEL");
}

// The job pipeline linked into the test on a PDEV enabled in process, so that a drawing call's page gate can be
// made as the drawing bodies make it.
class JobInProcess : public DriverDocument {
 protected:
  void SetUp() override
  {
    PrepareHandover();
    if (HasFatalFailure()) return;
    BindSettings();
    if (HasFatalFailure()) return;
    EnablePdev();
    if (HasFatalFailure()) return;
    surface_ = &surfaceRecord_;
    startDoc_ = &pdev_StartDoc;
    startPage_ = &pdev_StartPage;
    sendPage_ = &pdev_SendPage;
    endDoc_ = &pdev_EndDoc;
  }

  // A PDEV of its own on the hand-over, as the engine's enable makes it.
  void EnablePdev()
  {
    GDIINFO gdi{};
    DEVINFO dev{};
    pdev_ = reinterpret_cast<RenderPdev*>(pdev_EnablePdev(handover_, nullptr, 0, nullptr, sizeof gdi,
                                                          reinterpret_cast<ULONG*>(&gdi), sizeof dev, &dev,
                                                          reinterpret_cast<HDEV>(0x1000), device_.data(), printer_));
    ASSERT_NE(pdev_, nullptr);
    surfaceRecord_.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
  }

  void TearDown() override
  {
    if (pdev_ != nullptr) pdev_DisablePdev(reinterpret_cast<DHPDEV>(pdev_));
    pdev_ = nullptr;
    surface_ = nullptr;
    DriverDocument::TearDown();
  }

  SURFOBJ surfaceRecord_{};
};

// A drawing call opens the page through the gate: EndDoc with that page still open ends it with its comment;
// after an abort, and outside a document, the gate refuses (and marks the PDEV failed outside one).
TEST_F(JobInProcess, DrawingGateOpensThePageAndRefusesAfterTheJob)
{
  const DWORD job = StartSpoolJob();
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(Call('D', job));
  ASSERT_TRUE(Call('P', job));
  EXPECT_EQ(job_EnsurePageForDrawing(pdev_), 0);
  EXPECT_EQ(pdev_->job.state & (JOB_LOGICAL_PAGE_OPEN | JOB_SIDE_IN_PROGRESS | JOB_PAGE_DRAWN),
            JOB_LOGICAL_PAGE_OPEN | JOB_SIDE_IN_PROGRESS | JOB_PAGE_DRAWN);
  EXPECT_EQ(job_EnsurePageForDrawing(pdev_), 0);  // the open page is drawn on
  EXPECT_TRUE(Call('E', job));
  ASSERT_TRUE(EndDocPrinter(printer_));
  const JobSummary ended = Summarise(JobBytes(job));
  EXPECT_EQ(Join(ended.frame), "UEL EA FA Ec FB ED EB UEL");
  EXPECT_TRUE(HasComment(ended, "EndJob without EndPage"));

  const DWORD aborted = StartSpoolJob();
  ASSERT_NE(aborted, 0u);
  ASSERT_TRUE(Call('D', aborted));
  ASSERT_TRUE(Call('P', aborted));
  EXPECT_EQ(job_EnsurePageForDrawing(pdev_), 0);
  EXPECT_EQ(job_AbortJob(pdev_), 0);
  EXPECT_EQ(job_AbortJob(pdev_), -1);  // once
  EXPECT_EQ(job_EnsurePageForDrawing(pdev_), -1);
  EXPECT_EQ(pdev_->flags & PDEV_FAILED, 0u);  // an aborted job is refused without marking the PDEV
  EXPECT_FALSE(Call('E', aborted));           // the document did not print
  ASSERT_TRUE(EndDocPrinter(printer_));
  // The page's colour was still open: its begin waited in the page store and went with the abort.
  EXPECT_EQ(Join(Summarise(JobBytes(aborted)).frame), "UEL EA FA");

  // Outside any document the gate marks the PDEV failed, and the next document cannot start pages.
  EXPECT_EQ(job_EnsurePageForDrawing(pdev_), -1);
  EXPECT_NE(pdev_->flags & PDEV_FAILED, 0u);
  ASSERT_NE(StartSpoolJob(), 0u);
  EXPECT_TRUE(Call('D', 0));
  EXPECT_FALSE(Call('P', 0));
  EXPECT_TRUE(Call('E', 0));
  ASSERT_TRUE(EndDocPrinter(printer_));
}

// The overlay brackets of the user interface: only on a side in progress; while an annotation is drawn the gate
// opens no page; a stamp bracket with no stamp configured is refused but stays on.
TEST_F(JobInProcess, OverlayBracketsNeedASideAndOpenNoPage)
{
  const DWORD job = StartSpoolJob();
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(Call('D', job));
  EXPECT_EQ(job_SetOverlayState(pdev_, JOB_OVERLAY_ANNOTATION, 1), -1);
  ASSERT_TRUE(Call('P', job));
  ASSERT_EQ(job_EnsurePageForDrawing(pdev_), 0);
  // The sample decides the colour per page: open until the first colour is drawn.
  EXPECT_EQ(job_IsPageColourKnown(pdev_), 0);
  EXPECT_EQ(job_MarkPageColour(pdev_), 0);
  EXPECT_EQ(job_IsPageColourKnown(pdev_), 1);
  EXPECT_EQ(job_MarkPageColour(pdev_), -1);
  EXPECT_EQ(job_SetOverlayState(pdev_, JOB_OVERLAY_STAMP, 1), -1);
  EXPECT_EQ(pdev_->job.stampBracket, 1);
  EXPECT_EQ(job_IsOverlayDrawing(pdev_), 0);
  EXPECT_EQ(job_SetOverlayState(pdev_, JOB_OVERLAY_STAMP, 0), 0);
  EXPECT_EQ(job_SetOverlayState(pdev_, JOB_OVERLAY_ANNOTATION, 1), 0);
  EXPECT_EQ(job_IsOverlayDrawing(pdev_), 1);
  EXPECT_EQ(job_KeepsClipForOverlay(pdev_), 1);
  ASSERT_TRUE(Call('S', job));
  EXPECT_EQ(job_EnsurePageForDrawing(pdev_), 0);
  EXPECT_EQ(pdev_->job.state & JOB_LOGICAL_PAGE_OPEN, 0);
  EXPECT_EQ(job_SetOverlayState(pdev_, JOB_OVERLAY_ANNOTATION, 0), -1);  // the side has ended
  EXPECT_TRUE(Call('E', job));
  ASSERT_TRUE(EndDocPrinter(printer_));
  EXPECT_EQ(Join(Summarise(JobBytes(job)).frame), "UEL EA FA Ec FB ED EB UEL");
}

// The sides of a job as the printer gets them: "Ec", "FB", "ED", "FC", "FE" and the page each drawing came from
// ("p1" for the comment "page 1" written on the first logical page), and the page transforms.
struct SideSummary {
  std::string sides;
  std::vector<std::vector<double>> transforms;
};

SideSummary SummariseSides(const std::string& bytes)
{
  SideSummary s;
  std::string error;
  const std::vector<unsigned char> data(bytes.begin(), bytes.end());
  (void)jobdump_ReadStream(
      data,
      [&s, &bytes](const JobItem& item) {
        std::string word;
        if (item.code == "Ec" || item.code == "FB" || item.code == "ED" || item.code == "FC" || item.code == "FE") {
          word = item.code;
        } else if (item.code == "EP") {
          const JobOperand& text = item.operands.at("text");
          const std::string comment = bytes.substr(text.offset, text.size);
          if (comment.rfind("page ", 0) == 0) word = "p" + comment.substr(5);
          if (comment.rfind("stamp ", 0) == 0) word = "s" + comment.substr(6);
        } else if (item.code == "Aa") {
          s.transforms.push_back(item.operands.at("matrix").values);
        }
        if (!word.empty()) s.sides += (s.sides.empty() ? "" : " ") + word;
      },
      &error);
  return s;
}

// Layouts through the job pipeline: each logical page writes "page N" as its only drawing; the sides, sheets and
// page order come out as the imposition places them.
TEST_F(JobInProcess, LayoutsPlaceThePagesOnSidesAndSheets)
{
  struct Setting {
    WORD id;
    LONG value;
  };
  using Poke = std::function<void(PrintSettingsSnapshot&)>;
  struct Case {
    const char* name;
    std::vector<Setting> settings;
    Poke decoded;  // what the sample model cannot switch on, set on the decoded settings at the first page
    int pages;
    std::string sides;
    size_t transforms;
  };
  const auto collated = [](PrintSettingsSnapshot& s) {
    s.copies = 2;
    s.jobCollation = 1;
    s.storePages = 1;
  };
  const auto separator = [](PrintSettingsSnapshot& s) {
    s.separator = 1;
    s.separatorTray = 3;  // tray 2
    s.separatorSheets[0] = 2;
    s.separatorSheets[1] = 2;  // a number fires once
  };
  const Case cases[] = {
      {"one page a side", {}, nullptr, 2, "Ec p1 FB ED Ec p2 FB ED", 2},
      {"two pages a side", {{295, 2}}, nullptr, 3, "Ec p1 p2 FB ED Ec p3 FB ED", 3},
      {"four pages a side", {{295, 4}}, nullptr, 5, "Ec p1 p2 p3 p4 FB ED Ec p5 FB ED", 5},
      {"sixteen pages a side", {{295, 16}}, nullptr, 17,
       "Ec p1 p2 p3 p4 p5 p6 p7 p8 p9 p10 p11 p12 p13 p14 p15 p16 FB ED Ec p17 FB ED", 17},
      // Two pages a half: the halves are imposed as the pages of a booklet, each with its two pages.
      {"booklet of two pages a half", {{321, 2}, {295, 2}}, nullptr, 8,
       "Ec p7 p8 p1 p2 FB ED Ec p5 p6 p3 p4 FB ED", 8},
      // Outermost sheet first, edges for left-to-right reading: the higher page opens each side.
      {"booklet of eight pages", {{321, 2}}, nullptr, 8,
       "Ec p8 p1 FB ED Ec p7 p2 FB ED Ec p6 p3 FB ED Ec p5 p4 FB ED", 8},
      {"booklet of six pages", {{321, 2}}, nullptr, 6, "Ec p1 FB ED Ec p2 FB ED Ec p6 p3 FB ED Ec p5 p4 FB ED", 6},
      // Signatures of one sheet: the first goes out when its fourth page ends, the rest at the end.
      {"booklet in signatures of one sheet", {{321, 2}, {446, 2}, {323, 1}}, nullptr, 6,
       "Ec p4 p1 FB ED Ec p3 p2 FB ED Ec p5 FB ED Ec p6 FB ED", 6},
      {"poster of 2 x 2", {{321, 1}, {296, 514}}, nullptr, 1, "Ec p1 FB ED Ec p1 FB ED Ec p1 FB ED Ec p1 FB ED", 4},
      {"poster of 2 x 1", {{321, 1}, {296, 258}}, nullptr, 1, "Ec p1 FB ED Ec p1 FB ED", 2},
      // The marks' transform and the identity after them go out as recorded on every tile.
      {"poster with marks", {{321, 1}, {296, 514}, {1285, 1}}, nullptr, 1,
       "Ec p1 FB ED Ec p1 FB ED Ec p1 FB ED Ec p1 FB ED", 12},
      // Three sides in reverse order: the odd last side gets an empty back, which then comes first.
      // (The sample's PDL 1.5.1 ejects an empty page with FB and makes no blank page with FC.)
      {"two-sided in reverse order", {{16, 2}, {1312, 1}}, nullptr, 3, "Ec FB ED Ec p3 FB ED Ec p2 FB ED Ec p1 FB ED",
       4},
      {"copies collated by the driver", {}, collated, 2, "Ec p1 FB ED Ec p2 FB ED Ec p1 FB ED Ec p2 FB ED", 4},
      {"separator before the second sheet", {}, separator, 3, "Ec p1 FB ED Ec FB ED Ec p2 FB ED Ec p3 FB ED", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdev_DisablePdev(reinterpret_cast<DHPDEV>(pdev_));
    EnablePdev();
    for (const Setting& setting : c.settings) SetPdevSetting(setting.id, setting.value);
    const DWORD job = StartSpoolJob();
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(Call('D', job));
    for (int page = 1; page <= c.pages; ++page) {
      ASSERT_TRUE(Call('P', job));
      if (page == 1 && c.decoded) {
        ASSERT_EQ(job_BeginFirstPage(pdev_), 0);
        c.decoded(pdev_->snapshot);
      }
      ASSERT_EQ(job_EnsurePageForDrawing(pdev_), 0);
      const std::string text = "page " + std::to_string(page);
      ASSERT_EQ(pdl_WriteComment(pdev_->commands, 0, text.c_str()), 0);
      ASSERT_TRUE(Call('S', job));
    }
    EXPECT_TRUE(Call('E', job));
    ASSERT_TRUE(EndDocPrinter(printer_));
    const SideSummary s = SummariseSides(JobBytes(job));
    EXPECT_EQ(s.sides, c.sides);
    EXPECT_EQ(s.transforms.size(), c.transforms);
  }
}

// N-up places each page into its own cell with one scale; the next side starts again at the first cell.
TEST_F(JobInProcess, TwoUpCellsShareTheScaleAndRepeatPerSide)
{
  SetPdevSetting(295, 2);
  const DWORD job = StartSpoolJob();
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(Call('D', job));
  for (int page = 1; page <= 3; ++page) {
    ASSERT_TRUE(Call('P', job));
    ASSERT_EQ(job_EnsurePageForDrawing(pdev_), 0);
    ASSERT_TRUE(Call('S', job));
  }
  EXPECT_TRUE(Call('E', job));
  ASSERT_TRUE(EndDocPrinter(printer_));
  const SideSummary s = SummariseSides(JobBytes(job));
  ASSERT_EQ(s.transforms.size(), 3u);
  const auto& first = s.transforms[0];
  const auto& second = s.transforms[1];
  ASSERT_EQ(first.size(), 6u);
  // Turned into the cell (portrait pages two a side), scaled alike, placed apart; the third repeats the first.
  EXPECT_NEAR(first[0], 0, 1e-6);
  EXPECT_NEAR(std::abs(first[1]), std::abs(first[2]), 1e-6);
  EXPECT_LT(std::abs(first[1]), 0.12);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(first[i], second[i], 1e-6) << i;
  EXPECT_TRUE(first[4] != second[4] || first[5] != second[5]);
  EXPECT_EQ(s.transforms[2], first);
}

// The area a page's transform gives its printable area, in page-description units.
struct Box {
  double left, bottom, right, top;
};

Box PlacedBox(const std::vector<double>& m, double width, double height)
{
  Box b{1e9, 1e9, -1e9, -1e9};
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {width, 0.0}, {0.0, height}, {width, height}}) {
    const double px = x * m[0] + y * m[2] + m[4];
    const double py = x * m[1] + y * m[3] + m[5];
    b = Box{std::min(b.left, px), std::min(b.bottom, py), std::max(b.right, px), std::max(b.top, py)};
  }
  return b;
}

bool Apart(const Box& a, const Box& b, double slack)
{
  return a.right <= b.left + slack || b.right <= a.left + slack || a.top <= b.bottom + slack ||
         b.top <= a.bottom + slack;
}

// A booklet with two pages a half: on each side the first two pages share one half of the sheet, the other two
// the other half; each pair lies apart at one scale, all inside the sheet. The page order decides which page of a
// pair comes first along the half (the half's cells are turned): no order reads as "left to right", and "right to
// left" is its opposite.
class BookletPairOrder : public JobInProcess, public ::testing::WithParamInterface<int> {};

TEST_P(BookletPairOrder, BookletWithTwoUpPlacesEachPairInItsHalf)
{
  const int order = GetParam();
  SetPdevSetting(321, 2);
  SetPdevSetting(295, 2);
  SetPdevSetting(264, order);
  const DWORD job = StartSpoolJob();
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(Call('D', job));
  for (int page = 1; page <= 8; ++page) {
    ASSERT_TRUE(Call('P', job));
    ASSERT_EQ(job_EnsurePageForDrawing(pdev_), 0);
    ASSERT_TRUE(Call('S', job));
  }
  const LayLayoutState layout = pdev_->layout.placement;
  ASSERT_NE(layout.bookletNup, 0);
  EXPECT_TRUE(Call('E', job));
  ASSERT_TRUE(EndDocPrinter(printer_));
  const SideSummary s = SummariseSides(JobBytes(job));
  ASSERT_EQ(s.transforms.size(), 8u);
  // The drawn page in device units and the sheet in points.
  const double width = layout.printable.printableWidth * layout.resolutionX / 254.0;
  const double height = layout.printable.printableLength * layout.resolutionY / 254.0;
  const double sheetWidth = layout.paper.paperWidth * 72.0 / 254.0;
  const double sheetLength = layout.paper.paperLength * 72.0 / 254.0;
  for (size_t side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    Box boxes[4];
    for (size_t i = 0; i < 4; ++i) {
      boxes[i] = PlacedBox(s.transforms[side * 4 + i], width, height);
      EXPECT_GE(boxes[i].left, -0.01);
      EXPECT_GE(boxes[i].bottom, -0.01);
      EXPECT_LE(boxes[i].right, sheetWidth + 0.01);
      EXPECT_LE(boxes[i].top, sheetLength + 0.01);
      EXPECT_NEAR(boxes[i].right - boxes[i].left, boxes[0].right - boxes[0].left, 0.01);
      EXPECT_NEAR(boxes[i].top - boxes[i].bottom, boxes[0].top - boxes[0].bottom, 0.01);
    }
    // One half each: the sheet splits across its length.
    const double middle = sheetLength / 2;
    const bool firstLow = boxes[0].top <= middle + 0.01;
    for (size_t i = 0; i < 4; ++i) {
      const bool low = boxes[i].top <= middle + 0.01;
      const bool high = boxes[i].bottom >= middle - 0.01;
      EXPECT_TRUE(i < 2 ? (firstLow ? low : high) : (firstLow ? high : low)) << i;
    }
    EXPECT_TRUE(Apart(boxes[0], boxes[1], 0.01));
    EXPECT_TRUE(Apart(boxes[2], boxes[3], 0.01));
    // The half's top lies along the sheet's left edge and its pages' tops along the half's own left edge: they
    // read with the sheet turned half round. "Left to right" then puts the earlier page of a pair towards the
    // sheet's right edge as it is fed, "right to left" towards its left edge. No page is mirrored (device y runs
    // down, the page-description y up).
    EXPECT_EQ(boxes[0].left < boxes[1].left, order == 2);
    EXPECT_EQ(boxes[2].left < boxes[3].left, order == 2);
    for (size_t i = 0; i < 4; ++i) {
      const std::vector<double>& m = s.transforms[side * 4 + i];
      EXPECT_LT(m[0] * m[3] - m[1] * m[2], 0) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(JobInProcess, BookletPairOrder, ::testing::Values(0, 1, 2));

// A stamp over each side of a booklet with two pages a half: the stamp goes onto the half its pages share. The
// stamp's cell takes page units onto the half at the booklet scale from the half's corner, and the overlay query
// gives the whole half in those units; the overlay origin moves the stamp within it; both are placed on the
// sheet with the half at the replay.
TEST_F(JobInProcess, StampOverBookletTwoUpCoversTheHalfOfItsPages)
{
  SetPdevSetting(321, 2);
  SetPdevSetting(295, 2);
  SetPdevSettingText(297, u"Draft");
  SetPdevSettingText(299, u"DRAFT");
  SetPdevSetting(1288, 1);  // on top of the pages
  const DWORD job = StartSpoolJob();
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(Call('D', job));
  LONG origin[2] = {120, 340};
  FLOAT scale = 0;
  for (int page = 1; page <= 8; ++page) {
    ASSERT_TRUE(Call('P', job));
    ASSERT_EQ(job_EnsurePageForDrawing(pdev_), 0);
    ASSERT_EQ(pdl_WriteComment(pdev_->commands, 0, ("page " + std::to_string(page)).c_str()), 0);
    if (page % 2 == 0) {
      // The user interface at the end of the side: bracket, origin, its drawing, bracket closed.
      DWORD on = 1, off = 0, state = 0;
      ASSERT_EQ(esc_Escape(surface_, DRVESC_STAMP_BRACKET, sizeof on, &on, sizeof state, &state), 1u);
      ASSERT_EQ(esc_Escape(surface_, DRVESC_OVERLAY_TEXT_POS, sizeof origin, origin, 0, nullptr), 1u);
      EXPECT_EQ(pdev_->job.stampPlacement, 0u);  // only while the origin is placed
      ASSERT_EQ(pdl_WriteComment(pdev_->commands, 0, ("stamp " + std::to_string(page / 2)).c_str()), 0);
      ASSERT_EQ(esc_Escape(surface_, DRVESC_STAMP_BRACKET, sizeof off, &off, sizeof state, &state), 1u);
      ASSERT_EQ(esc_BookletScale(pdev_, &scale), 1);
      // The stamp's and an annotation's query see the half of the sheet's printable area in the page's units,
      // as the half's pages read it: its width along the sheet's length, over the booklet scale.
      DWORD pageEnd = 0;
      OverlayQuery side{}, half{};
      ASSERT_EQ(esc_Escape(surface_, DRVESC_OVERLAY_QUERY, sizeof pageEnd, &pageEnd, sizeof side, &side), 1u);
      ASSERT_EQ(esc_Escape(surface_, DRVESC_ANNOTATION_BRACKET, sizeof on, &on, sizeof state, &state), 1u);
      ASSERT_EQ(esc_Escape(surface_, DRVESC_OVERLAY_QUERY, sizeof pageEnd, &pageEnd, sizeof half, &half), 1u);
      ASSERT_EQ(esc_Escape(surface_, DRVESC_ANNOTATION_BRACKET, sizeof off, &off, sizeof state, &state), 1u);
      const LayPrintableArea& sheet = pdev_->layout.placement.paper;
      const LONG r = pdev_->layout.placement.resolutionX;
      for (const OverlayQuery& q : {side, half}) {
        EXPECT_NEAR(q.physical[2] - q.physical[0], sheet.printableLength / 2 * r / 254.0 / scale, 0.5);
        EXPECT_NEAR(q.physical[3] - q.physical[1], sheet.printableWidth * r / 254.0 / scale, 0.5);
      }
    }
    ASSERT_TRUE(Call('S', job));
  }
  const LayLayoutState layout = pdev_->layout.placement;
  EXPECT_TRUE(Call('E', job));
  ASSERT_TRUE(EndDocPrinter(printer_));
  const SideSummary s = SummariseSides(JobBytes(job));
  EXPECT_EQ(s.sides, "Ec p7 p8 s4 p1 p2 s1 FB ED Ec p5 p6 s3 p3 p4 s2 FB ED");
  // The half in page units, and on the sheet in points.
  const double halfWidth = layout.paper.printableLength / 2 * layout.resolutionX / 254.0;
  const double halfLength = layout.paper.printableWidth * layout.resolutionY / 254.0;
  const double width = layout.printable.printableWidth * layout.resolutionX / 254.0;
  const double height = layout.printable.printableLength * layout.resolutionY / 254.0;
  const double toPoints = 72.0 / layout.resolutionX;
  // The pages' cells stand upright on the sheet; the half's own frame, where the overlays are drawn, is turned.
  // A stamp's cell is the overlay transform that the next one moves by the origin; the other transforms put a
  // page's (or the overlays') placement back.
  std::vector<Box> pages;
  std::vector<std::pair<std::vector<double>, std::vector<double>>> stamps;
  for (size_t i = 0; i < s.transforms.size(); ++i) {
    const std::vector<double>& m = s.transforms[i];
    if (std::abs(m[1]) < 1e-6) {
      const Box b = PlacedBox(m, width, height);
      const bool known = std::any_of(pages.begin(), pages.end(), [&](const Box& p) {
        return std::abs(p.left - b.left) < 0.01 && std::abs(p.bottom - b.bottom) < 0.01;
      });
      if (!known) pages.push_back(b);
      continue;
    }
    if (i + 1 < s.transforms.size()) {
      const std::vector<double>& next = s.transforms[i + 1];
      const bool moved = std::equal(m.begin(), m.begin() + 4, next.begin()) && std::abs(next[4] - m[4]) > 0.01;
      if (moved) stamps.emplace_back(m, next);
    }
  }
  EXPECT_EQ(pages.size(), 4u);  // two cells on each half, the same on both sides
  ASSERT_EQ(stamps.size(), 4u);  // one a half
  for (size_t half = 0; half < stamps.size(); ++half) {
    SCOPED_TRACE(half);
    const auto& [cell, moved] = stamps[half];
    // The whole half holds two pages; its width runs along the sheet's length.
    const Box stamp = PlacedBox(cell, halfWidth / scale, halfLength / scale);
    EXPECT_NEAR(stamp.top - stamp.bottom, halfWidth * toPoints, 0.5);
    EXPECT_NEAR(stamp.right - stamp.left, halfLength * toPoints, 0.5);
    const auto inside = [&stamp](const Box& p) {
      return p.left >= stamp.left - 0.5 && p.bottom >= stamp.bottom - 0.5 && p.right <= stamp.right + 0.5 &&
             p.top <= stamp.top + 0.5;
    };
    EXPECT_EQ(std::count_if(pages.begin(), pages.end(), inside), 2);
    // The origin's transform is the cell's, moved by the origin.
    EXPECT_NEAR(moved[4], origin[0] * cell[0] + origin[1] * cell[2] + cell[4], 0.01);
    EXPECT_NEAR(moved[5], origin[0] * cell[1] + origin[1] * cell[3] + cell[5], 0.01);
  }
}

// A document whose first page is open and drawn on, and its end: for the decisions taken at the page's open.
class JobOnePage : public JobInProcess {
 protected:
  void OpenDrawnPage()
  {
    job_ = StartSpoolJob();
    ASSERT_NE(job_, 0u);
    ASSERT_TRUE(Call('D', job_));
    ASSERT_TRUE(Call('P', job_));
    ASSERT_EQ(job_EnsurePageForDrawing(pdev_), 0);
  }

  void EndPageAndDocument()
  {
    ASSERT_TRUE(Call('S', job_));
    EXPECT_TRUE(Call('E', job_));
    ASSERT_TRUE(EndDocPrinter(printer_));
  }

  DWORD job_ = 0;
};

// Placement margins sent by escape 0x5010 replace the paper's own while setting 387 asks for them; margins that
// leave no room, or no escape at all, keep the paper's.
TEST_F(JobOnePage, UserMarginsOfTheEscapeMakeThePrintableArea)
{
  struct Case {
    const char* name;
    LONG userMargins;
    bool send;
    PageMarginRecord margins;
    bool taken;
  };
  const Case cases[] = {
      {"margins sent", 1, true, {9, 100, 200, 150, 250}, true},
      {"setting off", 0, true, {9, 100, 200, 150, 250}, false},
      {"nothing sent", 1, false, {}, false},
      {"no room left across", 1, true, {9, 1100, 1100, 10, 10}, false},
  };
  LayPrintableArea own{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdev_DisablePdev(reinterpret_cast<DHPDEV>(pdev_));
    EnablePdev();
    SetPdevSetting(387, c.userMargins);
    if (c.send) {
      PageMarginRecord record = c.margins;
      // Another paper than the hand-over's, whose margins would win.
      record.paperId = static_cast<WORD>(pdev_->handoverMargins.paperId + 1);
      ASSERT_EQ(esc_Escape(surface_, DRVESC_SET_PAGE_MARGINS, sizeof record, &record, 0, nullptr), 1u);
    }
    OpenDrawnPage();
    const LayPrintableArea area = pdev_->layout.placement.printable;
    const LayPrintableArea paper = pdev_->layout.placement.paper;
    if (own.paperWidth == 0 && !c.taken) own = area;
    if (c.taken) {
      EXPECT_EQ(area.marginLeft, c.margins.left);
      EXPECT_EQ(area.marginRight, c.margins.right);
      EXPECT_EQ(area.marginTop, c.margins.top);
      EXPECT_EQ(area.marginBottom, c.margins.bottom);
      EXPECT_EQ(area.printableWidth, area.paperWidth - c.margins.left - c.margins.right);
      EXPECT_EQ(area.printableLength, area.paperLength - c.margins.top - c.margins.bottom);
      EXPECT_EQ(paper.marginLeft, c.margins.left);
    } else if (own.paperWidth != 0) {
      EXPECT_EQ(std::memcmp(&area, &own, sizeof area), 0);
    }
    EndPageAndDocument();
  }
}

// Image rotation at each page open: the finishing edge first, else the edge the tray feeds the paper by (the
// model's entry of the tray for the paper), against the page's own edge.
TEST_F(JobOnePage, TrayFeedEdgeDecidesTheImageRotation)
{
  struct Case {
    const char* name;
    SHORT tray;
    SHORT paper;
    WORD finishing;
    WORD nup;
    LONG rotation;
    LONG feedChoice = 0;  // setting 438
  };
  // The sample's tray 1 (1): A4 (9) code 3, custom (256) code 1, paper 3 none; tray 3 (2): custom code 2;
  // the manual feed (4): A4 code 3, whose edge setting 438 chooses.
  const Case cases[] = {
      {"code 3 feeds by edge 2", 1, 9, 0, 1, 1},
      {"code 1 feeds by edge 1", 1, 256, 0, 1, 0},
      {"code 2 feeds by edge 2", 2, 256, 0, 1, 1},
      {"the tray takes no such paper", 1, 3, 0, 1, 0},
      {"no such tray", 999, 9, 0, 1, 0},
      {"finishing edge first", 1, 9, 257, 1, 0},
      {"two pages a side turn the page's edge", 1, 9, 0, 2, 0},
      {"manual feed by edge 1", 4, 9, 0, 1, 0, 0},
      {"manual feed by edge 2", 4, 9, 0, 1, 1, 1},
  };
  OpenDrawnPage();
  const LayoutState layout = pdev_->layout;
  const SHORT tray = pdev_->job.currentTray;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdev_->job.currentTray = c.tray;
    pdev_->layout.placement.paper.paperValue = c.paper;
    pdev_->layout.placement.nupCount = c.nup;
    pdev_->snapshot.setting326 = c.finishing;
    SetPdevSetting(438, c.feedChoice);
    EXPECT_EQ(job_DecideImageRotation(pdev_), c.rotation);
  }
  pdev_->layout = layout;
  pdev_->job.currentTray = tray;
  pdev_->snapshot.setting326 = 0;
  EndPageAndDocument();
}

// Cover kind 1 feeds the first sheet from the cover tray; a tray taken from the default source (setting 13)
// ends it, one taken from setting 265 keeps it.
TEST_F(JobOnePage, CoverTrayFeedsTheFirstSheetUntilTheDefaultSourceIsTaken)
{
  OpenDrawnPage();
  SetPdevSetting(13, 15);
  SetPdevSetting(265, 260);
  pdev_->layout.coverActive = 1;
  EXPECT_EQ(job_SelectTray(pdev_), 260);
  EXPECT_EQ(pdev_->layout.coverActive, 1);
  SetPdevSetting(13, 259);
  EXPECT_EQ(job_SelectTray(pdev_), 259);
  EXPECT_EQ(pdev_->layout.coverActive, 0);

  // Cover kind 1 on a two-sided job: both sides of the first sheet from the cover tray, or only the first when
  // the cover tray cannot print both sides, whose sheet then carries a single page.
  SetPdevSetting(13, 15);
  const LayoutState layout = pdev_->layout;
  const JobPlan plan = job_ReadPlan(pdev_);
  const DWORD sides = pdev_->snapshot.sides;
  pdev_->snapshot.sides = 2;
  pdev_->snapshot.coverTray = 261;
  for (const WORD bothSides : {1, 0}) {
    SCOPED_TRACE(bothSides);
    pdev_->layout.coverActive = 1;
    pdev_->layout.coverSides = 0;
    pdev_->layout.firstSingle = 0;
    pdev_->layout.placement.paper.valid = bothSides;
    EXPECT_EQ(job_PrepareTray(pdev_, plan), 261);
    EXPECT_EQ(job_PrepareTray(pdev_, plan), bothSides ? 261 : 260);
    EXPECT_EQ(job_PrepareTray(pdev_, plan), 260);
    EXPECT_EQ(pdev_->layout.firstSingle, bothSides ? 0 : 1);
  }
  pdev_->layout = layout;
  pdev_->snapshot.sides = sides;
  EndPageAndDocument();
}

// Detection of a new sheet: another tray or another paper after the first side. A paper change right after the
// cover's single first side of a two-sided job takes the current tray 7 when the paper source (setting 265) is
// tray 7, so that a back skipped for it comes from there; not once the default source ended the cover.
TEST_F(JobOnePage, PaperChangeAfterTheCoverSideTakesTray7OfThePaperSource)
{
  OpenDrawnPage();
  struct Case {
    const char* name;
    DWORD coverMode;
    DWORD sides;
    DWORD done;  // sides finished
    LONG source;
    BOOL paperChanged;
    WORD coverEnded;
    SHORT tray;
    BOOL change;
    SHORT current;
  };
  constexpr SHORT kCover = 261;
  const Case cases[] = {
      {"paper change after the cover side", 1, 2, 1, 7, TRUE, 0, 7, TRUE, 7},
      {"same tray and paper", 1, 2, 1, 7, FALSE, 0, kCover, FALSE, kCover},
      {"tray change alone", 1, 2, 1, 7, FALSE, 0, 7, TRUE, kCover},
      {"paper source another tray", 1, 2, 1, 260, TRUE, 0, 260, TRUE, kCover},
      {"one-sided", 1, 1, 1, 7, TRUE, 0, 7, TRUE, kCover},
      {"after two sides", 1, 2, 2, 7, TRUE, 0, 7, TRUE, kCover},
      {"blank cover sheet", 2, 2, 1, 7, TRUE, 0, 7, TRUE, kCover},
      {"cover ended by the default source", 1, 2, 1, 7, TRUE, 1, 7, TRUE, kCover},
      {"first side", 1, 2, 0, 7, TRUE, 0, 7, FALSE, kCover},
  };
  const JobState saved = pdev_->job;
  const LayoutState layout = pdev_->layout;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobPlan plan = job_ReadPlan(pdev_);
    plan.coverMode = c.coverMode;
    plan.sides = c.sides;
    SetPdevSetting(265, c.source);
    pdev_->layout.coverEnded = c.coverEnded;
    pdev_->job.sides = c.done;
    pdev_->job.sideOfSheet = c.done % 2;
    pdev_->job.currentTray = kCover;
    EXPECT_EQ(job_DetectSheetChange(pdev_, plan, c.tray, c.paperChanged), c.change);
    EXPECT_EQ(pdev_->job.currentTray, c.current);
  }
  pdev_->job = saved;
  pdev_->layout = layout;
  EndPageAndDocument();
}

// A sheet break starts a new sheet: the next replayed page is no change of paper against the one before it, so
// it gets no second break.
TEST_F(JobOnePage, SheetBreakForgetsTheLastReplayedPaper)
{
  OpenDrawnPage();
  pdev_->layout.replayPaper = 9;
  EXPECT_EQ(job_InsertSheetBreak(pdev_), 0);
  EXPECT_EQ(pdev_->layout.replayPaper, 0);
  EndPageAndDocument();
}

// Escapes that steer the page store: the blob of 0x5041 stores the pages from the first one on; the request of
// 0x5040 stores the pages after it on the layout the PDEV has then; while the application's data of escape 4216
// is held, setting 1339 reads as on for the decoding at the first page and is put back afterwards.
TEST_F(JobInProcess, EscapesTurnPageStoringOn)
{
  struct Case {
    const char* name;
    bool furtherBlob;
    bool requestAfterFirst;
    bool appData;
    bool storedFromFirst;
    bool requestFirst;
    std::string sides;
  };
  const std::string both = "Ec p1 FB ED Ec p2 FB ED";
  const Case cases[] = {
      {"nothing", false, false, false, false, false, both},
      {"blob of 0x5041", true, false, false, true, false, both},
      {"request of 0x5040 after the first page", false, true, false, false, false, both},
      {"application data held", false, false, true, true, false, both},
      // Pages stored at the request alone count as none printed: nothing goes out and the store closes.
      {"request of 0x5040 before the first page", false, false, false, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdev_DisablePdev(reinterpret_cast<DHPDEV>(pdev_));
    EnablePdev();
    SetPdevSetting(1339, 0);
    BYTE blob[4] = {1, 2, 3, 4};
    if (c.furtherBlob) {
      ASSERT_EQ(esc_Escape(surface_, DRVESC_SET_FURTHER_BLOB, sizeof blob, blob, 0, nullptr), 1u);
    }
    if (c.appData) {
      BYTE data[8] = {4, 0, 0, 0, 1, 2, 3, 4};  // length, then the bytes
      ASSERT_EQ(esc_Escape(surface_, ESC_APP_DATA, sizeof data, data, 0, nullptr), 1u);
    }
    const DWORD job = StartSpoolJob();
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(Call('D', job));
    // The application's value (escape 0x5030) belongs to the document: it comes after its start.
    BYTE value[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(esc_Escape(surface_, DRVESC_SET_APP_VALUE, sizeof value, value, 0, nullptr), 1u);
    DWORD one = 1;
    if (c.requestFirst) {
      ASSERT_EQ(esc_Escape(surface_, DRVESC_STORE_REQUEST, sizeof one, &one, 0, nullptr), 1u);
    }
    for (int page = 1; page <= 2; ++page) {
      ASSERT_TRUE(Call('P', job));
      ASSERT_EQ(job_EnsurePageForDrawing(pdev_), 0);
      const std::string text = "page " + std::to_string(page);
      ASSERT_EQ(pdl_WriteComment(pdev_->commands, 0, text.c_str()), 0);
      if (page == 1) {
        EXPECT_EQ(pdev_->snapshot.storePages != 0, c.storedFromFirst);
        EXPECT_EQ(pdev_->snapshot.capturedAppData != 0, c.appData);
        EXPECT_EQ(job_Setting(pdev_, 1339), 0);  // the user's value is back
      }
      if (page == 2 && c.requestAfterFirst) {
        // The layout is taken again from the PDEV at the request's page end.
        pdev_->layout.placement.printable = LayPrintableArea{};
      }
      ASSERT_TRUE(Call('S', job));
      if (page == 1 && c.requestAfterFirst) {
        ASSERT_EQ(esc_Escape(surface_, DRVESC_STORE_REQUEST, sizeof one, &one, 0, nullptr), 1u);
      }
    }
    if (c.requestAfterFirst) {
      EXPECT_NE(pdev_->layout.placement.printable.printableWidth, 0);
    }
    const bool stored = c.storedFromFirst || c.requestAfterFirst || c.requestFirst;
    EXPECT_EQ((pdev_->job.pageStore & JOB_STORE_OPEN) != 0, stored);
    if (stored) {
      EXPECT_EQ(pdev_->job.groupCount, c.requestAfterFirst ? 1u : 2u);
    }
    EXPECT_TRUE(Call('E', job));
    EXPECT_EQ(pdev_->job.pageStore, 0);
    ASSERT_TRUE(EndDocPrinter(printer_));
    EXPECT_EQ(SummariseSides(JobBytes(job)).sides, c.sides);
  }
}

// A stand-in for the outside service the captured job is handed to: it answers as told and keeps the bytes of
// the file it was handed while the file is there.
int g_serviceAnswer = 0;
int g_serviceCalls = 0;
std::string g_handedBytes;
std::string g_handedPath;

int ServiceStandIn(void*, int, void* data)
{
  ++g_serviceCalls;
  char host[4096] = {};
  if (data != nullptr && plat_MapPath(static_cast<const WCHAR*>(data), host, sizeof host)) {
    g_handedPath = host;
    g_handedBytes = ReadFile(host);
  }
  return g_serviceAnswer;
}

// A job holding the application's data (setting 1339, escape 0x5030) is captured into a temporary file at its
// end and handed over; when nobody takes the file the job is printed from it all the same. The file is gone
// once the job has ended.
TEST_F(JobInProcess, CapturedJobIsHandedOverOrPrintedWhenNobodyTakesIt)
{
  struct Case {
    const char* name;
    bool standIn;  // else the absent service's stub
    DWORD handOvers;
    int answer;
    bool asked;
    bool printed;
  };
  const Case cases[] = {
      {"service absent", false, 1, 0, false, true},
      {"service takes the file", true, 1, JOB_SERVICE_TOOK_FILE, true, false},
      {"service refuses the file", true, 1, -7, true, true},
      {"no hand-over asked", true, 0, JOB_SERVICE_TOOK_FILE, false, true},
  };
  const std::string frame = "UEL EA FA Ec FB ED Ec FB ED EB UEL";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdev_DisablePdev(reinterpret_cast<DHPDEV>(pdev_));
    EnablePdev();
    job_SetHandOverService(c.standIn ? &ServiceStandIn : nullptr);
    g_serviceAnswer = c.answer;
    g_serviceCalls = 0;
    g_handedBytes.clear();
    g_handedPath.clear();
    SetPdevSetting(1339, 1);
    const DWORD job = StartSpoolJob();
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(Call('D', job));
    DWORD value[2] = {1, c.handOvers};
    ASSERT_EQ(esc_Escape(surface_, DRVESC_SET_APP_VALUE, sizeof value, value, 0, nullptr), 1u);
    for (int page = 1; page <= 2; ++page) {
      ASSERT_TRUE(Call('P', job));
      ASSERT_EQ(job_EnsurePageForDrawing(pdev_), 0);
      ASSERT_EQ(pdl_WriteComment(pdev_->commands, 0, ("page " + std::to_string(page)).c_str()), 0);
      ASSERT_TRUE(Call('S', job));
    }
    ASSERT_NE(pdev_->snapshot.capturedAppData, 0u);
    EXPECT_TRUE(Call('E', job));
    ASSERT_TRUE(EndDocPrinter(printer_));
    job_SetHandOverService(nullptr);
    EXPECT_EQ(g_serviceCalls, c.asked ? 1 : 0);
    const std::string spooled = JobBytes(job);
    EXPECT_EQ(Join(Summarise(spooled).frame), c.printed ? frame : "");
    if (c.printed) {
      EXPECT_EQ(SummariseSides(spooled).sides, "Ec p1 FB ED Ec p2 FB ED");
    }
    if (c.asked) {
      // The whole job went into the file; the spooler has it only when the service did not take it.
      EXPECT_EQ(Join(Summarise(g_handedBytes).frame), frame);
      if (c.printed) {
        EXPECT_EQ(g_handedBytes, spooled);
      }
      EXPECT_FALSE(std::filesystem::exists(g_handedPath));
    }
    EXPECT_EQ(pdev_->capture.name, nullptr);
  }
}

// After a reset of the PDEV the next page takes its printable area and paper from the PDEV again.
TEST_F(JobInProcess, ResetPdevRecomputesTheGeometryAtTheNextPage)
{
  const DWORD job = StartSpoolJob();
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(Call('D', job));
  ASSERT_TRUE(Call('P', job));
  ASSERT_EQ(job_EnsurePageForDrawing(pdev_), 0);
  ASSERT_TRUE(Call('S', job));
  const LayPrintableArea printable = pdev_->layout.placement.printable;
  const LayPrintableArea paper = pdev_->layout.placement.paper;
  ASSERT_NE(printable.printableWidth, 0);
  pdev_->layout.placement.printable = LayPrintableArea{};
  pdev_->layout.placement.paper = LayPrintableArea{};
  ASSERT_EQ(job_NoteResetPdev(pdev_, pdev_), 0);
  ASSERT_TRUE(Call('P', job));
  ASSERT_EQ(job_EnsurePageForDrawing(pdev_), 0);
  EXPECT_EQ(std::memcmp(&pdev_->layout.placement.printable, &printable, sizeof printable), 0);
  EXPECT_EQ(std::memcmp(&pdev_->layout.placement.paper, &paper, sizeof paper), 0);
  ASSERT_TRUE(Call('S', job));
  EXPECT_EQ(pdev_->job.state & JOB_GEOMETRY_RESET, 0);
  EXPECT_TRUE(Call('E', job));
  ASSERT_TRUE(EndDocPrinter(printer_));
}

// A tray change while the front of a two-sided sheet is printed leaves the back blank: the next page starts a
// sheet of its own; at the end, a front without reverse order keeps its back unprinted.
TEST_F(JobInProcess, TrayChangeSkipsTheBackOfTheSheet)
{
  SetPdevSetting(16, 2);
  SetPdevSetting(13, 15);  // the tray comes from setting 265
  SetPdevSetting(265, 1);
  const DWORD job = StartSpoolJob();
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(Call('D', job));
  for (int page = 1; page <= 2; ++page) {
    if (page == 2) SetPdevSetting(265, 3);
    ASSERT_TRUE(Call('P', job));
    ASSERT_EQ(job_EnsurePageForDrawing(pdev_), 0);
    ASSERT_TRUE(Call('S', job));
  }
  EXPECT_EQ(pdev_->job.sides, 3u);  // the skipped back counts
  EXPECT_EQ(pdev_->job.sheets, 1u);
  // The job information holds a record of each printed side, the skipped back none.
  ASSERT_NE(pdev_->collector, nullptr);
  EXPECT_EQ(pga_Count(pdev_->collector->pages), 2u);
  EXPECT_TRUE(Call('E', job));
  ASSERT_TRUE(EndDocPrinter(printer_));
  const JobSummary s = Summarise(JobBytes(job));
  EXPECT_EQ(Join(s.frame), "UEL EA FA Ec FB ED Ec FB ED EB UEL");
  EXPECT_TRUE(HasComment(s, "skip backface of duplex"));
}

// Colour processing of a job: the processor is made at the first page from the settings and freed with the job.
// With a profile set (shared by colours and images), a fill and a photo reach the job through its table; a
// profile that cannot be read is noticed and, with nobody to ask, the job goes on without it; with the
// enhancement library in the driver folder, the bands of one picture wait in the queue and go through it
// together at the page end.
class ColourJob : public JobInProcess {
 protected:
  using Bytes = std::vector<BYTE>;
  static constexpr const char* kProfile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  static constexpr ULONG kFill = 0x00C83C3C;  // red 200, green 60, blue 60

  // One page with a brush fill and a 4 x 2 photo drawn in `bands` bands, ended; the job's bytes.
  std::string PrintPage(int bands)
  {
    const DWORD job = StartSpoolJob();
    EXPECT_NE(job, 0u);
    EXPECT_TRUE(Call('D', job));
    EXPECT_TRUE(Call('P', job));
    EXPECT_EQ(pdev_->colour, nullptr);  // made with the first page, at its first drawing call
    BRUSHOBJ brush{};
    brush.iSolidColor = kFill;
    RECTL fill{10, 10, 50, 50};
    EXPECT_TRUE(blt_BitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &fill, nullptr, nullptr, nullptr, &brush,
                           nullptr, 0xF0F0));
    EXPECT_NE(pdev_->colour, nullptr);
    imagetest::Surface photo(BMF_24BPP, 4, 2);
    for (LONG y = 0; y < 2; ++y) {
      for (LONG x = 0; x < 4; ++x) std::memcpy(photo.Row(y) + 3 * x, kPhotoPixel, 3);
    }
    auto xlate = imagetest::MakeXlate(BMF_24BPP);
    for (int band = 0; band < bands; ++band) {
      RECTL target{100, 100 + 2 * band, 104, 102 + 2 * band};
      RECTL source{0, 0, 4, 2};
      POINTL origin{0, 0};
      EXPECT_TRUE(blt_BitBlt(surface_, photo.so, nullptr, nullptr, xlate.get(), &target, &source, &origin, nullptr,
                             nullptr, nullptr, 0xCCCC));
    }
    EXPECT_TRUE(Call('S', job));
    EXPECT_TRUE(Call('E', job));
    EXPECT_TRUE(EndDocPrinter(printer_));
    EXPECT_EQ(pdev_->colour, nullptr);  // freed with the job
    return JobBytes(job);
  }

  // The fill colours (R, G, B) and the image data of a job.
  struct Drawn {
    std::vector<Bytes> fills;
    std::vector<Bytes> images;
  };
  static Drawn Read(const std::string& bytes)
  {
    Drawn drawn;
    std::string error;
    const std::vector<unsigned char> data(bytes.begin(), bytes.end());
    EXPECT_EQ(jobdump_ReadStream(
                  data,
                  [&](const JobItem& item) {
                    if (item.code == "AM" && item.operands.at("kind").values.at(0) == 4) {
                      Bytes rgb;
                      for (double v : item.operands.at("colour").values) rgb.push_back(static_cast<BYTE>(v));
                      drawn.fills.push_back(rgb);
                    }
                    if (item.code == "Cq") {
                      const JobOperand& at = item.data.at("image");
                      drawn.images.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at.offset),
                                                bytes.begin() + static_cast<std::ptrdiff_t>(at.offset + at.size));
                    }
                  },
                  &error),
              0)
        << error;
    return drawn;
  }

  void UseProfile(const std::u16string& path)
  {
    SetPdevSetting(270, 2);  // colour output
    SetPdevSetting(286, 2);
    SetPdevSetting(1303, 1);
    SetPdevSetting(1304, 1);
    SetPdevSetting(1305, 1);  // images take the same profile
    SetPdevSettingText(1832, path);
  }

  static constexpr BYTE kPhotoPixel[3] = {40, 160, 90};  // blue, green, red
};

TEST_F(ColourJob, ProfileColoursFillsAndPhotosOfTheJob)
{
  std::error_code ec;
  std::filesystem::create_directories(sample_.HostPath(u"C:\\icc"));
  const bool installed = std::filesystem::copy_file(kProfile, sample_.HostPath(u"C:\\icc\\wide.icc"), ec);
  if (!installed) GTEST_SKIP() << "the free ICC profile package is not installed";
  UseProfile(u"C:\\icc\\wide.icc");
  ColourObject profile{};
  ASSERT_EQ(clr_LoadIccProfile(&profile, u"C:\\icc\\wide.icc"), 0);
  BYTE fill[3] = {0x3C, 0x3C, 0xC8};
  clr_ApplyColourObject(&profile, fill, fill, 1);
  BYTE photo[3];
  clr_ApplyColourObject(&profile, kPhotoPixel, photo, 1);
  clr_ReleaseColourObject(&profile);
  ASSERT_NE(Bytes(fill, fill + 3), (Bytes{0x3C, 0x3C, 0xC8}));  // the table changes these colours

  const Drawn drawn = Read(PrintPage(1));
  ASSERT_EQ(drawn.fills.size(), 1u);
  EXPECT_EQ(drawn.fills[0], (Bytes{fill[2], fill[1], fill[0]}));
  ASSERT_EQ(drawn.images.size(), 1u);
  Bytes expected;
  for (int i = 0; i < 8; ++i) expected.insert(expected.end(), photo, photo + 3);
  EXPECT_EQ(drawn.images[0], expected);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
}

TEST_F(ColourJob, UnreadableProfileIsNoticedAndTheUnattendedJobGoesOn)
{
  plat_ResetMessageBoxes();
  UseProfile(u"C:\\icc\\missing.icc");
  const Drawn drawn = Read(PrintPage(1));
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  UINT style = 0;
  int answer = 0;
  ASSERT_TRUE(plat_GetMessageBox(0, nullptr, 0, nullptr, 0, &style, nullptr, &answer));
  EXPECT_EQ(style, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  EXPECT_EQ(answer, IDOK);
  ASSERT_EQ(drawn.fills.size(), 1u);
  EXPECT_EQ(drawn.fills[0], (Bytes{0xC8, 0x3C, 0x3C}));  // as drawn
  ASSERT_EQ(drawn.images.size(), 1u);
  EXPECT_EQ(drawn.images[0][0], kPhotoPixel[0]);
  plat_ResetMessageBoxes();
}

// A profile path is read up to the end of its setting's storage even when nothing terminates it there.
TEST_F(ColourJob, ProfilePathWithoutTerminatorIsReadOnlyToItsEnd)
{
  BindSettings();
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  ASSERT_EQ(rset_GetSettingById(1832, &pdev_->settings, pdev_->printerData, &type, &size, slot), 0);
  BYTE* text = nullptr;
  std::memcpy(&text, slot, sizeof text);
  ASSERT_NE(text, nullptr);
  std::memset(text, 0x41, static_cast<size_t>(size));
  const RsetPdevSettings settings = pdev_Settings(pdev_);
  ClrSettings read{};
  clr_ReadColourSettings(&settings, &read);
  EXPECT_EQ(std::u16string(read.firstPath), std::u16string(static_cast<size_t>(size) / 2, u'\u4141'));
}

TEST_F(ColourJob, BandsOfAPictureGoThroughTheEnhancementLibraryAtThePageEnd)
{
  std::error_code ec;
  ASSERT_TRUE(std::filesystem::copy_file(std::string(ZUX_STANDIN_DIR) + "zux_standin_complete.so",
                                         sample_.Host() + "/MIRELIE.DLL", ec))
      << ec.message();
  SetPdevSetting(270, 2);
  SetPdevSetting(291, 1);
  const Drawn drawn = Read(PrintPage(3));
  // The stand-in's conversion inverts every byte; the three bands are written after the fill, at the page end.
  ASSERT_EQ(drawn.images.size(), 3u);
  const Bytes inverted = {static_cast<BYTE>(255 - kPhotoPixel[0]), static_cast<BYTE>(255 - kPhotoPixel[1]),
                          static_cast<BYTE>(255 - kPhotoPixel[2])};
  for (const Bytes& image : drawn.images) {
    ASSERT_EQ(image.size(), 24u);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 3), inverted);
  }
}

// Through a printer DC: drawing calls the driver refuses do not end the job; EndDoc frames every page and an
// aborted document ends without its epilogue and trailer.
TEST_F(SamplePrinter, PrinterDcDocumentEndsOrAborts)
{
  struct Case {
    const char* name;
    bool abort;
    std::string frame;
  };
  const Case cases[] = {
      {"ended", false, "UEL EA FA Ec FB ED Ec FB ED EB UEL"},
      {"aborted after drawing", true, "UEL EA FA Ec FB ED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HDC dc = CreateDCW(nullptr, uitest::kPrinter, nullptr, nullptr);
    if (dc == nullptr && !ExportsDriverEnable()) GTEST_SKIP() << "the graphics module has no driver enable yet";
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"dc test", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &doc);
    ASSERT_GT(job, 0);
    for (int page = 0; page < 2; ++page) {
      ASSERT_GT(StartPage(dc), 0);
      (void)Rectangle(dc, 10, 10, 200, 200);
      (void)TextOutW(dc, 20, 20, u"page", 4);
      if (c.abort && page == 1) break;
      ASSERT_GT(EndPage(dc), 0);
    }
    if (c.abort) {
      EXPECT_GT(AbortDoc(dc), 0);
    } else {
      EXPECT_GT(EndDoc(dc), 0);
    }
    ASSERT_TRUE(DeleteDC(dc));
    const std::string bytes = JobBytes(static_cast<DWORD>(job));
    if (c.abort && bytes.empty()) continue;  // an aborted spool job may be dropped whole
    const JobSummary s = Summarise(bytes);
    EXPECT_EQ(s.status, 0) << s.error;
    EXPECT_EQ(Join(s.frame), c.frame);
  }
}


// StretchDIBits of every bit depth reaches the job as one image each: palette images for 1, 4 and 8 bits, RGB
// for the deeper ones, at the size the application gave.
TEST_F(SamplePrinter, PrinterDcImagesOfEveryBitDepthReachTheJob)
{
  HDC dc = CreateDCW(nullptr, uitest::kPrinter, nullptr, nullptr);
  if (dc == nullptr && !ExportsDriverEnable()) GTEST_SKIP() << "the graphics module has no driver enable yet";
  ASSERT_NE(dc, nullptr);
  DOCINFOW doc{sizeof(DOCINFOW), u"images", nullptr, nullptr, 0};
  const int job = StartDocW(dc, &doc);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);
  const WORD depths[] = {1, 4, 8, 16, 24, 32};
  for (WORD bits : depths) {
    SCOPED_TRACE(bits);
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colours[256];
    } info{};
    info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 20, 10, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
    for (int i = 0; i < 256; ++i) info.colours[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    std::vector<BYTE> pixels(static_cast<size_t>((20 * bits + 31) / 32 * 4 * 10), 0x5A);
    EXPECT_GT(StretchDIBits(dc, 100, 100 + 50 * bits, 40, 20, 0, 0, 20, 10, pixels.data(),
                            reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY),
              0);
  }
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  ASSERT_TRUE(DeleteDC(dc));
  const std::string bytes = JobBytes(static_cast<DWORD>(job));
  const std::vector<unsigned char> data(bytes.begin(), bytes.end());
  std::vector<double> kinds;
  std::string error;
  ASSERT_EQ(jobdump_ReadStream(
                data,
                [&kinds](const JobItem& item) {
                  if (item.code != "Cq") return;
                  EXPECT_EQ(item.operands.at("width").values.at(0), 20);
                  EXPECT_EQ(item.operands.at("height").values.at(0), 10);
                  kinds.push_back(item.operands.at("kind").values.at(0));
                },
                &error),
            0)
      << error;
  // From PDL 2.0.0 palette images carry kind 15, their palette sent ahead.
  ASSERT_EQ(kinds.size(), std::size(depths));
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(kinds[i] == 4, depths[i] > 8) << depths[i];
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
