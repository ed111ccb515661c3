// The stamp page and its two stamp dialogs opened from their templates on the sample printer: the document's stamp
// kept in step with the user's stamp store, deleting, saving under a used name, the defaults button, the name that
// follows the text, the button that prints the saved copy and the low-integrity rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "settings/process_services.h"
#include "settings/settings_records.h"
#include "settings/stamps.h"
#include "settings/system_utils.h"
#include "tests/ui/page_dialog.h"
#include "tests/ui/sample_driver.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/pages/annotation_dialog.h"
#include "ui/pages/page_items.h"
#include "ui/pages/stamp_dialogs.h"
#include "ui/pages/stamp_page.h"
#include "win/commctrl.h"
#include "win/text.h"
#include "win/ui_driver.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// Gives an empty string for a window without text or a null handle, because the buffer starts
// zeroed. Longer text is cut at 511 characters.
std::u16string TextOf(HWND control)
{
  WCHAR text[512] = {};
  GetWindowTextW(control, text, 512);
  return text;
}

// A control that does not exist counts as disabled.
bool Enabled(HWND control) { return control != nullptr && IsWindowEnabled(control) != FALSE; }

// Collects the texts of the message boxes recorded so far, in the order of their index. Tests call
// plat_ResetMessageBoxes just before the action they watch, so that earlier boxes do not count.
std::vector<std::u16string> Boxes()
{
  std::vector<std::u16string> texts;
  for (DWORD i = 0; i < plat_GetMessageBoxCount(); ++i) {
    WCHAR text[512] = {};
    (void)plat_GetMessageBox(i, nullptr, 0, text, 512, nullptr, nullptr, nullptr);
    texts.emplace_back(text);
  }
  return texts;
}

// An id without a string gives an empty result, since the buffer starts zeroed.
std::u16string Resource(UINT id)
{
  WCHAR text[512] = {};
  LoadStringW(sys_GetResourceModule(), id, text, 512);
  return text;
}

// A stamp record with the default stamp's layout under another name and text.
StampRecord MakeStamp(const std::u16string& name, const std::u16string& text)
{
  // Name and text are zeroed before the new ones are copied in. The copies carry no terminator, so
  // without this the end of a longer default text would stay behind the new one. Callers must pass
  // strings shorter than the fields.
  StampRecord stamp{};
  EXPECT_EQ(store_BuildBuiltinStamp(&stamp, STAMP_DEFAULT_ROW), STAMP_OK);
  std::memset(stamp.name, 0, sizeof stamp.name);
  std::memset(stamp.text, 0, sizeof stamp.text);
  std::memcpy(stamp.name, name.data(), name.size() * sizeof(WCHAR));
  std::memcpy(stamp.text, text.data(), text.size() * sizeof(WCHAR));
  return stamp;
}

