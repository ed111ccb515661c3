// Fixtures of the user-interface tests: a machine root whose driver folder holds copies of the built driver
// files (both user-interface modules, the sample model, its strings, the resource file) and a configuration
// the test writes, the sample printer installed on it, and the module started in process or loaded by name.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "tests/settings/services_fixture.h"
#include "ui/core/printer_interface.h"
#include "win/windows.h"

namespace uitest {

constexpr const char16_t* kPrinter = u"Mirel Sample";
constexpr const char16_t* kModelFile = u"MIRELSMP.DDD";
inline const char* const kCopiedFiles[] = {"mirelpu.so",  "mirelfu.so",  "MIRELSMP.DDD",
                                           "MIRELSMP.DDL", "MIRELSMP.XRS", "mirelres.xrs"};

inline std::string BuildDriverDir()
{
  const char* dir = std::getenv("MIREL_DRIVER_DIR");
  return dir != nullptr ? dir : "";
}

inline std::string SampleConfigText()
{
  const char* source = std::getenv("MIREL_SOURCE_DIR");
  std::ifstream in(std::string(source != nullptr ? source : ".") + "/data/sample_config/MIRELSMP.cfg",
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A driver folder of its own with the sample printer installed; the bare module names resolve to it.
class SampleDriver {
 public:
  SampleDriver()
  {
    sys_ResetForTest();
    host_ = root_.Path() + "/drivers";
    std::filesystem::create_directories(host_);
    for (const char* name : kCopiedFiles) {
      std::error_code ec;
      std::filesystem::copy_file(BuildDriverDir() + "/" + name, host_ + "/" + name, ec);
      if (ec) missing_ += std::string(" ") + name;
    }
    WriteConfig("");
    const char* previous = std::getenv("MIREL_DRIVER_DIR");
    previousDriverDir_ = previous != nullptr ? previous : "";
    setenv("MIREL_DRIVER_DIR", host_.c_str(), 1);
    plat_Mount(PLAT_SPOOL_DRIVER_FOLDER, host_.c_str());
    PLAT_PRINTER_SETUP setup{};
    setup.pPrinterName = kPrinter;
    setup.pDriverName = u"mirel sample driver";
    setup.pDriverPath = u"mirelrd.dll";
    setup.pDataFile = kModelFile;
    setup.pConfigFile = u"mirelpu.dll";
    if (!plat_AddPrinter(&setup)) missing_ += " the printer";
    plat_SetAdministrator(TRUE);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(kPrinter, &printer_, &all)) missing_ += " the printer handle";
  }
  ~SampleDriver()
  {
    if (printer_ != nullptr) ClosePrinter(printer_);
    setenv("MIREL_DRIVER_DIR", previousDriverDir_.c_str(), 1);
    sys_ResetForTest();
  }
  SampleDriver(const SampleDriver&) = delete;
  SampleDriver& operator=(const SampleDriver&) = delete;

  // Empty when every file and the printer are in place.
  const std::string& Missing() const { return missing_; }
  HANDLE Printer() const { return printer_; }
  const std::string& Host() const { return host_; }
  std::string HostPath(const char16_t* windowsPath) const { return root_.Host(windowsPath); }

  // The sample configuration with lines added at the end of the model's section, after its own keys, and
  // one of its lines replaced when `replaced` is given (the first entry of a setting is the one that counts).
  void WriteConfig(const std::string& modelLines, const std::string& replaced = "",
                   const std::string& replacement = "") const
  {
    std::string text = SampleConfigText();
    if (const size_t line = replaced.empty() ? std::string::npos : text.find(replaced); line != std::string::npos) {
      text.replace(line, replaced.size(), replacement);
    }
    const size_t model = text.find("[Mirel_C4520_MFP]");
    const size_t next = model == std::string::npos ? model : text.find("\n[", model);
    if (next != std::string::npos) text.insert(next + 1, modelLines);
    std::ofstream out(host_ + "/MIRELSMP.cfg", std::ios::binary | std::ios::trunc);
    out << text;
  }

 private:
  svc_test::TempRoot root_;
  std::string host_;
  std::string previousDriverDir_;
  std::string missing_;
  HANDLE printer_ = nullptr;
};

// The module's code linked into the test, started as the loader would start it: its handle is the print
// module of the driver folder, read as a data file, so that its folder and own strings are those of the driver.
class StartedModule {
 public:
  explicit StartedModule(const SampleDriver& driver)
  {
    const std::u16string path = std::u16string(PLAT_SPOOL_DRIVER_FOLDER) + u"\\mirelpu.dll";
    module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    attached_ = DllInitialize(module_, DLL_PROCESS_ATTACH, nullptr);
  }
  ~StartedModule()
  {
    (void)DllInitialize(module_, DLL_PROCESS_DETACH, nullptr);
    sys_ResetForTest();
    sys_SetModuleInstance(nullptr);
    if (module_ != nullptr) FreeLibrary(module_);
  }
  StartedModule(const StartedModule&) = delete;
  StartedModule& operator=(const StartedModule&) = delete;
  bool Ready() const { return module_ != nullptr && attached_; }

 private:
  HMODULE module_ = nullptr;
  BOOL attached_ = FALSE;
};

// A setting of a settings buffer (and of the printer data, when given) read by id.
inline LONG SettingOf(const void* settings, WORD id, void* printerData = nullptr)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  EXPECT_EQ(ddm_GetSettingById(id, const_cast<void*>(settings), printerData, &type, &size, slot), DDM_OK) << id;
  return ddm_TypedValueAsInt(type, slot);
}

// UTF-8 of a text for messages and comparisons (the texts tested hold no surrogate pairs).
inline std::string Utf8(const char16_t* text)
{
  std::string out;
  for (; text != nullptr && *text != 0; ++text) {
    const unsigned c = *text;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

inline void SetSetting(void* settings, WORD id, LONG value, void* printerData = nullptr)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  ASSERT_EQ(ddm_GetSettingById(id, settings, printerData, &type, &size, slot), DDM_OK) << id;
  std::memset(slot, 0, sizeof slot);
  ASSERT_TRUE(ddm_StoreSettingValue(type, slot, &value)) << id;
  ASSERT_EQ(ddm_SetSettingById(id, settings, printerData, type, size, slot), DDM_OK) << id;
}

template <typename T>
T At(const BYTE* bytes, size_t offset)
{
  T value{};
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

}  // namespace uitest
