// The font substitution dialog on a page of the sample printer: installed families listed once, sorted, with the
// stored table's device fonts, cycling a face through the device fonts, OK writing the chunked table only through a
// handle with full access, defaults left unsaved by Cancel, and OK after a failed list build.
#include <string>
#include <vector>

#include "settings/printer_data_chunks.h"
#include "tests/ui/handler_page.h"
#include "ui/pages/font_sub_dialog.h"
#include "ui/pages/page_items.h"
#include "win/fonts.h"

namespace { namespace MIREL_UNITY_ID {

// {face, device font} pairs as a stored table.
std::u16string Table(std::initializer_list<const char16_t*> names)
{
  std::u16string table;
  for (const char16_t* name : names) {
    table += name;
    table.push_back(0);
  }
  table.push_back(0);
  return table;
}

std::u16string TableOf(const WCHAR* table)
{
  if (table == nullptr) return u"(none)";
  return std::u16string(table, store_FontSubTableBytes(table) / sizeof(WCHAR));
}

class FontSubDialog : public uitest::HandlerPage {
 protected:
  void SetUp() override
  {
    HandlerPage::SetUp();
    // Out of order: two styles of one family, a raster face, a family of full-width letters and another one.
    static const PLAT_FONT_FACE kFaces[] = {
        {u"Times New Roman", u"Times New Roman", u"Regular", TRUETYPE_FONTTYPE},
        {u"Arial", u"Arial", u"Regular", TRUETYPE_FONTTYPE},
        {u"Arial", u"Arial Bold", u"Bold", TRUETYPE_FONTTYPE},
        {u"Fixedsys", u"Fixedsys", u"Regular", RASTER_FONTTYPE},
        {u"ＭＳ ゴシック", u"ＭＳ ゴシック", u"Regular", TRUETYPE_FONTTYPE},
    };
    plat_SetFontFaces(kFaces, sizeof kFaces / sizeof kFaces[0]);
  }
  void TearDown() override
  {
    dlg_FreeFontSubList(state_);
    plat_SetFontFaces(nullptr, 0);
    plat_SetAdministrator(TRUE);
    HandlerPage::TearDown();
  }
  void Store(const std::u16string& table)
  {
    ASSERT_EQ(store_SaveFontSubTable(driver_.Printer(), nullptr, table.c_str()), 1);
  }
  std::u16string Stored()
  {
    WCHAR* table = store_ReadFontSubTable(driver_.Printer());
    const std::u16string text = TableOf(table);
    if (table != nullptr) GlobalFree(table);
    return text;
  }
  // The dialog laid out from its table and opened as its initialisation opens it.
  bool OpenDialog()
  {
    Layout();
    return Build();
  }
  void Layout()
  {
    const std::vector<uitest::PlacedControl> controls = {
        {FONTSUB_CONTROL_FACE_HEADER, u"STATIC", 0, {4, 0, 60, 10}},
        {FONTSUB_CONTROL_DEVICE_HEADER, u"STATIC", 0, {64, 0, 60, 10}},
        {FONTSUB_CONTROL_LIST, u"LISTBOX", LBS_NOTIFY | LBS_HASSTRINGS | LBS_USETABSTOPS, {4, 12, 120, 60}},
        {FONTSUB_CONTROL_COMBO_LABEL, u"STATIC", 0, {4, 74, 60, 10}},
        {FONTSUB_CONTROL_COMBO, u"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, {4, 86, 120, 60}},
        {FONTSUB_CONTROL_OK, u"BUTTON", BS_PUSHBUTTON, {4, 150, 40, 12}},
        {FONTSUB_CONTROL_CANCEL, u"BUTTON", BS_PUSHBUTTON, {48, 150, 40, 12}},
        {FONTSUB_CONTROL_DEFAULTS, u"BUTTON", BS_PUSHBUTTON, {92, 150, 40, 12}},
    };
    Open(std::vector<PageItemRecord>(kPage23Items.items, kPage23Items.items + kPage23Items.itemCount), controls);
  }
  bool Build()
  {
    if (!dlg_BuildInstalledFontList(dialog_, state_)) return false;
    FontSubList* list = dlg_GetFontSubList(state_);
    dlg_FillDeviceFontCombo(dialog_, nullptr, list);
    dlg_FillFontSubList(dialog_, list, static_cast<int>(state_->mayEdit));
    return true;
  }
  std::vector<std::u16string> Rows()
  {
    std::vector<std::u16string> rows;
    HWND box = GetDlgItem(dialog_, FONTSUB_CONTROL_LIST);
    const auto count = SendMessageW(box, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      WCHAR text[256] = {};
      SendMessageW(box, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      rows.emplace_back(text);
    }
    return rows;
  }
  std::u16string NoneText()
  {
    WCHAR text[64] = {};
    SendDlgItemMessageW(dialog_, FONTSUB_CONTROL_COMBO, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    return text;
  }
  void DoubleClick(LONG row)
  {
    SendDlgItemMessageW(dialog_, FONTSUB_CONTROL_LIST, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    Command(FONTSUB_CONTROL_LIST, LBN_DBLCLK);
  }
  std::u16string Working() { return TableOf(dlg_GetFontSubList(state_)->table); }
};

// One row a TrueType family (the table is looked up by family: a row for a style would never take effect), in the
// order the system sorts names, a full-width name among its half-width letters.
TEST_F(FontSubDialog, FamiliesOnceInOrderWithTheStoredDeviceFontsAndForeignSubstitutesKept)
{
  Store(Table({u"Arial", u"Mirel Mono", u"ＭＳ ゴシック", u"Not A Device Font"}));
  ASSERT_TRUE(OpenDialog());
  const std::u16string none = NoneText();
  EXPECT_FALSE(none.empty());
  EXPECT_EQ(SendDlgItemMessageW(dialog_, FONTSUB_CONTROL_COMBO, CB_GETCOUNT, 0, 0), 5) << "none and four fonts";
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Arial\tMirel Mono", u"ＭＳ ゴシック\t" + none,
                                                 u"Times New Roman\t" + none}));
  EXPECT_EQ(SendDlgItemMessageW(dialog_, FONTSUB_CONTROL_COMBO, CB_GETCURSEL, 0, 0), 3) << "row 0's font";
  // A stored substitute that is no device font shows none and stays until its face is changed.
  EXPECT_EQ(Working(), Table({u"Arial", u"Mirel Mono", u"ＭＳ ゴシック", u"Not A Device Font"}));
  SendDlgItemMessageW(dialog_, FONTSUB_CONTROL_LIST, LB_SETCURSEL, 1, 0);
  Command(FONTSUB_CONTROL_LIST, LBN_SELCHANGE);
  SendDlgItemMessageW(dialog_, FONTSUB_CONTROL_COMBO, CB_SETCURSEL, 1, 0);
  Command(FONTSUB_CONTROL_COMBO, CBN_SELCHANGE);
  EXPECT_EQ(Working(), Table({u"Arial", u"Mirel Mono", u"ＭＳ ゴシック", u"Mirel Sans"}));
  EXPECT_EQ(Rows()[1], u"ＭＳ ゴシック\tMirel Sans");
}

TEST_F(FontSubDialog, DoubleClicksCycleThroughTheDeviceFontsOnlyWithEditPermission)
{
  Store(Table({u"Arial", u"Mirel Mono"}));
  ASSERT_TRUE(OpenDialog());
  const std::u16string none = NoneText();
  struct Step {
    std::u16string row;
    std::u16string table;
  };
  const Step steps[] = {
      {u"Arial\tMirel Gothic", Table({u"Arial", u"Mirel Gothic"})},
      {u"Arial\t" + none, Table({})},
      {u"Arial\tMirel Sans", Table({u"Arial", u"Mirel Sans"})},
      {u"Arial\tMirel Serif", Table({u"Arial", u"Mirel Serif"})},
      {u"Arial\tMirel Mono", Table({u"Arial", u"Mirel Mono"})},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.row.begin(), step.row.end()));
    DoubleClick(0);
    EXPECT_EQ(Rows()[0], step.row);
    EXPECT_EQ(Working(), step.table);
    EXPECT_EQ(SendDlgItemMessageW(dialog_, FONTSUB_CONTROL_LIST, LB_GETCURSEL, 0, 0), 0);
  }
  state_->mayEdit = 0;
  DoubleClick(0);
  EXPECT_EQ(Rows()[0], u"Arial\tMirel Mono");
  Command(FONTSUB_CONTROL_LIST, LBN_SELCHANGE);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog_, FONTSUB_CONTROL_COMBO)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog_, FONTSUB_CONTROL_COMBO_LABEL)));
}

