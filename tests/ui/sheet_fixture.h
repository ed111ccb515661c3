// A sheet opened on the sample printer for the session and page-framework tests: its state with a driver context,
// a session made from the printer's default settings, and page windows that hold the session in their
// DWLP_USER slot as the page engine leaves it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "settings/default_settings.h"
#include "settings/driver_context.h"
#include "tests/ui/sample_driver.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "win/commctrl.h"
#include "win/ui_driver.h"
#include "win/windows.h"

namespace uitest {

// A window class with the dialog slots, so that DWLP_USER exists as on a page.
inline LPCWSTR PageClass()
{
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = u"MirelTestPage";
    return RegisterClassW(&wc);
  }();
  return atom != 0 ? u"MirelTestPage" : nullptr;
}

// A top-level window (owned by `owner` when given) or, with WS_CHILD, a child of `parent`.
inline HWND MakeWindow(LPCWSTR title, HWND parent, bool child = false)
{
  return CreateWindowExW(0, PageClass(), title, child ? WS_CHILD : WS_OVERLAPPED, 0, 0, 100, 100, parent, nullptr,
                         nullptr, nullptr);
}

// The snapshot a sheet starts from: the printer's default settings.
class SourceSnapshot {
 public:
  explicit SourceSnapshot(DriverContext* driver)
  {
    ok_ = ui_InitSnapshot(&snapshot_) != 0 && driver != nullptr &&
          ddm_BuildDefaultSettings(driver, snapshot_.settings, snapshot_.printerData, kPrinter) == 1;
  }
  ~SourceSnapshot() { (void)ui_FreeSnapshot(&snapshot_); }
  SourceSnapshot(const SourceSnapshot&) = delete;
  SourceSnapshot& operator=(const SourceSnapshot&) = delete;
  bool Ok() const { return ok_; }
  SessionSnapshot* Get() { return &snapshot_; }

 private:
  SessionSnapshot snapshot_{};
  bool ok_ = false;
};

// The sheet of the sample printer: state, driver context, session and a page window holding the session.
class SheetOnSample : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(driver_.Missing(), "") << "build the driver files first";
    ASSERT_TRUE(module_.Ready());
    state_ = sheet_CreateSheetState();
    ASSERT_NE(state_, nullptr);
    state_->printer = driver_.Printer();
    state_->driver = mdb_OpenDriverContext(driver_.Printer());
    ASSERT_NE(state_->driver, nullptr);
    state_->mayEdit = 1;
    SourceSnapshot source(state_->driver);
    ASSERT_TRUE(source.Ok());
    session_ = ui_CreateSheetSession(nullptr, state_, source.Get(), nullptr);
    ASSERT_NE(session_, nullptr);
    page_ = MakeWindow(u"page", nullptr);
    ASSERT_NE(page_, nullptr);
    ASSERT_TRUE(sheet_AttachSession(page_, session_));
  }
  void TearDown() override
  {
    if (page_ != nullptr) DestroyWindow(page_);
    EXPECT_EQ(ui_FreeSheetSession(&session_), 1);
    EXPECT_EQ(sheet_FreeSheetState(&state_), 1);
  }

  SampleDriver driver_;
  StartedModule module_{driver_};
  SheetState* state_ = nullptr;
  SheetSession* session_ = nullptr;
  HWND page_ = nullptr;
};

// The sheet of the sample printer with its pages opened in a frame window of their own: the common controls
// started, no message box, UI step or fault left over from another test.
class FramedSheet : public SheetOnSample {
 protected:
  void SetUp() override
  {
    SheetOnSample::SetUp();
    if (HasFatalFailure()) return;
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&init);
    plat_ResetMessageBoxes();
    plat_ClearUiSteps();
    plat_ClearUiFaults();
  }
  void TearDown() override
  {
    if (frame_ != nullptr) DestroyWindow(frame_);
    frame_ = nullptr;
    plat_ClearUiSteps();
    plat_ResetMessageBoxes();
    SheetOnSample::TearDown();
  }
  // The sheet's page registry of the pages.
  void RegisterPages(std::initializer_list<PageDescriptor> pages)
  {
    state_->registry = sheet_CreatePageRegistry(pages.begin(), static_cast<LONG>(pages.size()));
    ASSERT_NE(state_->registry, nullptr);
  }
  // The frame (owned by `owner` when given), with room for every control of a page, so that all of them are drawn.
  void MakeFrame(LPCWSTR title = u"sheet", HWND owner = nullptr)
  {
    frame_ = MakeWindow(title, owner);
    ASSERT_NE(frame_, nullptr);
    MoveWindow(frame_, 0, 0, 800, 600, FALSE);
  }

  HWND frame_ = nullptr;
};

// The sample printer's sheets run through the host stand-in (copied beside the driver, where the host is looked
// for), with no UI step or fault left over from another test.
class HostedSheets : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(driver_.Missing(), "") << "build the driver files first";
    ASSERT_TRUE(module_.Ready());
    std::error_code ec;
    std::filesystem::copy_file(std::string(MIREL_TEST_DRIVER_DIR) + "/compstui.so", driver_.Host() + "/compstui.so", ec);
    ASSERT_FALSE(ec) << "build compstui first";
    plat_ClearUiSteps();
    plat_ClearUiFaults();
  }
  void TearDown() override
  {
    plat_ClearUiSteps();
    plat_ClearUiFaults();
  }

  SampleDriver driver_;
  StartedModule module_{driver_};
};

}  // namespace uitest
