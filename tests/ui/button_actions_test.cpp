// Push-button actions on a page of the sample printer: restore defaults through the class handler, the stamp
// file chooser with its limits, path macros and the documents a button may open. Built into the tests of both
// user-interface builds.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/setting_descriptors.h"
#include "tests/ui/page_dialog.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/button_actions.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_accessors.h"
#include "win/commdlg.h"
#include "settings/process_services.h"
#include "win/shell.h"
#include "win/ui_driver.h"

namespace { namespace MIREL_UNITY_ID {

using uitest::IndexedPageProc;

// Presses push buttons on a page of a sample sheet and checks the settings, recorded changes,
// message boxes and choosers that follow. ButtonActions builds a page with one control bound to
// the orientation and a context its tests share; SubDialogs extends it with a resource file of
// test templates and three more pages. Answers to boxes, choosers and modal windows are scripted
// before the call, because the call does not return until they have been given. Results are then
// read from the session's settings and from the context, where a handler leaves its result and the
// ids it changed.
constexpr WORD kOrientation = 7;
constexpr WORD kPathSetting = 374;  // a text setting of 258 characters
// Used by the control of the test page and by the one on the sub-pages, so each page here edits
// the same setting.
constexpr SettingBinding kOrientationBinding[] = {{kOrientation, BIND_EVAL_ALL_OPTIONS}};

class ButtonActions : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    SheetOnSample::SetUp();
    // The records of boxes, choosers and opened documents are kept outside the fixture; cleared
    // here, the counts start at zero for each test.
    plat_ResetMessageBoxes();
    plat_ResetChoosers();
    plat_ResetShellExecute();
    items_ = {PageItemRecord{1001, 1, kOrientationBinding, CTL_CLASS_COMBO, nullptr, nullptr, PAGE_NONE, PAGE_NONE,
                             nullptr}};
    // The table keeps a plain pointer into items_, so the vector must not grow or be replaced
    // while the registry is in use.
    table_ = PageItemTable{items_.data(), static_cast<DWORD>(items_.size()), 0, nullptr, nullptr, 0};
    const PageDescriptor pages[] = {{uitest::kTestPageIndex, &table_, nullptr}};
    state_->registry = sheet_CreatePageRegistry(pages, 1);
    ASSERT_NE(state_->registry, nullptr);
    ASSERT_EQ(sheet_InitItemContext(&context_, page_, nullptr, uitest::kTestPageIndex, WM_COMMAND,
                                    PAGE_KIND_SUBDIALOG),
              1);
    // Binding comes last, since it needs the registry, the prepared context and the session.
    ASSERT_EQ(sheet_BindPageItems(page_, &context_, session_, items_.data(), 1), 1);
  }
  void TearDown() override
  {
    (void)sheet_ReleasePageBindings(&context_, items_.data(), 1);
    // The list of changed ids is a global block that the context still holds after a test; the
    // fixture frees it.
    if (context_.changedIds != nullptr) GlobalFree(context_.changedIds);
    SheetOnSample::TearDown();
  }
  std::u16string TextSetting(WORD id)
  {
    WORD type = 0;
    LONG size = 0;
    // For a text setting the slot receives a pointer and not the characters. It is copied out byte
    // by byte because a BYTE array need not be aligned for a pointer.
    BYTE slot[8] = {};
    EXPECT_EQ(ddm_GetSettingById(id, session_->current.settings, session_->current.printerData, &type, &size, slot),
              DDM_OK);
    const WCHAR* text = nullptr;
    std::memcpy(&text, slot, sizeof text);
    // A setting without text and one with empty text both read as an empty string.
    return text != nullptr ? std::u16string(text) : std::u16string();
  }
  static std::u16string BoxText(DWORD index)
  {
    WCHAR text[512] = {};
    EXPECT_TRUE(plat_GetMessageBox(index, nullptr, 0, text, 512, nullptr, nullptr, nullptr));
    return text;
  }

  std::vector<PageItemRecord> items_;
  PageItemTable table_{};
  ItemContext context_{};
};