// OK writes the working table in chunks when the printer opens with full access; without it the stored table
// stays, the user is told and the dialog stays open with its list.
TEST_F(FontSubDialog, OkWritesTheTableOnlyWithFullAccess)
{
  struct Case {
    const char* name;
    BOOL administrator;
    bool written;
  };
  const Case cases[] = {{"no full access", FALSE, false}, {"full access", TRUE, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store(Table({u"Arial", u"Mirel Mono"}));
    plat_ResetMessageBoxes();
    ASSERT_TRUE(OpenDialog());
    DoubleClick(2);  // Times New Roman: none -> Mirel Sans
    const std::u16string changed = Table({u"Arial", u"Mirel Mono", u"Times New Roman", u"Mirel Sans"});
    plat_SetAdministrator(c.administrator);
    Command(FONTSUB_CONTROL_OK);
    plat_SetAdministrator(TRUE);
    EXPECT_EQ(Stored(), c.written ? changed : Table({u"Arial", u"Mirel Mono"}));
    EXPECT_EQ(plat_GetMessageBoxCount(), c.written ? 0u : 1u);
    EXPECT_EQ(dlg_GetFontSubList(state_) != nullptr, !c.written) << "the list lives while the dialog is open";
    EXPECT_EQ(IsWindowVisible(dialog_) != 0, !c.written);
    dlg_FreeFontSubList(state_);
    (void)sheet_ReleasePageBindings(&context_, items_.data(), static_cast<LONG>(items_.size()));
    bound_ = false;
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
  // A table of more than one chunk goes whole.
  ASSERT_TRUE(OpenDialog());
  FontSubList* list = dlg_GetFontSubList(state_);
  for (int i = 0; i < 40; ++i) {
    const std::u16string face = u"Installed face number " + std::u16string(1, static_cast<char16_t>(u'A' + i));
    WCHAR* bigger = store_ReplaceFontSubEntry(list->table, face.c_str(), u"Mirel Serif");
    ASSERT_NE(bigger, nullptr);
    GlobalFree(list->table);
    list->table = bigger;
  }
  const std::u16string expected = Working();
  ASSERT_GT(expected.size() * sizeof(WCHAR), STORE_CHUNK_BYTES);
  Command(FONTSUB_CONTROL_OK);
  EXPECT_EQ(Stored(), expected);
}

TEST_F(FontSubDialog, DefaultsThenCancelLeaveTheStoredTable)
{
  Store(Table({u"Arial", u"Mirel Mono"}));
  ASSERT_TRUE(OpenDialog());
  Command(FONTSUB_CONTROL_DEFAULTS);
  EXPECT_EQ(Rows()[0], u"Arial\tMirel Sans") << "the model's default pairs";
  EXPECT_EQ(Rows()[2], u"Times New Roman\tMirel Serif");
  Command(FONTSUB_CONTROL_CANCEL);
  EXPECT_EQ(dlg_GetFontSubList(state_), nullptr);
  EXPECT_FALSE(IsWindowVisible(dialog_));
  EXPECT_EQ(Stored(), Table({u"Arial", u"Mirel Mono"}));
}

TEST_F(FontSubDialog, OkAfterAFailedListBuildWritesNothing)
{
  Layout();
  DriverContext* driver = state_->driver;
  state_->driver = nullptr;  // the device fonts cannot be read
  EXPECT_FALSE(Build());
  state_->driver = driver;
  EXPECT_EQ(dlg_GetFontSubList(state_), nullptr);
  Command(FONTSUB_CONTROL_DEFAULTS);
  Command(FONTSUB_CONTROL_OK);
  EXPECT_EQ(Stored(), u"(none)");
  EXPECT_FALSE(IsWindowVisible(dialog_));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
