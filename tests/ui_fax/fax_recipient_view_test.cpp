// The recipient list view on a page of the sample printer's sheet: fills by the device's options, rows deleted
// and edited in step with the recipient list, the stored column widths, the option summaries, the text font
// and the line limit of the multi-line edits under code page 932.
#include <cstring>
#include <string>
#include <vector>

#include "settings/process_services.h"
#include "tests/ui/resource_text.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/fax/fax_dial_rules.h"
#include "ui/fax/fax_recipient_view.h"
#include "ui/fax/fax_registry_lists.h"
#include "ui/fax/fax_send_block.h"
#include "win/commctrl.h"
#include "win/gdi_print.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// The fax calls under test look the multi-line edit up by page and this id, so SetUp creates the
// edit under the same number.
constexpr int kEditId = 4021;
// SetUp and TearDown delete this whole tree below the current user's key. The trailing backslash
// lets a test append the subkey name from the resources directly.
constexpr WCHAR kUserRoot[] = u"Software\\Mirel\\Printers\\C4520\\";

// Builds a zeroed record and copies the texts without their terminators; the zeroes behind them
// end the strings. Each text must therefore be shorter than its field, since nothing here checks
// the length.
FaxRecipient Entry(WORD kind, const std::u16string& destination, const std::u16string& name)
{
  FaxRecipient r{};
  r.kind = kind;
  std::memcpy(r.number, destination.c_str(), destination.size() * sizeof(WCHAR));
  std::memcpy(r.name, name.c_str(), name.size() * sizeof(WCHAR));
  return r;
}

// No fill values are passed, so a placeholder such as %d stays in the result and the caller has to
// replace it.
std::u16string Text(UINT id) { return uitest::FillResourceString(id, {}); }

