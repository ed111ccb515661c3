// The cover-sheet and form dialogs on the sample printer: the form name rule, OK that needs a form file, the
// title cut in bytes, the options that follow the resource language and check 379, the form list with the
// driver's own form, the sender placeholder read whole, and the texts of the preview as the cover layout places
// them.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui_fax/fax_dialog_fixture.h"
#include "win/gdi_raster.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_state.h"
#include "ui/fax/fax_cover_sheet.h"
#include "ui/fax/fax_dial_rules.h"
#include "ui/fax/fax_send_block.h"
#include "ui/fax/fax_sender.h"

namespace { namespace MIREL_UNITY_ID {

using faxtest::U16;

TEST(FormName, FileNameRuleAndDisplayName)
{
  struct Case {
    const char16_t* path;
    int acceptable;
    const char16_t* name;
    const char16_t* folder;
  };
  const Case cases[] = {
      {u"C:\\forms\\FAXCOVER1.cov", 0, u"FAXCOVER1", u"C:\\forms"},    // nine characters
      {u"C:\\forms\\COVER.cov", 1, u"COVER", u"C:\\forms"},
      {u"C:\\my.forms\\COVER.cov", 1, u"COVER", u"C:\\my.forms"},      // only the file name counts
      {u"C:\\forms\\COVER.old.cov", 0, u"COVER", u"C:\\forms"},        // two dots
      {u"C:\\forms\\COVER", 0, u"COVER", u"C:\\forms"},
      {u"C:\\forms\\12345678.x", 1, u"12345678", u"C:\\forms"},
      {u"COVER.cov", 1, u"COVER", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    EXPECT_EQ(fax_IsAcceptableFormName(c.path), c.acceptable);
    U16 name, folder;
    fax_SplitFormPath(c.path, &name, &folder);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(folder, c.folder);
  }
}

class CoverDialog : public faxtest::FaxDialog {
 protected:
  void SetUp() override
  {
    FaxDialog::SetUp();
    if (HasFatalFailure()) return;
    const PLAT_FONT_FACE faces[] = {{u"MS UI Gothic", u"MS UI Gothic", u"Regular", TRUETYPE_FONTTYPE},
                                    {u"Arial", u"Arial", u"Regular", TRUETYPE_FONTTYPE}};
    plat_SetFontFaces(faces, 2);
  }
  void TearDown() override
  {
    plat_SetFontFaces(nullptr, 0);
    (void)plat_SetACP(932);
    FaxDialog::TearDown();
  }
  void OpenCover()
  {
    const PageDescriptor pages[] = {{30, &kPage30Items, nullptr}, {32, &kPage32Items, nullptr},
                                    {33, &kPage33Items, nullptr}};
    state_->registry = sheet_CreatePageRegistry(pages, 3);
    ASSERT_NE(state_->registry, nullptr);
    dialog_ = CreateDialogParamW(sys_GetResourceModule(), MAKEINTRESOURCEW(4100), frame_, kFaxCoverSheetDialog.dialogProc,
                                 reinterpret_cast<LPARAM>(session_));
    ASSERT_NE(dialog_, nullptr);
    ShowWindow(dialog_, SW_SHOW);
    Pump();
  }
  void Refresh(std::initializer_list<WORD> ids)
  {
    std::vector<WORD> list(ids);
    list.push_back(0);
    ItemContext context{};
    ASSERT_EQ(sheet_InitItemContext(&context, dialog_, frame_, 30, PAGE_MSG_REFRESH, PAGE_KIND_SUBDIALOG), 1);
    ASSERT_EQ(sheet_RefreshPage(&context, list.data()), 1);
    Pump();
  }
  void AddRecipient(const U16& number, const U16& name, const U16& company = U16())
  {
    FaxRecipient r{};
    std::memcpy(r.number, number.c_str(), number.size() * sizeof(WCHAR));
    std::memcpy(r.name, name.c_str(), name.size() * sizeof(WCHAR));
    std::memcpy(r.company, company.c_str(), company.size() * sizeof(WCHAR));
    auto* copy = static_cast<FaxRecipient*>(GlobalAlloc(GPTR, sizeof r));
    *copy = r;
    ASSERT_TRUE(lst_AddHead(session_->current.fax->recipients, 0, 0xFFFF, copy));
  }
  std::vector<U16> PreviewTexts()
  {
    std::vector<PreviewText> texts;
    EXPECT_EQ(fax_LayoutPreviewTexts(dialog_, &texts), 1);
    std::vector<U16> out;
    for (const PreviewText& t : texts) out.push_back(t.text);
    return out;
  }
  static bool Holds(const std::vector<U16>& texts, const U16& part)
  {
    for (const U16& t : texts) {
      if (t.find(part) != U16::npos) return true;
    }
    return false;
  }
};

TEST_F(CoverDialog, OkNeedsAFormFileThatOpens)
{
  SetNumber(FAX_SET_COVER_KIND, 1);
  SetText(FAX_SET_FORM_PATH, u"C:\\nowhere\\COVER.cov", 128);
  OpenCover();
  plat_ResetMessageBoxes();
  Click(PAGE_CONTROL_OK);
  EXPECT_EQ(Boxes(), std::vector<U16>{String(FAX_IDS_FORM_MISSING_COVER)});
  EXPECT_NE(GetDlgItem(dialog_, FAX_IDC_COVER_SENDER), nullptr);
  EXPECT_FALSE(ComboTexts(FAX_IDC_COVER_SENDER).empty()) << "the dialog stays with its sender list";
}

TEST_F(CoverDialog, TitleIsCutInBytesOfTheCodePage)
{
  OpenCover();
  struct Case {
    UINT codePage;
    U16 typed;
    U16 kept;
  };
  const Case cases[] = {{1252, U16(41, u'a'), U16(40, u'a')},
                        {932, U16(19, u'a') + U16(11, u'\u3042'), U16(19, u'a') + U16(10, u'\u3042')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    ASSERT_TRUE(plat_SetACP(c.codePage));
    Type(FAX_IDC_COVER_TITLE, c.typed);
    Notify(FAX_IDC_COVER_TITLE, EN_CHANGE);
    EXPECT_EQ(Text(FAX_IDC_COVER_TITLE), c.kept);
    Notify(FAX_IDC_COVER_TITLE, EN_KILLFOCUS);
    EXPECT_EQ(U16(session_->current.fax->title), c.kept);
  }
}

TEST_F(CoverDialog, HiddenRecipientTextFollowsCheck379)
{
  ASSERT_TRUE(plat_SetACP(932));  // the texts are Japanese
  OpenCover();
  struct Case {
    LONG option1804;
    LONG check;
    U16 text;
  };
  const Case cases[] = {{0, 1, String(FAX_IDS_HIDDEN_TEXT_0)}, {1, 1, String(FAX_IDS_HIDDEN_TEXT_OTHER)}, {1, 0, u""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option1804 * 10 + c.check);
    SetNumber(FAX_SET_COVER_1804, c.option1804);
    SetNumber(FAX_SET_COVER_ONLY, c.check);
    Refresh({FAX_SET_COVER_ONLY});
    EXPECT_EQ(SettingText(FAX_SET_COVER_1806, 28), c.text);
    EXPECT_EQ(Text(FAX_IDC_COVER_1806), c.text);
  }
  // A refresh for another setting leaves the text alone while 379 is on.
  SetNumber(FAX_SET_COVER_ONLY, 1);
  SetText(FAX_SET_COVER_1806, u"typed", 28);
  Refresh({FAX_SET_COVER_1809});
  EXPECT_EQ(SettingText(FAX_SET_COVER_1806, 28), u"typed");
}

TEST_F(CoverDialog, OptionsOfOtherLanguagesAreHidden)
{
  OpenCover();
  const PageItemTable* table = sheet_GetPageTableCopy(dialog_, 30);
  ASSERT_NE(table, nullptr);
  auto itemOf = [&](LONG control) -> const PageItemRecord* {
    for (DWORD i = 0; i < table->itemCount; ++i) {
      if (table->items[i].controlId == control) return &table->items[i];
    }
    return nullptr;
  };
  const PageItemRecord* title = itemOf(FAX_IDC_COVER_1804);
  EXPECT_EQ(fax_HideForLanguage(dialog_, title, FAX_LANGUAGE_JAPANESE, 0), 0);
  EXPECT_EQ(fax_HideForLanguage(dialog_, title, FAX_LANGUAGE_JAPANESE, 1), 0);
  // The combos of 1807 and 1808 go whole (shown here on the combo the sample model gives choices for).
  SHORT shown = -1;
  ASSERT_EQ(fax_HideForLanguage(dialog_, title, 1033, 0), 1);
  ASSERT_TRUE(sheet_GetSettingDisplayState(dialog_, FAX_SET_COVER_1804, &shown, nullptr));
  EXPECT_EQ(shown, CTL_STATE_HIDDEN);
  const OptionList* list = sheet_GetActiveOptionList(dialog_, title);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(fax_HideForLanguage(dialog_, title, 1033, 1), 1);
  for (LONG i = 0; i < list->count; ++i) {
    LONG value = 0;
    std::memcpy(&value, list->items[i].value, sizeof value);
    SHORT state = -1;
    ASSERT_TRUE(sheet_GetOptionDisplayState(dialog_, FAX_SET_COVER_1804, i, &state, nullptr));
    EXPECT_EQ(state == CTL_STATE_HIDDEN, value == 0) << i;
  }
}

TEST_F(CoverDialog, PreviewShowsTheSenderTitleAndComment)
{
  FaxSenderInfo me{};
  std::memcpy(me.name, u"Me", 2 * sizeof(WCHAR));
  std::memcpy(me.text1820, u"Fendral Trading", 15 * sizeof(WCHAR));
  me.confirmed = 1;
  const U16 key = roots_[0] + kFaxSenderSubkey;
  ASSERT_EQ(fax_WriteRecordList(key.c_str(), kFaxSenderBase, &me, 1), 1);
  SetText(FAX_SET_SENDER_NAME, u"Me", 40);
  AddRecipient(u"0312345678", u"Sato");
  OpenCover();
  Type(FAX_IDC_COVER_TITLE, u"Quarterly figures");
  Type(FAX_IDC_COVER_COMMENT, u"Please find them attached");
  const std::vector<U16> texts = PreviewTexts();
  EXPECT_TRUE(Holds(texts, u"Fendral Trading"));
  EXPECT_TRUE(Holds(texts, u"Quarterly figures")) << "the edit's text before it is committed";
  EXPECT_TRUE(Holds(texts, u"Please find them attached"));
  EXPECT_TRUE(Holds(texts, u"Sato"));
}

// The preview's texts as they are drawn: none runs into another, past the page or across one of the page's rules,
// none is smaller than its own height at the page's scale, and the lines set close on the page (the company's two
// lines above the number, a comment of three lines) are each drawn at a height a person can read (they were
// specks, each kept to the pixels left above the next).
TEST_F(CoverDialog, PreviewTextsStandClearOfEachOther)
{
  AddRecipient(u"0312345678", u"Sato Hanako Trading", u"Mirel Trading Company\r\nTokyo Branch Office");
  OpenCover();
  Type(FAX_IDC_COVER_TITLE, u"QUARTERLY FIGURES FOR THE BOARD");
  Type(FAX_IDC_COVER_COMMENT, u"Please find them attached\r\nThe figures are final\r\nCall with any questions");
  std::vector<PreviewText> texts;
  ASSERT_EQ(fax_LayoutPreviewTexts(dialog_, &texts), 1);
  ASSERT_GT(texts.size(), 4u);
  HWND preview = GetDlgItem(dialog_, FAX_IDC_PREVIEW);
  HDC dc = GetDC(preview);
  ASSERT_NE(dc, nullptr);
  std::vector<PreviewPlacement> placed;
  ASSERT_EQ(fax_PlacePreviewTexts(dc, texts, &placed), 1);
  // The page's rules as the control paints them: rows ruled across most of the page.
  InvalidateRect(preview, nullptr, TRUE);
  UpdateWindow(preview);
  RECT client{};
  GetClientRect(preview, &client);
  std::vector<int> rules;
  for (int y = 0; y < client.bottom; ++y) {
    int ruled = 0;
    for (int x = 0; x < client.right; ++x) ruled += GetPixel(dc, x, y) == RGB(192, 192, 192) ? 1 : 0;
    if (ruled > client.right / 2) rules.push_back(y);
  }
  ReleaseDC(preview, dc);
  EXPECT_GE(rules.size(), 3u) << "the page's rules";
  ASSERT_EQ(placed.size(), texts.size());
  const std::vector<U16> close = {u"Mirel Trading Company", u"Tokyo Branch Office", u"0312345678",
                                  u"Please find them attached", u"The figures are final", u"Call with any questions"};
  size_t closeFound = 0;
  for (size_t i = 0; i < placed.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "text " << i);
    const PreviewPlacement& a = placed[i];
    EXPECT_GE(a.em, -texts[i].height);
    EXPECT_LE(a.x + a.extent.cx, 7 + 203) << "within the page";
    if (std::find(close.begin(), close.end(), texts[i].text) != close.end()) {
      ++closeFound;
      EXPECT_GE(a.em, 7) << "readable";
    }
    for (int rule : rules) EXPECT_FALSE(rule >= a.y && rule < a.y + a.extent.cy) << "crossed by the rule at " << rule;
    for (size_t j = i + 1; j < placed.size(); ++j) {
      const PreviewPlacement& b = placed[j];
      const bool apart = a.x + a.extent.cx <= b.x || b.x + b.extent.cx <= a.x || a.y + a.extent.cy <= b.y ||
                         b.y + b.extent.cy <= a.y;
      EXPECT_TRUE(apart) << "runs into text " << j;
    }
  }
  EXPECT_EQ(closeFound, close.size());
}

TEST_F(CoverDialog, PreviewScaleDoesNotDependOnTheResolution)
{
  AddRecipient(u"0312345678", u"Sato");
  OpenCover();
  std::vector<PreviewText> at600, atZero;
  SetNumber(FAX_SET_RESOLUTION, 600);
  ASSERT_EQ(fax_LayoutPreviewTexts(dialog_, &at600), 1);
  ASSERT_TRUE(ui_WriteSetting(session_->current.settings, session_->current.printerData, FAX_SET_RESOLUTION, 2, 0));
  ASSERT_EQ(fax_LayoutPreviewTexts(dialog_, &atZero), 1);
  ASSERT_FALSE(at600.empty());
  ASSERT_EQ(at600.size(), atZero.size());
  for (size_t i = 0; i < at600.size(); ++i) {
    EXPECT_EQ(at600[i].x, atZero[i].x);
    EXPECT_EQ(at600[i].y, atZero[i].y);
    EXPECT_EQ(at600[i].height, atZero[i].height);
    EXPECT_EQ(at600[i].text, atZero[i].text);
  }
  // 100 mm is drawn 7 pixels in at 203 / 202 of a pixel per millimetre; 10 pt at 600 dpi.
  EXPECT_EQ(fax_PreviewPixel(1000, 600), 7 + 100);
  EXPECT_EQ(fax_PreviewPixel(2020, 600), 7 + 203);
  EXPECT_EQ(fax_PreviewFontHeight(100, 600), -(83 * 203 * 254 / (600 * 2020)));
}

// The preview's own painting: with the cover faces installed the control shows the page with dark text on it;
// without them the procedure draws nothing, and the control keeps what was on the screen before (here a marker
// colour put there first, since the dialog of this fixture has no painted background of its own).
TEST_F(CoverDialog, PreviewPaintsThePageOnlyWithItsFaces)
{
  struct Case {
    const char* name;
    bool faces;
  };
  const Case cases[] = {{"faces installed", true}, {"faces missing", false}};
  const COLORREF marker = RGB(0, 128, 255);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PLAT_FONT_FACE other[] = {{u"Courier New", u"Courier New", u"Regular", TRUETYPE_FONTTYPE}};
    if (!c.faces) plat_SetFontFaces(other, 1);
    AddRecipient(u"0312345678", u"Sato Hanako Trading");
    OpenCover();
    Type(FAX_IDC_COVER_TITLE, u"QUARTERLY FIGURES FOR THE BOARD");
    HWND preview = GetDlgItem(dialog_, FAX_IDC_PREVIEW);
    ASSERT_NE(preview, nullptr);
    RECT client{};
    GetClientRect(preview, &client);
    HDC dc = GetDC(preview);
    ASSERT_NE(dc, nullptr);
    HBRUSH brush = CreateSolidBrush(marker);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    // A repaint as the screen asks for it: background erase first, then WM_PAINT.
    InvalidateRect(preview, nullptr, TRUE);
    UpdateWindow(preview);
    size_t dark = 0, light = 0, kept = 0;
    for (int y = 0; y < client.bottom; ++y) {
      for (int x = 0; x < client.right; ++x) {
        const COLORREF p = GetPixel(dc, x, y);
        const int sum = GetRValue(p) + GetGValue(p) + GetBValue(p);
        if (p == marker) ++kept;
        if (sum < 150) ++dark;
        if (sum > 700) ++light;
      }
    }
    ReleaseDC(preview, dc);
    const size_t all = static_cast<size_t>(client.right) * static_cast<size_t>(client.bottom);
    ASSERT_GT(all, 0u);
    if (c.faces) {
      EXPECT_EQ(kept, 0u) << "the picture covers the whole control";
      EXPECT_GT(light, 0u) << "the white page";
      EXPECT_GT(dark, 20u) << "the texts";
    } else {
      EXPECT_EQ(kept, all) << "nothing drawn: no page, no text, no erase";
    }
    TearDown();
    SetUp();
  }
}

TEST_F(CoverDialog, PreviewOfAnEmptyListHasNoRecipientAndNo379)
{
  CoverRecipient recipient{};
  CoverSheetFields fields{};
  SetNumber(FAX_SET_COVER_ONLY, 1);
  OpenCover();
  ASSERT_EQ(fax_BuildCoverData(dialog_, session_->current.settings, session_->current.printerData, &recipient,
                               &fields),
            1);
  EXPECT_EQ(fields.hideRecipient, 0);
  const FaxRecipient zero{};
  EXPECT_EQ(std::memcmp(&recipient.recipient, &zero, sizeof zero), 0);
  AddRecipient(u"1", u"a");
  AddRecipient(u"2", u"b");
  ASSERT_EQ(fax_BuildCoverData(dialog_, session_->current.settings, session_->current.printerData, &recipient,
                               &fields),
            1);
  EXPECT_EQ(fields.hideRecipient, 1);
  EXPECT_EQ(U16(recipient.recipient.name), u"a") << "the first recipient added";
}

TEST_F(CoverDialog, FormDialogListsRecentFormsAndKeepsTheChosenOneFirst)
{
  const std::string folder = driver_.HostPath(u"C:\\forms");
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/COVER.cov") << "form";
  const U16 existing = u"C:\\forms\\COVER.cov";
  const U16 key = roots_[1] + kFaxFormPathSubkey;
  const U16 older = u"C:\\old\\OLD.cov";
  const WCHAR* mru[] = {older.c_str()};
  ASSERT_EQ(fax_WriteStringList(key.c_str(), kFaxFormPathBase, mru, 1), 1);
  SetText(FAX_SET_FORM_PATH, existing, 128);
  Open(kFaxFormDialog, &kPage33Items);
  EXPECT_EQ(ComboTexts(FAX_IDC_FORM_COMBO), (std::vector<U16>{u"COVER", u"OLD"}));
  EXPECT_EQ(Selection(FAX_IDC_FORM_COMBO), 0);

  Choose(FAX_IDC_FORM_COMBO, 1);
  EXPECT_EQ(SettingText(FAX_SET_FORM_PATH, 128), older);
  EXPECT_EQ(Text(FAX_IDC_FORM_FOLDER), u"C:\\old");
  plat_ResetMessageBoxes();
  Click(PAGE_CONTROL_OK);
  EXPECT_EQ(Boxes(), std::vector<U16>{String(FAX_IDS_FORM_MISSING)});

  Choose(FAX_IDC_FORM_COMBO, 0);
  Click(PAGE_CONTROL_OK);
  std::vector<U16> buffers(10, U16(129, u'\0'));
  WCHAR* pointers[10] = {};
  for (int i = 0; i < 10; ++i) pointers[i] = buffers[static_cast<size_t>(i)].data();
  ASSERT_EQ(fax_ReadStringList(key.c_str(), kFaxFormPathBase, pointers, 258, 10), 2);
  EXPECT_EQ(U16(pointers[0]), existing);
  EXPECT_EQ(U16(pointers[1]), older);
}

// The form the driver ships in its folder is what a fresh install offers: with no recent forms the form dialog
// lists it as the choice (its folder shown once the user picks it, and OK keeps it); recent forms come
// first and the shipped one after them. A driver folder without it offers only what the user chose before.
TEST_F(CoverDialog, FormDialogOffersTheDriversOwnForm)
{
  const U16 shipped = U16(PLAT_SPOOL_DRIVER_FOLDER) + u"\\MIRELCVR.FRM";
  const U16 key = roots_[1] + kFaxFormPathSubkey;
  struct Case {
    const char* name;
    bool present;
    std::vector<U16> recent;
    std::vector<U16> listed;
  };
  const Case cases[] = {
      {"fresh install", true, {}, {u"MIRELCVR"}},
      {"after a form of the user's", true, {u"C:\\old\\OLD.cov"}, {u"OLD", u"MIRELCVR"}},
      {"recent list names it", true, {shipped, u"C:\\old\\OLD.cov"}, {u"MIRELCVR", u"OLD"}},
      {"not in the driver folder", false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = driver_.Host() + "/MIRELCVR.FRM";
    std::filesystem::remove(file);
    if (c.present) std::ofstream(file) << "form";
    ClearRegistry();
    std::vector<const WCHAR*> recent;
    for (const U16& path : c.recent) recent.push_back(path.c_str());
    if (!recent.empty()) {
      ASSERT_EQ(fax_WriteStringList(key.c_str(), kFaxFormPathBase, recent.data(), static_cast<int>(recent.size())), 1);
    }
    const U16 chosen = c.recent.empty() ? U16() : c.recent[0];
    SetText(FAX_SET_FORM_PATH, chosen, 128);
    Open(kFaxFormDialog, &kPage33Items);
    EXPECT_EQ(ComboTexts(FAX_IDC_FORM_COMBO), c.listed);
    // With no form chosen yet the first form listed is offered as the choice.
    EXPECT_EQ(Selection(FAX_IDC_FORM_COMBO), c.listed.empty() ? -1 : 0);
    EXPECT_EQ(SettingText(FAX_SET_FORM_PATH, 128), chosen.empty() && c.present ? shipped : chosen);
    if (c.present && chosen.empty()) {
      Choose(FAX_IDC_FORM_COMBO, 0);
      EXPECT_EQ(SettingText(FAX_SET_FORM_PATH, 128), shipped);
      EXPECT_EQ(Text(FAX_IDC_FORM_FOLDER), U16(PLAT_SPOOL_DRIVER_FOLDER));
      plat_ResetMessageBoxes();
      Click(PAGE_CONTROL_OK);
      EXPECT_TRUE(Boxes().empty());
    }
    if (IsWindow(dialog_)) DestroyWindow(dialog_);
    dialog_ = nullptr;
    (void)sheet_FreePageRegistry(state_->registry);
    state_->registry = nullptr;
  }
}

// The sender list's placeholder, drawn 20 pixels in beside the drop-down arrow, is read whole.
// A person reaches every field by its letter: each label of a field whose item names an access key shows one,
// and no two shown controls of the dialog answer to the same letter.
TEST_F(CoverDialog, EveryFieldLabelShowsItsOwnAccessLetter)
{
  OpenCover();
  const PageItemTable* table = sheet_GetPageTableCopy(dialog_, 30);
  ASSERT_NE(table, nullptr);
  auto letterOf = [](HWND window) -> WCHAR {
    WCHAR text[128] = {};
    GetWindowTextW(window, text, 128);
    for (const WCHAR* p = text; p[0] != 0 && p[1] != 0; ++p) {
      if (p[0] == u'&' && p[1] == u'&') {
        ++p;
      } else if (p[0] == u'&') {
        return static_cast<WCHAR>(p[1] >= u'a' && p[1] <= u'z' ? p[1] - u'a' + u'A' : p[1]);
      }
    }
    return 0;
  };
  for (DWORD i = 0; i < table->itemCount; ++i) {
    const PageItemRecord& item = table->items[i];
    if (item.labelControlId == PAGE_NONE || item.accessKeyStringId == PAGE_NONE) continue;
    SCOPED_TRACE(testing::Message() << "label " << item.labelControlId);
    HWND label = GetDlgItem(dialog_, static_cast<int>(item.labelControlId));
    ASSERT_NE(label, nullptr);
    EXPECT_NE(letterOf(label), 0);
  }
  std::vector<std::pair<WCHAR, int>> letters;
  for (HWND child = GetWindow(dialog_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    const WCHAR letter = letterOf(child);
    if (letter == 0 || !IsWindowVisible(child)) continue;
    for (const auto& [seen, id] : letters) {
      EXPECT_NE(seen, letter) << "controls " << id << " and " << GetDlgCtrlID(child);
    }
    letters.emplace_back(letter, GetDlgCtrlID(child));
  }
}

TEST_F(CoverDialog, SenderPlaceholderFitsItsCombo)
{
  OpenCover();
  HWND combo = GetDlgItem(dialog_, FAX_IDC_COVER_SENDER);
  ASSERT_NE(combo, nullptr);
  const auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(combo, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  RECT box{};
  ASSERT_TRUE(GetClientRect(combo, &box));
  const U16 text = String(5095);
  ASSERT_FALSE(text.empty());
  HDC dc = GetDC(combo);
  HGDIOBJ previous = SelectObject(dc, font);
  SIZE size{};
  const BOOL measured = GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, previous);
  ReleaseDC(combo, dc);
  ASSERT_TRUE(measured);
  EXPECT_LE(20 + size.cx + GetSystemMetrics(SM_CXVSCROLL), box.right - box.left) << "text " << size.cx;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
