// The annotation details dialog opened from its template on the sample printer: the editing lock by sheet,
// window, printer access and device setting 5138, the item rows and the controls dimmed while locked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "joboutput/keyed_list.h"
#include "settings/option_lists.h"

#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "tests/ui/page_dialog.h"
#include "tests/ui/sample_driver.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/pages/annotation_dialog.h"
#include "ui/pages/page_items.h"
#include "win/commctrl.h"
#include "win/gdi_raster.h"
#include "win/ui_driver.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// Opens the annotation details dialog on a sample sheet and compares its rows, its dimmed controls
// and the settings it leaves with expected values. The fixture builds a shell window with a frame
// below it, registers the page and keeps one dialog handle, which Open fills and Close clears. A
// test usually writes settings or cached option lists into the shared session first, opens the
// dialog and then sends PSN_SETACTIVE, after which rows and dimming can be read. Other tests call
// the dlg_ functions directly with a context from ContextOf, whose settings are those of the same
// session.
constexpr auto kPageProc = uitest::IndexedPageProc<PAGE_KIND_SUBDIALOG, ANNOTATION_PAGE>;

// A missing control reads as not enabled, so an expectation of true also proves that the control
// exists.
bool Enabled(HWND control) { return control != nullptr && IsWindowEnabled(control) != FALSE; }

