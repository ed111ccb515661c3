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
#include "settings/user_store.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "tests/ui/sample_driver.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_callback.h"
#include "ui/core/sheet_pages.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "win/commctrl.h"
#include "win/compstui.h"
#include "win/ui_driver.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using uitest::SettingOf;

constexpr BYTE kUntouched = 0xAB;

// What a queued step saw of the open sheet, and how the sheet is to end.
struct SheetLook {
  std::u16string caption;
  int tabs = -1;
  LONG_PTR icon = 0;
  int boxes = 0;      // message boxes answered on the way
  int closeWith = IDOK;
  WORD sheetFlags = 0;
  DWORD mayEdit = 2;
};

// The sheet state a page of the frame reaches.
BOOL CALLBACK FindPageState(HWND window, LPARAM lParam)
{
  const SheetState* state = sheet_GetPageState(window);
  if (state == nullptr) return TRUE;
  *reinterpret_cast<const SheetState**>(lParam) = state;
  return FALSE;
}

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
  const SheetState* state = nullptr;
  EnumChildWindows(window, FindPageState, reinterpret_cast<LPARAM>(&state));
  if (state != nullptr) {
    look->sheetFlags = state->sheetFlags;
    look->mayEdit = state->mayEdit;
  }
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

class Sheets : public uitest::HostedSheets {
 protected:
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

TEST_F(Sheets, PrinterPropertiesOpenTheDeviceSheetsByTheWriteTest)
{
  // The printer's data can be written: editable sheets, OK saves the device settings.
  QueueLookAndClose(true);
  EXPECT_TRUE(PrinterProperties(nullptr, driver_.Printer()));
  EXPECT_EQ(Faults(), std::vector<std::string>{});
  EXPECT_EQ(look_.tabs, 2);
  EXPECT_EQ(look_.sheetFlags, 0x12);
  EXPECT_EQ(look_.mayEdit, 1u);
  DWORD size = 0;
  EXPECT_TRUE(store_GetChunkedData(driver_.Printer(), STORE_KIND_PRINTER_DATA, nullptr, &size));
  EXPECT_EQ(size, static_cast<DWORD>(UI_PRINTER_DATA_BYTES));

  // A handle that may not write: read-only sheets.
  HANDLE plain = nullptr;
  WCHAR name[] = u"Mirel Sample";
  ASSERT_TRUE(OpenPrinterW(name, &plain, nullptr));
  look_ = SheetLook{};
  QueueLookAndClose(false);
  EXPECT_FALSE(PrinterProperties(nullptr, plain));
  EXPECT_EQ(look_.mayEdit, 0u);
  ClosePrinter(plain);
}

TEST_F(Sheets, AdvancedDocumentPropertiesAnswerByTheButton)
{
  std::vector<BYTE> out(kDriverDevmodeSize, kUntouched);
  QueueLookAndClose(false);
  EXPECT_FALSE(DrvAdvancedDocumentProperties(nullptr, driver_.Printer(), nullptr,
                                             reinterpret_cast<DEVMODEW*>(out.data()), nullptr));
  EXPECT_EQ(look_.sheetFlags, 0x21);
  look_ = SheetLook{};
  QueueLookAndClose(true);
  EXPECT_TRUE(DrvAdvancedDocumentProperties(nullptr, driver_.Printer(), nullptr,
                                            reinterpret_cast<DEVMODEW*>(out.data()), nullptr));
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmSize, kPublicDevmodeSize);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

#if defined(MIREL_BUILD_FAX)
// On the fax page a fax number is typed and added before the sheet is looked at and closed. The sample has no
// features for the entry's kind and destination, so the test puts a fax number (kind 0) into the entry settings
// as the edit would have stored it.
void AddRecipientThenDrive(void* context, HWND window)
{
  HWND edit = plat_FindControlIn(window, 4018);
  SheetSession* session = edit != nullptr ? sheet_GetSession(GetParent(edit)) : nullptr;
  if (session != nullptr) {
    (void)ui_WriteSettingOwnType(session->current.settings, session->current.printerData, 1794, 0);
    (void)ui_WriteTextSetting(session->current.settings, 1795, u"0311112222", 128);
    (void)plat_TypeText(edit, u"0311112222");
    (void)plat_Click(plat_FindControlIn(window, 4003));
  }
  DriveSheet(context, window);
}

TEST_F(Sheets, FaxSendSheetWritesItsRecipientFile)
{
  std::vector<BYTE> out(kSettingsRecordSize, kUntouched);
  look_.closeWith = IDOK;
  Queue(PLAT_UI_CALL, 0, AddRecipientThenDrive, &look_);
  EXPECT_EQ(ui_ShowFaxSendSheet(nullptr, driver_.Printer(), u"Report.doc", out.data(), nullptr, DM_PROMPT | DM_COPY),
            CPSUI_OK);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
  EXPECT_EQ(look_.tabs, 1);
  EXPECT_EQ(look_.sheetFlags, SHEET_FLAGS_FAX_SEND);
  EXPECT_EQ(look_.caption, u"印刷設定 - Report.doc");
  const std::u16string file = ui_ReadTextSetting(out.data(), SHEET_SETTING_FAX_JOB_FILE);
  ASSERT_TRUE(store_IsQvfTempPath(file.c_str())) << std::string(file.begin(), file.end());
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(handle, nullptr), 1442u + 742u);  // a send list with its one recipient
  CloseHandle(handle);
}
#endif

