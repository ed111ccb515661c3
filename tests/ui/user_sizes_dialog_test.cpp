// The user paper sizes dialog on a page of the sample printer laid out with its own items: lengths typed and shown
// in both units, the working list from the model, the printer's forms and the stores, the checks of a typed size,
// the portrait rule, and OK's saves of forms and settings, a failing form stopping them.
#include "ui/pages/user_sizes_dialog.h"

#include <cstring>
#include <string>
#include <vector>

#include "settings/printer_data_store.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "tests/ui/handler_page.h"
#include "ui/core/sheet_state.h"
#include "ui/pages/page_items.h"
#include "win/text.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// Fixture with a dialog of the sample printer and helpers that look at the printer's forms
// directly, so the tests can tell what the dialog saved from what it holds in memory.
class UserSizes : public uitest::HandlerPage {
 protected:
  void SetUp() override
  {
    HandlerPage::SetUp();
    // A fatal failure in the base set-up returns from that function alone; going on would use a
    // state that was not prepared.
    if (HasFatalFailure()) return;
    const std::u16string name = u"Mirel Sample";
    // GPTR fills the block with zeros, and the extra character in its size serves as the
    // terminator that the copy leaves out.
    state_->printerName = static_cast<WCHAR*>(GlobalAlloc(GPTR, (name.size() + 1) * sizeof(WCHAR)));
    std::memcpy(state_->printerName, name.c_str(), name.size() * sizeof(WCHAR));
    OpenTable(kPage24Items, {.width = 120, .labels = false});
    RemoveForms();
  }
  void TearDown() override
  {
    // One test gives up administrator access. It has to be back before the forms are removed,
    // because that opens the printer with full access.
    plat_SetAdministrator(TRUE);
    // The list hangs on the dialog and is freed while the window still exists. The dialog is null
    // when set-up stopped early.
    if (dialog_ != nullptr) (void)dlg_FreeUserSizeList(dialog_);
    RemoveForms();
    HandlerPage::TearDown();
  }
  static std::u16string FormName(int slot)
  {
    WCHAR name[USER_PAPER_NAME_CHARS] = {};
    EXPECT_EQ(ddm_FormatUserPaperName(slot, name), 1);
    return name;
  }
  void RemoveForms()
  {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(u"Mirel Sample", &printer, &all)) return;
    // Runs over the full range of slots without knowing which have a form; a failed delete just
    // means there was none.
    for (int i = 0; i < USER_SIZE_SLOTS; ++i) (void)DeleteFormW(printer, FormName(i).c_str());
    ClosePrinter(printer);
  }
  // The form's size in 0.1 mm; {0, 0} when the printer has no such form.
  static std::pair<LONG, LONG> FormSize(int slot)
  {
    HANDLE printer = nullptr;
    EXPECT_TRUE(OpenPrinterW(u"Mirel Sample", &printer, nullptr));
    // Must hold the form record and the name it points to, which the spooler places in the same
    // buffer.
    BYTE buffer[256] = {};
    DWORD needed = 0;
    std::pair<LONG, LONG> size{0, 0};
    if (GetFormW(printer, FormName(slot).c_str(), 1, buffer, sizeof buffer, &needed)) {
      FORM_INFO_1W form{};
      std::memcpy(&form, buffer, sizeof form);
      // The spooler counts in thousandths of a millimetre, so 210000 becomes 2100 tenths. AddForm
      // multiplies by 100 for the same reason.
      size = {form.Size.cx / 100, form.Size.cy / 100};
    }
    ClosePrinter(printer);
    return size;
  }
  void AddForm(int slot, LONG width, LONG height)
  {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // A failure here leaves AddForm but not the calling test, which would then go on without the
    // form.
    ASSERT_TRUE(OpenPrinterW(u"Mirel Sample", &printer, &all));
    std::u16string name = FormName(slot);
    FORM_INFO_1W form{};
    form.Flags = FORM_PRINTER;
    form.pName = name.data();
    form.Size = {width * 100, height * 100};
    form.ImageableArea = {0, 0, width * 100, height * 100};
    EXPECT_TRUE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form)));
    ClosePrinter(printer);
  }
  // The dialog keeps the list, so tests do not free it. After a second call they continue with the
  // pointer it returned.
  UserSizeList* Build()
  {
    return dlg_BuildUserSizeList(dialog_, session_->current.settings, session_->current.printerData);
  }
  // The stored record of the printer read back.
  LONG StoredInPrinter(WORD id)
  {
    std::vector<BYTE> record(5440);
    HANDLE printer = nullptr;
    EXPECT_TRUE(OpenPrinterW(u"Mirel Sample", &printer, nullptr));
    EXPECT_EQ(store_LoadPrinterData(printer, record.data(), state_->driver), 1);
    ClosePrinter(printer);
    // The settings argument is null, so the value can come from nowhere but the record just
    // loaded: this proves that a save reached the printer and not merely the session.
    return uitest::SettingOf(nullptr, id, record.data());
  }
  std::u16string BoxText(DWORD index)
  {
    WCHAR text[512] = {};
    EXPECT_TRUE(plat_GetMessageBox(index, nullptr, 0, text, 512, nullptr, nullptr, nullptr));
    return text;
  }
};