// Runs the real stamp page from its template inside a frame window, against the sample printer's
// stamp store. A test usually prepares the store and the document's stamp, scripts the message box
// answers, calls Open, acts through Command or a selection, and then compares the store with the
// document. Close must come before another Open.
class StampPage : public uitest::FramedSheet {
 protected:
  void SetUp() override
  {
    FramedSheet::SetUp();
    // A fatal assertion in the base SetUp ends only that function, so it has to be asked for here
    // before its results are used.
    if (HasFatalFailure()) return;
    RegisterPages({{STAMP_PAGE, &kPage17Items, nullptr},
                   {STAMP_NEW_PAGE, &kPage18Items, nullptr},
                   {STAMP_EDIT_PAGE, &kPage19Items, nullptr},
                   {ANNOTATION_PAGE, &kPage25Items, nullptr}});
    if (HasFatalFailure()) return;
    // Set outright, so that the tests do not depend on the level of the process running them. The
    // low-integrity test changes it before it opens the page.
    state_->integrityLevel = INTEGRITY_MEDIUM;
    ClearUserStamps();
    MakeFrame();
  }
  void TearDown() override
  {
    // The page is closed first because its reset notification still needs the session, which the
    // base class may then take down.
    Close();
    ClearUserStamps();
    FramedSheet::TearDown();
  }
  void ClearUserStamps()
  {
    // The names are fetched as a copy before the first deletion, so deleting does not disturb the
    // walk. A stamp under a built-in's name is left alone, whatever its content.
    for (const auto& name : StoredNames()) {
      if (store_IsBuiltinStampName(name.c_str()) == 0) (void)store_DeleteStamp(Printer(), name.c_str(), Driver());
    }
  }
  std::vector<std::u16string> StoredNames()
  {
    DWORD count = 0;
    DWORD size = 0;
    std::vector<std::u16string> names;
    // The first call passes no buffer and only learns the size in bytes. Failure or size 0 gives
    // an empty list.
    if (store_ListStampNames(Printer(), nullptr, &count, &size, Driver()) != STAMP_OK || size == 0) return names;
    // The size is turned from bytes into characters, and two zeroed places are added so that the
    // walk below is sure to meet an empty string and stop.
    std::vector<WCHAR> buffer(size / sizeof(WCHAR) + 2, 0);
    if (store_ListStampNames(Printer(), buffer.data(), &count, &size, Driver()) != STAMP_OK) return names;
    // The names lie one after another, each with its terminator, and an empty name ends the list.
    // For "Mine" the pointer moves on by 5.
    for (const WCHAR* p = buffer.data(); *p != 0; p += std::u16string(p).size() + 1) names.emplace_back(p);
    return names;
  }
  DWORD UserStampCount()
  {
    DWORD count = 0;
    EXPECT_EQ(store_CountStamps(Printer(), &count, Driver()), STAMP_OK);
    return count;
  }
  // The store counts every stamp value of the user's key, the six seeded built-ins among them: user stamps are
  // added until it holds `total`.
  void FillStoreTo(DWORD total)
  {
    // The store is counted again before each save. Starting from the six built-ins, a total of 31
    // adds "User 0" to "User 24", which is 25 stamps.
    for (int i = 0; UserStampCount() < total; ++i) {
      const std::string n = "User " + std::to_string(i);
      const StampRecord stamp = MakeStamp(std::u16string(n.begin(), n.end()), u"Text");
      ASSERT_EQ(store_SaveStamp(Printer(), &stamp, Driver()), STAMP_OK) << i;
    }
    // Also catches a store that held more than the total from the start, in which case the loop
    // would not have run.
    ASSERT_EQ(UserStampCount(), total);
  }
  HANDLE Printer() const { return state_->printer; }
  DriverContext* Driver() const { return state_->driver; }
  // The document's settings are the session's current ones, the same memory the page works on, so
  // a test sees the page's changes at once.
  void* Settings() const { return session_->current.settings; }
  void* PrinterData() const { return session_->current.printerData; }
  void SetDocumentStamp(const StampRecord& stamp)
  {
    ASSERT_EQ(dlg_WriteStampRecord(Settings(), PrinterData(), &stamp), 1);
  }
  StampRecord DocumentStamp()
  {
    StampRecord stamp{};
    EXPECT_EQ(dlg_BuildStampRecord(Settings(), PrinterData(), &stamp), 1);
    return stamp;
  }
  // Creates the page, shows it and makes it active. The start-up check of the document's stamp
  // runs during this call, so the stamp, the store, the integrity level and the scripted answers
  // must all be ready beforehand.
  void Open()
  {
    // As a sheet creates its tabs: the page record's lParam carries the session.
    sheetPage_ = PROPSHEETPAGEW{};
    sheetPage_.dwSize = sizeof sheetPage_;
    sheetPage_.lParam = reinterpret_cast<LPARAM>(session_);
    dialog_ = CreateDialogParamW(sys_GetResourceModule(), MAKEINTRESOURCEW(STAMP_PAGE_TEMPLATE), frame_,
                                 dlg_StampPageProc, reinterpret_cast<LPARAM>(&sheetPage_));
    ASSERT_NE(dialog_, nullptr);
    // The frame is shown too, because a control counts as visible only when all its parent windows
    // are.
    ShowWindow(frame_, SW_SHOW);
    ShowWindow(dialog_, SW_SHOW);
    Notify(PSN_SETACTIVE);
  }
  // Does nothing when no page is open, so TearDown can call it after a test that has already
  // closed its page. PSN_RESET is what a property sheet sends on Cancel.
  void Close()
  {
    if (dialog_ == nullptr) return;
    Notify(PSN_RESET);
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
  // Calls the page procedure directly and returns its own result, not the value a dialog procedure
  // leaves in DWLP_MSGRESULT.
  INT_PTR Notify(int code)
  {
    NMHDR header{dialog_, 0, static_cast<UINT>(code)};
    return dlg_StampPageProc(dialog_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
  // Hands the page the message a clicked button would send. The button itself is not involved, so
  // the handler is reached even when the button is disabled.
  void Command(LONG control)
  {
    (void)dlg_StampPageProc(dialog_, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
                            reinterpret_cast<LPARAM>(Control(control)));
  }
  HWND Control(LONG id) const { return GetDlgItem(dialog_, id); }
  // Sets the answers for the message boxes to come, in the order they will appear.
  void Answer(std::initializer_list<int> answers)
  {
    const std::vector<int> list(answers);
    plat_SetMessageBoxScript(list.data(), static_cast<DWORD>(list.size()));
  }

  HWND dialog_ = nullptr;
  // A member rather than a local, because the page procedure receives its address and the page
  // outlives Open.
  PROPSHEETPAGEW sheetPage_{};
};

// ---- Records ---------------------------------------------------------------------------------------------

TEST_F(StampPage, TheRecordCarriesTheNineSettingsAndThePositionIsItsFifthLayoutField)
{
  StampRecord stamp = MakeStamp(u"Mine", u"Hello");
  // Sets every layout field to a value of its own kind, which the checks below then find in the
  // separate settings: A in the colour, B in the colour choice, C in see-through, D in the frame,
  // E in the position and F in the repeat.
  stamp.layoutA = 0x123456;
  stamp.layoutB = 8;
  stamp.layoutC = 1;
  stamp.layoutD = 2;
  stamp.layoutE = 0x0302;
  stamp.layoutF = 1;
  SetDocumentStamp(stamp);
  EXPECT_EQ(ui_ReadTextSetting(Settings(), STAMP_SETTING_NAME), u"Mine");
  EXPECT_EQ(ui_ReadTextSetting(Settings(), STAMP_SETTING_TEXT), u"Hello");
  EXPECT_EQ(uitest::SettingOf(Settings(), STAMP_SETTING_COLOR), 0x123456);
  EXPECT_EQ(uitest::SettingOf(Settings(), STAMP_SETTING_COLOR_CHOICE), 8);
  EXPECT_EQ(uitest::SettingOf(Settings(), STAMP_SETTING_SEE_THROUGH), 1);
  EXPECT_EQ(uitest::SettingOf(Settings(), STAMP_SETTING_FRAME), 2);
  EXPECT_EQ(uitest::SettingOf(Settings(), STAMP_SETTING_POSITION), 0x0302);
  EXPECT_EQ(uitest::SettingOf(Settings(), STAMP_SETTING_REPEAT), 1);
  // Reads the settings back into a record, so the way out is tested as well as the way in.
  const StampRecord back = DocumentStamp();
  EXPECT_EQ(std::memcmp(&back.font, &stamp.font, sizeof(LOGFONTW)), 0);
  EXPECT_EQ(back.layoutE, 0x0302);
}

TEST_F(StampPage, AStampThatCannotBeFoundLeavesTheSettingsAsTheyWere)
{
  const StampRecord stamp = MakeStamp(u"Mine", u"Hello");
  SetDocumentStamp(stamp);
  // A copy of the whole settings record, so that a change to any setting is found, not just one to
  // a stamp setting. It is taken before Open, which means that opening the page must leave the
  // record alone too.
  std::vector<BYTE> before(kSettingsRecordSize);
  std::memcpy(before.data(), Settings(), kSettingsRecordSize);
  Open();
  EXPECT_EQ(dlg_LoadStampIntoSettings(u"Nobody", dialog_, STAMP_LOAD_STORED, Driver(), Settings(), PrinterData()),
            STAMP_LOAD_NOT_FOUND);
  EXPECT_EQ(std::memcmp(before.data(), Settings(), kSettingsRecordSize), 0);
}

// ---- The start-up check -------------------------------------------------------------------------------------

TEST_F(StampPage, OpeningComparesTheDocumentsStampWithTheStore)
{
  // Says what the store holds under the document's stamp name: nothing, the same stamp, or one of
  // that name with another text.
  enum Stored { kNone, kSame, kOther };
  struct Case {
    const char* label;
    DWORD storedStamps;  // 0: as the store starts
    const char16_t* name;
    Stored stored;
    int answer;
    UINT box;  // 0: none
    bool storedAfter;
    const char16_t* nameAfter;
    const char16_t* textAfter;
  };
  // With 31 stamps there is one place left and the foreign stamp is added. With 32 it is refused
  // and the document loses its name and text. When the two stamps differ, OK writes the document's
  // stamp over the stored one, and Cancel takes the stored one into the document.
  const Case cases[] = {
      {"equal stamp", 0, u"Mine", kSame, 0, 0, true, u"Mine", u"Doc"},
      {"empty name", 0, u"", kNone, 0, 0, false, u"", u"Doc"},
      {"foreign, empty store", 0, u"Mine", kNone, IDOK, STAMP_STRING_ADDED, true, u"Mine", u"Doc"},
      {"foreign, 31 stored", 31, u"Mine", kNone, IDOK, STAMP_STRING_ADDED, true, u"Mine", u"Doc"},
      {"foreign, full store", 32, u"Mine", kNone, IDOK, STAMP_STRING_CANNOT_ADD, false, u"", u""},
      {"differs, OK", 0, u"Mine", kOther, IDOK, STAMP_STRING_DIFFERS, true, u"Mine", u"Doc"},
      {"differs, Cancel", 0, u"Mine", kOther, IDCANCEL, STAMP_STRING_DIFFERS, true, u"Mine", u"Stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ClearUserStamps();
    // When no number is given, the store keeps just what ClearUserStamps leaves in it.
    if (c.storedStamps != 0) FillStoreTo(c.storedStamps);
    const StampRecord document = MakeStamp(c.name, u"Doc");
    if (c.stored != kNone) {
      const StampRecord stored = MakeStamp(c.name, c.stored == kSame ? u"Doc" : u"Stored");
      ASSERT_EQ(store_SaveStamp(Printer(), &stored, Driver()), STAMP_OK);
    }
    SetDocumentStamp(document);
    plat_ResetMessageBoxes();
    // Must be set before Open, because the question appears while the page opens. In the rows
    // without a box the 0 is not used.
    Answer({c.answer});
    Open();
    const auto boxes = Boxes();
    if (c.box == 0) {
      EXPECT_TRUE(boxes.empty());
    } else {
      // Fatal on a mismatch, since the next line reads the first box.
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], Resource(c.box));
    }
    const StampRecord now = DocumentStamp();
    EXPECT_EQ(std::u16string(now.name), c.nameAfter);
    EXPECT_EQ(std::u16string(now.text), c.textAfter);
    // An empty name cannot be looked up in the store, so that row checks just the boxes and the
    // document.
    if (c.name[0] != 0) {
      // Compares the store with the document's stamp as it was before opening. After Cancel a
      // stamp called "Mine" exists, but with the text "Stored", so the comparison fails while the
      // existence check below succeeds.
      EXPECT_EQ(store_CompareStamp(Printer(), &document, Driver()) == STAMP_OK, c.storedAfter && c.answer != IDCANCEL);
      EXPECT_EQ(store_StampExists(Printer(), c.name, Driver()) == STAMP_OK, c.storedAfter);
    }
    // The refused stamp must not have pushed another one out of the full store.
    if (c.storedStamps == 32) {
      EXPECT_EQ(UserStampCount(), 32u);
    }
    Close();
  }
}

// ---- Delete ------------------------------------------------------------------------------------------------

TEST_F(StampPage, OnlyUserStampsAreDeletedAndOnlyAfterTheQuestion)
{
  // A built-in stamp: no question, nothing deleted.
  StampRecord builtin{};
  // Needs no saving: the store already knows this name as one of its own.
  ASSERT_EQ(store_BuildBuiltinStamp(&builtin, 1), STAMP_OK);
  SetDocumentStamp(builtin);
  Open();
  plat_ResetMessageBoxes();
  Command(STAMP_DELETE_BUTTON);
  EXPECT_TRUE(Boxes().empty());
  // A built-in has an answer of its own here, distinct from the STAMP_OK a user's stamp gives.
  EXPECT_EQ(store_StampExists(Printer(), builtin.name, Driver()), STAMP_BUILTIN);
  EXPECT_EQ(std::u16string(DocumentStamp().name), std::u16string(builtin.name));
  Close();

  // A user stamp: Cancel keeps it, OK deletes it and empties the document's stamp.
  const StampRecord mine = MakeStamp(u"Mine", u"Hello");
  // Saved before the page opens, so the start-up check finds an equal stamp and asks nothing.
  ASSERT_EQ(store_SaveStamp(Printer(), &mine, Driver()), STAMP_OK);
  SetDocumentStamp(mine);
  Open();
  // Cancel has to come first, because after OK there is no stamp left to ask about. Both answers
  // are given on the same open page.
  for (int answer : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(answer);
    plat_ResetMessageBoxes();
    Answer({answer});
    Command(STAMP_DELETE_BUTTON);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The question contains the stamp's name, so the box is searched for it instead of being
    // compared with the bare resource string.
    EXPECT_NE(boxes[0].find(u"Mine"), std::u16string::npos);
    EXPECT_EQ(store_StampExists(Printer(), u"Mine", Driver()) == STAMP_OK, answer == IDCANCEL);
    EXPECT_EQ(std::u16string(DocumentStamp().name), answer == IDCANCEL ? u"Mine" : u"");
  }
}

// ---- The stamp dialogs ---------------------------------------------------------------------------------------

struct DialogWork {
  // Control ids with the text to type into them, in this order. These go through the edit
  // controls, unlike the texts in stored.
  std::vector<std::pair<LONG, std::u16string>> typed;
  std::vector<std::pair<WORD, std::u16string>> stored;  // texts written into the dialog's settings first
  bool defaults = false;
  bool cancel = false;
  // This and the two fields after it are filled in by WorkInDialog while the dialog is open, for
  // the test to check once it has closed.
  std::u16string nameShown;
  std::u16string textShown;
  std::u16string caption;
};

// Runs as a queued step while the stamp dialog is open, with the test's DialogWork as its context.
// It sets texts, presses the defaults button if asked, and records what the dialog's settings
// hold. These are read here because the dialog's session is at hand only while its window exists.
void WorkInDialog(void* context, HWND window)
{
  auto* work = static_cast<DialogWork*>(context);
  work->caption = TextOf(window);
  SheetSession* session = sheet_GetSession(window);
  // Writes straight into the dialog's settings, before any typing, so these texts do not pass
  // through the edit controls.
  for (const auto& [id, text] : work->stored) (void)ui_WriteTextSetting(session->current.settings, id, text, 64);
  for (const auto& [control, text] : work->typed) (void)plat_TypeText(GetDlgItem(window, control), text.c_str());
  // Pressed after the texts are in, so that there is something to reset.
  if (work->defaults) (void)plat_Click(GetDlgItem(window, STAMP_DIALOG_DEFAULTS));
  // What the dialog's settings hold now.
  work->nameShown = ui_ReadTextSetting(session->current.settings, STAMP_SETTING_NAME, STAMP_NAME_CHARS);
  work->textShown = ui_ReadTextSetting(session->current.settings, STAMP_SETTING_TEXT, STAMP_TEXT_CHARS);
  // The closing click is queued rather than made here, so that this function can return before the
  // dialog goes away.
  PLAT_UI_STEP close{PLAT_UI_CLICK, nullptr, work->cancel ? 1091 : STAMP_DIALOG_OK, nullptr, 0, nullptr, nullptr};
  plat_QueueUiStep(&close);
}

// Joins the recorded faults into one text for an assertion message, one to a line. Characters
// outside ASCII become "?" because the result is a narrow string.
std::string Faults()
{
  std::string all;
  for (DWORD i = 0; i < plat_GetUiFaultCount(); ++i) {
    WCHAR text[256] = {};
    (void)plat_GetUiFault(i, text, 256);
    for (const WCHAR* p = text; *p != 0; ++p) all += static_cast<char>(*p < 128 ? *p : '?');
    all += "\n";
  }
  return all;
}

// Adds the driving of the dialogs that the page's buttons open. Each test also fails if a queued
// step could not be carried out, and the faults are read before the page is closed.
class StampDialogs : public StampPage {
 protected:
  void TearDown() override
  {
    EXPECT_EQ(plat_GetUiFaultCount(), 0u) << Faults();
    StampPage::TearDown();
  }
  void Run(LONG button, DialogWork* work)
  {
    // Queued before the click, because the click returns only after the dialog has closed, and the
    // step has to be waiting when it opens. The work is passed by address, so it must live until
    // then.
    PLAT_UI_STEP step{PLAT_UI_CALL, nullptr, 0, nullptr, 0, WorkInDialog, work};
    plat_QueueUiStep(&step);
    ASSERT_TRUE(plat_Click(Control(button)));
  }
};

TEST_F(StampDialogs, TheDefaultsButtonKeepsTheNameAndResetsTheRest)
{
  StampRecord builtin{};
  ASSERT_EQ(store_BuildBuiltinStamp(&builtin, 3), STAMP_OK);
  StampRecord fallback{};
  ASSERT_EQ(store_BuildBuiltinStamp(&fallback, STAMP_DEFAULT_ROW), STAMP_OK);
  // The edit dialog on a stamp with a built-in's name but its own text.
  StampRecord edited = builtin;
  // Cleared first, so that nothing of a longer built-in text is left behind "Changed", which is
  // copied without a terminator.
  std::memset(edited.text, 0, sizeof edited.text);
  std::memcpy(edited.text, u"Changed", 7 * sizeof(WCHAR));
  // The same stamp is put in the store and in the document, so opening the page raises no
  // question.
  ASSERT_EQ(store_SaveStamp(Printer(), &edited, Driver()), STAMP_OK);
  SetDocumentStamp(edited);
  Open();
  struct Case {
    LONG button;
    std::u16string typedName;
    std::u16string nameAfter;
    std::u16string textAfter;
  };
  // The name decides which defaults apply. In the edit dialog it is a built-in's, so that
  // built-in's own text comes back. "Fresh" belongs to no built-in, so the text of the default row
  // is used.
  const Case cases[] = {
      {STAMP_EDIT_BUTTON, u"", builtin.name, builtin.text},
      {STAMP_NEW_BUTTON, u"Fresh", u"Fresh", fallback.text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    DialogWork work;
    // Just the new-stamp case brings texts of its own. The edit dialog starts with the name and
    // text of the document's stamp.
    if (!c.typedName.empty()) work.stored = {{STAMP_SETTING_NAME, c.typedName}, {STAMP_SETTING_TEXT, u"Typed"}};
    work.defaults = true;
    // Cancel leaves the store and the document as they were, so the second case starts from the
    // same state as the first.
    work.cancel = true;
    Run(c.button, &work);
    EXPECT_EQ(work.nameShown, c.nameAfter);
    EXPECT_EQ(work.textShown, c.textAfter);
  }
}

// The name and text typed in the new-stamp dialog reach its settings (the text has no list of the model), and OK
// stores that stamp and makes it the document's.
TEST_F(StampDialogs, TypedNameAndTextMakeTheNewStamp)
{
  Open();
  DialogWork work;
  // The name is typed before the text. That it is still "Mine" at the end shows that the text does
  // not replace a name the user has typed.
  work.typed = {{STAMP_NAME_EDIT, u"Mine"}, {STAMP_TEXT_EDIT, u"For your eyes only"}};
  Run(STAMP_NEW_BUTTON, &work);
  const std::vector<std::u16string> names = StoredNames();
  // Looks in the store itself, since the document's stamp alone would not show that OK also saved
  // it.
  EXPECT_NE(std::find(names.begin(), names.end(), u"Mine"), names.end());
  const StampRecord stamp = DocumentStamp();
  EXPECT_EQ(std::u16string(stamp.name), u"Mine");
  EXPECT_EQ(std::u16string(stamp.text), u"For your eyes only");
}

// After the store changes under the open page (a stamp made in the new-stamp dialog, a stamp deleted between
// others), the list shows the "none" row and the stored stamps as they are now, the document's stamp is the row
// selected, and choosing any stamp row makes that stamp the document's.
TEST_F(StampDialogs, TheListFollowsTheStoreAndEachRowChoosesItsStamp)
{
  struct Case {
    const char* label;
    bool makeNew;  // else the first of the two stored stamps is deleted
  };
  for (const Case c : {Case{"a new stamp", true}, Case{"a stamp deleted between others", false}}) {
    SCOPED_TRACE(c.label);
    ClearUserStamps();
    for (const char16_t* name : {u"Alpha", u"Beta"}) {
      const StampRecord stamp = MakeStamp(name, u"Text");
      ASSERT_EQ(store_SaveStamp(Printer(), &stamp, Driver()), STAMP_OK);
    }
    // Alpha is the document's stamp, and so the one selected when the page opens and the one the
    // delete button acts on.
    SetDocumentStamp(MakeStamp(u"Alpha", u"Text"));
    Open();
    if (c.makeNew) {
      DialogWork work;
      work.typed = {{STAMP_NAME_EDIT, u"Mine"}, {STAMP_TEXT_EDIT, u"Text"}};
      Run(STAMP_NEW_BUTTON, &work);
    } else {
      plat_ResetMessageBoxes();
      Answer({IDOK});
      Command(STAMP_DELETE_BUTTON);
      // Fatal, because without the deletion the list would not have had to change and the checks
      // below would show nothing.
      ASSERT_EQ(store_StampExists(Printer(), u"Alpha", Driver()), STAMP_NOT_FOUND);
    }
    HWND list = Control(STAMP_LIST);
    // The "none" row comes first, then the names in the store's own order, built-ins included. The
    // list must match in order as well as in content.
    std::vector<std::u16string> expected{Resource(STAMP_STRING_NO_STAMP)};
    for (const auto& name : StoredNames()) expected.push_back(name);
    std::vector<std::u16string> rows;
    for (LRESULT r = 0; r < SendMessageW(list, LB_GETCOUNT, 0, 0); ++r) {
      // LB_GETTEXT copies the whole row without being told the buffer's size, so the buffer must
      // be longer than the longest name.
      WCHAR text[64] = {};
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(text));
      rows.emplace_back(text);
    }
    ASSERT_EQ(rows, expected);
    const std::u16string chosen = DocumentStamp().name;
    // After the deletion the document has no stamp, so the selection is compared just in the case
    // that made a new one.
    if (!chosen.empty()) {
      const auto at = std::find(rows.begin(), rows.end(), chosen);
      EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), at - rows.begin());
    }
    // From the last row up, so that every row is a change.
    for (size_t r = rows.size() - 1; r >= 1; --r) {
      SCOPED_TRACE(static_cast<int>(r));
      // The rows were found equal to the expected list above, so an index into that vector is also
      // the row to choose. Row 0 stands for no stamp and is not chosen here.
      ASSERT_TRUE(plat_SelectItem(list, static_cast<int>(r)));
      // Each choice must take effect in the document at once, without closing the page.
      EXPECT_EQ(std::u16string(DocumentStamp().name), rows[r]);
    }
    Close();
  }
}