// ---- Page lists --------------------------------------------------------------------------------------------

class PageLists : public uitest::SheetOnSample {
 protected:
  // The expanded list's page indices and the tabs' template ids.
  struct Built {
    std::vector<LONG> pages;
    std::vector<LONG> templates;
  };
  Built Build(int kind, int faxPageFlag, int modelType)
  {
    Built built;
    int capacity = 0;
    const PageDescriptor** pages = sheet_CountPageList(kind, state_, &capacity, faxPageFlag, modelType);
    if (pages == nullptr) return built;
    int filled = 0;
    EXPECT_EQ(sheet_BuildPageList(kind, state_, pages, capacity, faxPageFlag, modelType, &filled), 1);
    EXPECT_EQ(filled, capacity) << "the count and the fill agree";
    for (int i = 0; i < filled; ++i) built.pages.push_back(pages[i]->pageIndex);
    int tabs = 0;
    PROPSHEETPAGEW* records = sheet_BuildPropertyPages(pages, state_, filled, &tabs);
    for (int i = 0; records != nullptr && i < tabs; ++i) {
      EXPECT_EQ(records[i].dwSize, 96u);
      EXPECT_TRUE(records[i].dwFlags & PSP_HASHELP);
      built.templates.push_back(static_cast<LONG>(reinterpret_cast<ULONG_PTR>(records[i].pszTemplate)));
    }
    if (records != nullptr) GlobalFree(records);
    GlobalFree(pages);
    return built;
  }
  // Header item 5 of the open model: 2 colour, 1 monochrome.
  void SetColourClass(BYTE value)
  {
    ModelDatabase* model = state_->driver->model;
    ASSERT_NE(mdb_SeekHeaderItem(model, 5), nullptr);
    model->data[model->cursor] = value;
  }
};

#if defined(MIREL_BUILD_FAX)
TEST_F(PageLists, FaxBuildLists)
{
  const std::vector<LONG> withFax = {0,  31, 49, 30, 33, 32, 57, 1,  15, 14, 39, 28, 29, 22, 42,
                                     44, 43, 55, 3,  11, 26, 27, 17, 18, 19, 25, 13, 4,  8,  56};
  Built built = Build(SHEET_KIND_DOCUMENT, 1, 2);
  EXPECT_EQ(built.pages, withFax);
  EXPECT_EQ(built.templates, (std::vector<LONG>{4000, 4701, 505, 524, 504}));

  // Without the flag, and on a model of type 3 or 4, there is no fax page.
  const std::vector<LONG> withoutFax(withFax.begin() + 7, withFax.end());
  EXPECT_EQ(Build(SHEET_KIND_DOCUMENT, 0, 2).pages, withoutFax);
  EXPECT_EQ(Build(SHEET_KIND_DOCUMENT, 1, 3).pages, withoutFax);
  EXPECT_EQ(Build(SHEET_KIND_DOCUMENT, 1, 4).templates, (std::vector<LONG>{4701, 505, 524, 504}));

  // A monochrome model's page 3 has no sub-dialog pages.
  SetColourClass(1);
  built = Build(SHEET_KIND_DOCUMENT, 1, 2);
  EXPECT_EQ(built.pages.size(), 27u);
  EXPECT_EQ(built.templates, (std::vector<LONG>{4000, 4701, 537, 524, 504}));

  EXPECT_EQ(Build(SHEET_KIND_DEVICE, 0, 2).pages, (std::vector<LONG>{5, 23, 24, 45, 6}));
  state_->capabilities.words[0] |= SHEET_CAP_ALTERNATE_DEVICE_PAGE;
  built = Build(SHEET_KIND_DEVICE, 0, 2);
  EXPECT_EQ(built.pages, (std::vector<LONG>{46, 47, 23, 24, 45, 6}));
  EXPECT_EQ(built.templates, (std::vector<LONG>{4703, 503}));

  EXPECT_EQ(Build(SHEET_KIND_FAX_SEND, 0, 2).pages, (std::vector<LONG>{0, 31, 49, 30, 33, 32, 57}));
}
#else
TEST_F(PageLists, PrintBuildLists)
{
  const std::vector<LONG> first = {1, 15, 16, 28, 29, 35, 36, 22, 42, 44, 43, 55};
  const std::vector<LONG> second = {2, 10, 20, 21, 37, 38, 14, 29, 28, 39, 41, 40, 48};
  const std::vector<LONG> rest = {3, 11, 26, 27, 17, 18, 19, 25, 13, 4, 8, 56};
  std::vector<LONG> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  expected.insert(expected.end(), rest.begin(), rest.end());
  // The fax-page flag means nothing in the print build.
  EXPECT_EQ(Build(SHEET_KIND_DOCUMENT, 1, 2).pages, expected);
  EXPECT_EQ(Build(SHEET_KIND_DOCUMENT, 0, 1).templates, (std::vector<LONG>{520, 521, 505, 524, 504}));
  EXPECT_EQ(Build(SHEET_KIND_DOCUMENT, 0, 3).templates, (std::vector<LONG>{520, 505, 521, 524, 504}));
  EXPECT_EQ(Build(SHEET_KIND_DOCUMENT, 0, 4).templates, (std::vector<LONG>{520, 505, 521, 524, 504, 517}));
  EXPECT_EQ(Build(SHEET_KIND_DOCUMENT, 0, 4).pages.back(), 52);

  SetColourClass(1);
  EXPECT_EQ(Build(SHEET_KIND_DOCUMENT, 0, 2).templates, (std::vector<LONG>{520, 521, 537, 524, 504}));

  EXPECT_EQ(Build(SHEET_KIND_DEVICE, 0, 2).pages, (std::vector<LONG>{5, 23, 24, 6}));
  state_->capabilities.words[0] |= SHEET_CAP_ALTERNATE_DEVICE_PAGE;
  const Built device = Build(SHEET_KIND_DEVICE, 0, 2);
  EXPECT_EQ(device.pages, (std::vector<LONG>{46, 47, 23, 24, 6}));
  EXPECT_EQ(device.templates, (std::vector<LONG>{3580, 503}));

  // No fax-send sheet in this build.
  int count = 0;
  EXPECT_EQ(sheet_CountPageList(SHEET_KIND_FAX_SEND, state_, &count, 1, 2), nullptr);
}
#endif

