// The sample printer the settings tests run against: the built sample model copied into a driver folder, a
// printer installed on it, its driver context open and, by default, its default settings built.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "settings/constraint_engine.h"
#include "settings/default_settings.h"
#include "settings/driver_context.h"
#include "settings/setting_dictionary.h"
#include "tests/settings/data/config/ctx_fixture.h"

namespace sampletest {

// The files of the built sample model: the database pair and the resource files.
inline const std::initializer_list<const char*> kSampleFiles = {"MIRELSMP.DDD", "MIRELSMP.DDL", "MIRELSMP.XRS",
                                                                 "mirelres.xrs"};
inline constexpr const char* kSampleConfig = "MIRELSMP.cfg";
inline constexpr const char* kNotBuilt = "the sample model is not built";

class SamplePrinterTest : public ::testing::Test {
 protected:
  // Installs the printer "Sample" and builds its defaults; skips when the sample model is not built.
  void SetUp() override
  {
    if (!InstallSample(u"Sample", false)) GTEST_SKIP() << kNotBuilt;
    ASSERT_NE(printer_, nullptr);
    ASSERT_NE(context_.p, nullptr);
    ASSERT_EQ(ddm_BuildDefaultSettings(context_.p, records_.settings.data(), records_.printerData.data(), u"Sample"),
              1);
  }

  // Copies the sample model (with its model configuration file when asked) into the driver folder, installs a
  // printer of that name on it and opens its driver context. False when the sample model is not built.
  bool InstallSample(const std::u16string& printerName, bool withConfig)
  {
    for (const char* file : kSampleFiles) {
      if (!folder_.CopyFromBuild(file)) return false;
    }
    if (withConfig && !folder_.CopyFromBuild(kSampleConfig)) return false;
    printer_ = folder_.Install(printerName, u"MIRELSMP.DDD");
    if (printer_ != nullptr) context_.p = mdb_OpenDriverContext(printer_);
    return true;
  }

  // Writes a number into a setting with the type the dictionary reports for it.
  void Put(WORD id, LONG value) { ctxtest::SetById(records_, id, value); }
  // A numeric setting as the constraint engine reads it.
  LONG Get(WORD id)
  {
    const ResolveContext rc = Rc();
    bool ok = false;
    const LONG v = cst_ReadNumber(&rc, nullptr, id, &ok);
    EXPECT_TRUE(ok) << id;
    return v;
  }
  ResolveContext Rc() { return ResolveContext{context_.p, records_.settings.data(), records_.printerData.data()}; }

  ctxtest::DriverFolder folder_;
  HANDLE printer_ = nullptr;
  ctxtest::Context context_{nullptr};
  svc_test::Records records_;
};

}  // namespace sampletest
