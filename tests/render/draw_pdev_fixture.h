// A PDEV for the drawing bodies: tagged block, own heap, a command context writing into a byte vector, a job
// with its logical page open (so the page gate lets every call through), colour detection, and settings read
// through the real data-access library. The operators written are read back as job-dump lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/draw/clr_census.h"
#include "render/pipeline/render_pdev.h"
#include "render/pipeline/rset_access.h"
#include "settings/setting_dictionary.h"
#include "tests/render/command_test_support.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "win/windows.h"

namespace drawtest {

using rendertest::Lines;

inline std::string DriverDir()
{
  const char* d = std::getenv("MIREL_DRIVER_DIR");
  return d != nullptr ? d : MIREL_TEST_DRIVER_DIR;
}

class DrawPdevTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    folder_ = std::make_unique<ctxtest::DriverFolder>();
    std::filesystem::copy_file(DriverDir() + "/mireldm.so", folder_->Host() + "/mireldm.so");
    svc_test::WriteFile(folder_->Host() + "/mirelrd.dll",
                        svc_test::StringContainer({{RSET_LIBRARY_NAME_STRING, u"mireldm.so"}}));
    module_ = LoadLibraryExW(ctxtest::DriverPath(u"mirelrd.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
    ASSERT_EQ(rset_BindDataAccess(module_), 1);
    bound_ = true;

    block_ = static_cast<BYTE*>(std::calloc(1, kPdevBlockSize));
    ASSERT_NE(block_, nullptr);
    pdev_ = reinterpret_cast<RenderPdev*>(block_);
    std::memcpy(block_, &kPdevTag, sizeof kPdevTag);
    std::memcpy(block_ + kPdevBlockSize - sizeof(DWORD), &kPdevTag, sizeof kPdevTag);
    pdev_->heap = HeapCreate(0, 0, 0);
    pdev_->printerData = printerData_.data();
    pdev_->logicalResolution = 600;
    const CommandContextSettings cs{rendertest::kPdl200, FALSE};
    pdev_->commands = pdl_CreateCommandContext(&sink_.writer, 0, &cs);
    ASSERT_NE(pdev_->commands, nullptr);
    ASSERT_EQ(clr_CreateDetectState(&pdev_->jobBlock.detectState), 0);
    pdev_->job.state = JOB_OPEN | JOB_PAGES_STARTED | JOB_SIDE_IN_PROGRESS | JOB_LOGICAL_PAGE_OPEN;
    Set(20, 600);
    surface_.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
  }

  void TearDown() override
  {
    if (pdev_ != nullptr) {
      (void)pdl_FreeCommandContext(pdev_->commands);
      (void)clr_FreeDetectState(&pdev_->jobBlock.detectState);
      HeapDestroy(pdev_->heap);
    }
    std::free(block_);
    if (bound_) rset_ReleaseDataAccess();
    if (module_ != nullptr) FreeLibrary(module_);
    folder_.reset();
  }

  void Set(WORD id, LONG value)
  {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    ASSERT_EQ(ddm_GetSettingById(id, &pdev_->settings, pdev_->printerData, &type, &size, slot), DDM_OK) << id;
    std::memset(slot, 0, sizeof slot);
    ASSERT_TRUE(ddm_StoreSettingValue(type, slot, &value)) << id;
    ASSERT_EQ(ddm_SetSettingById(id, &pdev_->settings, pdev_->printerData, type, size, slot), DDM_OK) << id;
  }
  void SetText(WORD id, const std::u16string& text)
  {
    const WCHAR* p = text.c_str();
    ASSERT_EQ(ddm_SetSettingById(id, &pdev_->settings, pdev_->printerData, DDM_WSTR,
                                 static_cast<LONG>((text.size() + 1) * 2), &p),
              DDM_OK)
        << id;
  }

  // The dump lines of what was written since the last call, without offsets.
  Lines Take() { return rendertest::TakeLines(sink_); }
  // Only the operator codes.
  Lines Codes()
  {
    Lines codes;
    for (const std::string& line : Take()) codes.push_back(line.substr(0, line.find(' ')));
    return codes;
  }
  // Every further write fails.
  void FailWrites() { sink_.limit = sink_.bytes.size(); }
  void AllowWrites() { sink_.limit = static_cast<size_t>(-1); }

  std::unique_ptr<ctxtest::DriverFolder> folder_;
  HMODULE module_ = nullptr;
  bool bound_ = false;
  BYTE* block_ = nullptr;
  RenderPdev* pdev_ = nullptr;
  std::vector<BYTE> printerData_ = std::vector<BYTE>(svc_test::kPrinterDataBytes);
  rendertest::VectorSink sink_;
  SURFOBJ surface_{};
};

}  // namespace drawtest
