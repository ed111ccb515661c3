// The sample printer made ready for the graphics module: the module and the data-access library in its driver
// folder, and its device settings stored as the printer's installation stores them (the module reads them).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/printer_data_chunks.h"
#include "settings/settings_records.h"
#include "tests/ui/sample_driver.h"
#include "win/windows.h"

namespace rendertest {

inline void InstallRenderer(const uitest::SampleDriver& sample)
{
  ASSERT_EQ(sample.Missing(), "");
  for (const char* name : {"mirelrd.so", "mireldm.so"}) {
    std::error_code ec;
    std::filesystem::copy_file(std::string(MIREL_TEST_DRIVER_DIR) + "/" + name, sample.Host() + "/" + name, ec);
    ASSERT_FALSE(ec) << name;
  }
  // The device settings as the print module gives them.
  HMODULE ui = LoadLibraryW(u"mirelpu.dll");
  ASSERT_NE(ui, nullptr);
  using UpgradedFn = BOOL (*)(HANDLE, LPBYTE, LPDWORD);
  auto upgraded =
      reinterpret_cast<UpgradedFn>(reinterpret_cast<void (*)()>(GetProcAddress(ui, "GetUpgradedPrinterData")));
  std::vector<BYTE> record(kPrinterDataSize);
  DWORD size = kPrinterDataSize;
  const bool got = upgraded != nullptr && upgraded(sample.Printer(), record.data(), &size);
  FreeLibrary(ui);
  ASSERT_TRUE(got);
  ASSERT_EQ(store_PutChunkedData(sample.Printer(), record.data(), kPrinterDataSize, STORE_KIND_PRINTER_DATA), 1);
}

}  // namespace rendertest