TEST_F(UserSizes, LengthsParseAndFormatByUnit)
{
  struct Case {
    const char16_t* text;
    int unit;
    LONG value;
  };
  // Unit 0 counts tenths of a millimetre and takes one decimal, unit 1 counts hundredths of an
  // inch and takes two. Empty text is 0, not an error. 4294967296 is 2 to the 32nd power: if it
  // wrapped to 0, "4294967296.5" would pass as 50 instead of -1.
  const Case cases[] = {
      {u"210.5", 0, 2105},   {u"210", 0, 2100},       {u"210.55", 0, -1}, {u"8.5", 1, 850},
      {u"8.50", 1, 850},     {u"8.505", 1, -1},       {u".5", 0, 5},      {u"", 0, 0},
      {u"12a", 0, -1},       {u"1.2.3", 0, -1},       {u"-1", 0, -1},     {u"99999", 0, 999990},
      {u"999999999999", 0, -1}, {u"4294967296.5", 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    EXPECT_EQ(dlg_ParseUserSize(c.text, c.unit), c.value);
  }
  struct Shown {
    LONG value;
    int unit;
    const char16_t* text;
  };
  const Shown shown[] = {{2105, 0, u"210.5"}, {850, 1, u"8.50"}, {5, 1, u"0.05"}, {2970, 0, u"297.0"}};
  for (const Shown& s : shown) {
    WCHAR text[24] = {};
    ASSERT_EQ(dlg_FormatUserSize(s.value, s.unit, text, 24), 1);
    EXPECT_EQ(std::u16string(text), s.text);
    // A shown length must parse back to the same value, or opening the dialog and pressing OK
    // could change a size.
    EXPECT_EQ(dlg_ParseUserSize(text, s.unit), s.value);
  }
  WCHAR small[4] = {};
  // "210.5" needs six places with its terminator; a buffer too small is refused instead of
  // receiving a shortened number.
  EXPECT_EQ(dlg_FormatUserSize(2105, 0, small, 4), 0);
}

TEST_F(UserSizes, WorkingListTakesModelPapersFormsAndAccess)
{
  // The form has to exist before the list is built, since its size is read at that moment.
  AddForm(2, 1000, 2000);
  UserSizeList* list = Build();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(dlg_GetUserSizeList(dialog_), list);
  EXPECT_EQ(list->slots[0].paperCode, 262);
  // The paper codes do not run on without a gap: slot 19 has 301, not 262 + 19 = 281, so a code
  // must be read from its slot.
  EXPECT_EQ(list->slots[19].paperCode, 301);
  EXPECT_EQ(std::u16string(list->slots[0].defaultName), FormName(0));
  EXPECT_LT(list->minWidth, list->maxWidth);
  EXPECT_EQ(list->slots[2].width, 1000);
  EXPECT_EQ(list->slots[2].height, 2000);
  EXPECT_EQ(list->slots[3].width, USER_SIZE_DEFAULT_WIDTH);  // no form: A4
  EXPECT_EQ(list->slots[3].height, USER_SIZE_DEFAULT_HEIGHT);
  EXPECT_EQ(list->mayChangeSizes, 1u);
  // Without full access to the printer only the names change: Defaults keeps the sizes.
  plat_SetAdministrator(FALSE);
  // The right to change sizes is looked up while the list is built, hence a new list after the
  // change of access.
  list = Build();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->mayChangeSizes, 0u);
  list->slots[4].width = 1500;
  std::memcpy(list->slots[4].userName, u"Mine", 5 * sizeof(WCHAR));
  Command(USER_SIZES_DEFAULT);
  EXPECT_EQ(list->slots[4].width, 1500);
  // Defaults still resets the name, though the width typed above stays.
  EXPECT_EQ(std::u16string(list->slots[4].userName), FormName(4));
}