TEST_F(ButtonActions, RestoreDefaultsThroughTheClassHandler)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  ASSERT_EQ(ddm_GetSettingDefault(state_->driver, kOrientation, &type, &size, slot), DDM_DEFAULT_FOUND);
  const LONG standard = ddm_TypedValueAsInt(type, slot);
  // Moves the orientation off its default, 1 to 2 or anything else to 1, so that a reset can be
  // seen.
  uitest::SetSetting(session_->current.settings, kOrientation, standard == 1 ? 2 : 1);
  const ButtonSpec spec{BUTTON_ACTION_DEFAULTS, nullptr};
  const PageItemRecord button{PAGE_CONTROL_DEFAULTS, 0, nullptr, CTL_CLASS_PUSH_BUTTON, nullptr, &spec,
                              PAGE_NONE,             PAGE_NONE, nullptr};
  // The handler answers 0 for the message; how the action went is left in the context.
  EXPECT_EQ(ctl_PushButtonProc(&context_, WM_COMMAND, PAGE_CONTROL_DEFAULTS, 0, &button, &spec), 0);
  EXPECT_EQ(uitest::SettingOf(session_->current.settings, kOrientation), standard);
  EXPECT_EQ(context_.actionResult, 1);
  EXPECT_EQ(context_.actionInProgress, 0);
  ASSERT_EQ(context_.changeStatus, 1);
  ASSERT_NE(context_.changedIds, nullptr);
  EXPECT_EQ(context_.changedIds[0], kOrientation);
  // Nothing reset without a page table: the action fails and the settings stay.
  ItemContext bare{};
  // Page index 57 is not in the registry, so this context finds no page table.
  ASSERT_EQ(sheet_InitItemContext(&bare, page_, nullptr, 57, WM_COMMAND, PAGE_KIND_SUBDIALOG), 1);
  uitest::SetSetting(session_->current.settings, kOrientation, standard == 1 ? 2 : 1);
  // The answer is 1 although nothing was reset, the same as after a completed reset in the next
  // test. The outcome has to be read from changedIds and from the setting.
  EXPECT_EQ(ctl_RestoreDefaultsResolvingConflicts(&bare, &button), 1);
  EXPECT_EQ(bare.changedIds, nullptr);
  EXPECT_NE(uitest::SettingOf(session_->current.settings, kOrientation), standard);
}

TEST_F(ButtonActions, RestoreDefaultsListsTheConflictsItResolves)
{
  // Booklet without a booklet finisher conflicts with the defaults of the page; the printer's own data stays.
  void* settings = session_->current.settings;
  void* printerData = session_->current.printerData;
  // The printer's data goes along with the settings, for ids that are kept there.
  auto put = [&](WORD id, LONG value) { uitest::SetSetting(settings, id, value, printerData); };
  auto read = [&](WORD id) { return uitest::SettingOf(settings, id, printerData); };
  constexpr WORD kBooklet = 321;
  constexpr WORD kBookletUnit = 4359;
  struct Case {
    const char* what;
    int answer;
    LONG actionResult;
    bool settled;
  };
  const Case cases[] = {{"list cancelled", IDCANCEL, BUTTON_CANCELLED, false}, {"list accepted", IDOK, 1, true}};
  const LONG orientation = read(kOrientation) == 1 ? 2 : 1;  // the sheet starts from the defaults
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set up anew for each case, because an accepted list changes the booklet and the orientation.
    put(kBookletUnit, 0);
    put(kBooklet, 2);
    put(kOrientation, orientation);
    plat_ResetMessageBoxes();
    // Scripted after the reset, which would otherwise clear it, and before the call that shows the
    // box.
    plat_SetMessageBoxScript(&c.answer, 1);
    // Drops the list of the pass before, so that the checks below cannot read an old one.
    if (context_.changedIds != nullptr) GlobalFree(context_.changedIds);
    context_.changedIds = nullptr;
    context_.changeStatus = 0;
    // Cancelled and accepted lists both answer 1; only actionResult tells them apart.
    EXPECT_EQ(ctl_RestoreDefaultsResolvingConflicts(&context_, &items_[0]), 1);
    EXPECT_EQ(plat_GetMessageBoxCount(), 1u);
    EXPECT_EQ(context_.actionResult, c.actionResult);
    // The unit stays 0 in both cases: the conflict is resolved by changing the booklet and not by
    // adding the unit.
    EXPECT_EQ(read(kBookletUnit), 0);
    // After a cancel the booklet is still 2 and the orientation still turned, so the reset is
    // taken back as a whole. After OK both have changed.
    EXPECT_EQ(read(kBooklet) != 2, c.settled);
    EXPECT_EQ(read(kOrientation) != orientation, c.settled);
    if (!c.settled) continue;
    // The page's reset ids first, then the conflicts resolved.
    ASSERT_NE(context_.changedIds, nullptr);
    std::vector<WORD> changed;
    // The list has no count; a zero id ends it.
    for (const WORD* id = context_.changedIds; *id != 0; ++id) changed.push_back(*id);
    // Two entries at least, which also makes the search from the second one valid.
    ASSERT_GE(changed.size(), 2u);
    EXPECT_EQ(changed.front(), kOrientation);
    EXPECT_NE(std::find(changed.begin() + 1, changed.end(), kBooklet), changed.end());
  }
}