// The first row ("none") stands for no stamp: a document without one opens on it, and choosing it from a stored
// stamp empties the name and the text (a name taken from the row's label would keep the old text printing, and
// the next opening would offer a stamp of that name to the store).
TEST_F(StampPage, TheNoneRowStandsForNoStamp)
{
  Open();
  HWND list = Control(STAMP_LIST);
  // Row 0 is selected, not LB_ERR, which would mean that no row is.
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  Close();

  const StampRecord mine = MakeStamp(u"Mine", u"Hello");
  ASSERT_EQ(store_SaveStamp(Printer(), &mine, Driver()), STAMP_OK);
  SetDocumentStamp(mine);
  Open();
  list = Control(STAMP_LIST);
  // Makes sure that a real stamp is selected, so that choosing row 0 is a change.
  ASSERT_GT(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  ASSERT_TRUE(plat_SelectItem(list, 0));
  const StampRecord now = DocumentStamp();
  EXPECT_EQ(std::u16string(now.name), u"");
  EXPECT_EQ(std::u16string(now.text), u"");
  // The list must stay on the first row after the document's stamp has been emptied.
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
}

// The name made from a stamp's text is limited to 32 bytes in the ANSI code page, not to 32
// characters, and a character of two bytes is never split. The code page is therefore set first.
TEST(StampName, IsCutWalkingWholeCharactersFromTheStart)
{
  ASSERT_TRUE(plat_SetACP(932));
  struct Case {
    const char* label;
    std::u16string text;
    int result;
    std::u16string name;
  };
  // In code page 932 the character U+3042 takes two bytes. After 31 letters it would need bytes 32
  // and 33, so it is dropped. After 30 letters it fills bytes 31 and 32 and is kept. Twenty of
  // them take 40 bytes, of which the first 16 characters fit.
  const std::u16string a31(31, u'a');
  const std::u16string a30(30, u'a');
  const Case cases[] = {
      {"short", u"Draft", 1, u"Draft"},
      {"40 single bytes", std::u16string(40, u'b'), 1, std::u16string(32, u'b')},
      {"double byte across bytes 31 and 32", a31 + u"\u3042" + u"zz", 1, a31},
      {"double byte ending at byte 32", a30 + u"\u3042" + u"zz", 1, a30 + u"\u3042"},
      {"double bytes only", std::u16string(20, u'\u3042'), 1, std::u16string(16, u'\u3042')},
      {"no ANSI form", u"\xD83D\xDE00", 0, u"keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts with a known text, so that the last case shows a failing call leaves the caller's
    // buffer alone.
    WCHAR name[STAMP_NAME_CHARS + 1] = u"keep";
    EXPECT_EQ(dlg_NameFromStampText(c.text.c_str(), name), c.result);
    EXPECT_EQ(std::u16string(name), c.name);
  }
  ASSERT_TRUE(plat_SetACP(932));
}

// ---- The save-copy group -------------------------------------------------------------------------------------

TEST_F(StampPage, PrintingTheSavedFileNeedsANameAndAnExistingFile)
{
  struct Case {
    const char16_t* name;
    UINT box;
  };
  // Without this capability the page hides the save-copy group, so it is set before the page
  // opens.
  state_->capabilities.words[0] |= STAMP_CAP_SAVE_COPY;
  // The folder does not exist, so no file called "missing" can be found in it.
  ASSERT_TRUE(ui_WriteTextSetting(Settings(), STAMP_SETTING_COPY_FOLDER, u"C:\\no such folder", 127));
  for (const Case c : {Case{u"", STAMP_STRING_NAME_NEEDED}, Case{u"missing", STAMP_STRING_NO_SAVED_FILE}}) {
    SCOPED_TRACE(static_cast<int>(c.box));
    ASSERT_TRUE(ui_WriteTextSetting(Settings(), STAMP_SETTING_COPY_NAME, c.name, 8));
    uitest::SetSetting(Settings(), STAMP_SETTING_COPY_ON, 1);  // the button and the name are live only with it
    Open();
    // Done after Open, so that just the boxes raised by the button are counted.
    plat_ResetMessageBoxes();
    Command(STAMP_PRINT_SAVED);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    if (c.box == STAMP_STRING_NO_SAVED_FILE) {
      EXPECT_EQ(boxes[0], Resource(c.box));
    } else {
      EXPECT_NE(boxes[0], u"");
      EXPECT_NE(boxes[0], Resource(c.box));  // formatted with the label and the limits
    }
    // After either message the focus goes to the name field, where the user can correct the entry.
    EXPECT_EQ(GetFocus(), Control(STAMP_COPY_NAME));
    Close();
  }
}

TEST(SavedCopyPath, IsMeasuredBeforeItIsBuilt)
{
  struct Case {
    const char* label;
    std::u16string folder;
    std::u16string name;
    int capacity;
    int result;
    std::u16string path;
  };
  // The prefix of 3 characters and 124 letters make a folder of 127 characters. With a backslash,
  // an 8-letter name and ".prn" the path comes to 140.
  const std::u16string longFolder = u"C:\\" + std::u16string(124, u'f');
  // The capacity includes the terminator. "C:\a\b.prn" has 10 characters, so it fits in 11 and
  // fails in 10. A backslash already at the end of the folder is not doubled, and an empty name
  // fails however large the buffer is.
  const Case cases[] = {
      {"plain", u"C:\\jobs", u"job1", 260, 1, u"C:\\jobs\\job1.prn"},
      {"folder with backslash", u"C:\\jobs\\", u"job1", 260, 1, u"C:\\jobs\\job1.prn"},
      {"longest parts fit", longFolder, u"abcdefgh", 260, 1, longFolder + u"\\abcdefgh.prn"},
      {"exactly the capacity", u"C:\\a", u"b", 11, 1, u"C:\\a\\b.prn"},
      {"one too long", u"C:\\a", u"b", 10, 0, u"untouched"},
      {"no name", u"C:\\a", u"", 260, 0, u"untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Larger than the largest capacity passed in, 260.
    std::vector<WCHAR> path(300, 0);
    // Ten characters are the nine letters and the terminator. Where the call fails this text must
    // still be there, which shows that nothing was written before the length was known.
    std::memcpy(path.data(), u"untouched", 10 * sizeof(WCHAR));
    EXPECT_EQ(dlg_BuildSavedCopyPath(c.folder.c_str(), c.name.c_str(), u"prn", path.data(), c.capacity), c.result);
    EXPECT_EQ(std::u16string(path.data()), c.path);
  }
}

// ---- Low integrity ---------------------------------------------------------------------------------------------

TEST_F(StampPage, ALowIntegrityProcessCannotChangeTheStamp)
{
  // A stored stamp is chosen: without one the first-page-only box has nothing to place and is dimmed anyway.
  const StampRecord stamp = MakeStamp(u"Mine", u"Text");
  // Stored as well as set in the document, so opening asks nothing at either level.
  ASSERT_EQ(store_SaveStamp(Printer(), &stamp, Driver()), STAMP_OK);
  SetDocumentStamp(stamp);
  for (DWORD level : {static_cast<DWORD>(INTEGRITY_MEDIUM), static_cast<DWORD>(INTEGRITY_LOW)}) {
    SCOPED_TRACE(level);
    // Set before Open, since the page decides while it opens which controls are live.
    state_->integrityLevel = level;
    Open();
    const bool low = level == static_cast<DWORD>(INTEGRITY_LOW);
    for (LONG id : {STAMP_LIST, STAMP_NEW_BUTTON, STAMP_ON_CHECK}) {
      SCOPED_TRACE(id);
      // The same three controls must be live at medium level. This shows that it is the level that
      // turns them off and not some other rule.
      EXPECT_EQ(Enabled(Control(id)), !low);
    }
    // The edit and delete buttons follow their settings' rules, and are off at low integrity in any case.
    if (low) {
      EXPECT_FALSE(Enabled(Control(STAMP_EDIT_BUTTON)));
      EXPECT_FALSE(Enabled(Control(STAMP_DELETE_BUTTON)));
    }
    Close();
  }
}

TEST_F(StampPage, TheSaveCopyGroupNeedsItsModelCapability)
{
  const LONG group[] = {1364, STAMP_COPY_CHECK, STAMP_COPY_FOLDER, STAMP_COPY_NAME, STAMP_SECOND_CHECK,
                        STAMP_SECOND_NAME, STAMP_CHOOSE_FILE, STAMP_PRINT_SAVED};
  // The pass without the capability has to come first, because the bit is set in the second pass
  // and not cleared again.
  for (bool capable : {false, true}) {
    SCOPED_TRACE(capable);
    if (capable) state_->capabilities.words[0] |= STAMP_CAP_SAVE_COPY;
    Open();
    for (LONG id : group) {
      SCOPED_TRACE(id);
      // A control that does not exist also counts as not visible, so it is the second pass that
      // proves the whole group is there.
      EXPECT_EQ(IsWindowVisible(Control(id)) != FALSE, capable);
    }
    // The stamp list is visible in both passes. This shows that the page itself is on screen,
    // without which the hidden group would prove nothing.
    EXPECT_TRUE(IsWindowVisible(Control(STAMP_LIST)));
    Close();
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