TEST_F(UserSizes, TypedSizeIsCheckedAgainstTheLimitsOfTheSlot)
{
  UserSizeList* list = Build();
  ASSERT_NE(list, nullptr);
  const LONG inside = static_cast<LONG>((list->minWidth + list->maxWidth) / 2);
  struct Case {
    const char* name;
    // Decides the kind of refusal. From a width within the limits, one that is too large is simply
    // invalid; from a width already outside, the answer tells whether the typed one lies above or
    // below.
    LONG stored;     // the slot's width before
    LONG typed;      // 0.1 mm, -1: "210.55"
    int answer;
    // A refused entry leaves the slot as it was, even when the stored width is itself outside the
    // limits.
    LONG after;
  };
  const LONG low = static_cast<LONG>(list->minWidth);
  const LONG high = static_cast<LONG>(list->maxWidth);
  const Case cases[] = {
      {"inside, valid", inside, inside + 10, USER_SIZE_VALID, inside + 10},
      {"two decimals", inside, -1, USER_SIZE_INVALID, inside},
      {"inside, typed above", inside, high + 10, USER_SIZE_INVALID, inside},
      {"outside, typed above", high + 50, high + 10, USER_SIZE_ABOVE, high + 50},
      {"outside, typed below", high + 50, low - 1, USER_SIZE_BELOW, high + 50},
      {"outside, typed inside", high + 50, inside, USER_SIZE_VALID, inside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list->slots[0].width = static_cast<WORD>(c.stored);
    // This text stands for the row with -1: it has one decimal too many for unit 0. The other rows
    // overwrite it.
    WCHAR text[24] = u"210.55";
    if (c.typed >= 0) {
      ASSERT_EQ(dlg_FormatUserSize(c.typed, 0, text, 24), 1);
    }
    SetDlgItemTextW(dialog_, USER_SIZES_WIDTH, text);
    LONG typed = 0;
    EXPECT_EQ(dlg_ValidateUserSizeField(&context_, list, USER_SIZES_WIDTH, &typed), c.answer);
    EXPECT_EQ(list->slots[0].width, c.after);
  }
}

TEST_F(UserSizes, WidthAboveHeightIsSwappedWithAMessage)
{
  UserSizeList* list = Build();
  ASSERT_NE(list, nullptr);
  list->slots[1].width = 2000;
  list->slots[1].height = 2000;
  // Equal sides count as portrait. The single message counted further down shows that this call
  // stayed silent.
  EXPECT_EQ(dlg_CheckPortrait(dialog_, list, 1), 1);
  list->slots[1].width = 3000;
  EXPECT_EQ(dlg_CheckPortrait(dialog_, list, 1), 0);
  // 3000 by 2000 is corrected in the list itself to 2000 by 3000, and the answer 0 reports the
  // swap.
  EXPECT_EQ(list->slots[1].width, 2000);
  EXPECT_EQ(list->slots[1].height, 3000);
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  WCHAR swapped[512] = {};
  ASSERT_GT(LoadStringW(sys_GetResourceModule(), USER_SIZES_IDS_SWAPPED, swapped, 512), 0);
  EXPECT_EQ(BoxText(0), swapped);
}

TEST_F(UserSizes, SavesFormsAndSettingsAndStopsAtAFailingForm)
{
  UserSizeList* list = Build();
  ASSERT_NE(list, nullptr);
  void* settings = session_->current.settings;
  void* printerData = session_->current.printerData;
  const LONG before = Stored(USER_SIZE_SETTING_WIDTH);
  // Every slot gets its own width and height, so a value saved to the wrong slot or a mixed-up
  // side shows.
  for (int i = 0; i < USER_SIZE_SLOTS; ++i) {
    list->slots[i].width = static_cast<WORD>(1000 + i);
    list->slots[i].height = static_cast<WORD>(2000 + i);
  }
  // A size the spooler refuses in the middle: the forms after it and the settings stay as they were.
  list->slots[5].width = 0;
  EXPECT_EQ(dlg_SaveUserSizeForms(dialog_, list, settings, printerData), -1);
  // Forms written before the failure stay; the save does not roll them back.
  EXPECT_EQ(FormSize(4), (std::pair<LONG, LONG>{1004, 2004}));
  EXPECT_EQ(FormSize(5), (std::pair<LONG, LONG>{0, 0}));
  EXPECT_EQ(FormSize(6), (std::pair<LONG, LONG>{0, 0}));
  EXPECT_EQ(Stored(USER_SIZE_SETTING_WIDTH), before);

  list->slots[5].width = 1005;
  std::memcpy(list->slots[7].userName, u"Postcard", 9 * sizeof(WCHAR));
  // Slots 0 to 4 already have their forms from the first attempt, so this save must also cope with
  // forms that exist.
  EXPECT_EQ(dlg_SaveUserSizeForms(dialog_, list, settings, printerData), 1);
  EXPECT_EQ(dlg_SaveUserSizeNames(dialog_, list, settings, printerData), 1);
  // The first slot, the one that failed before, and the last.
  for (int i : {0, 5, 19}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(FormSize(i), (std::pair<LONG, LONG>{1000 + i, 2000 + i}));
    EXPECT_EQ(Stored(static_cast<WORD>(USER_SIZE_SETTING_WIDTH + i)), 1000 + i);
    EXPECT_EQ(StoredInPrinter(static_cast<WORD>(USER_SIZE_SETTING_HEIGHT + i)), 2000 + i);
  }
  // A second list reads back what was saved.
  list = Build();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->slots[5].width, 1005);
  EXPECT_EQ(std::u16string(list->slots[7].userName), u"Postcard");
}