// Puts the controls of a recipient page on the sample sheet and ties them to the session's
// recipient list. The tests change that list through the fax calls, then read both the records and
// the list view's cells to see that row i still stands for record i.
class RecipientView : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    SheetOnSample::SetUp();
    ASSERT_EQ(sheet_LoadListColumnWidths(state_, sys_GetResourceModule()), 1);
    list_ = Child(WC_LISTVIEWW, FAX_IDC_RECIPIENT_LIST, WS_CHILD | WS_VISIBLE | LVS_REPORT, 300);
    Child(u"BUTTON", FAX_IDC_EDIT_BUTTON, WS_CHILD | WS_VISIBLE, 40);
    Child(u"BUTTON", FAX_IDC_DELETE_BUTTON, WS_CHILD | WS_VISIBLE, 40);
    Child(u"STATIC", FAX_IDC_SUMMARY, WS_CHILD | WS_VISIBLE, 200);
    edit_ = Child(u"EDIT", kEditId, WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL, 300);
    // Borrowed from the session, so what a test adds here is what the page's own code sees.
    recipients_ = session_->current.fax->recipients;
    // Every test starts with both sending options on, codes up to 999 and send option 2 turned
    // off; a test that needs something else sets it after this.
    Set(FAX_SET_FAX_KIT, 1);
    Set(FAX_SET_SIP_FAX, 1);
    Set(FAX_SET_HIGHEST_CODE, 999);
    Set(FAX_SET_CARD_TYPE, 0);
    Set(FAX_SET_SEND_OPTION_TWO, 0);
    (void)RegDeleteTreeW(HKEY_CURRENT_USER, kUserRoot);
  }
  // Clears what a test may have left beyond its own page: the registry tree, the recorded message
  // boxes and the code page. The base fixture comes last, after the steps added here.
  void TearDown() override
  {
    (void)RegDeleteTreeW(HKEY_CURRENT_USER, kUserRoot);
    plat_ResetMessageBoxes();
    (void)plat_SetACP(932);
    SheetOnSample::TearDown();
  }
  // For a child window the menu argument carries the control id, which is how GetDlgItem finds it
  // later. All the controls lie at the same place, because the tests look at their contents and
  // not at the layout.
  HWND Child(LPCWSTR cls, int id, DWORD style, int width)
  {
    HWND w = CreateWindowExW(0, cls, u"", style, 0, 0, width, 60, page_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    // A fatal assertion returns without a value and so cannot stand in a function that returns a
    // handle; a failure is recorded here and the caller goes on.
    EXPECT_NE(w, nullptr);
    return w;
  }
  // The options of the sample printer as its defaults give them (SetUp turns some of them).
  void SourceSnapshotDefaults()
  {
    // The snapshot is a local object, so its bytes are copied into the session before it goes.
    // Settings and printer data are copied together, as every setting write here takes both
    // blocks.
    uitest::SourceSnapshot defaults(state_->driver);
    ASSERT_TRUE(defaults.Ok());
    std::memcpy(session_->current.settings, defaults.Get()->settings, SESSION_SETTINGS_BYTES);
    std::memcpy(session_->current.printerData, defaults.Get()->printerData, SESSION_PRINTER_DATA_BYTES);
  }
  // A failed write ends only this helper and not the calling test; the id in the message tells
  // which setting it was.
  void Set(WORD id, LONG value)
  {
    ASSERT_TRUE(ui_WriteSettingOwnType(session_->current.settings, session_->current.printerData, id, value)) << id;
  }
  void Add(const FaxRecipient& r)
  {
    // The list keeps the pointer it is given, so it gets a heap copy and callers may pass
    // temporaries. Despite the name of the call below, the fill test expects the records in the
    // order they were added.
    auto* copy = static_cast<FaxRecipient*>(GlobalAlloc(GPTR, sizeof r));
    *copy = r;
    ASSERT_TRUE(lst_AddHead(recipients_, 0, 0xFFFF, copy));
  }
  // For this message the row travels in the message parameter and only the column in the item. The
  // zeroed buffer makes a cell that cannot be read come back as an empty string.
  std::u16string Cell(int row, int column) const
  {
    WCHAR text[300] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 300;
    SendMessageW(list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  // The fill test compares this index with the record's kind, so the order of the images has to
  // follow the kind values.
  int Image(int row) const
  {
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return item.iImage;
  }
  int Rows() const { return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }
  std::vector<std::u16string> Names() const
  {
    std::vector<std::u16string> names;
    for (LONG i = 0; i < lst_GetCount(recipients_); ++i)
      names.emplace_back(static_cast<const FaxRecipient*>(lst_GetAt(recipients_, i))->name);
    return names;
  }
  // Reads the name column of the rows on screen. Comparing the result with Names() shows that the
  // view and the records have the same entries in the same order.
  std::vector<std::u16string> RowNames() const
  {
    std::vector<std::u16string> names;
    for (int i = 0; i < Rows(); ++i) names.push_back(Cell(i, 2));
    return names;
  }
  // Makes exactly the given rows selected; an empty list leaves no selection at all.
  void Select(std::initializer_list<int> rows)
  {
    LVITEMW clear{};
    clear.stateMask = LVIS_SELECTED;
    // Row -1 addresses all items at once, so a selection left by an earlier step does not add to
    // the new one.
    SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    for (int row : rows) {
      LVITEMW item{};
      item.stateMask = LVIS_SELECTED;
      item.state = LVIS_SELECTED;
      SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }
  }
  // Returns at most 599 characters; a longer text would be cut without notice.
  std::u16string ControlText(int id) const
  {
    WCHAR text[600] = {};
    GetDlgItemTextW(page_, id, text, 600);
    return text;
  }
  std::vector<int> Widths() const
  {
    std::vector<int> widths;
    for (int i = 0; i < FAX_COLUMN_COUNT; ++i)
      widths.push_back(static_cast<int>(SendMessageW(list_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0)));
    return widths;
  }

  // The font test destroys this window itself and sets the handle to null.
  HWND list_ = nullptr;
  HWND edit_ = nullptr;
  KeyedList* recipients_ = nullptr;
};

// Each case puts the same three recipients in the list, switches the two options and fills. An
// entry the device cannot send must vanish from the rows and the records alike, and one message
// names all that went.
TEST_F(RecipientView, FillShowsWhatTheDeviceCanSend)
{
  struct Case {
    const char* name;
    LONG faxKit;
    LONG sip;
    std::vector<std::u16string> rows;     // destination column, top to bottom
    std::vector<std::u16string> dropped;  // destinations named in the message
  };
  // A kept code is padded to three digits while the highest code is 999, so 12 shows as 012 plus
  // the mark. In the case where it is dropped, the message still names it as typed, 12.
  const std::u16string code = u"012" + Text(FAX_IDS_CODE_MARK);
  const Case cases[] = {
      {"fax kit without SIP", 1, 0, {u"0312345678", code}, {u"sip:c@example"}},
      {"both options", 1, 1, {u"0312345678", code, u"sip:c@example"}, {}},
      {"SIP without fax kit", 0, 1, {code, u"sip:c@example"}, {u"0312345678"}},
      {"neither", 0, 0, {}, {u"0312345678", u"12", u"sip:c@example"}},
  };
  ASSERT_EQ(fax_InitRecipientColumns(page_, FAX_IDC_RECIPIENT_LIST), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The message count below must belong to this case alone.
    plat_ResetMessageBoxes();
    ASSERT_EQ(fax_DeleteAllRecipients(page_, FAX_IDC_RECIPIENT_LIST, recipients_), 1);
    FaxRecipient a = Entry(FAX_KIND_NUMBER, u"0312345678", u"A");
    // 5 + 2 + 5 characters make 12, without a terminator; the zeroed record supplies it.
    std::memcpy(a.company, u"Mirel\r\nTokyo", 12 * sizeof(WCHAR));
    a.sendOption = 2;
    Add(a);
    Add(Entry(FAX_KIND_CODE, u"12", u"B"));
    Add(Entry(FAX_KIND_ADDRESS, u"sip:c@example", u"C"));
    Set(FAX_SET_FAX_KIT, c.faxKit);
    Set(FAX_SET_SIP_FAX, c.sip);
    ASSERT_EQ(fax_FillRecipientList(page_, FAX_IDC_RECIPIENT_LIST, recipients_), 1);
    ASSERT_EQ(Rows(), static_cast<int>(c.rows.size()));
    ASSERT_EQ(lst_GetCount(recipients_), static_cast<LONG>(c.rows.size()));
    for (int i = 0; i < Rows(); ++i) {
      EXPECT_EQ(Cell(i, 1), c.rows[static_cast<size_t>(i)]);
      const auto* record = static_cast<const FaxRecipient*>(lst_GetAt(recipients_, i));
      EXPECT_EQ(Cell(i, 2), std::u16string(record->name)) << "row i shows record i";
      EXPECT_EQ(Image(i), record->kind);
    }
    // The number recipient is record 0 only with the fax kit. Its line break must show as one
    // space in the cell, while its send option 2 is put back to 0 in the record itself.
    if (c.faxKit == 1) {
      EXPECT_EQ(Cell(0, 3), u"Mirel Tokyo");
      EXPECT_EQ(static_cast<const FaxRecipient*>(lst_GetAt(recipients_, 0))->sendOption, 0)
          << "send option 2 needs setting 4112";
    }
    if (c.dropped.empty()) {
      EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
      continue;
    }
    ASSERT_EQ(plat_GetMessageBoxCount(), 1u) << "told once";
    WCHAR text[1024] = {};
    ASSERT_TRUE(plat_GetMessageBox(0, nullptr, 0, text, 1024, nullptr, nullptr, nullptr));
    std::u16string expected = Text(FAX_IDS_DROPPED_RECIPIENTS);
    for (const std::u16string& d : c.dropped) {
      // The message gives each dropped entry a line of its own with destination and name, so the
      // name is found again from the destination, as in 0312345678 followed by A.
      const char16_t* tag = d == u"0312345678" ? u"A" : d == u"12" ? u"B" : u"C";
      expected += u"\n" + d + u" " + tag;
    }
    EXPECT_EQ(std::u16string(text), expected);
  }
  // The image list holds one 16 x 16 image per kind.
  auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(list_, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(images), 3);
  int cx = 0;
  int cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);
}

// A code the device no longer takes (its highest code went down) leaves the list as well.
TEST_F(RecipientView, FillDropsCodesOutOfRangeAndPadsCodesPerMode)
{
  ASSERT_EQ(fax_InitRecipientColumns(page_, FAX_IDC_RECIPIENT_LIST), 1);
  // With the highest code at 200, 0050 counts as 50 and stays, while 250 goes. The kept code is
  // also rewritten in the record, from four digits to the three used in this mode, not only in the
  // cell.
  Add(Entry(FAX_KIND_CODE, u"0050", u"kept"));
  Add(Entry(FAX_KIND_CODE, u"250", u"gone"));
  Set(FAX_SET_HIGHEST_CODE, 200);
  ASSERT_EQ(fax_FillRecipientList(page_, FAX_IDC_RECIPIENT_LIST, recipients_), 1);
  EXPECT_EQ(Names(), std::vector<std::u16string>{u"kept"});
  EXPECT_EQ(std::u16string(static_cast<const FaxRecipient*>(lst_GetAt(recipients_, 0))->number), u"050");
  EXPECT_EQ(plat_GetMessageBoxCount(), 1u);

  // With both settings on, codes take four digits: the refill starts from the stored 050 and shows
  // 0050.
  Set(FAX_SET_CARD_TYPE, 1);
  Set(FAX_SET_PHONE_BOOK_EXPANSION, 1);
  ASSERT_EQ(fax_FillRecipientList(page_, FAX_IDC_RECIPIENT_LIST, recipients_), 1);
  EXPECT_EQ(Cell(0, 1), u"0050" + Text(FAX_IDS_CODE_MARK));
}

TEST_F(RecipientView, DeleteAndEditSelectedRowsKeepTheListInStep)
{
  ASSERT_EQ(fax_InitRecipientColumns(page_, FAX_IDC_RECIPIENT_LIST), 1);
  for (const char16_t* name : {u"R0", u"R1", u"R2", u"R3", u"R4"}) {
    // This record lives for one pass of the loop, so the list must keep a copy; the names read
    // back later would be wrong if it held the pointer.
    const FaxRecipient r = Entry(FAX_KIND_NUMBER, u"03" + std::u16string(name), name);
    ASSERT_EQ(fax_AddRecipient(page_, FAX_IDC_RECIPIENT_LIST, recipients_, &r), 1);
  }
  ASSERT_EQ(RowNames(), Names());
  // Rows 1 and 3 are not neighbours: once row 1 is gone, R3 moves up to row 2. Deletion has to
  // allow for that shift, or it would take the wrong record.
  Select({1, 3});
  EXPECT_EQ(fax_UpdateListButtons(page_), 1);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page_, FAX_IDC_DELETE_BUTTON)));
  // Deleting works on several rows, but editing needs exactly one, so two selected rows enable
  // only the delete button.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, FAX_IDC_EDIT_BUTTON)));
  EXPECT_EQ(fax_DeleteSelectedRecipients(page_, FAX_IDC_RECIPIENT_LIST, recipients_), 2);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"R0", u"R2", u"R4"}));
  EXPECT_EQ(RowNames(), Names());

  ItemContext context{};
  ASSERT_EQ(sheet_InitItemContext(&context, page_, nullptr, 0, 0, PAGE_KIND_SHEET), 1);
  PageItemRecord item{};
  item.controlId = FAX_IDC_RECIPIENT_LIST;
  // With no row or with two rows selected, the edit call returns 0 and must leave the list alone,
  // as the names checked after the third call confirm.
  Select({});
  EXPECT_EQ(fax_EditSelectedRecipient(&context, &item, recipients_), 0);
  Select({0, 2});
  EXPECT_EQ(fax_EditSelectedRecipient(&context, &item, recipients_), 0);
  // Editing moves the entry: R2 leaves the list and the view, and its fields become the current
  // recipient in the session settings, where they are read back below.
  Select({1});
  EXPECT_EQ(fax_EditSelectedRecipient(&context, &item, recipients_), 1);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"R0", u"R4"}));
  EXPECT_EQ(RowNames(), Names());
  FaxRecipient entered{};
  ASSERT_EQ(fax_ReadCurrentRecipient(session_->current.settings, &entered), 1);
  EXPECT_EQ(std::u16string(entered.name), u"R2");
  EXPECT_EQ(std::u16string(entered.number), u"03R2");
  ASSERT_NE(context.changedIds, nullptr);
  // The changed ids end with a 0, so six words are read: five ids and the terminator.
  EXPECT_EQ(std::vector<WORD>(context.changedIds, context.changedIds + 6),
            (std::vector<WORD>{1794, 1795, 1797, 1798, 1796, 0}));
  EXPECT_EQ(context.changeStatus, 1);
  // The selected row went with the entry, so nothing is left to delete.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, FAX_IDC_DELETE_BUTTON)));
  // The edit call allocated the id array, and the holder of the context frees it.
  GlobalFree(context.changedIds);
}