TEST_F(PageLists, TitlesAndRefusals)
{
  int capacity = 0;
  const PageDescriptor** pages = sheet_CountPageList(SHEET_KIND_DOCUMENT, state_, &capacity, 1, 2);
  ASSERT_NE(pages, nullptr);
  // A fill is never longer than the array it is given.
  EXPECT_EQ(sheet_BuildPageList(SHEET_KIND_DOCUMENT, state_, pages, capacity - 1, 1, 2, nullptr), 0);
  ASSERT_EQ(sheet_BuildPageList(SHEET_KIND_DOCUMENT, state_, pages, capacity, 1, 2, nullptr), 1);
  int tabs = 0;
  PROPSHEETPAGEW* records = sheet_BuildPropertyPages(pages, state_, capacity, &tabs);
  ASSERT_NE(records, nullptr);
  const PROPSHEETPAGEW* stamps = nullptr;
  for (int i = 0; i < tabs; ++i) {
    if (records[i].pszTemplate == MAKEINTRESOURCEW(524)) stamps = &records[i];
  }
  ASSERT_NE(stamps, nullptr);
  // Page 17's title is the model's name of setting 36894, kept in the sheet's title array.
  EXPECT_TRUE(stamps->dwFlags & PSP_USETITLE);
  EXPECT_EQ(std::u16string(stamps->pszTitle), u"スタンプと注釈");
  ASSERT_NE(state_->pageTitles, nullptr);
  EXPECT_EQ(state_->pageTitles[0], stamps->pszTitle);
  EXPECT_EQ(state_->pageTitles[1], nullptr);
  GlobalFree(records);
  GlobalFree(pages);

  EXPECT_EQ(sheet_CountPageList(3, state_, &capacity, 0, 2), nullptr);
  EXPECT_EQ(sheet_CountPageList(SHEET_KIND_DOCUMENT, nullptr, &capacity, 0, 2), nullptr);
}

#if defined(MIREL_BUILD_FAX)
TEST_F(PageLists, DeviceSettingsTitleIsAString)
{
  int capacity = 0;
  const PageDescriptor** pages = sheet_CountPageList(SHEET_KIND_DEVICE, state_, &capacity, 0, 2);
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(sheet_BuildPageList(SHEET_KIND_DEVICE, state_, pages, capacity, 0, 2, nullptr), 1);
  int tabs = 0;
  PROPSHEETPAGEW* records = sheet_BuildPropertyPages(pages, state_, capacity, &tabs);
  ASSERT_EQ(tabs, 2);
  EXPECT_FALSE(records[0].dwFlags & PSP_USETITLE);
  EXPECT_TRUE(records[1].dwFlags & PSP_USETITLE);
  EXPECT_EQ(records[1].pszTitle, MAKEINTRESOURCEW(4623));
  GlobalFree(records);
  GlobalFree(pages);
}
#endif