TEST_F(ButtonActions, StampChooserLimits)
{
  // The stamp chooser: names of at most 8 bytes, folders of 127, the extension dropped.
  FileDialogSpec stamp{PAGE_NONE, 0,         8,         127,       0,       448,  0,    0,       PAGE_NONE, 0,
                       PAGE_NONE, -1,        PAGE_NONE, nullptr,   0,       kPathSetting,      0,    0x2c,    nullptr,
                       nullptr};
  // The specification is held by pointer, so the change of stamp.checkFlags further down reaches
  // the next call.
  const ButtonSpec spec{BUTTON_ACTION_OPEN_FILE, &stamp};
  const PageItemRecord button{1200, 0, nullptr, CTL_CLASS_PUSH_BUTTON, nullptr, &spec, PAGE_NONE, PAGE_NONE, nullptr};
  // "ninechars" has 9 bytes against a limit of 8 and is refused with a box. The same call then
  // opens the chooser again and takes "eightchr", which fits exactly, hence two choosers and one
  // box.
  plat_ScriptFileChooser(u"C:\\stamps\\ninechars.bmp");
  plat_ScriptFileChooser(u"C:\\stamps\\eightchr.bmp");
  EXPECT_EQ(ctl_RunFileDialog(page_, &context_, &button, &spec), BUTTON_DONE);
  EXPECT_EQ(plat_GetChooserCount(), 2u);
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  EXPECT_EQ(BoxText(0), u"フォルダ名は 127 バイト (全角 63 文字) 以内、ファイル名は 8 バイト以内で指定してください。");
  // The stored name has lost both its folder and ".bmp".
  EXPECT_EQ(TextSetting(kPathSetting), u"eightchr");
  DWORD flags = 0;
  ASSERT_TRUE(plat_GetChooser(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, &flags));
  EXPECT_EQ(flags, FILE_DEFAULT_FLAGS);
  // Ties the constant to its number, so that a change of the constant is noticed even though the
  // line above would still pass.
  EXPECT_EQ(FILE_DEFAULT_FLAGS, 0x20805u);

  // Without the name check the setting's own limit still refuses a longer name instead of cutting it; the
  // user then cancels.
  plat_ResetMessageBoxes();
  stamp.checkFlags = FILE_DROP_EXTENSION;
  plat_ScriptFileChooser(u"C:\\stamps\\ninechars.bmp");
  // A null path is the scripted cancel; it answers the chooser that opens again after the refusal.
  plat_ScriptFileChooser(nullptr);
  EXPECT_EQ(ctl_RunFileDialog(page_, &context_, &button, &spec), BUTTON_CANCELLED);
  EXPECT_EQ(plat_GetMessageBoxCount(), 1u);
  // The refused name was not stored, not even in part.
  EXPECT_EQ(TextSetting(kPathSetting), u"eightchr");

  // Through the class handler an accepted choice records the change of the name setting.
  plat_ScriptFileChooser(u"C:\\stamps\\other.bmp");
  // The direct calls above answer with the button result; through the handler the answer is 0 and
  // the result lies in actionResult.
  EXPECT_EQ(ctl_PushButtonProc(&context_, WM_COMMAND, 1200, 0, &button, &spec), 0);
  EXPECT_EQ(context_.actionResult, BUTTON_DONE);
  ASSERT_EQ(context_.changeStatus, 1);
  EXPECT_EQ(context_.changedIds[0], kPathSetting);
  // The zero ends the list, so the name setting is the only change recorded.
  EXPECT_EQ(context_.changedIds[1], 0);
}

