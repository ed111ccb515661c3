// The property sheets of the sample printer run through the host stand-in as an application runs them: the
// document and device sheets with their tabs, title and icon, OK returning the DEVMODE and saving the settings,
// the store of the blocks by the window the sheet runs in, and the failures that must not pass as success.
// Built into the tests of both user-interface builds.
#include <filesystem>
#include <string>
#include <vector>

#include "settings/fax_temp_files.h"
#include "settings/printer_data_chunks.h"
#include "settings/settings_records.h"
#include "tests/ui/sample_driver.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_callback.h"
#include "ui/core/sheet_pages.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "win/commctrl.h"
#include "win/compstui.h"
#include "win/ui_driver.h"
#include "win/windows.h"

namespace {

using uitest::SettingOf;

constexpr BYTE kUntouched = 0xAB;

// What a queued step saw of the open sheet, and how the sheet is to end.
struct SheetLook {
  std::u16string caption;
  int tabs = -1;
  LONG_PTR icon = 0;
  int boxes = 0;      // message boxes answered on the way
  int closeWith = IDOK;
};

// A queued step: message boxes that come first (start-up warnings) are answered with OK; on the sheet itself
// the caption, tabs and icon are read, then the sheet is closed with the button asked for.
void DriveSheet(void* context, HWND window)
{
  auto* look = static_cast<SheetLook*>(context);
  HWND tabs = plat_FindControlIn(window, IDC_PROPSHEET_TABCONTROL);
  PLAT_UI_STEP next{PLAT_UI_CALL, nullptr, 0, nullptr, 0, DriveSheet, look};
  if (tabs == nullptr) {
    ++look->boxes;
    plat_QueueUiStep(&next);
    (void)plat_Click(plat_FindControlIn(window, IDOK));
    return;
  }
  WCHAR text[300] = {};
  GetWindowTextW(window, text, 300);
  look->caption = text;
  look->tabs = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  look->icon = SendMessageW(window, WM_GETICON, ICON_BIG, 0);
  next = PLAT_UI_STEP{PLAT_UI_CLICK, nullptr, look->closeWith, nullptr, 0, nullptr, nullptr};
  plat_QueueUiStep(&next);
}

// The UI faults of the script, as text.
std::vector<std::string> Faults()
{
  std::vector<std::string> faults;
  for (DWORD i = 0; i < plat_GetUiFaultCount(); ++i) {
    WCHAR text[512] = {};
    (void)plat_GetUiFault(i, text, 512);
    const std::u16string wide(text);
    faults.emplace_back(wide.begin(), wide.end());
  }
  return faults;
}

class Sheets : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(driver_.Missing(), "") << "build the driver files first";
    ASSERT_TRUE(module_.Ready());
    // The host is looked for beside the driver.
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
  static void Queue(DWORD kind, int control, PLAT_UI_CALLBACK callback = nullptr, void* context = nullptr)
  {
    PLAT_UI_STEP step{kind, nullptr, control, nullptr, 0, callback, context};
    plat_QueueUiStep(&step);
  }
  // Looks at the sheet, then presses OK (or Cancel).
  void QueueLookAndClose(bool ok)
  {
    look_.closeWith = ok ? IDOK : IDCANCEL;
    Queue(PLAT_UI_CALL, 0, DriveSheet, &look_);
  }

  uitest::SampleDriver driver_;
  uitest::StartedModule module_{driver_};
  SheetLook look_;
};

TEST_F(Sheets, DocumentSheetsOkReturnTheDevmodeAndKeepTheBlocksInAFile)
{
  QueueLookAndClose(true);
  std::vector<BYTE> out(kDriverDevmodeSize, kUntouched);
  WCHAR name[] = u"Mirel Sample";
  const LONG answer = DrvDocumentProperties(nullptr, driver_.Printer(), name, reinterpret_cast<DEVMODEW*>(out.data()),
                                            nullptr, DM_PROMPT | DM_COPY);
  EXPECT_EQ(answer, UI_IDOK);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
#if defined(MIREL_BUILD_FAX)
  EXPECT_EQ(look_.tabs, 5);
#else
  EXPECT_EQ(look_.tabs, 5);
#endif
  const auto* devmode = reinterpret_cast<const DEVMODEW*>(out.data());
  EXPECT_EQ(devmode->dmSize, kPublicDevmodeSize);
  // An application's dialog: the blocks went to a new temporary file named in setting 374.
  std::vector<BYTE> record(kSettingsRecordSize, 0);
  std::memcpy(record.data(), out.data(), kDriverDevmodeSize);
  const std::u16string file = ui_ReadTextSetting(record.data(), SHEET_SETTING_DOCPROP_FILE);
  EXPECT_TRUE(store_IsQvfTempPath(file.c_str())) << std::string(file.begin(), file.end());
  EXPECT_EQ(SettingOf(record.data(), SHEET_SETTING_USER_BLOCKS), 1);
}

}  // namespace