// Every tab of every list opens from its template in the resource file.
TEST_F(PageLists, EveryTabOpensFromItsTemplate)
{
  const std::vector<LONG> templates = {
#if defined(MIREL_BUILD_FAX)
      4000, 4701, 4702, 4703,
#else
      520, 521, 517, 501, 3580,
#endif
      505, 537, 524, 504, 503};
  HWND frame = uitest::MakeWindow(u"sheet", nullptr);
  for (LONG id : templates) {
    SCOPED_TRACE(id);
    HWND page = CreateDialogParamW(sys_GetResourceModule(), MAKEINTRESOURCEW(id), frame,
                                   [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; }, 0);
    EXPECT_NE(page, nullptr);
    if (page != nullptr) DestroyWindow(page);
  }
  DestroyWindow(frame);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

// ---- The callback driven step by step, with a host that records what it is given ---------------------------

namespace { namespace MIREL_UNITY_ID {

struct RecordingHost {
  std::vector<HPROPSHEETPAGE> pages;
  int refuseAt = -1;  // the page the host refuses
  std::vector<LPARAM> results;
  ~RecordingHost()
  {
    for (HPROPSHEETPAGE page : pages) DestroyPropertySheetPage(page);
  }
};

LONG_PTR RecordingHostFunction(HANDLE handle, UINT function, LPARAM lParam1, LPARAM lParam2)
{
  auto* host = static_cast<RecordingHost*>(handle);
  if (function == CPSFUNC_ADD_HPROPSHEETPAGE) {
    if (static_cast<int>(host->pages.size()) == host->refuseAt) return 0;
    host->pages.push_back(reinterpret_cast<HPROPSHEETPAGE>(lParam1));
    return lParam1;
  }
  if (function == CPSFUNC_SET_RESULT) host->results.push_back(lParam2);
  return function == CPSFUNC_SET_RESULT ? 1 : 0;
}

bool HasPrinterValue(HANDLE printer, LPCWSTR key, LPCWSTR name)
{
  DWORD type = 0, needed = 0;
  BYTE data[16] = {};
  const DWORD status = key != nullptr ? GetPrinterDataExW(printer, key, name, &type, data, sizeof data, &needed)
                                      : GetPrinterDataW(printer, name, &type, data, sizeof data, &needed);
  return status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
}

class SheetSteps : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(driver_.Missing(), "") << "build the driver files first";
    ASSERT_TRUE(module_.Ready());
    document_.cbSize = sizeof document_;
    document_.hPrinter = driver_.Printer();
    document_.pszPrinterName = name_;
    document_.pdmOut = reinterpret_cast<DEVMODEW*>(out_.data());
    document_.fMode = DM_COPY;
    device_.cbSize = sizeof device_;
    device_.hPrinter = driver_.Printer();
    // An installed printer has its id (the per-user key's name).
    BYTE id[STORE_PRINTER_ID_BYTES] = {};
    ASSERT_TRUE(store_EnsurePrinterId(driver_.Printer(), id));
  }
  void TearDown() override { plat_InjectFileWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0); }
  LONG Init(PFNPROPSHEETUI sheets, LPARAM header)
  {
    info_ = PROPSHEETUI_INFO{sizeof(PROPSHEETUI_INFO), PROPSHEETUI_INFO_VERSION, PSUIINFO_UNICODE,
                             PROPSHEETUI_REASON_INIT, &host_, reinterpret_cast<void*>(RecordingHostFunction),
                             header, 0, 0};
    return sheets(&info_, header);
  }
  LONG SetResult(PFNPROPSHEETUI sheets, LRESULT value)
  {
    SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, nullptr, value};
    info_.Reason = PROPSHEETUI_REASON_SET_RESULT;
    return sheets(&info_, reinterpret_cast<LPARAM>(&result));
  }
  void Destroy(PFNPROPSHEETUI sheets)
  {
    info_.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(sheets(&info_, 1), 1);
    EXPECT_EQ(info_.UserData, 0u);
  }
  SheetSession* Session() const { return reinterpret_cast<SheetSession*>(info_.UserData); }
  std::u16string OutText(WORD id)
  {
    std::vector<BYTE> record(kSettingsRecordSize, 0);
    std::memcpy(record.data(), out_.data(), kDriverDevmodeSize);
    return ui_ReadTextSetting(record.data(), id);
  }

  uitest::SampleDriver driver_;
  uitest::StartedModule module_{driver_};
  WCHAR name_[16] = u"Mirel Sample";
  std::vector<BYTE> out_ = std::vector<BYTE>(kSettingsRecordSize, kUntouched);
  DOCUMENTPROPERTYHEADER document_{};
  DEVICEPROPERTYHEADER device_{};
  RecordingHost host_;
  PROPSHEETUI_INFO info_{};
};