// A user name takes 14 ANSI bytes: seven double-byte characters under code page 932 are kept whole, an eighth is
// cut off at a character boundary, and the slot keeps only what fits.
TEST_F(UserSizes, UserNameTakesFourteenBytesUnderCodePage932)
{
  UserSizeList* list = Build();
  ASSERT_NE(list, nullptr);
  // The name box edits the selected slot, so the checks on slot 0 depend on this.
  list->selected = 0;
  plat_SetACP(932);
  struct Case {
    const char* name;
    std::u16string typed;
    std::u16string kept;
  };
  const std::u16string seven(7, u'\u65e5');
  // Counted in bytes: seven double-byte characters are 14 and fit, an eighth makes 16. Thirteen
  // letters and one double-byte character make 15, so that character goes whole and one byte stays
  // unused.
  const Case cases[] = {
      {"fourteen single bytes", u"abcdefghijklmn", u"abcdefghijklmn"},
      {"seven double-byte characters", seven, seven},
      {"an eighth double-byte character", seven + u'\u672c', seven},
      {"thirteen bytes and a double-byte character", u"abcdefghijklm\u672c", u"abcdefghijklm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDlgItemTextW(dialog_, USER_SIZES_NAME, c.typed.c_str());
    Command(USER_SIZES_NAME, EN_CHANGE);
    EXPECT_EQ(std::u16string(list->slots[0].userName), c.kept);
  }
  plat_SetACP(932);
}

// OK with a form the spooler refuses says so and keeps the dialog open with its list; the settings stay.
TEST_F(UserSizes, OkWithAFailingFormWarnsAndStaysOpen)
{
  UserSizeList* list = Build();
  ASSERT_NE(list, nullptr);
  const LONG before = Stored(static_cast<WORD>(USER_SIZE_SETTING_WIDTH + 3));
  // Slot 3 is valid and comes before the failing slot 5. Its setting would show the new width if
  // settings were saved despite the failure.
  list->slots[3].width = 1003;
  list->slots[3].height = 2003;
  list->slots[5].width = 0;
  SetFocus(GetDlgItem(dialog_, USER_SIZES_OK));
  Command(USER_SIZES_OK);
  EXPECT_EQ(dlg_GetUserSizeList(dialog_), list) << "the dialog stays open";
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  WCHAR notSaved[512] = {};
  ASSERT_GT(LoadStringW(sys_GetResourceModule(), USER_SIZES_IDS_NOT_SAVED, notSaved, 512), 0);
  EXPECT_EQ(BoxText(0), notSaved);
  EXPECT_EQ(Stored(static_cast<WORD>(USER_SIZE_SETTING_WIDTH + 3)), before);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