TEST_F(RecipientView, ColumnWidthsPerUser)
{
  // The path is allocated for the caller and released at the end of this test; it is used for
  // every case in between.
  WCHAR* path = fax_GetColumnWidthKeyPath(page_);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::u16string(path), std::u16string(kUserRoot) + Text(5209));
  struct Case {
    const char* name;
    std::vector<std::u16string> stored;
    std::vector<int> expected;
  };
  const std::vector<int> defaults = {25, 100, 100, 75};
  // The stored widths count only as a complete set. Three values out of four, or one bad text
  // among four, give the defaults for all columns, not a mixture.
  const Case cases[] = {
      {"nothing stored", {}, defaults},
      {"three stored widths", {u"30", u"40", u"50"}, defaults},
      {"four stored widths", {u"30", u"40", u"50", u"60"}, {30, 40, 50, 60}},
      {"a width that is no number", {u"30", u"4x", u"50", u"60"}, defaults},
      {"a negative width", {u"30", u"-4", u"50", u"60"}, defaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)RegDeleteTreeW(HKEY_CURRENT_USER, kUserRoot);
    std::vector<const WCHAR*> texts;
    for (const auto& s : c.stored) texts.push_back(s.c_str());
    // With no texts nothing is written, so the first case runs without any stored values after the
    // tree was deleted.
    if (!texts.empty()) {
      ASSERT_EQ(fax_WriteStringList(path, kFaxColumnWidthBase, texts.data(), static_cast<int>(texts.size())), 1);
    }
    // Deleting column 0 moves the others down, so the loop runs until no column is left. The
    // widths read afterwards then come from this case's columns and not from the previous ones.
    while (SendMessageW(list_, LVM_DELETECOLUMN, 0, 0)) {
    }
    ASSERT_EQ(fax_InitRecipientColumns(page_, FAX_IDC_RECIPIENT_LIST), 1);
    EXPECT_EQ(Widths(), c.expected);
  }
  // The widths the user left are kept, and a reset brings the defaults back.
  SendMessageW(list_, LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(123, 0));
  // The last case left the defaults, so the saved set is 25, 100, 123, 75, each kept as decimal
  // text. The read below returns the number of texts found, and 4 shows that the whole set was
  // written.
  ASSERT_EQ(fax_SaveColumnWidths(page_), 1);
  WCHAR stored[4][21] = {};
  WCHAR* buffers[4] = {stored[0], stored[1], stored[2], stored[3]};
  ASSERT_EQ(fax_ReadStringList(path, kFaxColumnWidthBase, buffers, FAX_COLUMN_WIDTH_BYTES, 4), 4);
  EXPECT_EQ(std::u16string(stored[2]), u"123");
  // The reset changes the columns on screen at once, without another init call, and the headings
  // must survive it.
  ASSERT_EQ(fax_ResetColumnWidths(page_), 1);
  EXPECT_EQ(Widths(), defaults);
  LVCOLUMNW column{};
  WCHAR title[64] = {};
  column.mask = LVCF_TEXT;
  column.pszText = title;
  column.cchTextMax = 64;
  ASSERT_TRUE(SendMessageW(list_, LVM_GETCOLUMNW, 3, reinterpret_cast<LPARAM>(&column)));
  EXPECT_EQ(std::u16string(title), Text(FAX_IDS_COLUMN_COMPANY));
  GlobalFree(path);
}