TEST_F(SheetSteps, DocumentSheetFlagsTitleAndIcon)
{
  struct Case {
    DWORD mode;
    WORD flags;
    DWORD mayEdit;
  };
  const Case cases[] = {
      {DM_COPY, 0x21, 1},
      {DM_COPY | UI_DM_USER_DEFAULT, 0x11, 1},
      {DM_COPY | UI_DM_NOPERMISSION, 0x21, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    document_.fMode = c.mode;
    ASSERT_EQ(Init(DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&document_)), 1);
    ASSERT_NE(Session(), nullptr);
    EXPECT_EQ(Session()->state->sheetFlags, c.flags);
    EXPECT_EQ(Session()->state->mayEdit, c.mayEdit);
    EXPECT_NE(Session()->state->registry, nullptr);
    EXPECT_EQ(host_.pages.size(), 5u);

    WCHAR title[260] = {};
    PROPSHEETUI_INFO_HEADER header{};
    header.cbSize = sizeof header;
    header.pTitle = title;
    info_.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
    EXPECT_EQ(DrvDocumentPropertySheets(&info_, reinterpret_cast<LPARAM>(&header)), 1);
    EXPECT_EQ(header.Flags, 6);
    EXPECT_EQ(header.IconID, 64082u);
    EXPECT_EQ(header.hInst, sys_GetResourceModule());
#if defined(MIREL_BUILD_FAX)
    EXPECT_EQ(std::u16string(title), u"印刷設定 - Mirel Sample");
#else
    EXPECT_EQ(std::u16string(title), u"Mirel Sample");
#endif
    Destroy(DrvDocumentPropertySheets);
    for (HPROPSHEETPAGE page : host_.pages) DestroyPropertySheetPage(page);
    host_.pages.clear();
  }
}

TEST_F(SheetSteps, InitFailuresFreeTheSession)
{
  // A page the host refuses ends the sheet; the pages it took are its own, the session is freed (the leak check
  // of the run would tell otherwise).
  host_.refuseAt = 2;
  EXPECT_EQ(Init(DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&document_)), UI_RESULT_FAILED);
  EXPECT_EQ(info_.UserData, 0u);
  EXPECT_EQ(host_.pages.size(), 2u);

  // No printer, no header: nothing starts.
  DOCUMENTPROPERTYHEADER none{};
  EXPECT_EQ(Init(DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&none)), UI_RESULT_FAILED);
  EXPECT_EQ(Init(DrvDevicePropertySheets, 0), UI_RESULT_FAILED);
  // A reason without a session.
  info_.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
  info_.lParamInit = reinterpret_cast<LPARAM>(&document_);
  EXPECT_EQ(DrvDocumentPropertySheets(&info_, 0), UI_RESULT_FAILED);
}

// The host is bound for each call; where it is missing nothing runs and the caller's result stays as it was.
TEST_F(SheetSteps, MissingHostRunsNothing)
{
  DWORD result = 77;
  EXPECT_EQ(ui_RunCommonPropertySheet(nullptr, DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&document_),
                                      &result),
            UI_RESULT_FAILED);
  EXPECT_EQ(result, 77u);
}

// Where OK keeps the extension blocks, by the window the document sheet runs in.
TEST_F(SheetSteps, OkKeepsTheBlocksWhereTheWindowSays)
{
  struct Case {
    const char* name;
    bool userDefault;
    const char16_t* title;
    LONG userBlocks;    // setting 439
    bool file;          // setting 374 names a new temporary file
    bool printerData;   // "N_DevSize" in the printer data
  };
  const Case cases[] = {
      {"application dialog", false, u"Print", 1, true, false},
      {"resource title", true, u"印刷設定 of the printer", 1, false, false},
      {"table title", true, u"Mirel Sample Printing Preferences", 1, false, false},
      // One user's defaults in a window of an unknown title stay his own, not every user's printer-wide ones.
      {"other shell dialog", true, u"Printer defaults", 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out_.assign(kSettingsRecordSize, kUntouched);
    (void)DeletePrinterDataW(driver_.Printer(), u"N_DevSize");
    document_.fMode = DM_COPY | (c.userDefault ? UI_DM_USER_DEFAULT : 0);
    ASSERT_EQ(Init(DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&document_)), 1);
    HWND shell = uitest::MakeWindow(u"shell", nullptr);
    HWND frame = uitest::MakeWindow(c.title, shell);
    Session()->owner = frame;
    EXPECT_EQ(SetResult(DrvDocumentPropertySheets, CPSUI_OK), 1);
    EXPECT_EQ(info_.Result, static_cast<ULONG_PTR>(CPSUI_OK));
    EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out_.data())->dmSize, kPublicDevmodeSize);
    std::vector<BYTE> record(kSettingsRecordSize, 0);
    std::memcpy(record.data(), out_.data(), kDriverDevmodeSize);
    EXPECT_EQ(SettingOf(record.data(), SHEET_SETTING_USER_BLOCKS), c.userBlocks);
    const std::u16string file = OutText(SHEET_SETTING_DOCPROP_FILE);
    EXPECT_EQ(!file.empty(), c.file);
    EXPECT_TRUE(!c.file || store_IsQvfTempPath(file.c_str()));
    EXPECT_EQ(HasPrinterValue(driver_.Printer(), nullptr, u"N_DevSize"), c.printerData);
    Destroy(DrvDocumentPropertySheets);
    DestroyWindow(frame);
    DestroyWindow(shell);
    for (HPROPSHEETPAGE page : host_.pages) DestroyPropertySheetPage(page);
    host_.pages.clear();
  }
}

