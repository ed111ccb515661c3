// A printer of the sample model opened twice: through the handle of the administrator who installed it, and
// through the test's own handle, opened as an administrator (full access) or as a plain user, as the test's
// parameter says. The stores' tests run each case both ways.
#pragma once

#include <gtest/gtest.h>

#include "settings/driver_context.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "win/windows.h"

namespace store_test {

class PrinterAccessTest : public ::testing::TestWithParam<bool> {
 protected:
  explicit PrinterAccessTest(const char16_t* printerName) : printerName_(printerName) {}

  void SetUp() override
  {
    for (const char* f : {"MIRELSMP.DDD", "MIRELSMP.DDL", "MIRELSMP.XRS"}) ASSERT_TRUE(folder_.CopyFromBuild(f));
    admin_ = folder_.Install(printerName_, u"MIRELSMP.DDD");
    ASSERT_NE(admin_, nullptr);
    context_ = mdb_OpenDriverContext(admin_);
    ASSERT_NE(context_, nullptr);
    plat_SetAdministrator(GetParam() ? TRUE : FALSE);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(printerName_, &printer_, GetParam() ? &all : nullptr));
  }
  void TearDown() override
  {
    if (printer_ != nullptr) ClosePrinter(printer_);
    if (context_ != nullptr) (void)mdb_CloseDriverContext(context_);
    plat_SetAdministrator(TRUE);
  }
  bool Admin() const { return GetParam(); }

  const char16_t* printerName_;
  ctxtest::DriverFolder folder_;
  HANDLE admin_ = nullptr;
  HANDLE printer_ = nullptr;  // full access as an administrator, use only as a plain user
  DriverContext* context_ = nullptr;
};

}  // namespace store_test