TEST_F(RecipientView, SummariesOfARecipient)
{
  FaxRecipient r = Entry(FAX_KIND_NUMBER, u"0312", u"S");
  r.boxMode = FAX_BOX_MODE_BOX;
  r.boxNumber = 12;
  r.prefixChoice = FAX_PREFIX_A;
  WCHAR text[FAX_SUMMARY_CHARS] = {};
  // The summary joins its parts with the given separator: the send option, the box with its number
  // filled in, and the prefix.
  ASSERT_EQ(fax_FormatRecipientSummary(sys_GetResourceModule(), &r, u"\r\n", FAX_DIAL_MODE_PLAIN, text,
                                       FAX_SUMMARY_CHARS),
            1);
  std::u16string box = Text(5068);
  box.replace(box.find(u"%d"), 2, u"12");
  EXPECT_EQ(std::u16string(text), Text(5065) + u"\r\n" + box + u"\r\n" + Text(5074));
  // Eight characters cannot hold this summary, and the call reports that with 0.
  EXPECT_EQ(fax_FormatRecipientSummary(sys_GetResourceModule(), &r, u"\r\n", FAX_DIAL_MODE_PLAIN, text, 8), 0);

  struct Case {
    const char* name;
    WORD sendOption;
    WORD mode;
    WORD boxMode;
    bool texts;
    std::u16string expected;
  };
  // All cases copy the same record, so the prefix text 5074 ends each of them. Box mode 0 leaves
  // the box out even though number 12 is still set, and send option 1 takes another text in the
  // second dial mode. The two extra texts stand between box and prefix.
  const Case cases[] = {
      {"send option 1", 1, FAX_DIAL_MODE_PLAIN, 0, false, Text(5066) + u" " + Text(5074)},
      {"send option 1 in mode 1", 1, FAX_DIAL_MODE_MODEL, 0, false, Text(5198) + u" " + Text(5074)},
      {"code list and texts", 2, FAX_DIAL_MODE_PLAIN, FAX_BOX_MODE_CODE_LIST, true,
       Text(5067) + u" " + Text(5069) + u" " + Text(5070) + u" " + Text(5071) + u" " + Text(5074)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaxRecipient e = r;
    e.sendOption = c.sendOption;
    e.boxMode = c.boxMode;
    e.extraText1[0] = c.texts ? u'x' : 0;
    e.extraText2[0] = c.texts ? u'y' : 0;
    ASSERT_EQ(fax_FormatRecipientSummary(sys_GetResourceModule(), &e, u" ", c.mode, text, FAX_SUMMARY_CHARS), 1);
    EXPECT_EQ(std::u16string(text), c.expected);
  }
  // A code recipient has no options to tell, so its summary succeeds with an empty text.
  FaxRecipient code = Entry(FAX_KIND_CODE, u"12", u"K");
  ASSERT_EQ(fax_FormatEntrySummary(sys_GetResourceModule(), &code, FAX_DIAL_MODE_PLAIN, text, FAX_SUMMARY_CHARS), 1);
  EXPECT_EQ(std::u16string(text), u"");
  ASSERT_EQ(fax_FormatEntrySummary(sys_GetResourceModule(), &r, FAX_DIAL_MODE_PLAIN, text, FAX_SUMMARY_CHARS), 1);
  EXPECT_EQ(std::u16string(text), Text(5065) + u" " + box + u" " + Text(5074));

  // The summary control shows one recipient's options, or one space.
  ASSERT_EQ(fax_InitRecipientColumns(page_, FAX_IDC_RECIPIENT_LIST), 1);
  ASSERT_EQ(fax_AddRecipient(page_, FAX_IDC_RECIPIENT_LIST, recipients_, &r), 1);
  ASSERT_EQ(fax_AddRecipient(page_, FAX_IDC_RECIPIENT_LIST, recipients_, &code), 1);
  struct Selection {
    std::initializer_list<int> rows;
    std::u16string expected;
  };
  const std::u16string full = Text(5065) + u"\r\n" + box + u"\r\n" + Text(5074);
  // Only one selected recipient with options gives a text. No row, two rows and the code recipient
  // in row 1, whose summary is empty, all give the single space.
  for (const Selection& s : {Selection{{}, u" "}, Selection{{0, 1}, u" "}, Selection{{1}, u" "}, Selection{{0}, full}}) {
    Select(s.rows);
    ASSERT_EQ(fax_ShowSelectedSummary(page_, FAX_IDC_RECIPIENT_LIST, FAX_IDC_SUMMARY, u"\r\n", recipients_), 1);
    EXPECT_EQ(ControlText(FAX_IDC_SUMMARY), s.expected);
  }
}

TEST_F(RecipientView, TextFontFromThePage)
{
  LOGFONTW base{};
  // An odd height is chosen to reach the adjustment: -11 becomes -10. The copied face name is 12
  // bytes, five characters and the terminator, and must be replaced by the one from the resources.
  base.lfHeight = -11;
  std::memcpy(base.lfFaceName, u"Other", 12);
  HFONT pageFont = CreateFontIndirectW(&base);
  SendMessageW(page_, WM_SETFONT, reinterpret_cast<WPARAM>(pageFont), FALSE);
  ASSERT_EQ(fax_SetTextFont(page_, list_), 1);
  auto made = reinterpret_cast<HFONT>(SendMessageW(list_, WM_GETFONT, 0, 0));
  ASSERT_NE(made, nullptr);
  LOGFONTW font{};
  ASSERT_EQ(GetObjectW(made, sizeof font, &font), static_cast<int>(sizeof font));
  EXPECT_EQ(std::u16string(font.lfFaceName), Text(5096));
  EXPECT_EQ(font.lfHeight, -10) << "an odd height grows by one under resource language 1041";
  // The second call replaces a font the first one made. GetObjectW returns 0 for a deleted handle,
  // which is how the test sees that the old font was released.
  ASSERT_EQ(fax_SetTextFont(page_, list_), 1);
  EXPECT_EQ(GetObjectW(made, sizeof font, &font), 0) << "the replaced font is deleted";
  made = reinterpret_cast<HFONT>(SendMessageW(list_, WM_GETFONT, 0, 0));
  // Destroying the control must release the last font made for it. The page's own font is only a
  // model for the new one and has to stay alive, as checked below.
  DestroyWindow(list_);
  list_ = nullptr;
  EXPECT_EQ(GetObjectW(made, sizeof font, &font), 0) << "the last font goes with the control";
  EXPECT_EQ(GetObjectW(pageFont, sizeof font, &font), static_cast<int>(sizeof font));
  DeleteObject(pageFont);
  // Without a font on the parent there is nothing to derive one from, so the call returns 0.
  HWND bare = uitest::MakeWindow(u"no font", nullptr);
  EXPECT_EQ(fax_SetTextFont(bare, edit_), 0);
  DestroyWindow(bare);
  EXPECT_EQ(fax_AdjustEditMargins(page_, kEditId), 0) << "nothing at 96 dots per inch";
}

TEST_F(RecipientView, EditLinesReflowUnderCodePage932)
{
  ASSERT_TRUE(plat_SetACP(932));
  // 39 bytes leave one byte free in a line of 40, too little for a double-byte character.
  const std::u16string a39(39, u'a');
  struct Case {
    const char* name;
    std::u16string typed;
    int refused;
    std::u16string expected;
  };
  // The limit is 40 bytes and two lines. 45 letters break into 40 and 5. With 39 letters, a
  // two-byte character would reach 41, so it starts the second line whole. 25 wide characters are
  // 50 bytes and fill two lines, so the typed second line would be a third and is refused. In the
  // same way 41 letters take 40 and 1 before the typed break adds one more line.
  const Case cases[] = {
      {"fits", u"abc\r\ndef", 0, u"abc\r\ndef"},
      {"one long line flows over two", std::u16string(45, u'a'), 0, std::u16string(40, u'a') + u"\r\n" + u"aaaaa"},
      {"a double-byte character is not split", a39 + u"\u3042\u3044", 0, a39 + u"\r\n\u3042\u3044"},
      // 21 characters, 42 bytes: a line is measured in bytes, as the cover prints it.
      {"a line of double-byte characters flows by its bytes", std::u16string(21, u'\u3042'), 0,
       std::u16string(20, u'\u3042') + u"\r\n\u3042"},
      {"a wide first line pushes the second out", std::u16string(25, u'\u3042') + u"\r\nb", 1, u""},
      {"three lines are refused", a39 + u"\u3042" + std::u16string(40, u'b'), 1, u""},
      {"a line break counts", std::u16string(41, u'a') + u"\r\nb", 1, u""},
      {"too many bytes", std::u16string(200, u'a'), 1, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowTextW(edit_, c.typed.c_str());
    EXPECT_EQ(fax_LimitEditLines(page_, kEditId, 40, 2), c.refused);
    // After a refusal the text is not compared, since putting it back is left to the caller.
    if (c.refused == 0) {
      EXPECT_EQ(ControlText(kEditId), c.expected);
    }
  }
  // The caller undoes a refused change.
  SetWindowTextW(edit_, u"");
  // Text set as a whole cannot be undone in an edit control, so the change is made as a
  // replacement with the undo flag on.
  SendMessageW(edit_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"xy"));
  ASSERT_EQ(ControlText(kEditId), u"xy");
  EXPECT_EQ(fax_UndoEditChange(page_, kEditId, 1), 1);
  EXPECT_NE(ControlText(kEditId), u"xy");
  // An edit control can undo its own undo, so the buffer must be empty afterwards or the refused
  // text could come back.
  EXPECT_EQ(SendMessageW(edit_, EM_CANUNDO, 0, 0), 0);
}

TEST_F(RecipientView, BlankTextsAndTheWordBreakProcedure)
{
  struct Case {
    const char16_t* text;
    int blank;
  };
  // A null pointer counts as blank like an empty text, but the ideographic space U+3000 counts as
  // content.
  for (const Case& c : {Case{u"", 1}, Case{u"   ", 1}, Case{u" a ", 0}, Case{u"\u3000", 0}, Case{nullptr, 1}}) {
    EXPECT_EQ(fax_IsBlankText(c.text), c.blank);
  }
  WCHAR text[] = u"one two";
  // Position 3 is the space, and even that is no delimiter, so the edit finds no place to break at
  // a word. A move to the right gives one position less, 3 to 2, but stays at 0; the other codes
  // return the position unchanged.
  EXPECT_EQ(fax_NoWordBreakProc(text, 3, 7, WB_ISDELIMITER), 0);
  EXPECT_EQ(fax_NoWordBreakProc(text, 3, 7, WB_RIGHT), 2);
  EXPECT_EQ(fax_NoWordBreakProc(text, 0, 7, WB_RIGHT), 0);
  EXPECT_EQ(fax_NoWordBreakProc(text, 3, 7, WB_LEFT), 3);
  EXPECT_EQ(fax_NoWordBreakProc(text, 3, 7, 7), 3);
  SendMessageW(edit_, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(&fax_NoWordBreakProc));
  EXPECT_EQ(SendMessageW(edit_, EM_GETWORDBREAKPROC, 0, 0), reinterpret_cast<LRESULT>(&fax_NoWordBreakProc));
}

// The page's flow on the sample printer as it comes: typed recipients are checked and added, shown in the
// list, a repeated one is refused, and the user's column widths are kept in the registry.
TEST_F(RecipientView, ListOfTheSamplePrinterCheckedShownAndKept)
{
  // Replaces the settings made in SetUp, so this flow runs with the printer's own defaults.
  SourceSnapshotDefaults();
  ASSERT_EQ(fax_InitRecipientColumns(page_, FAX_IDC_RECIPIENT_LIST), 1);
  ASSERT_EQ(fax_FillRecipientList(page_, FAX_IDC_RECIPIENT_LIST, recipients_), 1);
  // The third entry repeats the first in all fields, and it is checked only after the first has
  // been added.
  const FaxRecipient typed[] = {Entry(FAX_KIND_NUMBER, u"0312345678", u"Sato"),
                                Entry(FAX_KIND_NUMBER, u"0698765432", u"Ito"),
                                Entry(FAX_KIND_NUMBER, u"0312345678", u"Sato")};
  std::vector<int> reasons;
  for (const FaxRecipient& r : typed) {
    // A value outside the expected reasons, so a check that leaves the reason unset shows up in
    // the comparison.
    int reason = -1;
    if (fax_CheckNewRecipient(page_, recipients_, &r, &reason) == 1) {
      EXPECT_EQ(fax_AddRecipient(page_, FAX_IDC_RECIPIENT_LIST, recipients_, &r), 1);
    }
    reasons.push_back(reason);
  }
  EXPECT_EQ(reasons, (std::vector<int>{FAX_REASON_NONE, FAX_REASON_NONE, FAX_REASON_DUPLICATE}));
  EXPECT_EQ(RowNames(), (std::vector<std::u16string>{u"Sato", u"Ito"}));
  EXPECT_EQ(RowNames(), Names());
  // A refill (the page shown again) keeps what the device can send.
  ASSERT_EQ(fax_FillRecipientList(page_, FAX_IDC_RECIPIENT_LIST, recipients_), 1);
  EXPECT_EQ(RowNames(), Names());

  SendMessageW(list_, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(140, 0));
  ASSERT_EQ(fax_SaveColumnWidths(page_), 1);
  // With the columns gone, the init below has to take its widths from the registry: 140 for column
  // 1 and the unchanged defaults for the rest.
  while (SendMessageW(list_, LVM_DELETECOLUMN, 0, 0)) {
  }
  ASSERT_EQ(fax_InitRecipientColumns(page_, FAX_IDC_RECIPIENT_LIST), 1);
  EXPECT_EQ(Widths(), (std::vector<int>{25, 140, 100, 75}));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