// The initial folder from a folder default setting. The fax build fails the chooser when the default cannot be
// read; the print build takes the model's own default of a setting the dictionary does not describe, and leaves
// the folder unset when the setting gives no text, and the chooser opens.
TEST_F(ButtonActions, FolderDefaultThatGivesNoFolder)
{
#if defined(MIREL_BUILD_FAX)
  // The fax build expects each case below to fail, the print build each to be prepared.
  constexpr bool kPrint = false;
#else
  constexpr bool kPrint = true;
#endif
  struct Case {
    const char* what;
    WORD folderDefault;
    bool prepared;
    const char16_t* folder;
  };
  const Case cases[] = {
      {"not described, not in the model (the automatic user id)", 36887, kPrint, u""},
      {"not described, a number in the model", 36888, kPrint, u""},
      {"a described text setting without a default", kPathSetting, kPrint, u""},
      {"not described, a text in the model (the favourites folder)", 36886, kPrint, u"C:\\Mirel\\Favourites"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FileDialogSpec file{PAGE_NONE, 1, 128, 128, 128, PAGE_NONE, PAGE_NONE, 0, PAGE_NONE, c.folderDefault,
                              PAGE_NONE, -1, PAGE_NONE, nullptr, 0, 0, 0, 0, nullptr, nullptr};
    const ButtonSpec spec{BUTTON_ACTION_OPEN_FILE, &file};
    FileDialogWork work{};
    // A marker: an empty folder in the result shows that the function cleared the buffer and did
    // not merely leave it alone.
    work.folder[0] = u'x';
    EXPECT_EQ(ctl_PrepareFileDialog(page_, &context_, nullptr, &spec, &work), c.prepared ? 1 : 0);
    // A failed preparation leaves nothing more to check, so the fax build ends each case here.
    if (!c.prepared) continue;
    EXPECT_EQ(std::u16string(work.folder), c.folder);
    // The initial folder is passed on only when there is one: null for the three empty cases, set
    // for the favourites folder.
    EXPECT_EQ(work.record.lpstrInitialDir == nullptr, c.folder[0] == 0);
    // The chooser opens and is answered.
    plat_ResetChoosers();
    plat_ScriptFileChooser(u"C:\\fav\\mine.fav");
    const PageItemRecord button{1200, 0, nullptr, CTL_CLASS_PUSH_BUTTON, nullptr, &spec, PAGE_NONE, PAGE_NONE,
                                nullptr};
    EXPECT_EQ(ctl_RunFileDialog(page_, &context_, &button, &spec), BUTTON_DONE);
    EXPECT_EQ(plat_GetChooserCount(), 1u);
  }
}

TEST_F(ButtonActions, PathMacros)
{
  WCHAR system[261] = {};
  // Expected paths are built from what the system reports, so the cases do not depend on where its
  // folders lie.
  ASSERT_GT(GetSystemDirectoryW(system, 261), 0u);
  BYTE folder[600] = {};
  DWORD needed = 0;
  // The directory comes back as wide text in a byte buffer; 600 bytes hold 299 characters and the
  // terminator.
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, folder, sizeof folder, &needed));
  const std::u16string sys(system);
  // %DRIVER% stands for the subfolder 3 of the driver directory, not for the directory itself.
  const std::u16string driver = std::u16string(reinterpret_cast<const WCHAR*>(folder)) + u"\\3";
  struct Case {
    std::u16string text;
    bool ok;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"%SYSTEM%\\stamps", true, sys + u"\\stamps"},
      {u"%ICM%", true, sys + u"\\Spool\\Drivers\\Color"},
      {u"%DRIVER%\\stamp", true, driver + u"\\stamp"},
      {u"C:\\plain", true, u"C:\\plain"},
      {u"%%", false, u""},
      {u"%system%", false, u""},          // names compare exactly
      {u"%TEMP%", false, u""},
      {u"%SYSTEM", false, u""},           // not closed
      {u"%SYSTEM%\\" + std::u16string(260, u'x'), false, u""},  // longer than a path may be
  };
  for (const Case& c : cases) {
    // Cut to 20 characters because the last case is 269 long.
    SCOPED_TRACE(std::string(c.text.begin(), c.text.begin() + std::min<size_t>(c.text.size(), 20)));
    WCHAR* out = nullptr;
    EXPECT_EQ(ctl_ExpandPathMacros(c.text.c_str(), &out), c.ok ? 1 : 0);
    // A refused text gives either no string or an empty one; both pass as empty here.
    EXPECT_EQ(out != nullptr ? std::u16string(out) : std::u16string(), c.expected);
    // An expanded path is a global block that the caller has to free.
    if (out != nullptr) GlobalFree(out);
  }
}

