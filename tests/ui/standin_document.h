// A fixture of the document-event tests: a printer of the sample model whose graphics module is the engine tests'
// recording stand-in driver (its escape answers scripted by each test, its log and the escape inputs read back),
// this module's job state for the test's handle with the hand-over of the printer's defaults as the settings the
// renderer holds, and a printer DC.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render/pipeline/esc_state.h"
#include "settings/settings_records.h"
#include "tests/ui/sample_driver.h"
#include "ui/core/printer_interface.h"
#include "win/gdi_print.h"
#include "win/layer.h"
#include "win/module.h"
#include "win/spooler.h"
#include "win/system.h"
#include "win/user.h"

namespace uitest {

inline constexpr char16_t kStandinDocumentPrinter[] = u"Mirel Sample Standin";

class StandinDocument : public ::testing::Test {
 protected:
  using ScriptFn = void (*)(ULONG, LONG, const void*, ULONG);
  using InputFn = ULONG (*)(ULONG, void*, ULONG);
  using LogFn = const char* (*)();
  using ClearFn = void (*)();

  void SetUp() override
  {
    ASSERT_EQ(driver_.Missing(), "") << "build the driver files first";
    ASSERT_TRUE(module_.Ready());
    std::error_code ec;
    std::filesystem::copy_file(ENGINE_STANDIN, driver_.Host() + "/standin.so", ec);
    ASSERT_FALSE(ec) << "build the stand-in driver first";
    PLAT_PRINTER_SETUP setup{};
    setup.pPrinterName = kStandinDocumentPrinter;
    setup.pDriverName = u"mirel standin driver";
    setup.pDriverPath = u"standin.dll";
    setup.pDataFile = uitest::kModelFile;
    setup.pConfigFile = u"mirelpu.dll";
    ASSERT_TRUE(plat_AddPrinter(&setup));
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(kStandinDocumentPrinter, &printer_, &all));
    // The test keeps the driver loaded, so that its log and script outlive every DC.
    standin_ = LoadLibraryW(PLAT_SPOOL_DRIVER_FOLDER u"\\standin.dll");
    ASSERT_NE(standin_, nullptr);
    script_ = Fn<ScriptFn>("standin_ScriptEscape");
    input_ = Fn<InputFn>("standin_EscapeInput");
    log_ = Fn<LogFn>("standin_Log");
    clearLog_ = Fn<ClearFn>("standin_ClearLog");
    clearEscapes_ = Fn<ClearFn>("standin_ClearEscapes");
    ASSERT_TRUE(script_ && input_ && log_ && clearLog_ && clearEscapes_);
    // This module's own job state for the test's handle, and the settings a renderer would hold: the hand-over
    // of the printer's defaults.
    DOCEVENT_CREATEDCPRE create{nullptr, nullptr, nullptr, FALSE};
    ASSERT_EQ(DrvDocumentEvent(printer_, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof create, &create, sizeof handed_,
                               &handed_),
              1);
    const auto* bytes = reinterpret_cast<const BYTE*>(handed_);
    settings_.assign(bytes, bytes + kSettingsRecordSize);
    dc_ = CreateDCW(nullptr, kStandinDocumentPrinter, nullptr, nullptr);
    ASSERT_NE(dc_, nullptr);
    plat_SetUserName(u"alice");
    plat_SetComputerName(u"OFFICE7");
    Rescript();
  }

  void TearDown() override
  {
    if (dc_ != nullptr) DeleteDC(dc_);
    if (handed_ != nullptr) {
      (void)DrvDocumentEvent(printer_, nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof handed_, &handed_, 0, nullptr);
      (void)DrvDocumentEvent(printer_, nullptr, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
    }
    if (clearEscapes_ != nullptr) clearEscapes_();
    if (standin_ != nullptr) FreeLibrary(standin_);
    if (printer_ != nullptr) ClosePrinter(printer_);
    plat_ResetMessageBoxes();
    plat_SetUserName(nullptr);
    plat_SetComputerName(nullptr);
    plat_ClearClock();
    plat_ResetLocale();
  }

  template <typename F>
  F Fn(const char* name)
  {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(standin_, name)));
  }

  // Default answers: the settings, no fax job, no application blob; the log and the inputs forgotten.
  void Rescript()
  {
    clearEscapes_();
    clearLog_();
    const DWORD zero = 0;
    script_(DRVESC_GET_SETTINGS, 1, settings_.data(), kSettingsRecordSize);
    script_(DRVESC_QUERY_FAX_MODEL, 1, &zero, sizeof zero);
    script_(DRVESC_GET_APP_BLOB, 1, &zero, sizeof zero);
  }

  std::vector<BYTE> Sent(ULONG code)
  {
    std::vector<BYTE> bytes(input_(code, nullptr, 0));
    (void)input_(code, bytes.data(), static_cast<ULONG>(bytes.size()));
    return bytes;
  }

  uitest::SampleDriver driver_;
  uitest::StartedModule module_{driver_};
  HANDLE printer_ = nullptr;
  HMODULE standin_ = nullptr;
  ScriptFn script_ = nullptr;
  InputFn input_ = nullptr;
  LogFn log_ = nullptr;
  ClearFn clearLog_ = nullptr;
  ClearFn clearEscapes_ = nullptr;
  DEVMODEW* handed_ = nullptr;
  HDC dc_ = nullptr;
  std::vector<BYTE> settings_;
};

}  // namespace uitest