TEST_F(SheetSteps, CancelOrNoOutputModeSavesNothing)
{
  ASSERT_EQ(Init(DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&document_)), 1);
  EXPECT_EQ(SetResult(DrvDocumentPropertySheets, CPSUI_CANCEL), 1);
  EXPECT_EQ(info_.Result, static_cast<ULONG_PTR>(CPSUI_CANCEL));
  EXPECT_EQ(out_, std::vector<BYTE>(kSettingsRecordSize, kUntouched));
  // OK without an output DEVMODE fails.
  document_.pdmOut = nullptr;
  EXPECT_EQ(SetResult(DrvDocumentPropertySheets, CPSUI_OK), UI_RESULT_FAILED);
  Destroy(DrvDocumentPropertySheets);
}

// A save that fails at the spooler or in the registry is no success.
TEST_F(SheetSteps, FailedSavesAnswerMinusOne)
{
  struct Case {
    const char* name;
    bool userDefault;
    const char16_t* title;
  };
  const Case cases[] = {
      {"document-property file", false, u"Print"},
      {"per-user registry", true, u"Printing Preferences"},
      {"printer data", true, u"Printer defaults"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document_.fMode = DM_COPY | (c.userDefault ? UI_DM_USER_DEFAULT : 0);
    ASSERT_EQ(Init(DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&document_)), 1);
    HWND shell = uitest::MakeWindow(u"shell", nullptr);
    HWND frame = uitest::MakeWindow(c.title, shell);
    Session()->owner = frame;
    plat_InjectFileWriteFault(PLAT_WRITE_FAULT_FAIL, 0, ERROR_DISK_FULL);
    EXPECT_EQ(SetResult(DrvDocumentPropertySheets, CPSUI_OK), UI_RESULT_FAILED);
    plat_InjectFileWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    Destroy(DrvDocumentPropertySheets);
    DestroyWindow(frame);
    DestroyWindow(shell);
    for (HPROPSHEETPAGE page : host_.pages) DestroyPropertySheetPage(page);
    host_.pages.clear();
  }

  // The device sheets likewise.
  ASSERT_EQ(Init(DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&device_)), 1);
  plat_InjectFileWriteFault(PLAT_WRITE_FAULT_FAIL, 0, ERROR_DISK_FULL);
  EXPECT_EQ(SetResult(DrvDevicePropertySheets, CPSUI_OK), UI_RESULT_FAILED);
  plat_InjectFileWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
  Destroy(DrvDevicePropertySheets);
}

TEST_F(SheetSteps, DeviceSheetsSaveByPermission)
{
  // Read-only: the user's settings are kept, the PrinterData and the directory values are not written.
  device_.Flags = DPS_NOPERMISSION;
  ASSERT_EQ(Init(DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&device_)), 1);
  EXPECT_EQ(Session()->state->sheetFlags, 0x12);
  EXPECT_EQ(Session()->state->mayEdit, 0u);
  EXPECT_EQ(host_.pages.size(), 2u);
  EXPECT_EQ(SetResult(DrvDevicePropertySheets, CPSUI_CANCEL), 1);
  EXPECT_EQ(info_.Result, static_cast<ULONG_PTR>(CPSUI_CANCEL));
  DWORD size = 0;
  EXPECT_FALSE(store_GetChunkedData(driver_.Printer(), STORE_KIND_PRINTER_DATA, nullptr, &size) && size != 0);
  EXPECT_FALSE(HasPrinterValue(driver_.Printer(), u"DsDriver", u"printDuplexSupported"));
  EXPECT_TRUE(store_HasUserSettingInfo(driver_.Printer(), Session()->state->driver));
  Destroy(DrvDevicePropertySheets);
  for (HPROPSHEETPAGE page : host_.pages) DestroyPropertySheetPage(page);
  host_.pages.clear();

  // Editable: everything is written.
  device_.Flags = 0;
  ASSERT_EQ(Init(DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&device_)), 1);
  EXPECT_EQ(SetResult(DrvDevicePropertySheets, CPSUI_OK), 1);
  EXPECT_TRUE(store_GetChunkedData(driver_.Printer(), STORE_KIND_PRINTER_DATA, nullptr, &size));
  EXPECT_EQ(size, static_cast<DWORD>(UI_PRINTER_DATA_BYTES));
  EXPECT_TRUE(HasPrinterValue(driver_.Printer(), u"DsDriver", u"printDuplexSupported"));

  // A PrinterData a newer driver stored meanwhile is left as it is.
  std::vector<BYTE> newer(static_cast<const BYTE*>(Session()->current.printerData),
                          static_cast<const BYTE*>(Session()->current.printerData) + UI_PRINTER_DATA_BYTES);
  const LONG version = SettingOf(nullptr, SHEET_SETTING_DRIVER_VERSION, newer.data());
  uitest::SetSetting(nullptr, SHEET_SETTING_DRIVER_VERSION, version + 1, newer.data());
  ASSERT_TRUE(store_PutChunkedData(driver_.Printer(), newer.data(), UI_PRINTER_DATA_BYTES, STORE_KIND_PRINTER_DATA));
  EXPECT_EQ(SetResult(DrvDevicePropertySheets, CPSUI_OK), 1);
  std::vector<BYTE> stored(UI_PRINTER_DATA_BYTES, 0);
  size = UI_PRINTER_DATA_BYTES;
  ASSERT_TRUE(store_GetChunkedData(driver_.Printer(), STORE_KIND_PRINTER_DATA, stored.data(), &size));
  EXPECT_EQ(stored, newer);
  Destroy(DrvDevicePropertySheets);
}

