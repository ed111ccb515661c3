// A fixture for the printer-DC tests: a spool root with a printer whose graphics module is the recording
// stand-in driver and whose configuration module is the stand-in that answers the document events.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "win/gdi_print.h"
#include "win/layer.h"
#include "win/module.h"
#include "win/spooler.h"
#include "win/system.h"

// Builds a throwaway spool root with one printer for each test and removes it afterwards. Setting
// up maps the driver folder under a temporary directory, copies the two modules there, registers
// the printer and loads both modules to fetch their exports. A test then works through a DC and
// reads what reached the driver with TakeLog or Calls, while Answer changes the replies to
// document events. The derived fixture adds a DC with a started document and page.
constexpr char16_t kPrinterName[] = u"gdi standin";

// The private bytes follow the public structure directly, so a reader that takes dmSize +
// dmDriverExtra bytes from &dm stays inside the blob.
struct DevmodeBlob {
  DEVMODEW dm;
  BYTE extra[8];
};

inline DevmodeBlob MakeDevmode(SHORT paper)
{
  DevmodeBlob blob{};
  blob.dm.dmSize = sizeof(DEVMODEW);
  blob.dm.dmDriverExtra = sizeof blob.extra;
  blob.dm.dmFields = 0x2;  // DM_PAPERSIZE
  blob.dm.dmPaperSize = paper;
  return blob;
}

class GdiTestPrinter : public ::testing::Test {
 protected:
  using LogFn = const char* (*)();
  using ClearFn = void (*)();
  using NoteFn = void (*)(const char*);
  using SetupFn = void (*)(NoteFn, const int*, const DEVMODEW*);

  void SetUp() override
  {
    // mkdtemp replaces the X's in place, so this must be a writable array; afterwards it holds the
    // real directory name.
    char pattern[] = "/tmp/mirel-gdi-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    plat_SetAdministrator(TRUE);
    char folder[4096] = {};
    ASSERT_TRUE(plat_MapPath(kFolder, folder, sizeof folder));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(ENGINE_STANDIN, std::string(folder) + "/gdistandin.so",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(ENGINE_STANDIN_CONFIG, std::string(folder) + "/gdiconfig.so",
                               std::filesystem::copy_options::overwrite_existing);
    stored_ = MakeDevmode(9);
    PLAT_PRINTER_SETUP setup{};
    setup.pPrinterName = kPrinterName;
    setup.pDriverName = u"gdi standin driver";
    setup.pDriverPath = u"gdistandin.dll";
    setup.pDataFile = u"STANDIN.DDD";
    setup.pConfigFile = u"gdiconfig.dll";
    setup.pDevMode = &stored_.dm;
    ASSERT_TRUE(plat_AddPrinter(&setup));
    // The test keeps both modules loaded, so that the log and the answers outlive every DC.
    driver_ = LoadLibraryW((std::u16string(kFolder) + u"gdistandin.dll").c_str());
    config_ = LoadLibraryW((std::u16string(kFolder) + u"gdiconfig.dll").c_str());
    ASSERT_NE(driver_, nullptr);
    ASSERT_NE(config_, nullptr);
    log_ = As<LogFn>(GetProcAddress(driver_, "standin_Log"));
    clear_ = As<ClearFn>(GetProcAddress(driver_, "standin_ClearLog"));
    note_ = As<NoteFn>(GetProcAddress(driver_, "standin_Note"));
    setup_ = As<SetupFn>(GetProcAddress(config_, "standinconfig_Setup"));
    ASSERT_TRUE(log_ != nullptr && clear_ != nullptr && note_ != nullptr && setup_ != nullptr);
    // Passing note_ sends the configuration module's lines into the driver's log. The clear that
    // follows drops whatever installing and loading logged.
    setup_(note_, answers_, nullptr);
    clear_();
  }

  // GoogleTest runs this even after a fatal failure in SetUp, hence the null checks. The
  // configuration module must forget note_ and answers_ before the driver is unloaded, because
  // note_ points into the driver.
  void TearDown() override
  {
    if (setup_ != nullptr) setup_(nullptr, nullptr, nullptr);
    if (config_ != nullptr) FreeLibrary(config_);
    if (driver_ != nullptr) FreeLibrary(driver_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The event is used as an unchecked index from 0 to DOCUMENTEVENT_STARTDOCPOST. Earlier answers
  // stay in force, but handOut replaces the previous one, also when it is null.
  void Answer(int event, int answer, const DEVMODEW* handOut)
  {
    answers_[event] = answer;
    setup_(note_, answers_, handOut);
  }

  std::string TakeLog()
  {
    std::string s = log_();
    clear_();
    return s;
  }

  // The log's lines, each cut to its call name (and, for events and a few calls, its key arguments).
  std::vector<std::string> Calls()
  {
    std::vector<std::string> out;
    std::istringstream in(TakeLog());
    std::string line;
    while (std::getline(in, line)) {
      // The order of the tests matters: "DrvStartDoc job 7" must reach its own branch, or the last
      // one would cut it to "DrvStartDoc". Lines such as " clip none" match nothing and are
      // dropped.
      if (line.rfind("event ", 0) == 0 || line.rfind(" devmode", 0) == 0 || line.rfind(" docinfo", 0) == 0 ||
          line.rfind("DrvEndDoc", 0) == 0 || line.rfind("DrvEscape", 0) == 0) {
        out.push_back(line);
      } else if (line.rfind("DrvStartDoc job", 0) == 0) {
        out.push_back("DrvStartDoc job");
      } else if (line.rfind("Drv", 0) == 0) {
        out.push_back(line.substr(0, line.find(' ')));
      }
    }
    return out;
  }

  template <typename Fn>
  static Fn As(FARPROC fn)
  {
    // The step through void (*)() keeps the compiler from warning about a cast between unlike
    // function types.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(fn));
  }

  static constexpr char16_t kFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
  std::string root_;
  DevmodeBlob stored_{};
  HMODULE driver_ = nullptr;
  HMODULE config_ = nullptr;
  LogFn log_ = nullptr;
  ClearFn clear_ = nullptr;
  NoteFn note_ = nullptr;
  SetupFn setup_ = nullptr;
  int answers_[DOCUMENTEVENT_STARTDOCPOST + 1] = {};
};

// The fixture with a DC of the printer inside a started document and page; the log starts empty.
class GdiPageTest : public GdiTestPrinter {
 protected:
  void SetUp() override
  {
    GdiTestPrinter::SetUp();
    dc_ = CreateDCW(nullptr, kPrinterName, nullptr, nullptr);
    ASSERT_NE(dc_, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"page test", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &doc), 0);
    ASSERT_GT(StartPage(dc_), 0);
    TakeLog();
  }
  void TearDown() override
  {
    if (dc_ != nullptr) {
      // These are expectations, not assertions, so a failing EndDoc still lets the DC be deleted
      // and the base fixture unload the modules.
      EXPECT_GT(EndDoc(dc_), 0);
      EXPECT_TRUE(DeleteDC(dc_));
    }
    GdiTestPrinter::TearDown();
  }
  HDC dc_ = nullptr;
};
