// The sample printer made ready for the graphics module: the module and the data-access library in its driver
// folder, and its device settings stored as the printer's installation stores them (the module reads them).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/printer_data_chunks.h"
#include "settings/process_services.h"
#include "render/pipeline/rset_access.h"
#include "settings/settings_records.h"
#include "tests/ui/sample_driver.h"
#include "win/layer.h"
#include "win/windows.h"

namespace rendertest {

// The device settings of a printer of the sample model as the user-interface module gives them, stored as the
// printer's installation stores them.
inline void StoreDevicePrinterData(HANDLE printer, LPCWSTR module = u"mirelpu.dll")
{
  HMODULE ui = LoadLibraryW(module);
  ASSERT_NE(ui, nullptr);
  using UpgradedFn = BOOL (*)(HANDLE, LPBYTE, LPDWORD);
  auto upgraded =
      reinterpret_cast<UpgradedFn>(reinterpret_cast<void (*)()>(GetProcAddress(ui, "GetUpgradedPrinterData")));
  std::vector<BYTE> record(kPrinterDataSize);
  DWORD size = kPrinterDataSize;
  const bool got = upgraded != nullptr && upgraded(printer, record.data(), &size);
  FreeLibrary(ui);
  ASSERT_TRUE(got);
  ASSERT_EQ(store_PutChunkedData(printer, record.data(), kPrinterDataSize, STORE_KIND_PRINTER_DATA), 1);
}

inline void InstallRenderer(const uitest::SampleDriver& sample)
{
  ASSERT_EQ(sample.Missing(), "");
  for (const char* name : {"mirelrd.so", "mireldm.so"}) {
    std::error_code ec;
    std::filesystem::copy_file(std::string(MIREL_TEST_DRIVER_DIR) + "/" + name, sample.Host() + "/" + name, ec);
    ASSERT_FALSE(ec) << name;
  }
  StoreDevicePrinterData(sample.Printer());
}

// The layer's temporary folder, made on the host: its Windows path (ending in a backslash) and its host path.
inline void MakeTemporaryFolder(std::u16string* windows, std::string* host)
{
  WCHAR temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  char mapped[4096] = {};
  ASSERT_TRUE(plat_MapPath(temp, mapped, sizeof mapped));
  std::filesystem::create_directories(mapped);
  *windows = temp;
  *host = mapped;
}

// The data-access library bound the way the graphics module binds it, so that a test reads and changes
// settings records as the module does; released again with the binding.
class DataAccessBinding {
 public:
  DataAccessBinding() = default;
  DataAccessBinding(const DataAccessBinding&) = delete;
  DataAccessBinding& operator=(const DataAccessBinding&) = delete;
  ~DataAccessBinding()
  {
    if (self_ == nullptr) return;
    rset_ReleaseDataAccess();
    sys_DeleteAllGlobalLocks();
    sys_SetModuleInstance(nullptr);
    FreeLibrary(self_);
  }
  void Bind()
  {
    self_ = LoadLibraryExW(PLAT_SPOOL_DRIVER_FOLDER u"\\mirelrd.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(self_, nullptr);
    sys_SetModuleInstance(self_);
    sys_InitAllGlobalLocks();
    ASSERT_EQ(rset_BindDataAccess(self_), 1);
  }

 private:
  HMODULE self_ = nullptr;
};

}  // namespace rendertest