// Without the printer's name (its level-1 record cannot be had) nothing is saved and OK fails, but an editable
// sheet still publishes what the directory service shows, through its own handle.
TEST_F(SheetSteps, DeviceSheetWithoutThePrintersNameStillPublishesTheDirectoryValues)
{
  device_.Flags = 0;
  ASSERT_EQ(Init(DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&device_)), 1);
  ASSERT_FALSE(HasPrinterValue(driver_.Printer(), u"DsDriver", u"printDuplexSupported"));
  plat_FailPrinterInfoLevel(1);
  EXPECT_EQ(SetResult(DrvDevicePropertySheets, CPSUI_OK), UI_RESULT_FAILED);
  plat_FailPrinterInfoLevel(0);
  EXPECT_TRUE(HasPrinterValue(driver_.Printer(), u"DsDriver", u"printDuplexSupported"));
  DWORD size = 0;
  EXPECT_FALSE(store_GetChunkedData(driver_.Printer(), STORE_KIND_PRINTER_DATA, nullptr, &size) && size != 0);
  Destroy(DrvDevicePropertySheets);
}

// ---- The start of a sheet ---------------------------------------------------------------------------------

std::u16string UserPaperName(int slot)
{
  WCHAR name[USER_PAPER_NAME_CHARS] = {};
  EXPECT_TRUE(ddm_FormatUserPaperName(slot, name));
  return name;
}

bool GetForm(HANDLE printer, const std::u16string& name, FORM_INFO_1W* form, std::vector<BYTE>* buffer)
{
  DWORD needed = 0;
  (void)GetFormW(printer, name.c_str(), 1, nullptr, 0, &needed);
  if (needed == 0) return false;
  buffer->assign(needed, 0);
  if (!GetFormW(printer, name.c_str(), 1, buffer->data(), needed, &needed)) return false;
  *form = *reinterpret_cast<FORM_INFO_1W*>(buffer->data());
  return true;
}

TEST_F(SheetSteps, StartAddsTheUserPapersAndTakesTheirSizes)
{
  // The user already sized paper 2 in the spooler; paper 1 has no form yet.
  const std::u16string second = UserPaperName(1);
  FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(second.c_str()), {100000, 150000}, {0, 0, 100000, 150000}};
  ASSERT_TRUE(AddFormW(driver_.Printer(), 1, reinterpret_cast<LPBYTE>(&form)));

  SheetSession* session = ui_BeginSheetSession(driver_.Printer(), nullptr, 0);
  ASSERT_NE(session, nullptr);
  void* printerData = session->current.printerData;
  EXPECT_EQ(SettingOf(nullptr, SHEET_SETTING_USER_PAPER_WIDTH, printerData), 2100);
  EXPECT_EQ(SettingOf(nullptr, SHEET_SETTING_USER_PAPER_LENGTH, printerData), 2970);
  EXPECT_EQ(SettingOf(nullptr, SHEET_SETTING_USER_PAPER_WIDTH + 1, printerData), 1000);
  EXPECT_EQ(SettingOf(nullptr, SHEET_SETTING_USER_PAPER_LENGTH + 1, printerData), 1500);
  EXPECT_EQ(std::u16string(session->state->printerName), u"Mirel Sample");
  EXPECT_NE(session->state->registryRoot, nullptr);
  EXPECT_NE(session->state->portName, nullptr);
  ui_DestroySheetSession(session);

  // Paper 1 was added as a printer form of A4 size; paper 2 kept the user's size.
  FORM_INFO_1W added{};
  std::vector<BYTE> buffer;
  ASSERT_TRUE(GetForm(driver_.Printer(), UserPaperName(0), &added, &buffer));
  EXPECT_EQ(added.Flags, FORM_PRINTER);
  EXPECT_EQ(added.Size.cx, 210000);
  EXPECT_EQ(added.Size.cy, 297000);
  ASSERT_TRUE(GetForm(driver_.Printer(), second, &added, &buffer));
  EXPECT_EQ(added.Size.cx, 100000);

  // Without the right to add forms the start still succeeds; the answer tells of the failure.
  HANDLE plain = nullptr;
  ASSERT_TRUE(OpenPrinterW(name_, &plain, nullptr));
  ASSERT_TRUE(DeleteFormW(driver_.Printer(), UserPaperName(2).c_str()));
  DriverContext* context = mdb_OpenDriverContext(plain);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(ui_AddDriverForms(plain, context), 0);
  (void)mdb_CloseDriverContext(context);
  ClosePrinter(plain);
}