class AnnotationDialog : public uitest::FramedSheet {
 protected:
  void SetUp() override
  {
    FramedSheet::SetUp();
    // A fatal assertion returns only from the function it stands in, so the flag is tested after
    // each base step before more is built on it.
    if (HasFatalFailure()) return;
    RegisterPages({{ANNOTATION_PAGE, &kPage25Items, nullptr}});
    if (HasFatalFailure()) return;
    // GPTR zeroes the block and the copy below leaves out the terminator, so the name ends only
    // through that zero fill. The sample printer's name must therefore stay under 64 characters.
    state_->printerName = static_cast<WCHAR*>(GlobalAlloc(GPTR, 64 * sizeof(WCHAR)));
    ASSERT_NE(state_->printerName, nullptr);
    std::char_traits<char16_t>::copy(state_->printerName, uitest::kPrinter,
                                     std::char_traits<char16_t>::length(uitest::kPrinter));
    state_->integrityLevel = INTEGRITY_MEDIUM;
    state_->sheetFlags = SHEET_FLAGS_DOCUMENT;
    // The start-up warnings of the sample's papers belong to the sheet's first page, not to this dialog.
    state_->startupCheckDone = 1;
    // The shell window has to exist before the frame, which is made below it.
    shell_ = uitest::MakeWindow(u"Printers", nullptr);
    MakeFrame(u"Print", shell_);
  }
  // The windows go from the inside out: destroying the frame first would take the dialog with it
  // and leave a stale handle in dialog_. The administrator state is put back because tests switch
  // it off and it is not part of the fixture.
  void TearDown() override
  {
    Close();
    if (frame_ != nullptr) DestroyWindow(frame_);
    frame_ = nullptr;
    if (shell_ != nullptr) DestroyWindow(shell_);
    plat_SetAdministrator(TRUE);
    FramedSheet::TearDown();
  }
  void Open()
  {
    // The dialog is modeless, so the call returns at once and the test plays the property sheet's
    // part through Notify. The session travels as the creation parameter that WM_INITDIALOG hands
    // to the page procedure.
    dialog_ = CreateDialogParamW(sys_GetResourceModule(), MAKEINTRESOURCEW(ANNOTATION_TEMPLATE), frame_, kPageProc,
                                 reinterpret_cast<LPARAM>(session_));
    ASSERT_NE(dialog_, nullptr);
    ShowWindow(frame_, SW_SHOW);
    ShowWindow(dialog_, SW_SHOW);
  }
  void Close()
  {
    // Lets TearDown call this again after a test has closed the dialog itself.
    if (dialog_ == nullptr) return;
    // The page hears of the cancel while its window and controls still exist.
    Notify(PSN_RESET);
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
  INT_PTR Notify(int code)
  {
    // The PSN codes are unsigned values just below zero, such as 0U-200U; they pass through an int
    // here and the cast restores them.
    NMHDR header{dialog_, 0, static_cast<UINT>(code)};
    // Calls the procedure itself rather than sending to the window, so the answer is the
    // procedure's own and not one the dialog manager has processed.
    return kPageProc(dialog_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
  // An option list as the model would give it, cached for the sheet before the dialog opens.
  void CacheList(WORD id, const std::u16string& name, WORD valueType,
                 const std::vector<std::pair<LONG, std::u16string>>& options)
  {
    // GPTR again: fields that are not set below stay zero.
    auto* list = static_cast<OptionList*>(GlobalAlloc(GPTR, sizeof(OptionList)));
    ASSERT_NE(list, nullptr);
    list->id = id;
    list->shape = 2;
    list->valueType = valueType;
    list->name = Copy(name);
    list->count = static_cast<LONG>(options.size());
    list->items = static_cast<OptionItem*>(GlobalAlloc(GPTR, options.size() * sizeof(OptionItem)));
    for (size_t i = 0; i < options.size(); ++i) {
      // Text options keep a zeroed value and carry only their label, so for DDM_WSTR the number in
      // each pair is ignored.
      if (valueType != DDM_WSTR) {
        ASSERT_TRUE(ddm_StoreSettingValue(valueType, list->items[i].value, &options[i].first));
      }
      list->items[i].text = Copy(options[i].second);
    }
    auto* entry = static_cast<OptionCacheEntry*>(GlobalAlloc(GPTR, sizeof(OptionCacheEntry)));
    entry->settingId = id;
    entry->list = list;
    entry->references = 1;
    // The list and its entry now hang in the sheet's cache; nothing is freed here.
    ASSERT_TRUE(lst_AddHead(sheet_GetOptionListCache(page_), id, 0xFFFF, entry));
  }
  static WCHAR* Copy(const std::u16string& text)
  {
    // The extra character is the terminator, already zero: "User" takes 10 bytes, of which 8 are
    // copied.
    auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (text.size() + 1) * sizeof(WCHAR)));
    std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
    return copy;
  }
  // Items 1296 and 1297 with their positions 351 and 352.
  void CacheItems()
  {
    const std::vector<std::pair<LONG, std::u16string>> onOff = {{0, u"オフ"}, {1, u"オン"}};
    // The third label has a second line after the carriage return. The rows test expects only the
    // part before it, so position 3 shows as "Bottom left".
    const std::vector<std::pair<LONG, std::u16string>> places = {{1, u"Top left"}, {2, u"Top right"},
                                                                 {3, u"Bottom left\rthe foot of the page"}};
    CacheList(1296, u"日付", DDM_BYTE, onOff);
    CacheList(1297, u"User", DDM_BYTE, onOff);
    CacheList(351, u"Date position", DDM_USHORT, places);
    CacheList(352, u"User position", DDM_USHORT, places);
  }
  HWND Control(LONG id) const { return GetDlgItem(dialog_, id); }
  void SetStored(WORD id, LONG value)
  {
    // Changes the session only; a dialog that is already open shows the new value after the next
    // PSN_SETACTIVE.
    uitest::SetSetting(session_->current.settings, id, value, session_->current.printerData);
  }
  std::vector<std::u16string> Rows()
  {
    std::vector<std::u16string> rows;
    HWND list = Control(ANNOTATION_ITEM_LIST);
    for (int i = 0; i < plat_GetItemCount(list); ++i) {
      // A fresh zeroed buffer in each pass, so that a row cannot carry text over from the one
      // before. The columns arrive as one string parted by tabs.
      WCHAR text[512] = {};
      (void)plat_GetItemText(list, i, text, 512);
      rows.emplace_back(text);
    }
    return rows;
  }
  // The context an item handler would get on the test page, with the frame as the sheet's window.
  ItemContext ContextOf(HWND page)
  {
    // Fields not named below stay zero. Settings and printer data are borrowed from the session,
    // so a later SetStored is seen through a context made earlier.
    ItemContext context{};
    context.pageWindow = page;
    context.ownerWindow = frame_;
    context.settings = session_->current.settings;
    context.printerData = session_->current.printerData;
    context.editable = 1;
    return context;
  }

  HWND shell_ = nullptr;
  HWND dialog_ = nullptr;
};

TEST_F(AnnotationDialog, LockFollowsSheetWindowAccessAndDeviceSetting)
{
  struct Case {
    const char* name;
    WORD sheetFlags;
    const char16_t* title;  // of the sheet's frame below the shell's window
    BOOL administrator;
    LONG lock;              // setting 5138
    int expected;
  };
  const Case cases[] = {
      {"the device sheet is never locked", SHEET_FLAGS_DEVICE, u"Print", FALSE, 1, 0},
      {"an application's document sheet, 5138 on", SHEET_FLAGS_DOCUMENT, u"Print", FALSE, 1, 1},
      {"an application's document sheet, 5138 off", SHEET_FLAGS_DOCUMENT, u"Print", FALSE, 0, 0},
      {"an administrator in an application is locked too", SHEET_FLAGS_DOCUMENT, u"Print", TRUE, 1, 1},
      {"preferences window, full access", SHEET_FLAGS_USER_DEFAULT, u"Printing Preferences", TRUE, 1, 0},
      {"preferences window, no full access, 5138 on", SHEET_FLAGS_USER_DEFAULT, u"Printing Preferences", FALSE, 1,
       1},
      {"preferences window, no full access, 5138 off", SHEET_FLAGS_USER_DEFAULT, u"Printing Preferences", FALSE, 0,
       0},
      {"a user-default sheet under another title, full access", SHEET_FLAGS_USER_DEFAULT, u"Print", TRUE, 1, 0},
      {"a value other than 1 does not lock", SHEET_FLAGS_DOCUMENT, u"Print", FALSE, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass sets all four inputs again, so no case depends on the one before it.
    state_->sheetFlags = c.sheetFlags;
    SetWindowTextW(frame_, c.title);
    plat_SetAdministrator(c.administrator);
    SetStored(ANNOTATION_SETTING_LOCK, c.lock);
    const ItemContext context = ContextOf(page_);
    EXPECT_EQ(dlg_IsListEditingLocked(&context), c.expected);
    // The list function answers 1, 0 or -1 and the details function only yes or no. The table
    // covers 1 and 0; -1 follows below.
    EXPECT_EQ(dlg_IsDetailsLocked(&context), c.expected == 1);
  }
  // A test that cannot be made counts as locked.
  state_->sheetFlags = SHEET_FLAGS_DOCUMENT;
  // With neither settings nor printer data, 5138 cannot be read. The answer -1 differs from 1, so
  // a caller that compares with 1 alone would leave editing open.
  ItemContext unreadable = ContextOf(page_);
  unreadable.settings = nullptr;
  unreadable.printerData = nullptr;
  EXPECT_EQ(dlg_IsListEditingLocked(&unreadable), -1);
  EXPECT_TRUE(dlg_IsDetailsLocked(&unreadable));
  const ItemContext noPage = ContextOf(nullptr);
  EXPECT_EQ(dlg_IsListEditingLocked(&noPage), -1);
  EXPECT_TRUE(dlg_IsDetailsLocked(&noPage));
  EXPECT_EQ(dlg_IsListEditingLocked(nullptr), -1);
}

TEST_F(AnnotationDialog, RowsShowItemsAndTheirPositions)
{
  // Cached before the dialog opens, so that names and labels come from these lists.
  CacheItems();
  SetStored(1296, 1);
  SetStored(351, 3);
  SetStored(1297, 0);
  SetStored(352, 2);
  Open();
  Notify(PSN_SETACTIVE);
  // An item that is off has an empty third column; the position shows its label only. The sample's other
  // items follow, off as shipped.
  const std::vector<std::u16string> sampleRest = {u"文書名\tオフ\t", u"ページ番号\tオフ\t", u"日付\tオフ\t",
                                                  u"時刻\tオフ\t"};
  // Item 1296 is 1 and its position 351 is 3, which gives the third label. Item 1297 is 0, so its
  // stored position 2 stays out of the row.
  std::vector<std::u16string> expected = {u"日付\tオン\tBottom left", u"User\tオフ\t"};
  expected.insert(expected.end(), sampleRest.begin(), sampleRest.end());
  EXPECT_EQ(Rows(), expected);
  SetStored(1297, 1);
  // Activating again rebuilds the rows; comparing the whole vector would also show rows added
  // twice.
  Notify(PSN_SETACTIVE);
  expected[1] = u"User\tオン\tTop right";
  EXPECT_EQ(Rows(), expected);
}

// A model name wider than the usual first column moves the state's tab stop past it, with a gap before the state.
TEST_F(AnnotationDialog, StateColumnStartsPastTheWidestName)
{
  const std::u16string longName = u"User and computer name of the sheet, printed at the foot";
  CacheList(1296, longName, DDM_BYTE, {{0, u"Off"}, {1, u"On"}});
  Open();
  HWND list = Control(ANNOTATION_ITEM_LIST);
  const PageItemRecord* item = sheet_FindItemByControlId(dialog_, ANNOTATION_PAGE, ANNOTATION_ITEM_LIST);
  ASSERT_NE(item, nullptr);
  const INT units = dlg_DetailsNameColumnUnits(dialog_, list, item);
  EXPECT_GT(units, ANNOTATION_TAB_NAME);
  // The column is measured in dialog units and the text in pixels; MapDialogRect converts by the
  // dialog's font.
  RECT stop{units, 0, 0, 0};
  ASSERT_TRUE(MapDialogRect(dialog_, &stop));
  HDC dc = GetDC(list);
  // A fresh device context has the system font selected, so the list's own font must be selected
  // or the width would belong to other glyphs. The old object goes back before the context is
  // released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, longName.c_str(), static_cast<int>(longName.size()), &size));
  SIZE wide{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"名", 1, &wide));
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  EXPECT_GE(stop.left - size.cx, wide.cx) << "the state keeps a full-width character's gap from the name";
}

TEST_F(AnnotationDialog, EveryItemHiddenShowsTheNothingRow)
{
  WCHAR nothing[ANNOTATION_NOTHING_CHARS + 1] = {};
  // One character more than the limit for the terminator. The assertion keeps an absent string
  // from being compared as empty text.
  ASSERT_GT(LoadStringW(sys_GetResourceModule(), LIST_STRING_NOTHING, nothing, ANNOTATION_NOTHING_CHARS + 1), 0);
  // Items whose state is hidden or disabled are not listed: with every item of the sample so, none is.
  CacheItems();
  Open();
  ASSERT_TRUE(sheet_SetSettingDisplayState(dialog_, 1296, DISPLAY_HIDDEN));
  ASSERT_TRUE(sheet_SetSettingDisplayState(dialog_, 1297, 1));
  // With 1296 and 1297 these four make up the six rows that the rows test expects.
  for (WORD id = 1298; id <= 1301; ++id) ASSERT_TRUE(sheet_SetSettingDisplayState(dialog_, id, DISPLAY_HIDDEN));
  const PageItemRecord* list = sheet_FindItemByControlId(dialog_, ANNOTATION_PAGE, ANNOTATION_ITEM_LIST);
  ItemContext context = ContextOf(dialog_);
  // The fill function is called directly here, so the list is emptied by hand first; rows left
  // from opening would otherwise stand beside the new one.
  SendMessageW(Control(ANNOTATION_ITEM_LIST), LB_RESETCONTENT, 0, 0);
  // An empty selection still counts as success: the answer is 1 and the placeholder is the only
  // row.
  ASSERT_EQ(dlg_FillDetailsItemList(&context, list, nullptr, 0), 1);
  EXPECT_EQ(Rows(), std::vector<std::u16string>{nothing});
}

TEST_F(AnnotationDialog, LockedDialogDimsEveryControlButOkAndCancel)
{
  plat_SetAdministrator(FALSE);
  // SetUp has made this a document sheet, so a value of 1 is enough to lock it.
  SetStored(ANNOTATION_SETTING_LOCK, 1);
  Open();
  Notify(PSN_SETACTIVE);
  const LONG dimmed[] = {ANNOTATION_ITEM_CHECK, ANNOTATION_FIRST_POSITION, ANNOTATION_FIRST_POSITION + 5,
                         ANNOTATION_COLOUR, ANNOTATION_FACE, ANNOTATION_SIZE, ANNOTATION_BOLD, ANNOTATION_ITALIC,
                         ANNOTATION_DEFAULTS, 1609, 1601, 1613};
  for (LONG id : dimmed) {
    EXPECT_FALSE(Enabled(Control(id))) << id;
  }
  // These two stay usable so that a locked dialog can still be left.
  EXPECT_TRUE(Enabled(Control(1092)));
  EXPECT_TRUE(Enabled(Control(1091)));
  Close();
  // The counter-check: with the lock off the defaults button is enabled, so its dimming above came
  // from the lock and not from an absent control.
  SetStored(ANNOTATION_SETTING_LOCK, 0);
  Open();
  Notify(PSN_SETACTIVE);
  EXPECT_TRUE(Enabled(Control(ANNOTATION_DEFAULTS)));
}

// A stored face is kept only when a listed face has its whole name; one that merely begins a listed name is
// replaced by the resolved font.
TEST_F(AnnotationDialog, FaceNameMatchesOnlyByItsWholeName)
{
  CacheList(ANNOTATION_SETTING_FACE, u"フォント", DDM_WSTR, {{0, u"Century"}, {0, u"Arial Black"}});
  Open();
  ItemContext context = ContextOf(dialog_);
  OptionList* faces = sheet_FindOptionList(&context, ANNOTATION_SETTING_FACE);
  ASSERT_NE(faces, nullptr);
  // The stamp page's enumerated faces, which a face that is not listed resolves to.
  LOGFONTW enumerated[2] = {};
  // The counts leave out the terminators, which the zeroed structures supply.
  std::char_traits<char16_t>::copy(enumerated[0].lfFaceName, u"Century", 7);
  std::char_traits<char16_t>::copy(enumerated[1].lfFaceName, u"Arial Black", 11);
  state_->stampFonts = enumerated;
  state_->stampFontCount = 2;
  struct Case {
    const char16_t* stored;
    bool kept;
  };
  for (const Case& c : {Case{u"Century", true}, Case{u"Arial Black", true}, Case{u"Arial", false},
                        Case{u"Cent", false}}) {
    SCOPED_TRACE(std::string(c.stored, c.stored + std::char_traits<char16_t>::length(c.stored)));
    ASSERT_TRUE(ui_WriteTextSetting(context.settings, ANNOTATION_SETTING_FACE, c.stored));
    // The strike-out byte of the font settings: a resolved font has none.
    SetStored(366, 1);
    // The answer is 1 for a kept face and for a replaced one, so the test tells them apart by
    // setting 366, which is put back to 1 before each call.
    const int answer = dlg_InitDetailsFont(&context, dialog_, sys_GetResourceModule(), state_);
    EXPECT_EQ(answer, 1);
    // "Arial" begins "Arial Black" but is not the whole name, so it is replaced: 366 drops to 0
    // and the face becomes "Century", the first enumerated one. "Century" itself matches and 366
    // stays 1.
    EXPECT_EQ(uitest::SettingOf(context.settings, 366, context.printerData), c.kept ? 1 : 0);
    if (!c.kept) {
      EXPECT_EQ(ui_ReadTextSetting(context.settings, ANNOTATION_SETTING_FACE), u"Century");
    }
  }
  // The state points at a local array, so the pointer must go before the array does.
  state_->stampFonts = nullptr;
  state_->stampFontCount = 0;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