TEST_F(ButtonActions, OnlyDocumentsInsideTheDriverFolderOpen)
{
  std::ofstream(driver_.Host() + "/manual.pdf") << "document";
  // The program really exists in the folder, so it is refused for its kind and not for being
  // absent, as missing.pdf is.
  std::ofstream(driver_.Host() + "/tool.exe") << "program";
  const std::u16string folder = std::u16string(PLAT_SPOOL_DRIVER_FOLDER);
  struct Case {
    std::u16string path;
    bool opens;
  };
  // Relative names start from the driver folder. The decision falls on the canonical path and not
  // on the mere presence of "..": "..\manual.pdf" ends outside, while the folder followed by
  // "\..\3" leads back into it and opens.
  const Case cases[] = {
      {u"manual.pdf", true},
      {folder + u"\\manual.pdf", true},
      {u"tool.exe", false},                          // a program
      {u"missing.pdf", false},
      {u"..\\manual.pdf", false},                    // outside the folder once made canonical
      {folder + u"\\..\\3\\manual.pdf", true},
      {u"http://example.invalid/manual.pdf", false},  // an address
      {u"\\\\server\\share\\manual.pdf", false},
      {u"C:\\Windows\\manual.pdf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    WCHAR canonical[261] = {};
    EXPECT_EQ(ctl_IsOpenableDocument(c.path.c_str(), canonical, 261), c.opens ? 1 : 0);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

// ---- Sub-dialogs and sub-sheets on the resource file with the test templates ----------------------------------------

namespace { namespace MIREL_UNITY_ID {

constexpr LONG kButton = 1300;
constexpr LONG kSubControl = 1001;
// This template and the two after it come from the resource file that SubDialogs copies in; the
// sample driver's own file is replaced for them.
constexpr LONG kSubDialogTemplate = 9901;
constexpr LONG kSubSheetFirst = 9902;
constexpr LONG kSubSheetSecond = 9903;
constexpr LONG kSubDialogPage = 5;
// Has to be constexpr, since its elements serve as template arguments of the page procedures
// below.
constexpr LONG kSubSheetPages[] = {6, 7};

// The last field names the setting whose label becomes the dialog's caption, here the orientation.
const DialogDefinition kSubDialog[] = {
    {kSubDialogTemplate, IndexedPageProc<PAGE_KIND_SUBDIALOG, kSubDialogPage>, kSubDialogPage, PAGE_NONE,
     kOrientation}};
// Zero in the last field: these pages name no title setting, and the sheet takes its title from
// the SubSheetSpec instead.
const DialogDefinition kSubSheet[] = {
    {kSubSheetFirst, IndexedPageProc<PAGE_KIND_SUBSHEET, kSubSheetPages[0]>, kSubSheetPages[0], PAGE_NONE, 0},
    {kSubSheetSecond, IndexedPageProc<PAGE_KIND_SUBSHEET, kSubSheetPages[1]>, kSubSheetPages[1], PAGE_NONE, 0}};

// What a person does inside the sub-dialog or sub-sheet: the orientation turned, the caption noted.
struct Visit {
  LONG orientation;
  std::u16string caption;
  // Kept to be compared with the parent's session. The window is closed by the time a test looks,
  // so the pointer must not be followed then.
  SheetSession* session = nullptr;
};
// Runs as a queued step while the modal window is open. It changes the settings of that window's
// own session, so the parent sees the change only if the window hands it back.
void TurnOrientation(void* context, HWND window)
{
  auto* visit = static_cast<Visit*>(context);
  WCHAR caption[128] = {};
  GetWindowTextW(window, caption, 128);
  visit->caption = caption;
  visit->session = sheet_GetSession(window);
  // Without a session nothing is turned; the tests then fail on their check of visit->session.
  if (visit->session != nullptr) uitest::SetSetting(visit->session->current.settings, kOrientation, visit->orientation);
}

class SubDialogs : public ButtonActions {
 protected:
  void SetUp() override
  {
    ButtonActions::SetUp();
    // The driver folder's resource file is replaced by the one with the test templates, and taken up again.
    std::error_code error;
    std::filesystem::copy_file(std::string(MIREL_TEST_BUILD_DIR) + "/tests/ui/push_button_pages.xrs",
                               driver_.Host() + "/mirelres.xrs", std::filesystem::copy_options::overwrite_existing,
                               error);
    ASSERT_FALSE(error) << error.message();
    // The old file stays in use until its last use is released. Every use is therefore given back
    // and the same number taken again, which loads the new file and keeps later releases in
    // balance.
    uses_ = sys_GetResourceUseCount();
    for (DWORD i = 0; i < uses_; ++i) sys_ReleaseResourceModule();
    for (DWORD i = 0; i < uses_; ++i) sys_AcquireResourceModule();
    // Shows that the file now in use is the one with the test templates.
    ASSERT_NE(FindResourceW(sys_GetResourceModule(), MAKEINTRESOURCEW(kSubDialogTemplate), RT_DIALOG), nullptr);
    subItems_ = {PageItemRecord{kSubControl, 1, kOrientationBinding, 0, nullptr, nullptr, PAGE_NONE, PAGE_NONE,
                                nullptr}};
    subTable_ = PageItemTable{subItems_.data(), 1, 0, nullptr, nullptr, 0};
    const PageDescriptor pages[] = {{uitest::kTestPageIndex, &table_, nullptr},
                                    {kSubDialogPage, &subTable_, nullptr},
                                    {kSubSheetPages[0], &subTable_, nullptr},
                                    {kSubSheetPages[1], &subTable_, nullptr}};
    (void)sheet_ReleasePageBindings(&context_, items_.data(), 1);
    (void)sheet_FreePageRegistry(state_->registry);
    // The base fixture's bindings were released before its registry was freed. The new registry
    // lists the test page again, because the button's own page is still looked up, and lets the
    // three sub-pages share one table.
    state_->registry = sheet_CreatePageRegistry(pages, 4);
    ASSERT_NE(state_->registry, nullptr);
    ASSERT_EQ(sheet_BindPageItems(page_, &context_, session_, items_.data(), 1), 1);
    // Steps and faults are counted from here on, so setting up cannot disturb the check in
    // TearDown.
    plat_ClearUiSteps();
    plat_ClearUiFaults();
  }
  void TearDown() override
  {
    // Read before anything is cleared. Steps left over are dropped afterwards so that they cannot
    // act on a window of the next test.
    EXPECT_EQ(plat_GetUiFaultCount(), 0u);
    plat_ClearUiSteps();
    ButtonActions::TearDown();
  }
  // The steps a person takes in the window of the template (null: the innermost modal window) once it shows.
  void Queue(LPCWSTR templateName, Visit* visit, int pressed)
  {
    // Queued ahead of the click, because the click closes the window whose session and caption are
    // to be noted.
    PLAT_UI_STEP call{PLAT_UI_CALL, templateName, 0, nullptr, 0, TurnOrientation, visit};
    plat_QueueUiStep(&call);
    PLAT_UI_STEP click{PLAT_UI_CLICK, templateName, pressed, nullptr, 0, nullptr, nullptr};
    plat_QueueUiStep(&click);
  }
  // Comes back only when the modal window has closed, so the steps must be queued before it is
  // called.
  LONG_PTR Press(const ButtonSpec& spec)
  {
    const PageItemRecord button{kButton, 0, nullptr, CTL_CLASS_PUSH_BUTTON, nullptr, &spec, PAGE_NONE, PAGE_NONE,
                                nullptr};
    return ctl_RunButtonAction(&context_, WM_COMMAND, kButton, 0, &button, &spec);
  }

  std::vector<PageItemRecord> subItems_;
  PageItemTable subTable_{};
  DWORD uses_ = 0;
};

TEST_F(SubDialogs, SubDialogSettingsComeBackOnOkOnly)
{
  const LONG before = uitest::SettingOf(session_->current.settings, kOrientation);
  const LONG turned = before == 1 ? 2 : 1;
  const SubDialogSpec dialog{kSubDialog, 0, 0};
  const ButtonSpec spec{BUTTON_ACTION_SUBDIALOG, &dialog};
  struct Case {
    const char* what;
    int pressed;
    LONG expected;
  };
  // The same turn is made in both cases. With 1 before, cancel leaves 1 and OK brings 2; cancel
  // comes first so that OK still starts from the old value.
  const Case cases[] = {{"cancel", PAGE_CONTROL_CANCEL, before}, {"ok", PAGE_CONTROL_OK, turned}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Visit visit{turned};
    Queue(MAKEINTRESOURCEW(kSubDialogTemplate), &visit, c.pressed);
    EXPECT_EQ(Press(spec), 0);
    // No step pending means that the window appeared and was closed by the click meant for it.
    EXPECT_EQ(plat_GetPendingUiSteps(), 0u);
    ASSERT_NE(visit.session, nullptr);
    // The sub-dialog works on a session of its own, which is what makes cancelling possible.
    EXPECT_NE(visit.session, session_);
    EXPECT_EQ(uitest::SettingOf(session_->current.settings, kOrientation), c.expected);
    // The caption is the display name of the definition's title setting.
    const WCHAR* name = nullptr;
    ASSERT_EQ(sheet_GetSettingLabel(&context_, kOrientation, &name), 1);
    EXPECT_EQ(visit.caption, std::u16string(name));
    // The caption setting waits in the shared state only while the dialog opens and must be back
    // at zero afterwards.
    EXPECT_EQ(state_->pendingCaptionSetting, 0);
  }
}

TEST_F(SubDialogs, SubSheetOpensAtItsStartPageAndMergesOnOk)
{
  const LONG before = uitest::SettingOf(session_->current.settings, kOrientation);
  const LONG turned = before == 1 ? 2 : 1;
  // The start page is the second of the two, so opening at the first one by default would be
  // noticed.
  SubSheetSpec sheet{kSubSheet, 2, kSubSheetSecond, 0, 0, PAGE_NONE, kOrientation};
  const ButtonSpec spec{BUTTON_ACTION_SUBSHEET, &sheet};
  // The start page is shown first; then the sheet's own OK, on the innermost modal window.
  Visit visit{turned};
  // Waits for the window of the second template; if the sheet opened elsewhere, the step would
  // stay queued.
  PLAT_UI_STEP call{PLAT_UI_CALL, MAKEINTRESOURCEW(kSubSheetSecond), 0, nullptr, 0, TurnOrientation, &visit};
  plat_QueueUiStep(&call);
  // OK belongs to the sheet and not to a page template, hence the null name for the innermost
  // modal window.
  PLAT_UI_STEP ok{PLAT_UI_CLICK, nullptr, IDOK, nullptr, 0, nullptr, nullptr};
  plat_QueueUiStep(&ok);
  EXPECT_EQ(Press(spec), 0);
  ASSERT_NE(visit.session, nullptr);
  EXPECT_EQ(uitest::SettingOf(session_->current.settings, kOrientation), turned);
  EXPECT_EQ(plat_GetPendingUiSteps(), 0u);
  // Neither title string nor title setting: nothing opens (a sheet without steps would be a UI fault).
  sheet.titleSettingId = 0;
  // The function is called below the button action here, so the test makes the sub-session itself
  // and frees it after the call has failed.
  SheetSession* sub = ui_CreateSheetSession(page_, state_, &session_->current, nullptr);
  EXPECT_EQ(ctl_RunSubPropertySheet(page_, &context_, nullptr, &spec, sub), BUTTON_FAILED);
  (void)ui_FreeSheetSession(&sub);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