// Setting 374 is followed only to one of the driver's own temporary files; any other path is dropped and the
// blocks come from the store the sheet keeps them in.
TEST_F(SheetSteps, StartReadsOnlyOurDocumentPropertyFile)
{
  // A document sheet's OK from an application writes the blocks into a new file named in 374.
  ASSERT_EQ(Init(DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&document_)), 1);
  uitest::SetSetting(static_cast<BYTE*>(Session()->current.settings), 12, 7);  // copies, in the DEVMODE
  ASSERT_EQ(SetResult(DrvDocumentPropertySheets, CPSUI_OK), 1);
  Destroy(DrvDocumentPropertySheets);
  const std::u16string file = OutText(SHEET_SETTING_DOCPROP_FILE);
  ASSERT_TRUE(store_IsQvfTempPath(file.c_str()));

  struct Case {
    const char* name;
    std::u16string path;
    bool kept;
  };
  // The same blocks in a file of another name beside it.
  const std::u16string other = file.substr(0, file.rfind(u'\\') + 1) + u"blocks.tmp";
  ASSERT_TRUE(CopyFileW(file.c_str(), other.c_str(), FALSE));
  // A name of ours beside it that no file has: the last digit of the unique number changed.
  std::u16string missing = file;
  const size_t digit = missing.size() - 5;
  missing[digit] = missing[digit] == u'F' ? u'E' : u'F';
  const Case cases[] = {
      {"our file", file, true},
      {"a file of another name", other, false},
      {"a missing file of ours", missing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> input(kSettingsRecordSize, 0);
    std::memcpy(input.data(), out_.data(), kDriverDevmodeSize);
    ASSERT_TRUE(ui_WriteTextSetting(input.data(), SHEET_SETTING_DOCPROP_FILE, c.path));
    SheetSession* session =
        ui_BeginSheetSession(driver_.Printer(), reinterpret_cast<const DEVMODEW*>(input.data()), DM_COPY);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(ui_ReadTextSetting(session->current.settings, SHEET_SETTING_DOCPROP_FILE), c.kept ? c.path : u"");
    EXPECT_EQ(SettingOf(session->current.settings, 12), 7);
    ui_DestroySheetSession(session);
  }
}

#if defined(MIREL_BUILD_FAX)
TEST_F(SheetSteps, FaxSendSheetOkFailsWhenTheRecipientsCannotBeWritten)
{
  ASSERT_EQ(Init(ui_FaxSendSheetCallback, reinterpret_cast<LPARAM>(&document_)), 1);
  EXPECT_EQ(Session()->state->sheetFlags, SHEET_FLAGS_FAX_SEND);
  WCHAR title[260] = {};
  PROPSHEETUI_INFO_HEADER header{};
  header.pTitle = title;
  info_.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
  EXPECT_EQ(ui_FaxSendSheetCallback(&info_, reinterpret_cast<LPARAM>(&header)), 1);
  EXPECT_EQ(header.Flags, 10);
  EXPECT_EQ(header.hIcon, nullptr);
  plat_InjectFileWriteFault(PLAT_WRITE_FAULT_FAIL, 0, ERROR_DISK_FULL);
  EXPECT_EQ(SetResult(ui_FaxSendSheetCallback, CPSUI_OK), UI_RESULT_FAILED);
  plat_InjectFileWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
  EXPECT_EQ(out_, std::vector<BYTE>(kSettingsRecordSize, kUntouched));
  // Written the next time.
  EXPECT_EQ(SetResult(ui_FaxSendSheetCallback, CPSUI_OK), 1);
  EXPECT_TRUE(store_IsQvfTempPath(ui_ReadTextSetting(out_.data(), SHEET_SETTING_FAX_JOB_FILE).c_str()));
  Destroy(ui_FaxSendSheetCallback);
}
#endif

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
